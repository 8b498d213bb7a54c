/*
 * Handles the suite as a product of its own. Its folder is read back from the suite key, and its
 * values, schedule and Run entry are written there and removed again. It copies and deletes the
 * suite's programs and shared files, and ends its programs with "-k". The install steps run only
 * when `install_suite_files()` is set, and the removal steps only when `suite_active()` is.
 * `PrepareInstall` keeps the versions and the previous folder, which `Install` and `FinishInstall`
 * use later. `Instance` returns one static object.
 */
#include "setup/products/product_main.h"

#include <algorithm>
#include <array>
#include <iterator>

#include "setup/controller/win/setup_dialogs.h"
#include "setup/core/setup_logger.h"
#include "setup/core/setup_options.h"
#include "setup/core/setup_results.h"
#include "setup/core/setup_strings.h"
#include "setup/core/setup_text.h"
#include "setup/core/system_utilities.h"
#include "setup/products/close_programs.h"
#include "setup/products/product_rows.h"

namespace olvex::setup {
namespace {

// Read for a folder only while the suite key's generation is below 2.
constexpr char16_t kEarlierBundleKey[] = u"SOFTWARE\\Vorandel\\Kelvan QX Dovrane";
// The suite's schedule, kept by its resident helper.
const std::u16string kScheduleTrayKey = std::u16string(kSuiteKey) + u"\\ScheduleTray";
// Together with `kStillRunningPollMs`, this caps the wait for the programs to end at 10 × 500 ms,
// about five seconds.
constexpr int kStillRunningPolls = 10;
// The suite's programs, in the order they are asked to end ("-k").
struct SuiteProgram {
    std::u16string_view process;
    std::u16string_view file;
};
// The programs are asked to end in this order, and each is found again by its process name.
constexpr SuiteProgram kSuitePrograms[] = {{u"trombo", names::kSuiteProgramFile.u16()},
                                           {u"trombodt", u"trombodt.exe"}};
constexpr uint32_t kStillRunningPollMs = 500;

// Trims the path's end and reports whether anything is left; `GetInstalledFilesPath` returns this.
bool Trimmed(std::u16string& text) {
    util::TrimPathEnd(text);
    return !text.empty();
}

}  // namespace

// Passes itself as `as_suite`, so that the handler over the suite's row is made as the suite's.
ProductMain::ProductMain() : ProductHandler(SuiteRow(), this) {}

// A function-local static: it is made on the first call and serves every later one.
ProductMain& ProductMain::Instance() {
    static ProductMain suite;
    return suite;
}

// Setup runs the suite's programs from this folder (-k), deletes its files
// there and records it: each value read back goes through the destination
// check, and a refused one is not used.
bool ProductMain::GetInstalledFilesPath(std::u16string& path, uint32_t& flag) {
    // With "Path" set, `flag` takes the generation and the checked folder is returned. Otherwise
    // `flag` is left alone: generation 0 or 1 tries the earlier bundle's key, and then, outside
    // install mode, the settings key's "Files". For example, generation 2 with no "Path" and
    // install mode set returns false.
    const uint32_t generation = ReadMachineNumber(kSuiteKey, u"Generation");
    path = ReadMachineText(kSuiteKey, u"Path");
    if (!path.empty()) {
        flag = generation;
        path = CheckedFolder(path);
        return Trimmed(path);
    }
    if (generation < 2) {
        path = CheckedFolder(ReadMachineText(kEarlierBundleKey, u"InstallDirectory"));
    }
    if (path.empty() && !IsInstallMode()) {
        path = CheckedFolder(ReadMachineText(settings_key_, u"Files"));
    }
    return Trimmed(path);
}

// Generation 2 with a non-empty "Path" counts as installed even when `IsInstalled(true)` is false.
bool ProductMain::HasInstalledFiles() {
    return IsInstalled(true) || (ReadMachineNumber(kSuiteKey, u"Generation") >= 2 &&
                                 !ReadMachineText(kSuiteKey, u"Path").empty());
}

uint32_t ProductMain::PrepareInstall(std::u16string& text) {
    text.clear();
    SetupProgramGroup();
    SetupDestination();
    // `version_after_` starts equal to `version_before_`; `Install` reads it again once the
    // settings are written.
    GetInstalledVersion(version_before_);
    version_after_ = version_before_;
    uint32_t flag = 0;
    previous_path_.clear();
    if (IsInstalled(true)) {
        GetInstalledPath(previous_path_, flag);
    }
    // The group, destination and versions are chosen even when the suite's files are not to be
    // installed.
    if (!install_suite_files()) {
        return 0;
    }
    ReportProductMessage(msg::kInstallingProduct, GetDisplayName());
    ShowProgress(msg::kInstallingProgress);
    // The programs are closed even when the folder could not be made; the folder's failure then
    // takes precedence over the closing result.
    const uint32_t created = CreateDestinationFolder(text);
    const uint32_t closed = CloseRunningPrograms();
    return created != 0 ? created : closed;
}

uint32_t ProductMain::Install() {
    if (!install_suite_files()) {
        return 0;
    }
    LogProductMessage(msg::kInstallingProduct, GetDisplayName());
    ShowProgress(msg::kInstallingProgress);
    StepFailures failures(GetDisplayName());
    failures.Note(WriteRegistrySettings(), msg::kSettingsNotWritten);
    // Read after `WriteRegistrySettings`, which is what writes "Version".
    GetInstalledVersion(version_after_);
    std::vector<std::u16string> copy_failures;
    const uint32_t copied = CopySharedFiles(copy_failures);
    failures.Note(copied, msg::kCopyFailed, JoinNames(copy_failures));
    // Both shortcut folders are removed before the shortcuts are created again.
    RemoveShortcutFolders(true);
    RemoveShortcutFolders(false);
    failures.Note(CreateShortcuts(), msg::kShortcutsNotCreated);
    failures.Note(WriteUninstallEntry(), msg::kUninstallInfoNotWritten);
    // A trust-list failure is only logged and does not change the result.
    if (AddToTrustList(true, true) != 0) {
        LogProductMessage(msg::kTrustListFailed, GetDisplayName());
    }
    return failures.result();
}

uint32_t ProductMain::FinishInstall() {
    if (!install_suite_files()) {
        return 0;
    }
    ShowProgress(msg::kInstallingProgress);
    std::u16string installed;
    uint32_t flag = 0;
    GetInstalledPath(installed, flag);
    // The earlier folder is cleared only when one was recorded in `PrepareInstall` and it differs
    // from the folder installed now.
    if (!previous_path_.empty() && !util::ComparePaths(previous_path_, installed, true)) {
        // The earlier folder was the user's choice too: only the suite's own
        // files go, and the folder when nothing else is left.
        RemoveRecordedFolder(previous_path_, false);
    }
    RemoveUninstallEntries();
    return 0;
}

uint32_t ProductMain::CreateShortcuts() {
    // Only a suite handled as one has shortcuts of its own.
    return suite_active() ? ProductHandler::CreateShortcuts() : 0;
}

uint32_t ProductMain::WriteRegistrySettings() {
    LogProductMessage(msg::kRegistrySettings);
    // The `&&` chain stops at the first failed write, so a failed "Generation" leaves "Path" and
    // "Group" unwritten.
    bool ok = WriteMachineNumber(kSuiteKey, u"Generation", 2) &&
              WriteMachineText(kSuiteKey, u"Path", destination_) &&
              WriteMachineText(kSuiteKey, u"Group", program_group_);
    const std::u16string version = GetInstallationVersion();
    // An empty version or "0" is not written.
    if (!version.empty() && version != u"0") {
        ok = WriteMachineText(kSuiteKey, u"Version", version) && ok;
    }
    if (!destination_.empty()) {
        // Each schedule value is written only when none can be read, so an existing schedule is
        // kept; for example, "RepeatHours" becomes 24 only when it is absent.
        for (const auto& [name, value] : {std::pair<const char16_t*, uint32_t>{u"RepeatDays", 0},
                                          {u"RepeatHours", 24},
                                          {u"RepeatMins", 0}}) {
            util::RegistryData data;
            if (util::ReadRegistryValue(HKEY_LOCAL_MACHINE, kScheduleTrayKey, name, data) !=
                ERROR_SUCCESS) {
                ok = WriteMachineNumber(kScheduleTrayKey, name, value) && ok;
            }
        }
        const auto helper = util::AppendPath(destination_, u"trombodt.exe");
        // If the helper's path cannot be built, no Run value is written and the result is a
        // failure.
        ok = helper && WriteMachineText(kRunKey, u"TromboDT", u"\"" + *helper + u"\"") && ok;
    }
    if (ok) {
        return 0;
    }
    ReportProductMessage(msg::kSettingsNotWritten, GetDisplayName());
    return kResultSettingsFailed;
}

uint32_t ProductMain::CopySharedFiles(std::vector<std::u16string>& failures) {
    LogProductMessage(msg::kCopyingSharedFiles);
    const std::u16string files = FilesFolder();
    const std::u16string root = util::GetCurrentAppDir();
    // Only the failures added from here on count, so entries the caller already had do not make
    // this step fail.
    const size_t before = failures.size();
    for (const char16_t* file : {u"xjvprod.dll", u"ulmfrm.dll", u"ulmres.dll", u"license.txt"}) {
        util::CopyFileToDirectory(root, files, file, std::nullopt, &failures);
    }
    CopyUnicode9xLayer(files, &failures);
    const std::u16string programs = util::AppendPath(root, u"sc").value_or(u"");
    for (const std::u16string_view file : kSuiteProgramFiles) {
        util::CopyFileToDirectory(programs, files, file, std::nullopt, &failures);
    }
    // Setup's own module is copied into the files folder under the uninstall program's name.
    util::CopyFileToDirectory(root, files, util::GetCurrentAppModuleName(),
                              std::u16string_view(u"xjuninst.exe"), &failures);
    return failures.size() != before ? kResultCopyFailed : 0;
}

uint32_t ProductMain::PrepareUninstall() {
    if (!suite_active()) {
        return 0;
    }
    ReportProductMessage(msg::kRemovingProduct, GetDisplayName());
    ShowProgress(msg::kRemovingProgress);
    // The folders are recorded before the programs end and the files go. The closing result is
    // ignored, so this step returns 0.
    KeepFoldersForCleanup();
    CloseRunningPrograms();
    return 0;
}

uint32_t ProductMain::Uninstall() {
    if (!suite_active()) {
        return 0;
    }
    ShowProgress(msg::kRemovingProgress);
    RemoveLeftovers();
    return 0;
}

uint32_t ProductMain::RemoveLeftovers() {
    RemoveShortcutFolders(true);
    RemoveShortcutFolders(false);
    const std::u16string files = FilesFolder();
    if (!files.empty()) {
        for (const std::u16string_view file : kSuiteProgramFiles) {
            // A path that cannot be built is passed on as an empty string.
            util::DeleteFileNowOrAtReboot(util::AppendPath(files, file).value_or(u""));
        }
        for (const char16_t* file : {u"license.txt", u"xjvprod.dll", u"ulmfrm.dll", u"ulmres.dll",
                                     u"unicows.dll", kSuiteUpdateRecord}) {
            util::DeleteFileNowOrAtReboot(util::AppendPath(files, file).value_or(u""));
        }
    }
    return ProductHandler::RemoveLeftovers();
}

uint32_t ProductMain::RemoveRegistrySettings() {
    if (!suite_active()) {
        return 0;
    }
    LogProductMessage(msg::kRegistrySettings);
    util::DeleteRegistryValue(HKEY_LOCAL_MACHINE, kRunKey, u"TromboDT");
    util::DeleteRegistryValue(HKEY_LOCAL_MACHINE, kRunOnceKey, u"Tromb_TrustList");
    util::DeleteRegistryKeyTree(HKEY_LOCAL_MACHINE, kScheduleTrayKey);
    // Only these four values are deleted; the suite key itself goes only as far as it is left
    // empty.
    for (const char16_t* value : {u"Generation", u"Group", u"Path", u"Version"}) {
        util::DeleteRegistryValue(HKEY_LOCAL_MACHINE, kSuiteKey, value);
    }
    util::DeleteEmptyRegistryKeys(HKEY_LOCAL_MACHINE, kSuiteKey, true);
    return 0;
}

uint32_t ProductMain::CloseRunningPrograms() {
    const std::u16string files = FilesFolder();
    for (const SuiteProgram& program : kSuitePrograms) {
        // With no folder, no program is asked to end, but the polling below still checks for
        // running ones.
        if (files.empty()) {
            break;
        }
        if (const auto command =
                util::BuildCommandLine(files, program.file, u"-k", util::kMaxPath * 2)) {
            RunAndWait(*command);
        }
    }
    // No fixed pause: the check below waits while one of them still ends,
    // and costs nothing when none runs.
    const auto any_running = [] {
        return std::any_of(
            std::begin(kSuitePrograms), std::end(kSuitePrograms),
            [](const SuiteProgram& program) { return util::FindProcessId(program.process) != 0; });
    };
    // If both programs end after one second, the loop sleeps twice; if none runs, it does not
    // sleep at all.
    for (int poll = 0; poll < kStillRunningPolls && any_running(); ++poll) {
        util::SleepMilliseconds(kStillRunningPollMs);
    }
    uint32_t result = 0;
    // Every program still running after the wait is reported, and the result is
    // `kResultStillRunning`.
    for (const SuiteProgram& program : kSuitePrograms) {
        if (util::FindProcessId(program.process) != 0) {
            ReportProductMessage(msg::kStillRunning, program.file, 3, 3, kResultStillRunning);
            result = kResultStillRunning;
        }
    }
    return result;
}

}  // namespace olvex::setup
