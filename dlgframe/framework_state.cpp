// The framework's state, its module chain and the install folder it looks
// in. Initialisation and shutdown (framework_lifetime.cpp) fill and empty it.
#include "dlgframe/framework_state.h"

#include <optional>
#include <vector>

#include "dlgframe/module_paths.h"
#include "win/unique.h"

namespace olvex::dlgframe {
namespace {

HMODULE g_own_module = nullptr;

constexpr wchar_t kInstallKey[] = L"SOFTWARE\\Vorandel\\Vuvu-Roved\\Install";

}  // namespace

FrameworkState& StateToInitialize() {
    // Never destroyed: when the process ends the system takes the libraries
    // back, and none may be let go of from the loader's detach call. The
    // last shutdown gives them back.
    static FrameworkState& state = *new FrameworkState;
    return state;
}

const FrameworkState& State() {
    return StateToInitialize();
}

HMODULE OwnModule() {
    return g_own_module;
}

HMODULE HostModule() {
    return GetModuleHandleW(nullptr);
}

COLORREF Colour(PaletteEntry entry) {
    return State().colours[static_cast<std::size_t>(entry)];
}

std::array<HMODULE, 4> ResourceChain(HMODULE caller) {
    const FrameworkState& state = State();
    return {caller, state.brand.get(), state.product.get(), state.resource.get()};
}

std::array<HMODULE, 3> TemplateChain(HMODULE caller) {
    const FrameworkState& state = State();
    return {caller, state.product.get(), state.resource.get()};
}

std::optional<std::wstring> InstallFolder() {
    win::UniqueKey key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kInstallKey, 0, KEY_QUERY_VALUE, key.put()) !=
        ERROR_SUCCESS)
        return std::nullopt;
    std::vector<wchar_t> buffer(kPathChars + 1, L'\0');
    DWORD type = 0;
    DWORD bytes = static_cast<DWORD>(kPathChars * sizeof(wchar_t));
    const LONG result = RegQueryValueExW(key.get(), L"ProgramPath", nullptr, &type,
                                         reinterpret_cast<BYTE*>(buffer.data()), &bytes);
    key.reset();
    if (result != ERROR_SUCCESS || type != REG_SZ)
        return std::nullopt;
    // The value need not end in a zero; the buffer has one to spare.
    std::wstring folder(buffer.data(), bytes / sizeof(wchar_t));
    folder.resize(wcsnlen(folder.c_str(), folder.size()));
    // "ProgramPath" is a plain registry value: only a plain folder outside
    // the Windows folder is looked in.
    wchar_t windows[kPathChars] = {};
    const UINT windows_length = GetWindowsDirectoryW(windows, kPathChars);
    auto usable = UsableInstallFolder(folder, windows_length > 0 && windows_length < kPathChars
                                                  ? std::wstring_view(windows, windows_length)
                                                  : std::wstring_view());
    if (!usable)
        return std::nullopt;
    return std::move(*usable);
}

void RecordOwnModule(HMODULE module) {
    g_own_module = module;
}

}  // namespace olvex::dlgframe
