// Helpers of the main program's start-up: the program key, the program and
// suite folders, and the desktop shortcut. What its pages and dialogs show
// alike (texts and colours of the string table, locations, dates and
// numbers) is in shared/display_texts.h.
#pragma once

#include <windows.h>

#include <string>

namespace olvex {

// `OpenProgramKey`: the product's key (names::kProductKey) under
// HKEY_LOCAL_MACHINE, opened for
// reading or created with all access; the registry's result (87 without a
// key pointer).
LONG OpenProgramKey(HKEY* key, bool read_only);
// `GetInstallFolder`: the install folder the start-up found and gives
// (EnterInstallFolder: the folder the program key's "InstallPath" names
// when the rule takes it, else the program's own), ending in a backslash.
// Empty without an install folder.
std::string GetInstallFolder(const std::string& install_folder);
// `GetSuiteFolder`: the folder the suite key's "Path" names when the
// suite-folder rule takes it (client_environment.h, ConfinedSuiteFolder),
// else the install folder's parent; ending in a backslash. Empty without an
// install folder.
std::string GetSuiteFolder(const std::string& install_folder);

// `UpdateDesktopShortcut`: a "Kelvan Gorsewatch.lnk" on the all-users (else
// the user's) desktop that starts the installed program is re-pointed to the
// suite's "trombo.exe /t3", when that program exists. Fails silently.
void UpdateDesktopShortcut(const std::string& install_folder);

}  // namespace olvex
