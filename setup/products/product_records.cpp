/*
 * Keeps a product's records in the machine registry and acts on them: its Uninstall entries, the
 * settings key where setup records the product's Path, Files, Group and Version, and the folders,
 * version and names read from them. The constructor derives the keys from the product's row.
 * WriteUninstallEntry fills the entry and the settings key. FinishUninstall and Cleanup later
 * remove shortcuts, entries, settings and files. Outside install mode, a folder or group the
 * product's own values no longer give is taken from the settings key's recorded values. Removal
 * steps do nothing for a product that is not selected and report 0.
 */
#include "setup/products/product_records.h"

#include <algorithm>
#include <array>

#include "setup/controller/setup_operation.h"
#include "setup/controller/win/progress_window.h"
#include "setup/core/setup_logger.h"
#include "setup/core/setup_options.h"
#include "setup/core/setup_results.h"
#include "setup/core/setup_strings.h"
#include "setup/core/setup_text.h"
#include "setup/core/system_utilities.h"
#include "setup/core/win_text.h"
#include "setup/products/firewall_rules.h"
#include "setup/products/product_limits.h"
#include "setup/products/product_rows.h"
#include "win/unique.h"

namespace olvex::setup {
namespace {

// Slides a window as long as part over text and compares each window ignoring case. Example:
// "C:\X\XJUNINST.EXE /u" contains "xjuninst.exe". A text shorter than part never enters the loop
// and gives false. Writing the bound as i + part.size() avoids the unsigned underflow that
// text.size() - part.size() would have.
bool ContainsNoCase(std::u16string_view text, std::u16string_view part) {
    for (size_t i = 0; i + part.size() <= text.size(); ++i) {
        if (EqualsNoCase(text.substr(i, part.size()), part)) {
            return true;
        }
    }
    return false;
}

// Only the empty text and exactly "0" count as no version, so "0.0" is treated as a real one.
bool IsVersionZeroText(std::u16string_view version) {
    return version.empty() || version == u"0";
}

}  // namespace

// The first uninstall name is the product's own entry. The second is the entry used while a suite
// holds the product, unless this is the suite or the row gives only one name; then both keys are
// the same. With no names, both keys stay empty. Only non-suite products take their code from the
// row here.
ProductRecords::ProductRecords(const ProductRow& row, SuiteProduct* as_suite)
    : row_(row), as_suite_(as_suite) {
    if (!row_.uninstall_names.empty()) {
        own_uninstall_key_ = UninstallEntryKey(row_.uninstall_names[0]);
        suite_uninstall_key_ = is_suite() || row_.uninstall_names.size() < 2
                                   ? own_uninstall_key_
                                   : UninstallEntryKey(row_.uninstall_names[1]);
    }
    settings_key_ = SettingsKey(row_);
    if (!is_suite()) {
        set_product_code(row_.code);
    }
}

// Compares addresses, so this is true only for the one suite object Products() holds, not for
// another object of the same type.
bool ProductRecords::IsProcessSuite() const {
    return static_cast<const Product*>(this) == &Products().Suite();
}

// A member is alone when the suite is neither running as a suite nor installed. IsInstalled(false)
// looks only at the suite's first two uninstall names.
bool ProductRecords::Alone() {
    if (is_suite()) {
        return true;
    }
    SuiteProduct& suite = Products().Suite();
    return !suite.suite_active() && !suite.IsInstalled(false);
}

// The flag is ignored, and the result is empty when no folder is found.
std::u16string ProductRecords::FilesFolder() {
    std::u16string folder;
    uint32_t flag = 0;
    if (!GetInstalledFilesPath(folder, flag)) {
        folder.clear();
    }
    return folder;
}

// The settings key is read only when value is empty and the run is not an install, so a fresh
// install never picks up folders recorded by an earlier one.
std::u16string ProductRecords::OrRecorded(std::u16string value, std::u16string_view recorded_name) {
    if (value.empty() && RunningMode() != kModeInstall) {
        value = ReadMachineText(settings_key_, recorded_name);
    }
    return value;
}

// With all false, at most the first two names are checked (own and suite entry). The first entry
// with a non-empty UninstallString wins and its command is kept in uninstall_string_. When none
// has one, uninstall_string_ keeps its old value.
bool ProductRecords::IsInstalled(bool all) {
    const size_t count =
        all ? row_.uninstall_names.size() : std::min<size_t>(2, row_.uninstall_names.size());
    for (size_t i = 0; i < count; ++i) {
        const std::u16string key = UninstallEntryKey(row_.uninstall_names[i]);
        ReadMachineText(key, u"DisplayName");
        std::u16string command = ReadMachineText(key, u"UninstallString");
        if (!command.empty()) {
            uninstall_string_ = std::move(command);
            return true;
        }
    }
    return false;
}

// An empty row tag is passed as no tag. On failure, path is set to empty.
bool ProductRecords::GetSetupFilePath(std::u16string& path,
                                      std::optional<std::u16string_view> file) {
    const auto tag = row_.tag.empty() ? std::nullopt : std::optional<std::u16string_view>(row_.tag);
    const auto found = util::GetSetupFilePath(file, tag);
    path = found.value_or(u"");
    return found.has_value();
}

// Once true, availability is kept. While false, it is recomputed on every call except in uninstall
// mode, by comparing the row's code with the package code read from the product DLL.
bool ProductRecords::IsAvailable() {
    if (!available() && RunningMode() != kModeUninstall) {
        SetAvailable(product_code() == GetProductCode());
    }
    return available();
}

uint32_t ProductRecords::GetProductCode() {
    return util::ParseDecimal(LoadProductString(product_string::kPackageCode));
}

// Cached only when non-empty, so a name that could not be loaded is tried again on the next call.
std::u16string ProductRecords::GetDisplayName() {
    if (display_name_.empty()) {
        display_name_ = LoadProductString(product_string::kProductName);
    }
    return display_name_;
}

// Returns 0 for any exit code; a caller that needs the code must pass exit_code and wait. Without
// wait, the value StartProcess gives back is not looked at.
uint32_t ProductRecords::RunProcess(std::u16string_view command, bool wait, uint32_t* exit_code) {
    if (!selected()) {
        return 0;
    }
    SetupLogger::Instance().Info(0, command);
    const std::optional<uint32_t> ended = util::StartProcess(command, {.wait = wait});
    if (!ended) {
        return kResultCannotStart;
    }
    if (wait) {
        const uint32_t code = *ended;
        if (exit_code) {
            *exit_code = code;
        }
        // An installer that finished but needs Windows restarted says so by
        // its exit code; the run asks the user at its end.
        if (code == ERROR_SUCCESS_REBOOT_REQUIRED || code == ERROR_SUCCESS_REBOOT_INITIATED) {
            if (SetupOperation* operation = GetCurrentOperation()) {
                operation->RequestRestart();
            }
        }
    }
    return 0;
}

// common selects the all-users Start menu rather than the current user's. The row's own folders
// are passed with no name list. The recorded group and the installed group get only the product's
// shortcut file names, so other shortcuts in them are not named.
uint32_t ProductRecords::RemoveShortcutFolders(bool common) {
    if (!selected()) {
        return 0;
    }
    if (RunningMode() != kModeInstall) {
        LogProductMessage(msg::kRemovingStartMenuFolders);
    }
    const std::u16string programs = util::GetStartProgramsDir(common);
    for (const std::u16string_view folder : row_.shortcut_folders) {
        RemoveGroupShortcuts(programs, folder, std::nullopt);
    }
    std::u16string installed;
    GetInstalledGroup(installed);
    const std::vector<std::u16string> names = ShortcutFileNames();
    for (const std::u16string& group : {program_group_, installed}) {
        RemoveGroupShortcuts(programs, group, names);
    }
    return 0;
}

// When alone, the product's own key is used and the name gets an "XJ " prefix, so "Scanner"
// becomes "XJ Scanner". Otherwise the suite's key holds the plain name. Without
// options.uninstall_info no entry values are written, but UninstallProduct and the settings values
// still are.
uint32_t ProductRecords::WriteUninstallEntry() {
    if (!selected()) {
        return 0;
    }
    LogProductMessage(msg::kWritingUninstallInfo);
    const SetupOptions& options = SetupOptions::Instance();
    const bool alone = Alone();
    const std::u16string& key = alone ? own_uninstall_key_ : suite_uninstall_key_;
    const std::u16string name = alone ? u"XJ " + GetDisplayName() : GetDisplayName();
    bool entry_failed = false;
    if (options.uninstall_info) {
        entry_failed = !util::CreateRegistryKeyPath(HKEY_LOCAL_MACHINE, key) ||
                       !WriteMachineText(key, u"DisplayName", name);
        WriteMachineNumber(key, u"NoModify", 1);
        WriteMachineNumber(key, u"NoRepair", 1);
        if (const std::u16string publisher = LoadProductString(product_string::kPublisher);
            !publisher.empty()) {
            WriteMachineText(key, u"Publisher", publisher);
        }
        if (const std::u16string about = LoadProductString(product_string::kAboutAddress);
            !about.empty()) {
            WriteMachineText(key, u"URLInfoAbout", about);
        }
        std::u16string version;
        if (GetInstalledVersion(version) && !IsVersionZeroText(version)) {
            WriteMachineText(key, u"DisplayVersion", version);
        }
        // The suite's programs live in the suite's folder, never in a
        // member's own.
        std::u16string suite_files;
        uint32_t generation = 0;
        if (Products().Suite().GetInstalledFilesPath(suite_files, generation)) {
            if (const auto icon = util::AppendPath(suite_files, names::kSuiteProgramFile.u16())) {
                WriteMachineText(key, u"DisplayIcon", *icon + u",-0");
            }
        }
    }
    // The product's own uninstall command is kept as UninstallProduct. A command that already runs
    // xjuninst.exe is skipped, so setup's own command is never saved as the product's.
    const std::u16string own_command = ReadMachineText(own_uninstall_key_, u"UninstallString");
    if (!own_command.empty() && !ContainsNoCase(own_command, u"xjuninst.exe")) {
        WriteMachineText(key, u"UninstallProduct", own_command);
    }
    uint32_t command_result = 0;
    const std::u16string files = FilesFolder();
    if (files.empty()) {
        command_result = kResultNoFilesFolder;
    } else if (const auto command =
                   util::BuildCommandLine(files, u"xjuninst.exe", u"/u", kEntryCommandChars)) {
        if (options.uninstall_info && !WriteMachineText(key, u"UninstallString", *command)) {
            command_result = kResultUninstallStringFailed;
        }
    } else {
        command_result = kResultNoUninstallCommand;
    }
    // A member's other entry loses the two values Windows needs to list it, so only the key chosen
    // above stays listed.
    if (!is_suite()) {
        const std::u16string& other = alone ? suite_uninstall_key_ : own_uninstall_key_;
        util::DeleteRegistryValue(HKEY_LOCAL_MACHINE, other, u"DisplayName");
        util::DeleteRegistryValue(HKEY_LOCAL_MACHINE, other, u"UninstallString");
    }
    // In install mode this skips the first two names, so only extra entries go and the entry just
    // written stays.
    RemoveUninstallEntries();
    // These recorded values let OrRecorded and Cleanup find the product's folders after its own
    // registry values are gone.
    util::CreateRegistryKeyPath(HKEY_LOCAL_MACHINE, settings_key_);
    std::u16string value;
    uint32_t flag = 0;
    if (GetInstalledPath(value, flag)) {
        WriteMachineText(settings_key_, u"Path", value);
    }
    if (GetInstalledFilesPath(value, flag)) {
        WriteMachineText(settings_key_, u"Files", value);
    }
    if (GetInstalledGroup(value)) {
        WriteMachineText(settings_key_, u"Group", value);
    }
    if (GetInstalledVersion(value) && !IsVersionZeroText(value)) {
        WriteMachineText(settings_key_, u"Version", value);
    }
    // A failed key or DisplayName outranks any command result.
    return entry_failed ? kResultUninstallEntryFailed : command_result;
}

// The suite removes nothing while it is not running as a suite. For the suite, an entry that still
// has subkeys is kept. Install mode starts at the third name, matching WriteUninstallEntry.
uint32_t ProductRecords::RemoveUninstallEntries() {
    if (is_suite()) {
        if (!as_suite_->suite_active()) {
            return 0;
        }
    }
    LogProductMessage(msg::kRemovingUninstallEntries);
    const size_t first = RunningMode() == kModeInstall ? 2 : 0;
    for (size_t i = first; i < row_.uninstall_names.size(); ++i) {
        std::u16string name(row_.uninstall_names[i]);
        // Backslashes are trimmed from both ends, so "\Foo\" becomes "Foo" and cannot reach
        // outside the Uninstall key.
        util::TrimLeadingChar(name, u'\\');
        util::TrimTrailingBackslashes(name);
        // An empty name would be the whole Uninstall key.
        if (name.empty()) {
            continue;
        }
        const std::u16string key = UninstallEntryKey(name);
        if (is_suite() && util::GetRegistrySubkeyCount(HKEY_LOCAL_MACHINE, key) != 0) {
            continue;
        }
        util::DeleteRegistryKeyTree(HKEY_LOCAL_MACHINE, key);
    }
    return 0;
}

// Each shared member file in the files folder goes now, or at the next restart when that is how
// DeleteFileNowOrAtReboot handles it. Without a files folder nothing happens.
uint32_t ProductRecords::DeleteSharedFiles() {
    const std::u16string files = FilesFolder();
    if (files.empty()) {
        return 0;
    }
    for (const std::u16string_view file : kMemberSharedFiles) {
        if (const auto path = util::AppendPath(files, file)) {
            util::DeleteFileNowOrAtReboot(*path);
        }
    }
    return 0;
}

// Only values not recorded yet are written, so an earlier record is never overwritten. Version is
// not recorded here.
void ProductRecords::KeepFoldersForCleanup() {
    util::CreateRegistryKeyPath(HKEY_LOCAL_MACHINE, settings_key_);
    std::u16string value;
    uint32_t flag = 0;
    if (ReadMachineText(settings_key_, u"Path").empty() && GetInstalledPath(value, flag)) {
        WriteMachineText(settings_key_, u"Path", value);
    }
    if (ReadMachineText(settings_key_, u"Files").empty() && GetInstalledFilesPath(value, flag)) {
        WriteMachineText(settings_key_, u"Files", value);
    }
    if (ReadMachineText(settings_key_, u"Group").empty() && GetInstalledGroup(value)) {
        WriteMachineText(settings_key_, u"Group", value);
    }
}

// The registry work comes before the files. Outside install mode, FilesFolder can still fall back
// to the settings key's recorded Files value for RemoveFiles and DeleteSharedFiles.
uint32_t ProductRecords::FinishUninstall() {
    if (!selected()) {
        return 0;
    }
    RemoveShortcutFolders(true);
    RemoveShortcutFolders(false);
    RemoveRegistrySettings();
    RemoveUninstallEntries();

    ArrangeCleanupRun();
    RemoveFiles();
    DeleteSharedFiles();
    return 0;
}

// The text, loaded with at most 256 characters, gets the product's display name as its argument.
void ProductRecords::ShowProgress(uint32_t id) {
    const std::u16string text =
        SubstituteArguments(SetupLogger::Instance().host().LoadText(id, 256), {GetDisplayName()});
    ProgressWindow::Instance().Step(&text);
}

// An uninstaller that reports 0 while a version other than "0" is still readable is turned into
// kResultStillInstalled. A nonzero result passes through unchanged.
uint32_t ProductRecords::ResultAfterUninstaller(uint32_t result) {
    std::u16string version;
    GetInstalledVersion(version);
    return result == 0 && !IsVersionZeroText(version) ? kResultStillInstalled : result;
}

std::u16string ProductRecords::ProgramFolder() {
    std::u16string folder;
    uint32_t flag = 0;
    if (!GetInstalledPath(folder, flag)) {
        folder.clear();
    }
    return folder;
}

// An enumerator not listed gives an empty folder, which callers such as ProgramCommand treat as
// missing.
std::u16string ProductRecords::FolderOf(ProductFolder folder) {
    switch (folder) {
        case ProductFolder::kFiles:
            return FilesFolder();
        case ProductFolder::kProgram:
            return ProgramFolder();
        case ProductFolder::kSuiteFiles: {
            std::u16string suite_files;
            uint32_t generation = 0;
            Products().Suite().GetInstalledFilesPath(suite_files, generation);
            return suite_files;
        }
        case ProductFolder::kWindows:
            return util::GetWinDir();
    }
    return {};
}

// Without a subfolder, or without a base folder, the base is returned as it is. An append that
// fails gives empty.
std::u16string ProductRecords::HelpFolder(bool installing) {
    const std::u16string folder = FolderOf(row_.help_folder);
    const std::u16string subfolder = HelpSubfolder(installing);
    if (folder.empty() || subfolder.empty()) {
        return folder;
    }
    return util::AppendPath(folder, subfolder).value_or(u"");
}

// Places are tried in row order and the first non-empty value wins. When all are empty, the
// recorded value is used outside install mode.
std::u16string ProductRecords::FirstOrRecorded(std::span<const RegistryPlace> places,
                                               std::u16string_view recorded_name) {
    std::u16string value;
    for (const RegistryPlace& place : places) {
        value = ReadMachineText(place.key, place.value);
        if (!value.empty()) {
            break;
        }
    }
    return OrRecorded(std::move(value), recorded_name);
}

// When the row names no key, the product's own uninstall key is used. A product not found
// installed reads as "0". Example: installed, value missing, missing_version_is_zero set: the
// version is "0" and the result is true.
bool ProductRecords::GetInstalledVersion(std::u16string& version) {
    const std::u16string_view key =
        row_.version.key.empty() ? std::u16string_view(own_uninstall_key_) : row_.version.key;
    version = IsInstalled(true) ? ReadMachineText(key, row_.version.value) : u"0";
    // Once the product's registration is gone, the suite's entry for it
    // may still be there until the suite removes it: without a version the
    // product counts as gone.
    if (version.empty() && row_.missing_version_is_zero) {
        version = u"0";
    }
    return !version.empty();
}

// The values the product's installer wrote: setup runs its programs there,
// deletes its files and records them, so each value goes through the
// destination check.
bool ProductRecords::GetInstalledFilesPath(std::u16string& path, uint32_t& flag) {
    flag = 0;
    // The flag is always 0 here.
    path = CheckedFolder(FirstOrRecorded(row_.files_folder, u"Files"));
    util::TrimPathEnd(path);
    return !path.empty();
}

// Rows with program-folder places use them and the recorded Path. Otherwise the files folder
// serves as the program folder, then the recorded Path, which OrRecorded reads only outside
// install mode.
bool ProductRecords::GetInstalledPath(std::u16string& path, uint32_t& flag) {
    flag = 0;
    if (!row_.program_folder.empty()) {
        path = CheckedFolder(FirstOrRecorded(row_.program_folder, u"Path"));
    } else {
        GetInstalledFilesPath(path, flag);
        if (path.empty()) {
            path = CheckedFolder(OrRecorded(u"", u"Path"));
        }
    }
    util::TrimPathEnd(path);
    return !path.empty();
}

// The row's group value first, then the recorded Group.
bool ProductRecords::GetInstalledGroup(std::u16string& group) {
    group = OrRecorded(ReadMachineText(row_.group.key, row_.group.value), u"Group");
    return !group.empty();
}

// With a version file, the four 16-bit parts of its fixed version are formatted. Example: ms
// 0x00050001 and ls 0x00020003 give 5, 1, 2, 3. Otherwise the product DLL's ProductVersion string
// is used; any failure gives empty.
std::u16string ProductRecords::GetInstallationVersion() {
    std::u16string path;
    if (!row_.version_file.empty()) {
        if (!GetSetupFilePath(path, row_.version_file)) {
            return {};
        }
        const auto info = util::ReadFileVersionInfo(path);
        if (!info) {
            return {};
        }
        return firewall::FileVersionText(
            info->file_version_ms >> 16, info->file_version_ms & 0xFFFF,
            info->file_version_ls >> 16, info->file_version_ls & 0xFFFF);
    }
    if (!GetSetupFilePath(path, kProductDll)) {
        return {};
    }
    return util::GetVersionInfoData(path, u"ProductVersion").value_or(u"");
}

// Title id 0 means the display name itself. With a fallback, the loaded format, or the fallback
// when it is empty, gets the name as its argument.
std::u16string ProductRecords::ShortcutTitle(const ShortcutRow& shortcut) {
    const std::u16string name = GetDisplayName();
    if (shortcut.title == 0) {
        return name;
    }
    if (!shortcut.title_fallback.empty()) {
        std::u16string format = LoadProductString(shortcut.title);
        if (format.empty()) {
            format = shortcut.title_fallback;
        }
        return SubstituteArguments(format, {name});
    }
    return FormattedText(shortcut.title, name);
}

// A shortcut with an address is an internet shortcut (.url); the others are links (.lnk).
std::vector<std::u16string> ProductRecords::ShortcutFileNames() {
    // Without the product's DLL its names are not known.
    if (GetDisplayName().empty()) {
        return {};
    }
    std::vector<std::u16string> names;
    for (const ShortcutRow& shortcut : row_.shortcuts) {
        names.push_back(ShortcutTitle(shortcut) + (shortcut.address != 0 ? u".url" : u".lnk"));
    }
    return names;
}

// With no help file, the files folder itself is pruned of empty directories. This happens only
// when the row lists files to remove.
uint32_t ProductRecords::RemoveFiles() {
    const std::u16string files = FilesFolder();
    if (!files.empty()) {
        for (const std::u16string_view file : row_.removed_files) {
            if (const auto path = util::AppendPath(files, file)) {
                util::DeleteFileNowOrAtReboot(*path);
            }
        }
    }
    // The help's folder goes when the help was the last thing in it, and
    // the folders above it while they are left empty.
    const std::u16string help = row_.help_file.empty() ? files : HelpFolder(false);
    if (!help.empty() && (!row_.help_file.empty() || !row_.removed_files.empty())) {
        if (const auto path = util::AppendPath(help, row_.help_file);
            path && !row_.help_file.empty()) {
            util::DeleteFileNowOrAtReboot(*path);
        }
        util::RemoveEmptyDirectories(help, true);
    }
    IsInstalled(true);
    return 0;
}

// Runs only for rows with a data-folder test and only once the product is no longer installed.
// Matching names are collected first and deleted after the search ends, so the folder is not
// changed while it is enumerated.
uint32_t ProductRecords::RemoveLeftovers() {
    const std::u16string folder = row_.is_data_folder ? ProgramFolder() : u"";
    if (!folder.empty() && !IsInstalled(true)) {
        // The removed product's data folders.
        std::vector<std::u16string> data_folders;
        WIN32_FIND_DATAW found{};
        const auto pattern = util::AppendPath(folder, u"*");
        const win::UniqueFind search(pattern ? FindFirstFileW(W(*pattern), &found)
                                             : INVALID_HANDLE_VALUE);
        if (search) {
            do {
                const std::u16string name = U(found.cFileName);
                if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                    row_.is_data_folder(name)) {
                    data_folders.push_back(util::AppendPath(folder, name).value_or(u""));
                }
            } while (FindNextFileW(search.get(), &found));
        }
        for (const std::u16string& data : data_folders) {
            if (!data.empty()) {
                DeleteFolderWithContents(data);
            }
        }
    }
    IsInstalled(true);
    return 0;
}

