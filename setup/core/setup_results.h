// Setup result codes, each named once here with how the running operation
// reports it: 0 for success, 9002 to 9044 for failures. Every step returns
// one; the running operation turns the first failure into its message by
// reading its row of kResultRows (SetupOperation::ReportResult).
#pragma once

#include <array>
#include <cstdint>

#include "setup/core/setup_strings.h"

namespace olvex::setup {

inline constexpr uint32_t kResultSuccess = 0;
// The COM library could not be started.
inline constexpr uint32_t kResultComFailed = 9002;
// The dialog framework is missing or lacks an entry.
inline constexpr uint32_t kResultNoFramework = 9003;
// The framework's resource DLLs lack setup's strings.
inline constexpr uint32_t kResultFrameworkStrings = 9004;
// No product was selected.
inline constexpr uint32_t kResultNothingSelected = 9005;
// The rich edit library is missing or too old: its download is offered.
inline constexpr uint32_t kResultComponentMissing = 9006;
// Other users are logged on.
inline constexpr uint32_t kResultUserSessions = 9007;
// The rich edit library could not be loaded.
inline constexpr uint32_t kResultNoRichEdit = 9008;
// The product cannot run on this Windows.
inline constexpr uint32_t kResultSystemRefused = 9009;
// No selected product can be installed.
inline constexpr uint32_t kResultNoneInstallable = 9010;
// A key the product writes cannot be written.
inline constexpr uint32_t kResultRegistryNotWritable = 9011;
// A folder the product writes into cannot be written.
inline constexpr uint32_t kResultFolderNotWritable = 9012;
// WININET.DLL is older than 5.0.
inline constexpr uint32_t kResultInternetLibraryOld = 9013;
// Winsock is missing or too old: its download is offered.
inline constexpr uint32_t kResultNoWinsock = 9014;
// The package is older than the installed product.
inline constexpr uint32_t kResultVersionMismatch = 9015;
// An earlier setup did not finish.
inline constexpr uint32_t kResultNotFinished = 9016;
// The user cancelled.
inline constexpr uint32_t kResultCancelled = 9017;
// The license agreement was declined.
inline constexpr uint32_t kResultAgreementRefused = 9018;
// The destination folder was refused.
inline constexpr uint32_t kResultDestinationRefused = 9019;
// The user kept a competing product.
inline constexpr uint32_t kResultCompetitorKept = 9021;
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
// A program could not be put on the firewall's trust list.
inline constexpr uint32_t kResultTrustList = 9036;
// Nothing of the suite is installed.
inline constexpr uint32_t kResultNothingInstalled = 9037;
// No installed product can be removed.
inline constexpr uint32_t kResultNoneRemovable = 9038;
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
// Another install or uninstall runs.
inline constexpr uint32_t kResultOtherSetupRuns = 9044;
// What an install that succeeded exits with when it left work for the
// restart (the Windows Installer's own code for it).
inline constexpr uint32_t kResultRestartNeeded = 3010;

// The codes an operation reports; any other is the caller's to tell.
inline constexpr uint32_t kFirstReportedResult = kResultComFailed;
inline constexpr uint32_t kLastReportedResult = kResultDestinationFailed;

// How a code is reported.
enum class ResultReport : uint8_t {
    kByItsStep,          // the step that returned it reported it already
    kError,              // an error line: its first message and the code
    kInformation,        // an information line: its first message
    kMessage,            // its messages, logged and shown at the report's level
    kComponentDownload,  // the rich edit library's download page
    kWinsockDownload,    // Winsock's download page, for the product named
    kNever,              // never stops or fails a run
};

// What fills a message's "%s".
enum class ResultArgument : uint8_t { kNone, kText, kName };

struct ResultMessage {
    uint32_t id = 0;  // 0: no more messages
    ResultArgument argument = ResultArgument::kNone;
    uint32_t blank_lines = 0;  // after it, in the box
};

struct ResultRow {
    uint32_t code = 0;
    ResultReport report = ResultReport::kByItsStep;
    std::array<ResultMessage, 3> messages{};
    // The first message in an uninstall, where it differs (0: the same).
    uint32_t uninstall_first = 0;
};

// One message of a row.
constexpr ResultMessage ResultLine(uint32_t id, ResultArgument argument = ResultArgument::kNone,
                                   uint32_t blank_lines = 0) {
    return {id, argument, blank_lines};
}

// Every code an operation reports in its own way; a code without a row is
// reported by its step.
inline constexpr auto kResultRows = [] {
    using R = ResultReport;
    using A = ResultArgument;
    return std::array{
        ResultRow{kResultComFailed, R::kError, {ResultLine(msg::kComLibraryFailed)}},
        ResultRow{kResultNoFramework, R::kError, {ResultLine(msg::kFrameworkNotLoaded)}},
        ResultRow{kResultFrameworkStrings, R::kError, {ResultLine(msg::kFrameworkNotLoaded)}},
        ResultRow{kResultNothingSelected, R::kError, {ResultLine(msg::kNothingToInstall)}},
        ResultRow{kResultComponentMissing, R::kComponentDownload, {}},
        ResultRow{kResultUserSessions,
                  R::kMessage,
                  {ResultLine(msg::kOtherUsersLoggedOn, A::kNone, 2),
                   ResultLine(msg::kAskOthersToLogOff)}},
        ResultRow{kResultNoRichEdit, R::kError, {ResultLine(msg::kRichEditNotLoaded)}},
        ResultRow{kResultSystemRefused,
                  R::kMessage,
                  {ResultLine(msg::kSystemNotSupported, A::kText, 2),
                   ResultLine(msg::kProductNotInstallable, A::kName)}},
        ResultRow{kResultNoneInstallable, R::kError, {ResultLine(msg::kNothingInstallable)}},
        ResultRow{kResultRegistryNotWritable,
                  R::kMessage,
                  {ResultLine(msg::kRightsMissing, A::kName, 2),
                   ResultLine(msg::kRegistryNotWritable, A::kText, 2),
                   ResultLine(msg::kLogOnAsAdministrator)}},
        ResultRow{kResultFolderNotWritable,
                  R::kMessage,
                  {ResultLine(msg::kRightsMissing, A::kName, 2),
                   ResultLine(msg::kFolderNotWritable, A::kText, 2),
                   ResultLine(msg::kLogOnAsAdministrator)}},
        ResultRow{kResultInternetLibraryOld,
                  R::kMessage,
                  {ResultLine(msg::kInternetLibraryOld, A::kName)}},
        ResultRow{kResultNoWinsock, R::kWinsockDownload, {}},
        ResultRow{
            kResultVersionMismatch,
            R::kMessage,
            {ResultLine(msg::kNewerVersionInstalled, A::kName, 2),
             ResultLine(msg::kNoDowngrade, A::kNone, 2), ResultLine(msg::kLeftAsItIs, A::kName)}},
        ResultRow{kResultNotFinished, R::kError, {ResultLine(msg::kSetupNotFinished)}},
        ResultRow{kResultCancelled, R::kInformation, {ResultLine(msg::kCancelled)}},
        ResultRow{kResultAgreementRefused, R::kInformation, {ResultLine(msg::kLicenseDeclined)}},
        ResultRow{kResultStillRunning, R::kError, {ResultLine(msg::kProgramStillRunning)}},
        ResultRow{
            kResultNoPackageFolder, R::kMessage, {ResultLine(msg::kInstallFilesMissing, A::kName)}},
        ResultRow{kResultNoInstallerCommand,
                  R::kMessage,
                  {ResultLine(msg::kInstallFilesMissing, A::kName)}},
        ResultRow{kResultCannotStart,
                  R::kMessage,
                  {ResultLine(msg::kInstallerNotStarted, A::kName)},
                  msg::kUninstallerNotStarted},
        ResultRow{
            kResultNotInstalled, R::kMessage, {ResultLine(msg::kInstallIncomplete, A::kName)}},
        ResultRow{kResultNoFilesFolder,
                  R::kMessage,
                  {ResultLine(msg::kUninstallEntryNotWritten, A::kName)}},
        ResultRow{kResultNoUninstallCommand,
                  R::kMessage,
                  {ResultLine(msg::kUninstallEntryNotWritten, A::kName)}},
        ResultRow{kResultTrustList, R::kNever, {}},
        ResultRow{kResultNothingInstalled, R::kError, {ResultLine(msg::kNothingInstalled)}},
        ResultRow{kResultNoneRemovable, R::kError, {ResultLine(msg::kNothingRemovable)}},
        ResultRow{kResultStillInstalled,
                  R::kMessage,
                  {ResultLine(msg::kStillInstalledAfterUninstaller, A::kName)}},
        ResultRow{kResultNoConfigPath, R::kMessage, {ResultLine(msg::kNoConfigFolder, A::kName)}},
        ResultRow{
            kResultConfigNotWritten, R::kMessage, {ResultLine(msg::kConfigNotWritten, A::kName)}},
        ResultRow{
            kResultDestinationFailed, R::kMessage, {ResultLine(msg::kFolderNotWritable, A::kText)}},
    };
}();

// The code's row; nullptr for a code its step reports.
constexpr const ResultRow* FindResultRow(uint32_t code) {
    for (const ResultRow& row : kResultRows) {
        if (row.code == code)
            return &row;
    }
    return nullptr;
}

}  // namespace olvex::setup
