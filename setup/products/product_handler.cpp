/*
 * Holds the steps that product handlers share, each driven by the product row's tables and
 * callbacks: requirement checks, preparing and running the installer, finishing steps, shortcuts,
 * registry settings and uninstall. Many steps return 0 at once for a product that is not selected
 * or not available. On failure they return a result code and fill a text out-parameter naming what
 * failed. Members carry state between steps: PrepareInstall records the files folder and installed
 * version before anything runs, RunInstaller records the version after, and FinishInstall compares
 * the old files folder with the new one. Virtual steps such as Install, RunProductProgram and
 * RemoveLeftovers let a derived product replace parts of this path.
 */
#include "setup/products/product_handler.h"

#include <array>

#include "setup/controller/setup_operation.h"
#include "setup/controller/win/setup_dialogs.h"
#include "setup/core/os_identity.h"
#include "setup/core/setup_logger.h"
#include "setup/core/setup_options.h"
#include "setup/core/setup_results.h"
#include "setup/core/setup_strings.h"
#include "setup/core/setup_text.h"
#include "setup/core/system_utilities.h"
#include "setup/core/trust_list.h"
#include "setup/core/win_text.h"
#include "setup/products/antispam_rules.h"
#include "setup/products/product_limits.h"
#include "setup/products/product_rows.h"

