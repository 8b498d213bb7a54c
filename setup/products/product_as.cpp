/*
 * Implements the anti-spam member's handler on ProductBase with the tables at the top of the file.
 * Its folders, group and version come from the product's machine key, and outside install mode a
 * missing value falls back to the copy kept under the suite's settings key. PrepareInstall records
 * the earlier files folder in previous_files_path_, Install runs the product's own setup program
 * into destination_ and checks the version read back, and FinishInstall writes settings, copies
 * files, rebuilds shortcuts and then deletes that earlier folder. Removal runs the update program
 * silently, then deletes the help file, empty folders and, once the product is gone, its data
 * folders.
 */
#include "setup/products/product_as.h"

#include "setup/controller/win/setup_dialogs.h"
#include "setup/core/setup_logger.h"
#include "setup/core/setup_options.h"
#include "setup/core/setup_text.h"
#include "setup/core/system_utilities.h"
#include "setup/core/win_text.h"
#include "setup/products/antispam_rules.h"
#include "setup/products/member_packaging.h"
#include "win/unique.h"

namespace olvex::setup {
namespace {

constexpr uint32_t kOsRefused = 9009;
constexpr uint32_t kWininetTooOld = 9013;
constexpr uint32_t kNoPackageFolder = 9024;
constexpr uint32_t kNoInstallerCommand = 9025;
constexpr uint32_t kNotInstalled = 9027;
constexpr uint32_t kCopyFailed = 9028;
constexpr uint32_t kNoFilesFolder = 9029;
constexpr uint32_t kNoUninstallCommand = 9030;
constexpr uint32_t kShortcutFailed = 9034;
// Passed to WaitForProcess after the update program exits with 0, as its wait in milliseconds.
constexpr uint32_t kUpdaterAppearsMs = 3000;

// The competitor record's acceptance callback: it ignores the text it is given and asks whether
// the stand-alone edition's folder is present.
bool AcceptStandalone(std::u16string_view) {
    return IsStandaloneAntiSpamInstalled();
}

constexpr TrustRow kTrustRows[] = {{kAntiSpamUpdater}};
constexpr CompetitorRecord kCompetitors[] = {
    {kAntiSpamOwnEntry, kAntiSpamUpdaterProcess, kAntiSpamUpdater, &AcceptStandalone}};

// Handed to ProductBase by the constructor; a stand-alone entry matching kCompetitors counts only
// when AcceptStandalone returns true.
const ProductTables kTables{
    u"as",        kAntiSpamUninstallNames, kAntiSpamShortcutFolders, kTrustRows,
    kCompetitors, kAntiSpamSettingsKey};

bool IsInstallMode() {
    return RunningMode() == kModeInstall;
}

// A value of the product's own key; outside install mode, when missing,
// the one the suite kept under its settings key.
std::u16string ProductOrKeptValue(std::u16string_view value, std::u16string_view kept) {
    std::u16string text = ReadMachineText(kAntiSpamKey, value);
    // In install mode a missing value stays empty, so the kept copy only serves checks and
    // removal; for example, uninstalling with AppInstallPath gone reads "Path" under the settings
    // key.
    if (text.empty() && !IsInstallMode()) {
        text = ReadMachineText(kAntiSpamSettingsKey, kept);
    }
    return text;
}

// Deletes a folder with its contents. A folder that is a link (a reparse
// point) loses only the link: what it points to is not ours.
void DeleteFolderWithContents(const std::u16string& folder) {
    const DWORD attributes = GetFileAttributesW(W(folder));
    // A missing path or a plain file is left untouched.
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return;
    }
    // Its attributes are left as they are: changing them would change the
    // folder the link points to.
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        RemoveDirectoryW(W(folder));
        return;
    }
    util::DeleteDirectoryTree(folder, true, nullptr);
}

std::u16string Formatted(uint32_t id, std::u16string_view argument) {
    // Loads text id (at most 256 characters) and fills its single argument, e.g. the product's
    // display name.
    return SubstituteArguments(SetupLogger::Instance().host().LoadText(id, 256), {argument});
}

}  // namespace

