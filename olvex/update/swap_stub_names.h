// What the engine and the programs that wait for the swap stub agree on
// about it: its file name. (The mutex it holds while it runs is the client
// programs' affair: client/common/program_names.h.)
#pragma once

namespace olvex {

// The stub's file name. The engine's DllUnregisterServer keeps the version
// key only inside a process of this name, so the stub must run under it.
inline constexpr char kSwapStubFileName[] = "Swavel.exe";

}  // namespace olvex
