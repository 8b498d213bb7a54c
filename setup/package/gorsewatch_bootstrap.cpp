// Gorsewatch.exe: installs Gorsewatch.msi, which lies beside it, through
// msiexec with the properties of its /v argument, waits, and exits with
// msiexec's exit code (1603 when msiexec cannot be started).
#include <windows.h>
#include <msi.h>

#include <string>

#include "client/common/program_names.h"
#include "setup/core/command_line.h"
#include "setup/core/win_text.h"
#include "setup/package/package_arguments.h"
#include "win/unique.h"

namespace {

constexpr wchar_t kPackage[] = L"Gorsewatch.msi";
constexpr DWORD kInstallFailure = 1603;

// Full path of a file in the running program's folder. GetModuleFileNameW returns the buffer's
// size when the path is cut short, so the buffer doubles until the length comes back smaller: a
// 300-character path fails at 260 and fits at 520. Everything after the last backslash is then
// replaced by the file name.
std::u16string BesideProgram(const wchar_t* file) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    path.resize(path.rfind(L'\\') + 1);
    return olvex::setup::U(path + file);
}

std::u16string SystemFolder() {
    wchar_t folder[MAX_PATH] = {};
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    // Empty when the call fails or the folder does not fit, so the command then names a bare
    // msiexec.exe for CreateProcessW to search for.
    return length > 0 && length < MAX_PATH ? olvex::setup::U(folder) + u"\\" : u"";
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    using namespace olvex::setup;
    const std::u16string own = U(GetCommandLineW());
    const auto properties =
        package::InstallerProperties(package::SplitArguments(SkipProgramName(own)));
    // A product already installed under the package's product code is reinstalled whole instead of
    // installed.
    const bool installed =
        MsiQueryProductStateW(W(std::u16string(olvex::names::kPackageProductCode.u16()))) ==
        INSTALLSTATE_DEFAULT;
    std::u16string command =
        u"\"" + SystemFolder() + u"msiexec.exe\" " +
        package::InstallerArguments(BesideProgram(kPackage), properties.value_or(u""), installed);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, W(command), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
        return static_cast<int>(kInstallFailure);
    }
    // Both handles are owned from here so they are closed when wWinMain returns.
    const olvex::win::UniqueHandle thread(process.hThread);
    const olvex::win::UniqueHandle msiexec(process.hProcess);
    WaitForSingleObject(msiexec.get(), INFINITE);
    // Preset to 1603 so a failing GetExitCodeProcess still reports an install failure.
    DWORD code = kInstallFailure;
    GetExitCodeProcess(msiexec.get(), &code);
    return static_cast<int>(code);
}
