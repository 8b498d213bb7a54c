#include "client/main/app/app_helpers.h"

#include <utility>

#include "client/common/client_environment.h"
#include "client/common/program_names.h"
#include "client/common/start_up.h"
#include "client/main/app/app_ids.h"
#include "client/main/app/app_paths.h"
#include "client/main/shared/display_texts.h"

namespace olvex {

LONG OpenProgramKey(HKEY* key, bool read_only) {
    if (key == nullptr)
        return ERROR_INVALID_PARAMETER;
    const char* const path = names::kProductKey.c_str();
    if (read_only)
        return RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, key);
    return RegCreateKeyExA(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key,
                           nullptr);
}

std::string GetInstallFolder(const std::string& install_folder) {
    // The start-up found it (EnterInstallFolder): the registry's folder when
    // the rule took it, else the program's own.
    if (install_folder.empty())
        return {};
    return WithTrailingBackslash(install_folder);
}

std::string GetSuiteFolder(const std::string& install_folder) {
    if (install_folder.empty())
        return {};
    const std::string path = names::kSuiteKey.c_str();
    // A shortcut starts the suite's program there: only from the suite's own
    // folder.
    if (const auto value = RegistryString(HKEY_LOCAL_MACHINE, path, "Path");
        value && !value->empty()) {
        if (auto suite = ConfinedSuiteFolder(*value))
            return std::move(*suite);
    }
    return SuiteFolderFromInstallFolder(install_folder);
}

}  // namespace olvex
