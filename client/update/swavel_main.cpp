// Swavel.exe: replaces the engine DLL with a newer copy once the old one is
// no longer in use. The engine writes it from its own resources and starts
// it after an update that brings a new engine:
//   Swavel.exe <path of the older DLL> <path of the newer DLL>
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>
#include <vector>

#include "client/common/program_names.h"
#include "client/common/swap_places.h"
#include "client/update/windows_swap_operations.h"
#include "win/com_scope.h"
#include "win/unique.h"

int main() {
    // Lines end with a line feed alone.
    _setmode(_fileno(stdout), _O_BINARY);
    // Held until the stub ends, for a program that waits for the swap.
    const olvex::win::UniqueHandle running(
        CreateMutexA(nullptr, FALSE, olvex::names::kSwapStubMutex.c_str()));
    // The engine's registration functions use COM and the type library
    // services.
    const olvex::win::ComScope com;
    olvex::swap::WindowsSwapOperations operations;
    // Split by the same reader a client start uses on the RunOnce command
    // that starts the stub again: one reading of the pair for both.
    std::vector<std::string> arguments =
        olvex::SplitSwapCommandLine(GetCommandLineA(), olvex::AnsiPathText());
    arguments.erase(arguments.begin());
    return olvex::swap::RunSwapStub(arguments, operations);
}
