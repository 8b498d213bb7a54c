// The names by which the product's programs find each other: their named
// mutexes, window titles, the messages they send each other, the start-up
// Run value, the scheduled scans' prefix, the files they share and their
// program files. Each is spelled here once. Header-only and free of the
// Windows API, so that the portable code, every client program, setup and
// the resource scripts take the same texts.
//
// A name is ASCII text usable both ways: `.c_str()` / `.view()` for the
// client programs' ANSI calls, `.u16()` for setup's UTF-16 ones.
//
// The swap stub's file name is spelled by the engine that writes the stub
// (olvex/update/swap_stub_names.h) and offered here to setup as a Name;
// setup's own names (its mode mutexes, the suite's other members) stay with
// setup.
#pragma once

// Texts the resource scripts carry as well (window captions, string tables,
// version resources). The resource compiler reads this file through the C
// preprocessor, so these are macros; code uses the names below.
#define OLVEX_MAIN_TITLE "Kelvan Gorsewatch by Brackwith"
#define OLVEX_PROTECTION_TITLE "Kelvan Gorsewatch -- Active Protection"
#define OLVEX_SCANNER_TITLE "Kelvan Gorsewatch -- Command Line Scanner"
#define OLVEX_UPDATER_TITLE "Kelvan Gorsewatch -- Updates"
#define OLVEX_UPDATE_UTILITY_TITLE "Kelvan Gorsewatch Updates"
#define OLVEX_PROXY_TITLE "Kelvan Gorsewatch -- Proxy"
#define OLVEX_SCAN_TITLE "Kelvan Gorsewatch -- Scan"
#define OLVEX_MAIN_PROGRAM_FILE "Gorsewatch5.exe"
#define OLVEX_PROTECTION_PROGRAM_FILE "Wakenor.exe"
#define OLVEX_SCANNER_PROGRAM_FILE "Marvolt.exe"
#define OLVEX_UPDATER_PROGRAM_FILE "Pellory.exe"
#define OLVEX_UPDATE_UTILITY_PROGRAM_FILE "Dunmere.exe"
// The suite's launcher, in the suite's folder.
#define OLVEX_SUITE_PROGRAM_FILE "trombo.exe"
#define OLVEX_COMPANY_FOLDER "XJ"
#define OLVEX_PRODUCT_FOLDER "KelvanGorsewatch"
#define OLVEX_ACTIVITY_LOG_FILE "QZv5Log.txt"
#define OLVEX_SCAN_HISTORY_FILE "qzscanhistory.txt"
#define OLVEX_UPDATE_HISTORY_FILE "qzupdateshistory.txt"
#define OLVEX_PROGRAM_SETTINGS_FILE "qzv5exe.ini"
#define OLVEX_PROTECTION_SETTINGS_FILE "qzad.ini"
#define OLVEX_MACHINE_ID_FILE "QZGUID.txt"
#define OLVEX_PROXY_SETTINGS_FILE "proxyinfo.dat"
#define OLVEX_SCAN_JOB_PREFIX "QZv5Scan_"
// What mends damaged or missing pest definitions, as every program that
// cannot load them says after the engine's own words.
#define OLVEX_DEFINITIONS_REMEDY_MESSAGE                                                      \
    "The pest definitions are damaged or missing. To mend them, check for updates (Advanced " \
    "Settings, Updates Options, Check Now): the update fetches a whole new set."
// Every program's message when the engine's registration stays with a DLL
// that is none of the product's copies; "%s" takes that DLL.
#define OLVEX_FOREIGN_ENGINE_MESSAGE                                                             \
    "Error! The olvex.dll registered on this computer is not Kelvan Gorsewatch's own (%s), so "  \
    "Kelvan Gorsewatch does not load it. Run the Kelvan Gorsewatch setup again to register its " \
    "own engine."

#ifndef RC_INVOKED

#include <cstddef>
#include <string_view>

#include "olvex/update/swap_stub_names.h"

namespace olvex::names {

template <std::size_t N>
class Name {
  public:
    // Only ASCII: the same characters then read alike in the ANSI code page
    // and in UTF-16. Anything else does not compile.
    consteval Name(const char (&spelled)[N]) {
        for (std::size_t i = 0; i < N; ++i) {
            if (static_cast<unsigned char>(spelled[i]) > 0x7f)
                NotAscii();
            text_[i] = spelled[i];
            utf16_[i] = static_cast<char16_t>(spelled[i]);
        }
    }

    constexpr const char* c_str() const { return text_; }
    constexpr std::string_view view() const { return {text_, N - 1}; }
    constexpr std::u16string_view u16() const { return {utf16_, N - 1}; }

  private:
    static void NotAscii() {}  // not constexpr: a call stops the compilation