// The folder is not consulted, and no folder is kept.
std::vector<std::u16string> ProductRecords::KeptFolders(std::u16string_view folder) {
    (void)folder;
    return {};
}

// Names are relative to the folder being cleaned. The help file carries its help subfolder, for
// example "sub\file".
OwnedEntries ProductRecords::OwnedFolderEntries() {
    OwnedEntries owned;
    for (const auto list : {std::span<const std::u16string_view>(kMemberSharedFiles),
                            row_.installed_programs, row_.owned_files}) {
        for (const std::u16string_view file : list) {
            owned.files.emplace_back(file);
        }
    }
    if (!row_.help_file.empty()) {
        const std::u16string subfolder = HelpSubfolder(false);
        owned.files.push_back(subfolder.empty()
                                  ? std::u16string(row_.help_file)
                                  : subfolder + u"\\" + std::u16string(row_.help_file));
    }
    for (const std::u16string_view folder : row_.owned_folders) {
        owned.folders.emplace_back(folder);
    }
    return owned;
}

// Nothing happens when RecordedFolderToClean gives no folder. A folder that still exists
// afterwards, because other files kept it, is logged.
void ProductRecords::RemoveRecordedFolder(std::u16string_view recorded, bool walk_up) {
    const std::optional<std::u16string> checked = RecordedFolderToClean(recorded);
    if (!checked) {
        return;
    }
    const std::u16string& folder = *checked;
    if (is_suite()) {
        // The suite's folder is the user's choice: only what the suite put
        // there goes, and the folder when nothing else is left.
        for (const auto list : {std::span<const std::u16string_view>(kSuiteProgramFiles),
                                std::span<const std::u16string_view>(kSuiteSharedFiles)}) {
            for (const std::u16string_view file : list) {
                if (const auto path = util::AppendPath(folder, file)) {
                    util::DeleteFileNowOrAtReboot(*path);
                }
            }
        }
        if (const auto record = util::AppendPath(folder, kSuiteUpdateRecord)) {
            util::DeleteFileNowOrAtReboot(*record);
        }
        util::RemoveEmptyDirectories(folder, false);
    } else {
        // The product's own entries, and the folder when nothing else is
        // left: a file of the user's keeps it.
        RemoveOwnedEntries(folder, u"", OwnedFolderEntries(), KeptFolders(folder));
        util::RemoveEmptyDirectories(folder, walk_up);
    }
    if (GetFileAttributesW(W(folder)) != INVALID_FILE_ATTRIBUTES) {
        LogProductMessage(msg::kFolderKept, folder);
    }
}