bool IsStandaloneAntiSpamInstalled() {
    // The folder is the product key's ReleasePath; each file check goes through util::FileExists.
    return IsStandaloneAntiSpamFolder(
        ReadMachineText(kAntiSpamKey, u"ReleasePath"), kAntiSpamCompanionLibrary,
        [](std::u16string_view path) { return util::FileExists(path); });
}

ProductAS::ProductAS() : ProductBase<Product>(kTables) {
    set_product_code(kCodeAntiSpam);
}

bool ProductAS::GetInstalledVersion(std::u16string& version) {
    // The version starts as "0" and is replaced only by a non-empty ReleaseVersion, so it is never
    // empty and a removed product reads as "0" with a true result.
    version.assign(1, u'0');
    // Once its own registration is gone the product counts as removed,
    // even while the suite's entry for it is still there.
    if (IsInstalled(true)) {
        if (std::u16string release = ReadMachineText(kAntiSpamKey, u"ReleaseVersion");
            !release.empty()) {
            version = std::move(release);
        }
    }
    return !version.empty();
}

// The anti-spam installer's values: setup runs its updater there and
// deletes its data and earlier files folders, so each value goes through
// the destination check.
bool ProductAS::GetInstalledPath(std::u16string& path, uint32_t& flag) {
    flag = 0;
    // flag is always 0 here; CheckedFolder screens the read value, and TrimPathEnd drops a
    // trailing separator before the empty test.
    path = CheckedFolder(ProductOrKeptValue(u"AppInstallPath", u"Path"));
    util::TrimPathEnd(path);
    return !path.empty();
}

bool ProductAS::GetInstalledFilesPath(std::u16string& path, uint32_t& flag) {
    flag = 0;
    path = CheckedFolder(ProductOrKeptValue(u"ReleasePath", u"Files"));
    util::TrimPathEnd(path);
    return !path.empty();
}

OwnedEntries ProductAS::OwnedFolderEntries() {
    // Adds the help file to the base class's entries, so folder cleanup treats it as the product's
    // own.
    OwnedEntries owned = ProductBase<Product>::OwnedFolderEntries();
    owned.files.emplace_back(kAntiSpamHelpFile);
    return owned;
}

bool ProductAS::GetInstalledGroup(std::u16string& group) {
    group = ProductOrKeptValue(u"ProgramGroup", u"Group");
    return !group.empty();
}

std::u16string ProductAS::ProgramFolder() {
    std::u16string folder;
    uint32_t flag = 0;
    if (!GetInstalledPath(folder, flag)) {
        // Clears on failure so callers only need to test for an empty string.
        folder.clear();
    }
    return folder;
}

uint32_t ProductAS::CheckOperatingSystem(std::u16string& text) {
    text.clear();
    if (!available()) {
        return 0;
    }
    LogProductMessage(25509, util::GetOperatingSystemDescription());
    const auto os = util::GetOsVersionInfo();
    // When the OS version cannot be read, the check passes rather than refusing.
    if (!os) {
        return 0;
    }
    const auto refused = AntiSpamRefusedWindows(*os);
    if (!refused) {
        return 0;
    }
    ReportProductMessage(25012, *refused);
    text = *refused;
    return kOsRefused;
}

uint32_t ProductAS::CheckRegistryPermissions(std::u16string& text) {
    text.clear();
    const auto os = util::GetOsVersionInfo();
    // Skipped on non-NT platforms; when the OS version is unknown the tests still run.
    if (!available() || (os && os->platform != util::kPlatformNt)) {
        return 0;
    }
    SuiteProduct& suite = Products().Suite();
    AntiSpamRegistryFacts facts;
    facts.own_uninstall_key = own_uninstall_key_;
    facts.suite_uninstall_key = suite_uninstall_key_;
    // The suite counts as present when it is being installed now or is already installed.
    facts.suite_present = suite.suite_active() || suite.IsInstalled(false);
    facts.install_mode = IsInstallMode();
    for (const RegistryTestGroup& group : AntiSpamRegistryTests(facts)) {
        // Each group appends to text whatever keys fail, so any failure leaves text non-empty and
        // gives 9011.
        TestRegistryGroup(group.keys, group.remember_first, text);
    }
    return text.empty() ? 0 : 9011;
}

