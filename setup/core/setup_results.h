// Setup result codes: 0 for success, 9002 to 9044 for failures. Every step
// returns one; the running operation turns the first failure into its
// message.
#pragma once

#include <cstdint>

namespace olvex::setup {

inline constexpr uint32_t kResultSuccess = 0;
// Other users are logged on.
inline constexpr uint32_t kResultUserSessions = 9007;
// The product cannot run on this Windows.
inline constexpr uint32_t kResultSystemRefused = 9009;
// A key the product writes cannot be written.
inline constexpr uint32_t kResultRegistryNotWritable = 9011;
// A folder the product writes into cannot be written.
inline constexpr uint32_t kResultFolderNotWritable = 9012;
// WININET.DLL is older than 5.0.
inline constexpr uint32_t kResultInternetLibraryOld = 9013;
// The package is older than the installed product.
inline constexpr uint32_t kResultVersionMismatch = 9015;
// A competing product is still installed after its removal.
inline constexpr uint32_t kResultCompetitorStays = 9022;
// A program of the product still runs.
inline constexpr uint32_t kResultStillRunning = 9023;
// The product's folder of the setup source is missing.
inline constexpr uint32_t kResultNoPackageFolder = 9024;
// The installer's command line cannot be made.
inline constexpr uint32_t kResultNoInstallerCommand = 9025;
// A program cannot be started.
inline constexpr uint32_t kResultCannotStart = 9026;
// The installer left an older version than the package's.
inline constexpr uint32_t kResultNotInstalled = 9027;
// A file could not be copied.
inline constexpr uint32_t kResultCopyFailed = 9028;
// The product's installed folder is unknown.
inline constexpr uint32_t kResultNoFilesFolder = 9029;
// The uninstall command line cannot be made.
inline constexpr uint32_t kResultNoUninstallCommand = 9030;
// The uninstall entry cannot be written.
inline constexpr uint32_t kResultUninstallEntryFailed = 9031;
// The uninstall command cannot be written.
inline constexpr uint32_t kResultUninstallStringFailed = 9032;
// The Start-menu folder cannot be made.
inline constexpr uint32_t kResultNoStartMenuFolder = 9033;
// A shortcut cannot be made.
inline constexpr uint32_t kResultShortcutFailed = 9034;
// The product is still installed after its uninstaller.
inline constexpr uint32_t kResultStillInstalled = 9039;
// The product's registry settings cannot be written.
inline constexpr uint32_t kResultSettingsFailed = 9040;
// The firewall installer's configuration has no folder.
inline constexpr uint32_t kResultNoConfigPath = 9041;
// The firewall installer's configuration cannot be written.
inline constexpr uint32_t kResultConfigNotWritten = 9042;
// The destination folder cannot be made.
inline constexpr uint32_t kResultDestinationFailed = 9043;

}  // namespace olvex::setup