    char text_[N]{};
    char16_t utf16_[N]{};
};

// ---- Named mutexes ---------------------------------------------------------
// Single instances: a second copy of a program learns from these that the
// first runs, and ends.
inline constexpr Name kMainInstanceMutex{"Gorsewatch5ConsumerMAINAPP"};
// The background protection's two; the main program tells from the first
// whether protection runs.
inline constexpr Name kProtectionInstanceMutex{"WakenorMAINAPP"};
inline constexpr Name kProtectionRunTagMutex{"QZMCActiveDetection_RunTag"};
// Exists while the background protection runs but cannot scan (its
// definitions or engine cannot be made ready): the main program's home page
// then does not say that it protects.
inline constexpr Name kProtectionCannotScanMutex{"WakenorCannotScan"};
// Exists while the background protection runs but gives way to a scan or
// clean (it scans nothing then): every window says that it is paused.
inline constexpr Name kProtectionPausedMutex{"WakenorPaused"};
// Exists while the background protection runs with both its boxes clear as
// they stand in its window, applied or not: it scans nothing then, whatever
// its settings file says, and the home page does not say that it protects.
inline constexpr Name kProtectionWatchesNothingMutex{"WakenorWatchesNothing"};
// The command-line scanner's; "Global\" goes before it on systems of major
// version 5.
inline constexpr Name kScannerInstanceMutex{"Gorsewatch5ConsumerCL"};
inline constexpr Name kUpdaterInstanceMutex{"GorsewatchConsumerUpdaterMAINAPP"};
inline constexpr Name kUpdateUtilityInstanceMutex{"QZV5UpdateUtil"};
// Held by the swap stub while it runs: a program that has just applied an
// engine update waits for it to go before it starts programs that load the
// engine.
inline constexpr Name kSwapStubMutex{"QZV5EngineSwap"};

// Exists while a scan or clean runs (never while a scan's results are only
// shown), while the main program's quarantine or exclusions manager is open
// and for the updater's whole run: the other programs give way.
inline constexpr Name kPestActivityMutex{"GorsewatchV5PestActivity"};
// Exists while the main program's Scan dialog or the command-line scanner
// scans or removes; a Scan dialog whose results are only shown holds
// neither: the programs that ask for a scan find it through the main
// window, which brings it to the front.
inline constexpr Name kScannerWindowMutex{"Gorsewatch5ScannerWindow"};
// Guards reading the whole activity log and rewriting it.
inline constexpr Name kActivityLogMutex{"Gorsewatchv5LogMutex"};
// Held while either program's Active Protection settings are on screen.
inline constexpr Name kProtectionSettingsMutex{"QZAPSettingsDialog"};
// Made by the main program's configuration page once it has started the
// updater.
inline constexpr Name kUpdaterStartedMutex{"QZv5ManageViewMutex"};

// ---- Window titles ---------------------------------------------------------
inline constexpr Name kMainTitle{OLVEX_MAIN_TITLE};
inline constexpr Name kProtectionTitle{OLVEX_PROTECTION_TITLE};
// A hidden window that exists only to carry the title.
inline constexpr Name kScannerTitle{OLVEX_SCANNER_TITLE};
// The updater's main window; the main program opens none of its management
// dialogs while it exists.
inline constexpr Name kUpdaterTitle{OLVEX_UPDATER_TITLE};
// The update utility's status window.
inline constexpr Name kUpdateUtilityTitle{OLVEX_UPDATE_UTILITY_TITLE};
// Any program's proxy settings: one at a time.
inline constexpr Name kProxyTitle{OLVEX_PROXY_TITLE};
// The main program's Scan dialog, open with its results whether or not it
// scans (it holds the scan mutexes only while it scans or removes).
inline constexpr Name kScanTitle{OLVEX_SCAN_TITLE};

// ---- Window messages -------------------------------------------------------
// To the main program's window: run a standard scan (wParam -1, lParam
// kRequestCode), show page wParam (1 to 3), come to the front, show the
// configuration page and come to the front (either of the last two).
inline constexpr unsigned kStartScanMessage = 1027;
inline constexpr unsigned kShowPageMessage = 1028;
inline constexpr unsigned kComeToFrontMessage = 1029;
inline constexpr unsigned kShowConfigurationMessage = 1030;
inline constexpr unsigned kShowConfigurationMessage2 = 1031;
// To the updater's window: kComeToFrontMessage, and start checking (wParam
// -1, lParam kRequestCode).
inline constexpr unsigned kUpdaterCheckMessage = 1026;
// The background protection's notification-icon message, which the main
// program sends it as well (wParam -1: hide again; lParam kRequestCode: a
// double-click, which shows its settings).
inline constexpr unsigned kProtectionIconMessage = 1026;
// The lParam the requests carry: a notification icon's double-click
// (WM_LBUTTONDBLCLK).
inline constexpr long kRequestCode = 515;
// To the background protection's window, from the main program's settings
// on Apply: read "qzad.ini" again and scan as it says from the next pass. A
// registered message (RegisterWindowMessage), so that no number a dialog
// uses for its own messages can meet it; the window answers
// kProtectionSettingsReloaded once it has read the file.
inline constexpr Name kProtectionReloadSettingsMessage{"KelvanGorsewatchProtectionReloadSettings"};
inline constexpr long kProtectionSettingsReloaded = 1;

// ---- Start with Windows and scheduled scans --------------------------------
// Under HKEY_LOCAL_MACHINE "SOFTWARE\Microsoft\Windows\CurrentVersion\Run":
// the quoted path of the background protection program, and the older value
// that is always deleted.
inline constexpr Name kProtectionRunValue{"KelvanQZAP"};
inline constexpr Name kOlderProtectionRunValue{"Kelvan Gorsewatch Active Protection"};
// The Task Scheduler jobs of the main program: "QZv5Scan_<what> as <account> at <time>".
inline constexpr Name kScanJobPrefix{OLVEX_SCAN_JOB_PREFIX};

// ---- Registry keys ---------------------------------------------------------
// Under HKEY_LOCAL_MACHINE: the product's own key ("InstallPath",
// "ProgramGroup") and the suite's key (its "Path", "Group", "Version",
// "Generation", and the folders setup records for each member below it).
inline constexpr Name kProductKey{"SOFTWARE\\Vorandel\\KelvanGorsewatch"};
inline constexpr Name kSuiteKey{"SOFTWARE\\Vorandel\\Kelvan Suite Personal"};

// ---- The product's Windows Installer package --------------------------------
// Its product code, and the component of its main program, whose file the
// Installer records where it put it: the package's own record of the install
// folder, which setup and the client programs alike take over "InstallPath"
// (a registry value anything with the rights may change).
inline constexpr Name kPackageProductCode{"{69383EC0-27AB-4173-A77C-2F2FB034E57F}"};
inline constexpr Name kMainProgramComponent{"{5B0C2E0A-7F53-4C8E-8E0F-31B7A4D2C602}"};

// ---- Program files, in the install folder ----------------------------------
inline constexpr Name kMainProgramFile{OLVEX_MAIN_PROGRAM_FILE};
inline constexpr Name kProtectionProgramFile{OLVEX_PROTECTION_PROGRAM_FILE};
inline constexpr Name kScannerProgramFile{OLVEX_SCANNER_PROGRAM_FILE};
inline constexpr Name kUpdaterProgramFile{OLVEX_UPDATER_PROGRAM_FILE};
inline constexpr Name kUpdateUtilityProgramFile{OLVEX_UPDATE_UTILITY_PROGRAM_FILE};
inline constexpr Name kSuiteProgramFile{OLVEX_SUITE_PROGRAM_FILE};
inline constexpr Name kSwapStubProgramFile{kSwapStubFileName};

// ---- Shared files ----------------------------------------------------------
// The product's data folder: "<common application data>\XJ\KelvanGorsewatch".
inline constexpr Name kCompanyFolder{OLVEX_COMPANY_FOLDER};
inline constexpr Name kProductFolder{OLVEX_PRODUCT_FOLDER};
// In the data folder.
inline constexpr Name kActivityLogFile{OLVEX_ACTIVITY_LOG_FILE};
inline constexpr Name kScanHistoryFile{OLVEX_SCAN_HISTORY_FILE};
inline constexpr Name kUpdateHistoryFile{OLVEX_UPDATE_HISTORY_FILE};
inline constexpr Name kProgramSettingsFile{OLVEX_PROGRAM_SETTINGS_FILE};
inline constexpr Name kProtectionSettingsFile{OLVEX_PROTECTION_SETTINGS_FILE};
inline constexpr Name kUpdaterSettingsFile{"qzv5upd.ini"};
inline constexpr Name kMachineIdFile{OLVEX_MACHINE_ID_FILE};
// In the install folder.
inline constexpr Name kUrlTableFile{"URLs.ini"};
inline constexpr Name kChannelUrlsFile{"updateurls.ini"};
inline constexpr Name kProxySettingsFile{OLVEX_PROXY_SETTINGS_FILE};
// The scripted remover's record of what it cleaned, copied into the activity
// log by the programs that remove pests.
inline constexpr Name kCleanLogFile{"qzcleanlog.csv"};

}  // namespace olvex::names

#endif  // RC_INVOKED