uint32_t ProductAS::CheckDirectoryPermissions(std::u16string& text) {
    return TestSystemFolders(text);
}

uint32_t ProductAS::CheckPrerequisites(std::u16string& text) {
    text.clear();
    if (!available()) {
        return 0;
    }
    LogProductMessage(25531);
    // A nonzero result from the version check means WININET.DLL is below 5.0 or unreadable; it is
    // reported by name before Winsock 2.2 is tested.
    if (util::CheckFileVersion(u"WININET.DLL", 5, 0) != 0) {
        text = u"WININET.DLL";
        return kWininetTooOld;
    }
    return CheckWinsockVersion(2, 2, text);
}

uint32_t ProductAS::CheckUserSessions(std::u16string& text) {
    text.clear();
    // This product runs no user-session check, so it always passes.
    return 0;
}

uint32_t ProductAS::PrepareInstall(std::u16string& text) {
    text.clear();
    if (!selected()) {
        return 0;
    }
    BeginInstall(text);
    // Both values are read before Install changes the registration: RemovePreviousFilesFolder
    // compares against this folder, and version_before_ keeps the old version.
    previous_files_path_ = FilesFolder();
    GetInstalledVersion(version_before_);
    return 0;
}

uint32_t ProductAS::Install() {
    if (!selected()) {
        return 0;
    }
    std::u16string folder;
    if (!GetSetupFilePath(folder, std::nullopt)) {
        return kNoPackageFolder;
    }
    const auto command = util::BuildCommandLine(
        folder, kAntiSpamInstaller, AntiSpamInstallSwitches(destination_), util::kMaxPath * 4);
    if (!command || destination_.empty()) {
        return kNoInstallerCommand;
    }
    uint32_t result = RunProcess(*command, true);
    if (result == 0) {
        GetInstalledVersion(version_after_);
        // A zero exit code still fails when the version read back falls short of the
        // installation's version.
        if (AntiSpamInstallFellShort(GetInstallationVersion(), version_after_)) {
            result = kNotInstalled;
        }
    }
    // Runs whatever the result: when the product did not register, empty folders the setup program
    // made under destination_ are removed.
    if (!IsInstalled(true)) {
        util::RemoveEmptyDirectories(destination_, true);
    }
    return result;
}

void ProductAS::RemovePreviousFilesFolder() {
    const std::u16string current = FilesFolder();
    if (previous_files_path_.empty() || current.empty() ||
        util::ComparePaths(previous_files_path_, current, true)) {
        return;
    }
    // The new folder inside the old one would go with it.
    if (util::ComparePaths(current, previous_files_path_, false)) {
        return;
    }
    DeleteFolderWithContents(previous_files_path_);
}

uint32_t ProductAS::FinishInstall() {
    if (!selected()) {
        return 0;
    }
    StepFailures failures(GetDisplayName());
    // Each step's failure is noted with its message id; the copy failures' names go with the copy
    // step's note.
    failures.Note(WriteRegistrySettings(), 25044);
    failures.Note(WriteUninstallEntry(), 25034);
    std::vector<std::u16string> copy_failures;
    const uint32_t product_files = CopyProductFiles(copy_failures);
    const uint32_t shared_files = CopySharedFiles(copy_failures);
    // Product files' result comes first; the shared files' result only counts when the product
    // files copied.
    failures.Note(product_files != 0 ? product_files : shared_files, 25033,
                  JoinNames(copy_failures));
    // Both shortcut folders are cleared before CreateShortcuts builds the current set.
    RemoveShortcutFolders(true);
    RemoveShortcutFolders(false);
    failures.Note(CreateShortcuts(), 25035);
    // Runs after the copies, so the new files folder is already filled when the old one goes.
    RemovePreviousFilesFolder();
    // A trust-list failure is only logged and does not change the result.
    if (AddToTrustList(true, true) != 0) {
        LogProductMessage(25038, GetDisplayName());
    }
    return failures.result();
}

