// The main program's lines on the debugger output, each headed
// "Gorsewatch5: ".
#pragma once

#include "client/common/trace.h"

namespace olvex {

// The one tracer of the main program, for the application and its pages
// alike.
inline const Tracer& ProgramTrace() {
    static constexpr Tracer trace{"Gorsewatch5"};
    return trace;
}

}  // namespace olvex