namespace olvex::setup {
namespace {

// How long an uninstaller's copy may take to appear.
constexpr uint32_t kHandedOverAppearsMs = 3000;
constexpr char16_t kInternetLibrary[] = u"WININET.DLL";

}  // namespace

uint32_t ProductHandler::PrepareUninstall() {
    if (!selected()) {
        return 0;
    }
    ReportProductMessage(msg::kRemovingProduct, GetDisplayName());
    ShowProgress(msg::kRemovingProgress);
    // Folders are recorded while the product is still installed, before its programs are closed.
    // The step's result is that of closing them.
    KeepFoldersForCleanup();
    return CloseRunningPrograms();
}

uint32_t ProductHandler::CheckRequirements(std::u16string& text) {
    text.clear();
    if (!available()) {
        return 0;
    }
    ReportProductMessage(msg::kCheckingRequirements, GetDisplayName());
    uint32_t result = 0;
    // Keeps only the first nonzero code and its text. Later checks still run for their logging and
    // reports but can't overwrite it.
    const auto note = [&](uint32_t code, const std::u16string& step_text) {
        if (code != 0 && result == 0) {
            result = code;
            text = step_text;
        }
    };
    std::u16string step_text;
    // System, prerequisites, version and competitors are checked only when installing. Permissions
    // and user sessions are checked in every mode.
    if (RunningMode() == kModeInstall) {
        note(CheckOperatingSystem(step_text), step_text);
        note(CheckPrerequisites(step_text), step_text);
        note(CheckVersion(), u"");
        // Competitors are offered for removal only when every earlier check passed, so a refused
        // install uninstalls nothing.
        if (result == 0) {
            note(RemoveCompetingProducts(step_text), step_text);
        }
    }
    note(CheckPermissions(step_text), step_text);
    note(CheckUserSessions(step_text), step_text);
    return result;
}

uint32_t ProductHandler::CheckPermissions(std::u16string& text) {
    text.clear();
    // With no version information the checks run. They are skipped only when a known version
    // reports another platform.
    const auto os = util::GetOsVersionInfo();
    if ((os && os->platform != 2) || !available()) {
        return 0;
    }
    LogProductMessage(msg::kCheckingRegistryPermissions);
    std::u16string registry_text;
    // Both checks run so both are logged. A registry failure wins over a folder failure.
    const uint32_t registry = CheckRegistryPermissions(registry_text);
    LogProductMessage(msg::kCheckingFolderPermissions);
    std::u16string folder_text;
    const uint32_t folders = CheckDirectoryPermissions(folder_text);
    if (registry != 0) {
        text = registry_text;
        return registry;
    }
    text = folder_text;
    return folders;
}

uint32_t ProductHandler::RemoveCompetingProducts(std::u16string& text) {
    text.clear();
    if (!available() || !SetupOptions::Instance().product_check) {
        return 0;
    }
    LogProductMessage(msg::kCheckingCompetitors);
    // The cursor is a member, reset here, so each call walks row_.competitors once from the start.
    competitor_cursor_ = 0;
    uint32_t result = 0;
    std::u16string name;
    std::u16string command;
    // Whether the record's entry names a competitor that is there.
    const auto present = [&](const Competitor& record, bool test_name) {
        const std::u16string key = UninstallEntryKey(record.entry);
        name = ReadMachineText(key, u"DisplayName", kNameChars * 2);
        command = ReadMachineText(key, u"UninstallString", kCommandChars * 2);
        if (!command.empty()) {
            if (!test_name || CompetitorConfirmed(record.test)) {
                return true;
            }
            name.clear();
            command.clear();
            return false;
        }
        return !name.empty();
    };
    while (competitor_cursor_ < row_.competitors.size()) {
        const Competitor& record = row_.competitors[competitor_cursor_++];
        if (!present(record, true)) {
            continue;
        }
        const std::u16string found_name = name;
        ReportProductMessage(msg::kCompetitorFound, found_name, 3, 0);
        uint32_t code = 0;
        // At display level 0 nothing is asked. The first competitor found yields
        // kResultCompetitorKept, and later ones add nothing.
        if (SetupLogger::Instance().display_level() == 0) {
            code = result == 0 ? kResultCompetitorKept : 0;
        } else if (result == 0) {
            const SetupOperation* operation = GetCurrentOperation();
            // A zero answer goes on to removal. Any other answer becomes this competitor's code.
            code = AskRemoveCompetingProduct(
                static_cast<HWND>(operation ? operation->window() : nullptr), found_name,
                GetDisplayName());
            if (code == 0) {
                LogProductMessage(msg::kRemovingCompetitor, found_name);
                // The entry is a plain registry value: its program runs
                // only from where no user could have put it.
                if (const auto line = CompetitorUninstallCommand(command)) {
                    LogProductMessage(msg::kRunningCompetitorUninstall, *line);
                    uint32_t exit_code = 0;
                    // The uninstaller's exit code is not used. Presence is read again instead,
                    // after waiting up to 3000 ms for the record's process when one is named.
                    RunProcess(*line, true, &exit_code);
                    if (!record.process.empty()) {
                        util::WaitForProcess(record.process, 3000);
                    }
                    // The second read skips the name test, so any remaining uninstall command or
                    // display name counts as still installed.
                    if (present(record, false)) {
                        ReportProductMessage(msg::kStillInstalledAfterUninstall, found_name, 1, 1,
                                             kResultCompetitorStays);
                        code = kResultCompetitorStays;
                    }
                } else {
                    // Nothing ran: the competitor stays, and the user is
                    // told why rather than that its uninstaller failed.
                    const std::array<MessageEntry, 2> entries{
                        MessageEntry{msg::kReadBackCommandRefused, command, 2},
                        MessageEntry{msg::kLeftAsItIs, found_name, 0}};
                    ReportMessage(SetupLogger::Instance(), 1, 1, kResultCompetitorStays, entries);
                    code = kResultCompetitorStays;
                }
            }
        }
        // Only the first code, and the name of the competitor that caused it, are kept.
        if (code != 0 && result == 0) {
            result = code;
            if (text.empty()) {
                text = found_name;
            }
        }
    }
    return result;
}

bool ProductHandler::SetupDestination() {
    const SetupOptions& options = SetupOptions::Instance();
    // The suite installs straight into the options path. Any other product reuses its recorded
    // folder when installed, and otherwise gets the options path with its display name appended.
    if (is_suite()) {
        destination_ = options.GetPath();
    } else {
        std::u16string installed;
        uint32_t flag = 0;
        if (IsInstalled(true) && GetInstalledPath(installed, flag) && !installed.empty()) {
            destination_ = installed;
        } else {
            destination_ = util::AppendPath(options.GetPath(), GetDisplayName()).value_or(u"");
        }
    }
    LogProductMessage(msg::kDestinationFolder, destination_);
    // A path that could not be joined leaves destination_ empty, and the step reports false.
    return !destination_.empty();
}

bool ProductHandler::SetupProgramGroup() {
    const SetupOptions& options = SetupOptions::Instance();
    if (is_suite()) {
        program_group_ = options.GetGroup();
    } else {
        program_group_ = util::AppendPath(options.GetGroup(), GetDisplayName()).value_or(u"");
    }
    return !program_group_.empty();
}

uint32_t ProductHandler::CreateDestinationFolder(std::u16string& text) {
    text.clear();
    // The suite's folder is made even when the suite is not selected.
    if (!selected() && !is_suite()) {
        return 0;
    }
    const DWORD error = util::CreateDirectoryPath(destination_);
    // An existing folder counts as made. An empty destination fails whatever CreateDirectoryPath
    // returns.
    if (!destination_.empty() && (error == ERROR_SUCCESS || error == ERROR_ALREADY_EXISTS)) {
        return 0;
    }
    text = destination_;
    return kResultDestinationFailed;
}

uint32_t ProductHandler::CreateStartMenuFolder(std::u16string& folder) {
    folder.clear();
    if (!selected()) {
        return 0;
    }
    const auto made = [&](bool common) {
        // No Programs folder (none the registry names that setup takes)
        // leaves no other folder for the group.
        const std::u16string programs = util::GetStartProgramsDir(common);
        const auto path = util::AppendPath(programs, program_group_);
        if (programs.empty() || !path || program_group_.empty()) {
            return false;
        }
        const DWORD error = util::CreateDirectoryPath(*path);
        if (error != ERROR_SUCCESS && error != ERROR_ALREADY_EXISTS) {
            return false;
        }
        folder = *path;
        return true;
    };
    // The common Programs folder is tried first. The user's own is tried only on NT.
    if (made(true) || (util::IsWinNT() && made(false))) {
        return 0;
    }
    return kResultNoStartMenuFolder;
}

uint32_t ProductHandler::CopyProductFiles(std::vector<std::u16string>& failures) {
    if (!selected() || is_suite()) {
        return 0;
    }
    LogProductMessage(msg::kCopyingProductFiles);
    const std::u16string files = FilesFolder();
    std::u16string product_folder;
    GetSetupFilePath(product_folder, std::nullopt);
    const std::u16string root = util::GetCurrentAppDir();
    const size_t before = failures.size();
    // The product DLL comes from the product's package folder. The shared DLLs and license come
    // from setup's own folder, and the running setup program is copied as xjuninst.exe.
    util::CopyFileToDirectory(product_folder, files, kProductDll, std::nullopt, &failures);
    for (const char16_t* file : {u"ulmfrm.dll", u"ulmres.dll", u"license.txt"}) {
        util::CopyFileToDirectory(root, files, file, std::nullopt, &failures);
    }
    util::CopyFileToDirectory(root, files, util::GetCurrentAppModuleName(),
                              std::u16string_view(u"xjuninst.exe"), &failures);
    // Only failures added by this call are counted, so names already in the vector from earlier
    // steps don't fail it.
    return failures.size() != before ? kResultCopyFailed : 0;
}

uint32_t ProductHandler::AddToTrustList(bool replace, bool retry) {
    // Skipped when the options say not to update the firewall, or when nothing is installed and
    // this isn't the suite being processed.
    if ((!HasInstalledFiles() && !IsProcessSuite()) || !SetupOptions::Instance().update_firewall) {
        return 0;
    }
    LogProductMessage(msg::kAddingToTrustList);
    std::u16string folder = FilesFolder();
    // A trailing backslash is ensured so each row's file can be joined by plain concatenation.
    if (folder.empty() || !util::EnsureTrailingChar(folder, u'\\')) {
        return kResultTrustList;
    }
    uint32_t result = 0;
    for (const TrustRow& row : row_.trust_rows) {
        // A row is refused when folder, file and one more unit would exceed kMaxPath. The first
        // refusal sets the result, and later rows are still tried.
        if (row.file.empty() || folder.size() + row.file.size() + 1 > util::kMaxPath) {
            result = result != 0 ? result : kResultTrustList;
            continue;
        }
        const std::u16string path = folder + std::u16string(row.file);
        // Each entry's own code is only logged with its path, never returned.
        const uint32_t code = AddProgramToTrustList(path, replace, 1, retry, row.permissions);
        SetupLogger::Instance().InfoValue(
            msg::kTrustListEntry, code,
            SubstituteArguments(SetupLogger::Instance().host().LoadText(msg::kTrustListEntry, 512),
                                {path}));
    }
    return result;
}

uint32_t ProductHandler::OpenShortcutFolder(std::u16string& folder) {
    LogProductMessage(msg::kCreatingShortcuts);
    const uint32_t created = CreateStartMenuFolder(folder);
    if (created != 0) {
        ReportProductMessage(msg::kShortcutsNotCreated, GetDisplayName());
    }
    return created;
}

void ProductHandler::BeginInstall(std::u16string& text) {
    ReportProductMessage(msg::kInstallingProduct, GetDisplayName());
    ShowProgress(msg::kInstallingProgress);
    SetupProgramGroup();
    // The group is set up before the destination. The folder's result is dropped; only text shows
    // a folder that failed.
    SetupDestination();
    CreateDestinationFolder(text);
}

uint32_t ProductHandler::CheckVersion() {
    if (!available()) {
        return 0;
    }
    LogProductMessage(msg::kCheckingInstalledVersion);
    std::u16string installed;
    GetInstalledVersion(installed);
    const std::u16string installation = GetInstallationVersion();
    // A row's own rule wins. Otherwise the package must be the same version as, or newer than, the
    // one installed: for example 2.1 over 2.0 compares above zero and is accepted.
    const bool accepted = row_.version_accepted
                              ? row_.version_accepted(installed, installation)
                              : util::CompareVersions(installation, installed) >= 0;
    if (accepted) {
        return 0;
    }
    // An installed suite that is newer is not an error: only the suite's own files are left out of
    // the install.
    if (is_suite()) {
        as_suite_->SetInstallSuiteFiles(false);
        return 0;
    } else {
        const std::array<MessageEntry, 3> entries{
            MessageEntry{msg::kNewerVersionInstalled, GetDisplayName(), 0},
            MessageEntry{msg::kPackageVersion, installation, 0},
            MessageEntry{msg::kInstalledVersion, installed, 0}};
        ReportMessage(SetupLogger::Instance(), 3, 3, kResultVersionMismatch, entries);
        return kResultVersionMismatch;
    }
}

uint32_t ProductHandler::CheckOperatingSystem(std::u16string& text) {
    text.clear();
    if (!available() || !row_.refused_system) {
        return 0;
    }
    LogProductMessage(msg::kOperatingSystem, util::GetOperatingSystemDescription());
    const auto os = util::GetOsVersionInfo();
    // An unknown system version is not refused.
    if (!os) {
        return 0;
    }
    SystemFacts facts;
    facts.os = *os;
    if (os->platform == util::kPlatform9x) {
        facts.language = LoadProductString(product_string::kLanguage);
    } else if (os->platform == util::kPlatformNt) {
        // ProductType is read without regard to case: "WinNT" and "WINNT"
        // are both workstations.
        facts.workstation = util::IsNTWorkstation();
    }
    facts.windows_name = util::GetWindowsName();
    // The row's callback returns the refusal text, or nothing to accept the system.
    const auto refused = row_.refused_system(facts);
    if (!refused) {
        return 0;
    }
    ReportProductMessage(msg::kSystemNotSupported, *refused);
    text = *refused;
    return kResultSystemRefused;
}

uint32_t ProductHandler::CheckRegistryPermissions(std::u16string& text) {
    text.clear();
    const auto os = util::GetOsVersionInfo();
    if (!available() || (os && os->platform != util::kPlatformNt) || !row_.registry_tests) {
        return 0;
    }
    RegistryFacts facts;
    facts.own_uninstall_key = own_uninstall_key_;
    facts.suite_uninstall_key = suite_uninstall_key_;
    facts.settings_key = settings_key_;
    if (!is_suite()) {
        SuiteProduct& suite = Products().Suite();
        // A product other than the suite tells the tests whether the suite is active or installed.
        facts.suite_present = suite.suite_active() || suite.IsInstalled(false);
    }
    facts.install_mode = IsInstallMode();
    // Failures are gathered into text, and any text fails the check.
    TestRegistryGroups(row_.registry_tests(facts), text);
    return text.empty() ? 0 : kResultRegistryNotWritable;
}

uint32_t ProductHandler::CheckDirectoryPermissions(std::u16string& text) {
    text.clear();
    const auto os = util::GetOsVersionInfo();
    if (!row_.tests_system_folders || !available() || (os && os->platform != util::kPlatformNt)) {
        return 0;
    }
    // All three folders are tested into the same text, and any text fails the check.
    TestFolderWrite(util::GetWinDir(), text);
    TestFolderWrite(util::GetWinSysDir(), text);
    if (row_.tests_drivers_folder) {
        const std::u16string system = util::GetWinSysDir();
        // When DRIVERS can't be joined, the system folder is tested again in its place.
        TestFolderWrite(util::AppendPath(system, u"DRIVERS").value_or(system), text);
    }
    return text.empty() ? 0 : kResultFolderNotWritable;
}

uint32_t ProductHandler::CheckPrerequisites(std::u16string& text) {
    text.clear();
    if (row_.prerequisite == Prerequisite::kNone || !available()) {
        return 0;
    }
    LogProductMessage(msg::kCheckingComponents);
    if (row_.prerequisite == Prerequisite::kRichEdit) {
        // A rich edit prerequisite needs version 5.30 and nothing else. The other prerequisite
        // needs the internet library at 5.0 and Winsock at 2.2.
        return CheckRichEditVersion(5, 30, text);
    }
    // Both are asked; the first failure decides.
    uint32_t result = 0;
    if (util::CheckFileVersion(kInternetLibrary, 5, 0) != 0) {
        text = kInternetLibrary;
        result = kResultInternetLibraryOld;
    }
    std::u16string winsock;
    const uint32_t sockets = CheckWinsockVersion(2, 2, winsock);
    if (result == 0 && sockets != 0) {
        text = winsock;
        result = sockets;
    }
    return result;
}

uint32_t ProductHandler::CheckUserSessions(std::u16string& text) {
    text.clear();
    if (!row_.counts_user_sessions || !available()) {
        return 0;
    }
    LogProductMessage(msg::kCheckingUserSessions);
    const uint32_t code = util::CountUserSessions();
    if (code != 0) {
        LogProductMessage(msg::kUserSessions);
    }
    return code;
}

uint32_t ProductHandler::PrepareInstall(std::u16string& text) {
    text.clear();
    if (!selected()) {
        return 0;
    }
    BeginInstall(text);
    if (row_.unicows_before_install) {
        CopyUnicode9xLayer(destination_, nullptr);
    }
    // Recorded before leftovers are removed and the installer runs: FinishInstall compares this
    // folder, and a derived product compares version_before_ with version_after_.
    previous_files_path_ = FilesFolder();
    GetInstalledVersion(version_before_);
    if (row_.removes_leftovers_first) {
        RemoveLeftovers();
    }
    return CloseRunningPrograms();
}

uint32_t ProductHandler::RunInstaller(std::u16string_view switches) {
    std::u16string folder;
    if (!GetSetupFilePath(folder, std::nullopt)) {
        return kResultNoPackageFolder;
    }
    const auto command = util::BuildCommandLine(folder, row_.installer, switches, kCommandChars);
    if (!command || destination_.empty()) {
        return kResultNoInstallerCommand;
    }
    uint32_t result = RunProductProgram(*command, {});
    if (result == 0) {
        GetInstalledVersion(version_after_);
        // A zero exit is not enough. If the version read back is older than the package, for
        // example 2.5 read after installing 3.0, the product counts as not installed.
        if (util::CompareVersions(GetInstallationVersion(), version_after_) > 0) {
            result = kResultNotInstalled;
        }
    }
    // Whatever the result, a product not installed afterwards leaves no empty folders under its
    // destination.
    if (!IsInstalled(true)) {
        util::RemoveEmptyDirectories(destination_, true);
    }
    return result;
}

uint32_t ProductHandler::Install() {
    // A row without installer switches has no installer to run.
    if (!selected() || !row_.installer_switches) {
        return 0;
    }
    const SetupOptions& options = SetupOptions::Instance();
    // The switches come from the row's callback over option values and the destination.
    InstallerFacts facts{options.update_firewall, options.uninstall_info, options.program_group,
                         options.product_check, destination_};
    return RunInstaller(row_.installer_switches(facts));
}

uint32_t ProductHandler::FinishInstall() {
    if (!selected()) {
        return 0;
    }
    StepFailures failures(GetDisplayName());
    FinishInstallSteps(failures);
    if (row_.removes_previous_files_folder) {
        // The files folder an earlier install used goes when the product
        // moved; a new folder inside the old one would go with it. The
        // folder comes from a registry value: it goes only as a recorded
        // folder a clean-up may delete, never through a link.
        const std::u16string current = FilesFolder();
        if (!previous_files_path_.empty() && !current.empty() &&
            !util::ComparePaths(previous_files_path_, current, true) &&
            !util::ComparePaths(current, previous_files_path_, false)) {
            if (const auto checked = RecordedFolderToClean(previous_files_path_)) {
                DeleteFolderWithContents(*checked);
            }
        }
    }
    // The trust list is filled only after the steps that copy the product's files.
    AddToTrustListAfterInstall(row_.trust_retry);
    AfterInstall();
    return failures.result();
}

void ProductHandler::AddToTrustListAfterInstall(bool retry) {
    if (AddToTrustList(true, retry) != 0) {
        LogProductMessage(msg::kTrustListFailed, GetDisplayName());
    }
}

uint32_t ProductHandler::CreateShortcuts() {
    if (!selected() || !SetupOptions::Instance().program_group) {
        return 0;
    }
    std::u16string folder;
    if (const uint32_t created = OpenShortcutFolder(folder); created != 0) {
        return created;
    }
    const std::u16string files = FilesFolder();
    const std::u16string suite_files = FolderOf(ProductFolder::kSuiteFiles);
    // A row that needs both folders skips all shortcuts, with success, when either folder is
    // unknown.
    if (row_.shortcuts_need_folders && (files.empty() || suite_files.empty())) {
        return 0;
    }
    const bool alone = Alone();
    std::u16string release;
    GetInstalledVersion(release);
    for (const ShortcutRow& shortcut : row_.shortcuts) {
        if (shortcut.alone_only && !alone) {
            continue;
        }
        const std::u16string title = ShortcutTitle(shortcut);
        // An address shortcut is an internet shortcut to a web address built from the loaded text,
        // the web id, the installed version and the suite's name. The first failed shortcut stops
        // all later ones.
        if (shortcut.address != 0) {
            const std::u16string address =
                AntiSpamWebAddress(SetupLogger::Instance().host().LoadText(shortcut.address, 512),
                                   row_.web_id, release, Products().Suite().GetDisplayName());
            if (FAILED(util::CreateInternetShortcut(folder, title, address))) {
                return kResultShortcutFailed;
            }
            continue;
        }
        // Program shortcuts start in the program's own folder, which must be known.
        const std::u16string in =
            shortcut.folder == ProductFolder::kSuiteFiles ? suite_files : FolderOf(shortcut.folder);
        const auto target = util::AppendPath(in, shortcut.program);
        if (in.empty() || !target ||
            FAILED(util::CreateShortcut(folder, title, *target, shortcut.arguments, in, title,
                                        *target, 0))) {
            return kResultShortcutFailed;
        }
    }
    return 0;
}

uint32_t ProductHandler::WriteRegistrySettings() {
    return WriteProgramGroupValue();
}

uint32_t ProductHandler::WriteProgramGroupValue() {
    if (!selected()) {
        return 0;
    }
    LogProductMessage(msg::kRegistrySettings);
    if (!program_group_.empty() &&
        !WriteMachineText(row_.group.key, row_.group.value, program_group_)) {
        return kResultSettingsFailed;
    }
    return 0;
}

uint32_t ProductHandler::CopySharedFiles(std::vector<std::u16string>& failures) {
    if (!selected()) {
        return 0;
    }
    LogProductMessage(msg::kCopyingSharedFiles);
    const std::u16string files = FilesFolder();
    const size_t before = failures.size();
    if (row_.unicows_with_shared_files) {
        CopyUnicode9xLayer(files, &failures);
    }
    if (row_.framework_files) {
        CopyFrameworkFiles(files, failures);
    }
    if (!row_.help_file.empty()) {
        std::u16string product_folder;
        GetSetupFilePath(product_folder, std::nullopt);
        const std::u16string help = HelpFolder(true);
        // A help folder that already exists is accepted when creating it fails. When no folder can
        // be had, the help file is recorded as failed.
        if (help.empty() || (util::CreateDirectoryPath(help) != ERROR_SUCCESS &&
                             GetFileAttributesW(W(help)) == INVALID_FILE_ATTRIBUTES)) {
            failures.emplace_back(row_.help_file);
        } else {
            util::CopyFileToDirectory(product_folder, help, row_.help_file, std::nullopt,
                                      &failures);
        }
    }
    return failures.size() != before ? kResultCopyFailed : 0;
}

uint32_t ProductHandler::Uninstall() {
    if (!selected()) {
        return 0;
    }
    std::u16string command;
    // A command that can't be built returns its code without running anything.
    if (const uint32_t made = ProgramCommand(row_.uninstaller.folder, row_.uninstaller.program,
                                             row_.uninstaller.switches, command);
        made != 0) {
        return made;
    }
    return ResultAfterUninstaller(RunProductProgram(command, row_.uninstaller.handed_to));
}

uint32_t ProductHandler::RunProductProgram(std::u16string_view command,
                                           std::u16string_view handed_to) {
    // Starting at 1 means a zero exit is never assumed when RunProcess doesn't report one.
    uint32_t exit_code = 1;
    const uint32_t result = RunProcess(command, true, &exit_code);
    // An uninstaller that hands its work to a copy of itself ends at once:
    // that copy is waited for.
    if (result == 0 && exit_code == 0 && !handed_to.empty()) {
        util::WaitForProcess(handed_to, kHandedOverAppearsMs);
    }
    return result;
}

uint32_t ProductHandler::RemoveRegistrySettings() {
    if (!selected()) {
        return 0;
    }
    LogProductMessage(msg::kRegistrySettings);
    for (const std::u16string_view value : row_.removed_settings) {
        util::DeleteRegistryValue(HKEY_LOCAL_MACHINE, row_.group.key, value);
    }
    // Only the values the row names are deleted. Keys left empty under the group key are removed
    // afterwards.
    if (!row_.removed_settings.empty()) {
        util::DeleteEmptyRegistryKeys(HKEY_LOCAL_MACHINE, row_.group.key, true);
    }
    return 0;
}

void ProductHandler::FinishInstallSteps(StepFailures& failures) {
    failures.Note(WriteRegistrySettings(), msg::kSettingsNotWritten);
    failures.Note(WriteUninstallEntry(), msg::kUninstallInfoNotWritten);
    CopyFilesNoted(failures);
    // Both kinds of shortcut folder are removed before CreateShortcuts makes new shortcuts.
    RemoveShortcutFolders(true);
    RemoveShortcutFolders(false);
    failures.Note(CreateShortcuts(), msg::kShortcutsNotCreated);
}

void ProductHandler::CopyFilesNoted(StepFailures& failures) {
    std::vector<std::u16string> copy_failures;
    const uint32_t product_files = CopyProductFiles(copy_failures);
    const uint32_t shared_files = CopySharedFiles(copy_failures);
    // Both copy steps share one list. The product files' code wins over the shared files' code,
    // and every failed name goes into one message.
    failures.Note(product_files != 0 ? product_files : shared_files, msg::kCopyFailed,
                  JoinNames(copy_failures));
}

}  // namespace olvex::setup
