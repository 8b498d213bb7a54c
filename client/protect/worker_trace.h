// The detection worker's steps, one line each on the debugger output
// ("Wakenor: <step> <tick count>"): what a person reading a trace (Wine's
// warn+debugstr channel) needs to follow the background scan.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "client/common/trace.h"

namespace olvex::protect {

inline void TraceWorkerStep(std::string_view step) {
    constexpr Tracer kTrace{"Wakenor"};
    std::string line(step);
    line += ' ';
    line += std::to_string(GetTickCount());
    kTrace(line);
}

}  // namespace olvex::protect
