#include "client/main/app/app_helpers.h"

#include <array>
#include <optional>

#include "client/common/client_environment.h"
#include "client/main/app/app_ids.h"
#include "client/main/app/app_paths.h"
#include "client/main/shared/display_texts.h"
#include "win/unique.h"

namespace olvex {
namespace {

// A string value of a key; nullopt unless it is a REG_SZ that can be read.
std::optional<std::string> StringValue(HKEY key, const char* name) {
    std::array<char, MAX_PATH + 1> value{};
    DWORD type = 0;
    DWORD size = MAX_PATH;
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &size) !=
            ERROR_SUCCESS ||
        type != REG_SZ)
        return std::nullopt;
    return std::string(value.data());  // up to its first zero, whatever the size said
}

}  // namespace

std::string ProgramKeyPath() {
    return "Software\\" + AnsiResourceText(IDS_COMPANY_KEY_NAME) + "\\" +
           AnsiResourceText(IDS_PRODUCT_FOLDER_NAME);
}

LONG OpenProgramKey(HKEY* key, bool read_only) {
    if (key == nullptr)
        return ERROR_INVALID_PARAMETER;
    const std::string path = ProgramKeyPath();
    if (read_only)
        return RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, key);
    return RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                           key, nullptr);
}

std::string GetInstallFolder(const std::string& install_folder) {
    if (install_folder.empty())
        return {};
    // Only a folder the start-up rule takes; the start logged any other.
    const ClientInstallFolder found = ConfinedInstallFolder(ProgramKeyPath());
    if (found.named && found.refusal.empty())
        return found.folder;
    return WithTrailingBackslash(install_folder);
}

std::string GetSuiteFolder(const std::string& install_folder) {
    if (install_folder.empty())
        return {};
    const std::string path = "Software\\" + AnsiResourceText(IDS_COMPANY_KEY_NAME) + "\\" +
                             AnsiResourceText(IDS_SUITE_KEY_NAME);
    win::UniqueKey key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, key.put()) == ERROR_SUCCESS) {
        const auto value = StringValue(key.get(), "Path");
        // A shortcut starts the suite's program there: only from the
        // suite's own folder.
        if (value && !value->empty()) {
            if (auto suite = ConfinedSuiteFolder(*value))
                return std::move(*suite);
        }
    }
    return SuiteFolderFromInstallFolder(install_folder);
}

}  // namespace olvex
