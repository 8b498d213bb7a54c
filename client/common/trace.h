// One line on the debugger output for a person reading a trace (Wine's
// warn+debugstr channel): "<source>: <text>", or the text alone for a source
// without a name. Each program names its source once:
//
//   constexpr Tracer Trace{"Marvolt"};
//   Trace("detections written");
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace olvex {

struct Tracer {
    std::string_view source;

    void operator()(std::string_view text) const {
        std::string line;
        line.reserve(source.size() + text.size() + 3);
        if (!source.empty()) {
            line += source;
            line += ": ";
        }
        line += text;
        line += '\n';
        OutputDebugStringA(line.c_str());
    }
};

}  // namespace olvex
