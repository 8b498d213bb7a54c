// A path made full and long, for the engine and the client programs alike:
// the one place that asks the system for both forms of a path in the ANSI
// code page.
#pragma once

#include <optional>
#include <string>

namespace olvex {

// The path made full by the system (GetFullPathNameA: relative to the
// current folder, "." and ".." steps taken); nullopt when it cannot be.
std::optional<std::string> FullPath(const std::string& path);

// The full path (above) with its longest existing part in its long form
// (GetLongPathNameW: every short 8.3 name spelled out, each name as the
// folder stores it, except a name with no exact form in the code page, which
// keeps its short form, the one name of it that opens); the parts that do not exist yet follow as
// written, so two spellings of a file about to be made are one path too. nullopt when the path
// cannot be made full. Buffers are as large as the system asks.
std::optional<std::string> FullLongPath(const std::string& path);

}  // namespace olvex
