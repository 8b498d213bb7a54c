#include "setup/products/product_qz.h"

#include <msi.h>
#include <shlobj.h>

#include <algorithm>

#include "client/common/active_protection_settings.h"
#include "client/common/program_names.h"
#include "setup/controller/setup_operation.h"
#include "setup/core/destination_check.h"
#include "setup/core/read_back_path.h"
#include "setup/core/setup_logger.h"
#include "setup/core/setup_options.h"
#include "setup/core/setup_results.h"
#include "setup/core/setup_strings.h"
#include "setup/core/setup_text.h"
#include "setup/core/system_utilities.h"
#include "setup/core/win_text.h"
#include "setup/products/installer_codes.h"
#include "setup/products/product_qz_removal.h"
#include "setup/products/product_rows.h"
#include "setup/products/read_back_rules.h"
#include "win/unique.h"

namespace olvex::setup {
namespace {

// Room kept behind the installed folder in a 260-character path for its
// sub-folders and a file name (the destination above it kept room for the
// product's own folder as well).
constexpr size_t kInstalledFolderReserve = 32;
// What stays of the product for a new installation besides the settings in
// the data folder: the engine keeps the exclusions beside the definitions.
constexpr char16_t kQuarantineFolder[] = u"Quarantine";
constexpr char16_t kExclusionsFile[] = u"core\\qzexc_en.dat";

// The folder of the file the package's component records, when the
// Installer has the product's component in place. The Installer's record
// is read back like a registry value: a path that is no full drive path
// (a network or device form, a stream) counts as no record.
std::optional<std::u16string> InstallerComponentFolder() {
    std::wstring path(32768, L'\0');
    DWORD length = static_cast<DWORD>(path.size());
    const INSTALLSTATE state = MsiGetComponentPathW(
        W(std::u16string(qz::kProductCode)), W(std::u16string(names::kMainProgramComponent.u16())),
        path.data(), &length);
    if (state != INSTALLSTATE_LOCAL || length == 0 || length >= path.size()) {
        return std::nullopt;
    }
    ReadBackPath folder = NormalizeReadBackPath(U(path.c_str()));
    if (!folder) {
        return std::nullopt;
    }
    const size_t slash = folder->rfind(u'\\');
    if (slash == std::u16string::npos) {
        return std::nullopt;
    }
    folder->resize(slash);
    util::TrimPathEnd(*folder);
    return std::move(*folder);
}

// The check of an installed folder: the destination check, with room for
// the product's sub-folders and files behind it.
DestinationContext InstalledFolderContext(std::vector<std::u16string> other_folders) {
    DestinationContext context = SystemDestinationContext(std::move(other_folders));
    context.reserve = kInstalledFolderReserve;
    return context;
}

// The installed folders of the operation's other products.
std::vector<std::u16string> OtherProductFolders(const Product* self) {
    std::vector<std::u16string> folders;
    const SetupOperation* operation = GetCurrentOperation();
    if (!operation) {
        return folders;
    }
    const Product* suite = &Products().Suite();
    for (Product* product : operation->products()) {
        if (product == self || product == suite || !product->IsInstalled(true)) {
            continue;
        }
        std::u16string folder;
        uint32_t flag = 0;
        if (product->GetInstalledPath(folder, flag) && !folder.empty()) {
            folders.push_back(folder);
        }
    }
    return folders;
}

// The clients keep their quarantine in the install folder; a session is
// one archive there, listed in the quarantine's databases beside it.
bool QuarantineHoldsSession(std::u16string_view folder) {
    const auto sessions = util::AppendPath(folder, u"Quarantine\\*.zip", 32768);
    if (!sessions) {
        return false;
    }
    WIN32_FIND_DATAW found{};
    const win::UniqueFind search(FindFirstFileW(W(*sessions), &found));
    return static_cast<bool>(search);
}

// Whether the folder's exclusion file holds any exclusion (an empty file
// holds none, and a user without exclusions keeps nothing).
bool ExclusionsHeld(std::u16string_view folder) {
    const auto file = util::AppendPath(folder, kExclusionsFile, 32768);
    WIN32_FILE_ATTRIBUTE_DATA data{};
    return file && GetFileAttributesExW(W(*file), GetFileExInfoStandard, &data) &&
           !(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
           (data.nFileSizeLow != 0 || data.nFileSizeHigh != 0);
}

}  // namespace

ProductQZ::ProductQZ() : ProductHandler(AntiSpywareRow()) {}

std::optional<std::u16string> ProductQZ::PackageFolder() {
    if (package_folder_kept_) {
        return package_folder_;
    }
    std::optional<std::u16string> folder = InstallerComponentFolder();
    if (!IsInstallMode()) {
        package_folder_ = folder;
        package_folder_kept_ = true;
    }
    return folder;
}

InstalledFolderFacts ProductQZ::FolderFacts(bool check_others, bool report) {
    InstalledFolderFacts facts;
    facts.package_folder = PackageFolder();
    std::u16string registered = FirstOrRecorded(row_.files_folder, u"Files");
    util::TrimPathEnd(registered);
    facts.registered = registered;
    if (registered.empty()) {
        return facts;
    }
    const DestinationContext context = InstalledFolderContext(
        check_others ? OtherProductFolders(this) : std::vector<std::u16string>{});
    const DestinationCheck check =
        report ? ValidateDestinationPath(registered, check_others, context, SetupLogger::Instance())
               : ValidateDestinationPath(registered, check_others, context);
    facts.registered_accepted = check.has_value();
    if (facts.registered_accepted) {
        facts.registered = *check;
        facts.same_folder =
            facts.package_folder && util::ComparePaths(*check, *facts.package_folder, true);
    }
    return facts;
}

bool ProductQZ::GetInstalledFilesPath(std::u16string& path, uint32_t& flag) {
    flag = 0;
    // Everything setup deletes, starts, registers or records in the
    // product's folder comes through here: only the package's own record,
    // or a registered folder that passes the destination check.
    const InstalledFolderFacts facts = FolderFacts(false, false);
    const InstalledFolderChoice choice = ChooseInstalledFolder(facts);
    switch (choice.source) {
        case InstalledFolderSource::kPackage:
            path = *facts.package_folder;
            break;
        case InstalledFolderSource::kRegistered:
            path = facts.registered;
            break;
        case InstalledFolderSource::kNone:
            path.clear();
            break;
    }
    if (choice.registered_untrusted && !IsInstallMode() && !untrusted_logged_) {
        untrusted_logged_ = true;
        LogProductMessage(msg::kRegisteredFolderKept, facts.registered);
    }
    return !path.empty();
}

uint32_t ProductQZ::CheckPrerequisites(std::u16string& text) {
    text.clear();
    if (!available() || !IsInstalled(true)) {
        return 0;
    }
    // A repair or upgrade installs into, registers and starts programs from
    // the folder the product's key names: it goes on only when that folder
    // passes the check a folder from the command line passes, and is the
    // one the package put the product into.
    const InstalledFolderFacts facts = FolderFacts(true, true);
    if (RepairMayUseRegisteredFolder(facts)) {
        return 0;
    }
    if (facts.registered_accepted && facts.package_folder) {
        ReportProductMessage(msg::kRegisteredFolderDiffers, facts.registered);
    }
    std::u16string registered =
        ReadMachineText(row_.files_folder[0].key, row_.files_folder[0].value);
    util::TrimPathEnd(registered);
    ReportProductMessage(msg::kDestinationRefused, registered, 1, 1, kResultDestinationRefused);
    text = registered;
    return kResultDestinationRefused;
}

void ProductQZ::ShowInstallerRegistration() {
    util::WriteRegistryValue(HKEY_LOCAL_MACHINE, own_uninstall_key_, u"WindowsInstaller", u"1",
                             REG_DWORD);
    const std::u16string name = u"XJ " + GetDisplayName();
    for (const char16_t* packed : {qz::kEarlierPacked, qz::kCurrentPacked}) {
        const std::u16string key = qz::InstallerProductKey(packed);
        if (!ReadMachineText(key, u"PackageCode").empty()) {
            util::WriteRegistryValue(HKEY_LOCAL_MACHINE, key, u"ProductName", name, REG_SZ);
        }
    }
}

void ProductQZ::HideInstallerRegistration() {
    util::WriteRegistryValue(HKEY_LOCAL_MACHINE, own_uninstall_key_, u"WindowsInstaller", u"0",
                             REG_DWORD);
    for (const char16_t* packed : {qz::kEarlierPacked, qz::kCurrentPacked}) {
        util::DeleteRegistryValue(HKEY_LOCAL_MACHINE, qz::InstallerProductKey(packed),
                                  u"ProductName");
    }
}

uint32_t ProductQZ::PrepareInstall(std::u16string& text) {
    text.clear();
    if (!selected()) {
        return 0;
    }
    BeginInstall(text);
    CopyUnicode9xLayer(destination_, nullptr);
    GetInstalledVersion(version_before_);
    if (version_before_ != u"0") {
        // An upgrade or repair. The package replaces a program or the engine
        // only once nothing holds it: the product's programs are closed as
        // for its removal, and those the user had running come back at the
        // end. What still runs is reported; its files wait for the restart,
        // which the run then asks for.
        restarted_programs_ = qz::RunningRestartedPrograms();
        qz::CloseProductPrograms();
        ShowInstallerRegistration();
    }
    return 0;
}

uint32_t ProductQZ::Install() {
    if (!selected()) {
        return 0;
    }
    const uint32_t result = RunPackage();
    if (result != 0 && IsInstalled(true)) {
        // The install ends here: what the user had running comes back on
        // the files that stayed.
        qz::StartPrograms(FilesFolder(), restarted_programs_);
        restarted_programs_.clear();
    }
    return result;
}

uint32_t ProductQZ::RunPackage() {
    std::u16string folder;
    if (!GetSetupFilePath(folder, std::nullopt)) {
        return kResultNoPackageFolder;
    }
    // The bootstrapper hands this text to msiexec as it is: a folder whose
    // text could end the quoted INSTALLDIR early is not passed on.
    const auto switches = PackageInstallSwitches(destination_);
    const auto command =
        switches ? util::BuildCommandLine(folder, row_.installer, *switches, util::kMaxPath * 4)
                 : std::nullopt;
    if (!command || destination_.empty()) {
        return kResultNoInstallerCommand;
    }
    uint32_t result = RunProcess(*command, true);
    if (result == 0) {
        GetInstalledVersion(version_after_);
        if (util::CompareVersions(GetInstallationVersion(), version_after_) > 0) {
            result = kResultNotInstalled;
        }
    }
    if (version_before_ != u"0") {
        HideInstallerRegistration();
        if (result == 0) {
            // An engine that waits for the restart is registered right
            // after it.
            qz::RegisterEngineAfterRestart(FilesFolder());
        }
    }
    if (!IsInstalled(true)) {
        util::RemoveEmptyDirectories(destination_, true);
    }
    return result;
}

uint32_t ProductQZ::FinishInstall() {
    if (!selected()) {
        return 0;
    }
    StepFailures failures(GetDisplayName());
    failures.Note(WriteRegistrySettings(), msg::kSettingsNotWritten);
    const uint32_t entry = WriteUninstallEntry();
    failures.Note(entry, msg::kUninstallInfoNotWritten);
    if (entry == 0) {
        HideInstallerRegistration();
    }
    CopyFilesNoted(failures);
    RemoveShortcutFolders(true);
    RemoveShortcutFolders(false);
    failures.Note(CreateShortcuts(), msg::kShortcutsNotCreated);
    AddToTrustListAfterInstall(true);

    const std::u16string files = FilesFolder();
    // The engine the package put in place becomes the registered one now,
    // before the first update and the programs need it, whatever was
    // registered before (an install, an upgrade, a repair).
    std::u16string engine_fault;
    const uint32_t engine = qz::RegisterProductEngine(files, engine_fault);
    failures.Note(engine, msg::kEngineNotRegistered, engine_fault);
    if (const auto update = util::BuildCommandLine(files, qz::kUpdaterProgramText.u16(),
                                                   u"/noninteractive", util::kMaxPath * 2)) {
        LogProductMessage(msg::kStartingFirstUpdate, *update);
        if (RunProcess(*update, true) == 0) {
            // The updater starts the update utility only when it has
            // something to apply, and before it ends: a utility that runs
            // now is the one to wait for, and none means nothing to apply.
            util::WaitForProcess(names::kUpdateUtilityProgramFile.u16(), 0);
        }
    }
    const SetupOptions& options = SetupOptions::Instance();
    if (!Products().Suite().suite_active() && options.scan &&
        SetupLogger::Instance().display_level() > 1) {
        if (const auto scan = util::BuildCommandLine(files, qz::kMainProgramText.u16(), u"/scan",
                                                     util::kMaxPath * 2)) {
            RunProcess(*scan, false);
        }
    }
    // The background protection starts with Windows and now, as its
    // settings say (on unless the user turned it off), whether or not it
    // ran before: a new install, a reinstall that kept the settings, an
    // upgrade.
    const std::u16string_view protection = names::kProtectionProgramFile.u16();
    if (ApplyStartWithWindows(files) &&
        std::none_of(restarted_programs_.begin(), restarted_programs_.end(),
                     [&](const std::u16string& file) { return EqualsNoCase(file, protection); })) {
        restarted_programs_.insert(restarted_programs_.begin(), std::u16string(protection));
    }
    qz::StartPrograms(files, restarted_programs_);
    return failures.result();
}

bool ProductQZ::ApplyStartWithWindows(const std::u16string& files) {
    const auto program = util::AppendPath(files, names::kProtectionProgramFile.u16());
    if (files.empty() || !program) {
        return false;
    }
    // The settings as the protection and the main program read them. Where
    // there is no file yet (a first install), the recommended ones are
    // written first, so that the protection started below protects at once;
    // a file that is there is kept. No data folder is the default, on. A
    // file that cannot be read leaves the start-up value as it is.
    ActiveProtectionSettings settings;
    char common[MAX_PATH] = {};
    if (SUCCEEDED(SHGetFolderPathA(nullptr, CSIDL_COMMON_APPDATA, nullptr, 0, common))) {
        const SettingsFileStatus status =
            ReadOrWriteFirstActiveProtectionSettings(common, settings);
        if (status == SettingsFileStatus::kBusy || status == SettingsFileStatus::kFailed) {
            return false;
        }
    }
    const bool on_boot = settings.on_boot != 0;
    // As the settings windows write it: the quoted path of the installed
    // program, the older value always gone.
    util::DeleteRegistryValue(HKEY_LOCAL_MACHINE, kRunKey, names::kOlderProtectionRunValue.u16());
    if (on_boot) {
        WriteMachineText(kRunKey, names::kProtectionRunValue.u16(), u"\"" + *program + u"\"");
    } else {
        util::DeleteRegistryValue(HKEY_LOCAL_MACHINE, kRunKey, names::kProtectionRunValue.u16());
    }
    return on_boot;
}

uint32_t ProductQZ::PrepareUninstall() {
    if (!selected()) {
        return 0;
    }
    ReportProductMessage(msg::kRemovingProduct, GetDisplayName());
    ShowProgress(msg::kRemovingProgress);
    KeepFoldersForCleanup();
    // The clean-up after the restart removes the folder recorded here: the
    // one the package put the product into, whatever was recorded before.
    if (const std::optional<std::u16string> folder = PackageFolder(); folder && !folder->empty()) {
        for (const char16_t* value : {u"Path", u"Files"}) {
            WriteMachineText(settings_key_, value, *folder);
        }
    }
    // Nothing of the product may run on, or start again, once its files
    // are gone; and the engine's registration must lose this product before
    // the package unregisters the engine, or the engine refuses (it stays
    // registered while a product uses it).
    if (const uint32_t closed = qz::CloseProductPrograms(); closed != 0) {
        return closed;
    }
    qz::RemoveStartUpEntries();
    qz::RemoveEngineRegistration(FilesFolder());
    ShowInstallerRegistration();
    return 0;
}

uint32_t ProductQZ::Uninstall() {
    if (!selected()) {
        return 0;
    }
    SavedUninstallCommands saved;
    saved.own_uninstall_product = ReadMachineText(own_uninstall_key_, u"UninstallProduct");
    saved.suite_uninstall_product = ReadMachineText(suite_uninstall_key_, u"UninstallProduct");
    saved.own_modify_path = ReadMachineText(own_uninstall_key_, u"ModifyPath");
    uint32_t result = 0;
    // Where the package put the programs, known before its removal takes
    // its record away.
    const std::u16string files = FilesFolder();
    // A saved command says the package is there to remove; what runs is
    // built from the product's code in setup's own tables, never the saved
    // text, which anyone with the rights to the key could have changed.
    // REMOVE=ALL makes the Installer's run a removal.
    const auto saved_command = ChooseUninstallCommand(saved, 520);
    const auto command = saved_command ? InstallerRemovalCommand(util::GetWinSysDir(),
                                                                 qz::kProductCode, u" REMOVE=ALL")
                                       : std::nullopt;
    if (saved_command && !IsInstallerCommandFor(*saved_command, qz::kProductCode)) {
        ReportProductMessage(msg::kReadBackCommandRefused, *saved_command, 3, 0);
    }
    if (command) {
        result = ResultAfterUninstaller(RunProcess(*command, true));
        // An uninstaller that took its registration away but left the
        // programs has not removed the product: no success, and the
        // uninstall entry stays for another try.
        if (const auto left = qz::ProgramsLeftIn(files); result == 0 && !left.empty()) {
            ReportProductMessage(msg::kStillInstalledAfterUninstall, left.front(), 3, 0,
                                 kResultStillInstalled);
            result = kResultStillInstalled;
        }
    } else {
        result = kResultNoUninstallCommand;
    }
    // Whatever the uninstaller did, the names the suite gave the
    // registration and the desktop shortcut go.
    for (const char16_t* packed : {qz::kEarlierPacked, qz::kCurrentPacked}) {
        const std::u16string key = qz::InstallerProductKey(packed);
        util::DeleteRegistryValue(HKEY_LOCAL_MACHINE, key, u"ProductName");
        util::DeleteEmptyRegistryKeys(HKEY_LOCAL_MACHINE, key, true);
    }
    for (const bool common : {true, false}) {
        // Without a desktop folder the name alone would be a file of the
        // current folder.
        const std::u16string desktop = util::GetDesktopDir(common);
        if (const auto shortcut = util::AppendPath(desktop, u"Kelvan Gorsewatch.lnk");
            !desktop.empty() && shortcut) {
            util::DeleteFileNowOrAtReboot(*shortcut);
        }
    }
    return result;
}

std::vector<std::u16string> ProductQZ::KeptFolders(std::u16string_view folder) {
    std::vector<std::u16string> kept;
    if (ExclusionsHeld(folder)) {
        kept.emplace_back(kExclusionsFile);
    }
    if (QuarantineHoldsSession(folder)) {
        kept.emplace_back(kQuarantineFolder);
    }
    return kept;
}

std::u16string ProductQZ::RemovalNotice() {
    const std::u16string files = FilesFolder();
    LoggerHost& host = SetupLogger::Instance().host();
    if (files.empty() || !QuarantineHoldsSession(files)) {
        return host.LoadText(msg::kSettingsStay, 256);
    }
    const auto quarantine = util::AppendPath(files, kQuarantineFolder);
    return SubstituteArguments(host.LoadText(msg::kQuarantineStays, 256),
                               {quarantine.value_or(files)});
}

}  // namespace olvex::setup