// Works only from recorded values, so it can run after the product's own registration is gone.
// Files is cleaned before Path. ShortcutFileNames is empty once the product DLL can no longer be
// loaded. Afterwards, the four recorded values are deleted and empty keys pruned.
uint32_t ProductRecords::Cleanup() {
    RemoveShortcutFolders(true);
    RemoveShortcutFolders(false);
    RemoveRegistrySettings();
    RemoveUninstallEntries();
    LogProductMessage(msg::kRemovingLeftovers);
    RemoveRecordedFolder(ReadMachineText(settings_key_, u"Files"), true);
    RemoveRecordedFolder(ReadMachineText(settings_key_, u"Path"), true);
    const std::u16string group = ReadMachineText(settings_key_, u"Group");
    for (const bool common : {false, true}) {
        RemoveGroupShortcuts(util::GetStartProgramsDir(common), group, ShortcutFileNames());
    }
    for (const char16_t* value : {u"Files", u"Path", u"Group", u"Version"}) {
        util::DeleteRegistryValue(HKEY_LOCAL_MACHINE, settings_key_, value);
    }
    util::DeleteEmptyRegistryKeys(HKEY_LOCAL_MACHINE, settings_key_, true);
    return 0;
}

// In install mode the DLL comes from setup's files; otherwise from the installed files folder.
// Either missing gives empty. Strings are limited to kNameChars.
std::u16string ProductRecords::LoadProductString(uint32_t id) {
    std::u16string path;
    if (RunningMode() == kModeInstall) {
        if (!GetSetupFilePath(path, kProductDll)) {
            return {};
        }
    } else {
        const std::u16string files = FilesFolder();
        const auto found = util::AppendPath(files, kProductDll);
        if (!found || files.empty()) {
            return {};
        }
        path = *found;
    }
    return LoadDataDllString(path, id, kNameChars);
}

// command is cleared first, so it is empty on any failure. An empty folder gives
// kResultNoFilesFolder whichever folder was asked for. A line over kCommandChars gives
// kResultNoUninstallCommand.
uint32_t ProductRecords::ProgramCommand(ProductFolder folder, std::u16string_view program,
                                        std::u16string_view switches, std::u16string& command) {
    command.clear();
    const std::u16string in = FolderOf(folder);
    if (in.empty()) {
        return kResultNoFilesFolder;
    }
    const auto line = util::BuildCommandLine(in, program, switches, kCommandChars);
    if (!line) {
        return kResultNoUninstallCommand;
    }
    command = *line;
    return 0;
}

}  // namespace olvex::setup