uint32_t ProductAS::CreateShortcuts() {
    if (!selected() || !SetupOptions::Instance().program_group) {
        return 0;
    }
    std::u16string folder;
    // A nonzero result from opening the shortcut folder is returned unchanged.
    if (const uint32_t created = OpenShortcutFolder(folder); created != 0) {
        return created;
    }
    const std::u16string files = FilesFolder();
    std::u16string suite_files;
    uint32_t generation = 0;
    Products().Suite().GetInstalledFilesPath(suite_files, generation);
    // The first shortcut starts a program in the suite's files folder, so both folders are needed.
    if (files.empty() || suite_files.empty()) {
        return kShortcutFailed;
    }
    const std::u16string name = GetDisplayName();
    const auto link = [&](std::u16string_view title, std::u16string_view target_folder,
                          std::u16string_view file, std::u16string_view arguments) {
        // AppendPath can fail, e.g. on an overlong path; the shortcut then counts as not made.
        const auto target = util::AppendPath(target_folder, file);
        return target && SUCCEEDED(util::CreateShortcut(folder, title, *target, arguments,
                                                        target_folder, title, *target, 0));
    };
    std::u16string release;
    GetInstalledVersion(release);
    const std::u16string brand = Products().Suite().GetDisplayName();
    const auto web = [&](uint32_t title_id, uint32_t address_id) {
        // The address fills the loaded text with the product's GUID, its installed version and the
        // suite's display name.
        const std::u16string address =
            AntiSpamWebAddress(SetupLogger::Instance().host().LoadText(address_id, 512),
                               kAntiSpamProductGuid, release, brand);
        return SUCCEEDED(util::CreateInternetShortcut(folder, Formatted(title_id, name), address));
    };
    // The chain stops at the first failed shortcut, leaving the later ones unmade.
    bool made =
        link(name, suite_files, u"trombo.exe", u"/t4") &&
        link(Formatted(24508, name), files, kAntiSpamUpdater, u"/cp") && web(24500, 24520) &&
        link(SetupLogger::Instance().host().LoadText(24510, 256), files, kAntiSpamUpdater, u"") &&
        link(SetupLogger::Instance().host().LoadText(24511, 256), files, kAntiSpamUpdater,
             u"/rb") &&
        web(24501, 24521);
    // The uninstall shortcut is only made when Alone() is true.
    if (made && Alone()) {
        made = link(Formatted(24504, name), files, u"xjuninst.exe", u"/u");
    }
    return made ? 0 : kShortcutFailed;
}

// Every name CreateShortcuts gives, the uninstall shortcut's too.
std::vector<std::u16string> ProductAS::ShortcutFileNames() {
    // The list keeps CreateShortcuts' titles and extensions, including the uninstall shortcut even
    // when it was not made, so removal finds every name it could have given.
    const std::u16string name = GetDisplayName();
    // Without the product's DLL its names are not known.
    if (name.empty()) {
        return {};
    }
    const auto text = [](uint32_t id) { return SetupLogger::Instance().host().LoadText(id, 256); };
    return {name + u".lnk",
            Formatted(24508, name) + u".lnk",
            Formatted(24500, name) + u".url",
            text(24510) + u".lnk",
            text(24511) + u".lnk",
            Formatted(24501, name) + u".url",
            Formatted(24504, name) + u".lnk"};
}

uint32_t ProductAS::WriteRegistrySettings() {
    // Writes the program group value under the product's key.
    return WriteProgramGroupValue(kAntiSpamKey);
}

uint32_t ProductAS::CopySharedFiles(std::vector<std::u16string>& failures) {
    if (!selected()) {
        return 0;
    }
    LogProductMessage(25536);
    // Success is judged by whether the failure list grew, not by the copy calls' results.
    const size_t before = failures.size();
    CopyFrameworkFiles(FilesFolder(), failures);
    std::u16string product_folder;
    GetSetupFilePath(product_folder, std::nullopt);
    // The help file goes into the program folder, not the files folder where the framework files
    // go.
    util::CopyFileToDirectory(product_folder, ProgramFolder(), kAntiSpamHelpFile, std::nullopt,
                              &failures);
    return failures.size() != before ? kCopyFailed : 0;
}

uint32_t ProductAS::PrepareUninstall() {
    if (!selected()) {
        return 0;
    }
    ReportProductMessage(25540, GetDisplayName());
    ShowProgress(24001);
    KeepFoldersForCleanup();
    return 0;
}

uint32_t ProductAS::Uninstall() {
    if (!selected()) {
        return 0;
    }
    const std::u16string files = FilesFolder();
    if (files.empty()) {
        return kNoFilesFolder;
    }
    // The command is limited to twice kMaxPath.
    const auto command =
        util::BuildCommandLine(files, kAntiSpamUpdater, u"/u_silent", util::kMaxPath * 2);
    if (!command) {
        return kNoUninstallCommand;
    }
    uint32_t exit_code = 0;
    // A failure to start the program is returned as it is; exit_code receives the program's own
    // exit code.
    const uint32_t result = RunProcess(*command, true, &exit_code);
    if (result != 0) {
        return result;
    }
    // The update program hands the removal to a copy of itself in TEMP.
    if (exit_code == 0) {
        util::WaitForProcess(kAntiSpamUpdaterProcess, kUpdaterAppearsMs);
    }
    // The wait only gives the TEMP copy time to start; the result is judged by
    // ResultAfterUninstaller.
    return ResultAfterUninstaller(0);
}

uint32_t ProductAS::RemoveRegistrySettings() {
    if (!selected()) {
        return 0;
    }
    // Only logs: the update program removes the product's registry values.
    LogProductMessage(25533);
    return 0;
}

uint32_t ProductAS::RemoveFiles() {
    const std::u16string folder = ProgramFolder();
    if (!folder.empty()) {
        if (const auto help = util::AppendPath(folder, kAntiSpamHelpFile)) {
            // A help file still in use is deleted at the next restart instead.
            util::DeleteFileNowOrAtReboot(*help);
        }
        util::RemoveEmptyDirectories(folder, true);
    }
    return ProductBase<Product>::RemoveFiles();
}

uint32_t ProductAS::RemoveLeftovers() {
    const std::u16string folder = ProgramFolder();
    // Data folders are only deleted once the product's own registration is gone.
    if (!folder.empty() && !IsInstalled(true)) {
        const auto pattern = util::AppendPath(folder, u"ZSP-*");
        WIN32_FIND_DATAW found{};
        const win::UniqueFind search(pattern ? FindFirstFileW(W(*pattern), &found)
                                             : INVALID_HANDLE_VALUE);
        // Matches are collected first and deleted after the search, so deleting does not disturb
        // the enumeration.
        std::vector<std::u16string> data_folders;
        if (search) {
            do {
                const std::u16string name = U(found.cFileName);
                if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                    IsAntiSpamDataFolder(name)) {
                    // A path that cannot be joined becomes empty and is skipped below.
                    data_folders.push_back(util::AppendPath(folder, name).value_or(u""));
                }
            } while (FindNextFileW(search.get(), &found));
        }
        for (const std::u16string& data : data_folders) {
            if (!data.empty()) {
                // Through DeleteFolderWithContents, a data folder that is a link loses only the
                // link.
                DeleteFolderWithContents(data);
            }
        }
    }
    return ProductBase<Product>::RemoveLeftovers();
}

}  // namespace olvex::setup
