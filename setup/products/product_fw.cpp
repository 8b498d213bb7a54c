/*
 * Specializes the generic product handler for the firewall engine. Install writes a configuration
 * file into a folder of setup's own, replaces an engine product name the maker registered, and
 * runs the engine's installer with switches built from that file's path. Each product program runs
 * with a dialog watcher thread that is started first and waited for afterwards. Finishing an
 * install either defers the trust list to a run-once entry, when the versions before and after
 * call for it, or fills it at once for this product, the suite and the other products of the
 * current operation. Engine files, folder and driver key are removed only while no engine counts
 * as installed.
 */
#include "setup/products/product_fw.h"

#include "setup/controller/setup_operation.h"
#include "setup/controller/win/progress_window.h"
#include "setup/core/path_text.h"
#include "setup/core/setup_logger.h"
#include "setup/core/setup_options.h"
#include "setup/core/setup_results.h"
#include "setup/core/setup_strings.h"
#include "setup/core/setup_text.h"
#include "setup/core/system_utilities.h"
#include "setup/core/win_text.h"
#include "setup/products/firewall_rules.h"
#include "win/unique.h"

namespace olvex::setup {
namespace {

constexpr uint32_t kHelpFolderString = 169;

constexpr char16_t kRunValue[] = u"Tessaly Labs Client";
constexpr char16_t kEngineDriverKey[] = u"SYSTEM\\CurrentControlSet\\Services\\cvdatant";

// The help folder's name: string 169 of the suite's resource DLL in the
// folder, "help" when it has none.
std::u16string HelpFolderName(std::u16string_view folder) {
    std::u16string name;
    // A folder that can't be joined, or an empty folder, leaves name empty, so the fallback
    // applies.
    if (const auto path = util::AppendPath(folder, u"trombores.dll"); path && !folder.empty()) {
        name = LoadDataDllString(*path, kHelpFolderString, 64);
    }
    return name.empty() ? std::u16string(u"help") : name;
}

}  // namespace

ProductFW::ProductFW(const ProductRow& row) : ProductHandler(row) {}

bool ProductFW::IsInstalled(bool all) {
    // One engine serves either package: a unified engine belongs to the
    // upgrade, any other to the firewall.
    if (IsEngineUnified() != IsUpgrade()) {
        return false;
    }
    return ProductHandler::IsInstalled(all);
}

// While installing, the resource DLL is looked for in the options' setup path; otherwise it is
// looked for in the installed suite files folder.
std::u16string ProductFW::HelpSubfolder(bool installing) {
    return HelpFolderName(installing ? SetupOptions::Instance().GetPath()
                                     : FolderOf(ProductFolder::kSuiteFiles));
}

uint32_t ProductFW::RunProductProgram(std::u16string_view command, std::u16string_view handed_to) {
    // The watcher is waited for only after the base call returns, and the base call's result is
    // passed on unchanged.
    DialogWatcherThread watcher;
    watcher.Start();
    const uint32_t result = ProductHandler::RunProductProgram(command, handed_to);
    watcher.Wait();
    return result;
}

uint32_t ProductFW::WriteInstallConfigFile(std::u16string& path) {
    // Cleared first so that a failure before the path is known leaves it empty. Once the path is
    // set it stays set, even when writing fails.
    path.clear();
    // The engine's installer runs with the machine's rights and takes its
    // folders from this file: it is written in a folder of setup's own that
    // no program of the user may write, never in the user's TEMP.
    const std::optional<SetupFolder> folder = MakeSetupFolder();
    const auto joined =
        folder ? util::AppendPath(folder->path, u"fwconfig.txt") : std::optional<std::u16string>();
    if (!joined) {
        return kResultNoConfigPath;
    }
    path = *joined;
    // CREATE_ALWAYS truncates any file left by an earlier run. While the handle is open, other
    // processes may read the file but not write it.
    const win::UniqueHandle file(CreateFileW(W(path), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                             nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                             nullptr));
    if (!file) {
        return kResultConfigNotWritten;
    }
    uint32_t result = 0;
    // Each line is narrowed and written as it is. A failed or short write sets the result, and the
    // remaining lines are still written.
    for (const std::u16string& line :
         firewall::ConfigFileLines(GetDisplayName(), destination_, program_group_)) {
        const std::string narrow = util::WideToNarrow(line);
        DWORD written = 0;
        if (!WriteFile(file.get(), narrow.data(), static_cast<DWORD>(narrow.size()), &written,
                       nullptr) ||
            written != narrow.size()) {
            result = kResultConfigNotWritten;
        }
    }
    return result;
}

uint32_t ProductFW::Install() {
    if (!selected()) {
        return 0;
    }
    std::u16string config;
    // A file that could not be written stops the install before the registry is touched.
    if (const uint32_t written = WriteInstallConfigFile(config); written != 0) {
        return written;
    }
    // An earlier edition of the maker registered the engine under its own
    // name: the engine is to carry this product's name from now on.
    const std::u16string version = ReadMachineText(firewall::kEngineProductKey, u"CurrentVersion");
    // With no CurrentVersion the registration key can't be named, so the name is left as it is.
    if (!version.empty()) {
        const std::u16string registration =
            std::u16string(firewall::kEngineProductKey) + u"\\Registration\\" + version;
        const std::u16string name = ReadMachineText(registration, u"ProductName");
        // Only a name the maker registered is replaced. A failed write is logged but doesn't stop
        // the install.
        if (firewall::IsMakersRegisteredName(name) &&
            !WriteMachineText(registration, u"ProductName", GetDisplayName())) {
            LogProductMessage(msg::kRegistryNotWritable, u"ProductName");
        }
    }
    const uint32_t result = RunInstaller(firewall::InstallerSwitches(config));
    // Kept after a failure: it shows what the engine's installer was given.
    if (result == 0) {
        DeleteFileW(W(config));
        // RemoveDirectoryW removes the setup folder only when the file was its sole content and
        // the folder is now empty.
        RemoveDirectoryW(W(std::u16string(util::FolderPart(config))));
    }
    return result;
}

uint32_t ProductFW::FinishInstall() {
    if (!selected()) {
        return 0;
    }
    StepFailures failures(GetDisplayName());
    FinishInstallSteps(failures);

    if (firewall::DefersTrustList(version_before_, version_after_)) {
        // The engine's new driver starts with Windows: the trust list can
        // only be filled then.
        const auto copy = util::AppendPath(FilesFolder(), u"trustadd.exe");
        // The running setup program is copied into the files folder as trustadd.exe for the
        // run-once command. An empty folder or a failed copy is only logged: the result comes from
        // the finishing steps alone.
        if (copy && !FilesFolder().empty() &&
            CopyFileW(W(util::GetCurrentAppPath()), W(*copy), FALSE)) {
            WriteMachineText(kRunOnceKey, u"Tromb_TrustList", firewall::TrustListCommand(*copy));
        } else {
            LogProductMessage(msg::kTrustListFailed, GetDisplayName());
        }
        return failures.result();
    }
    // Otherwise the list is filled now. This product replaces its entries, with retry. The suite
    // and every other product of the operation add entries without replacing. Failures are logged,
    // never returned.
    AddToTrustListAfterInstall(true);
    SuiteProduct& suite = Products().Suite();
    if (suite.AddToTrustList(false, true) != 0) {
        LogProductMessage(msg::kTrustListFailed, suite.GetDisplayName());
    }
    if (const SetupOperation* operation = GetCurrentOperation()) {
        for (Product* other : operation->products()) {
            if (other != this && other != &suite && other->AddToTrustList(false, true) != 0) {
                LogProductMessage(msg::kTrustListFailed, other->GetDisplayName());
            }
        }
    }
    return failures.result();
}

uint32_t ProductFW::WriteRegistrySettings() {
    if (!selected()) {
        return 0;
    }
    LogProductMessage(msg::kRegistrySettings);
    // An empty group is neither written nor counted as a failure.
    if (!program_group_.empty()) {
        WriteMachineText(firewall::kEngineKey, u"Group", program_group_);
    }
    uint32_t result = 0;
    // 1 for the upgrade package, 0 for the firewall. A failed write fails the step.
    if (!WriteMachineNumber(firewall::kEngineKey, u"IsUnified", IsUpgrade() ? 1 : 0)) {
        result = kResultSettingsFailed;
    }
    // The run entry is rewritten only when one already exists, pointing it, quoted, at xj.exe in
    // the destination.
    if (!ReadMachineText(kRunKey, kRunValue).empty()) {
        const auto client = util::AppendPath(destination_, u"xj.exe");
        if (!client || !WriteMachineText(kRunKey, kRunValue, u"\"" + *client + u"\"")) {
            result = kResultSettingsFailed;
        }
    }
    return result;
}

uint32_t ProductFW::Uninstall() {
    // Leftovers are cleared only for a selected product whose uninstaller succeeded. Their result
    // is not used.
    const uint32_t result = ProductHandler::Uninstall();
    if (selected() && result == 0) {
        RemoveLeftovers();
    }
    return result;
}

uint32_t ProductFW::RemoveLeftovers() {
    // Files of an engine still counted installed, by either package, are kept.
    if (IsInstalled(true)) {
        return 0;
    }
    const std::u16string system = util::GetWinSysDir();
    // Without the system folder no leftover path can be built.
    if (system.empty()) {
        return 0;
    }
    for (const std::u16string_view file : firewall::EngineLeftoverFiles()) {
        if (const auto path = util::AppendPath(system, file)) {
            // Each file is deleted at once where possible, otherwise at the next reboot.
            util::DeleteFileNowOrAtReboot(*path);
        }
    }
    if (const auto folder = util::AppendPath(system, u"TessalyLabs")) {
        util::DeleteDirectoryTree(*folder, true, nullptr);
    }
    // The driver's service key goes last, after its files and folder.
    util::DeleteRegistryKeyTree(HKEY_LOCAL_MACHINE, kEngineDriverKey);
    return 0;
}

}  // namespace olvex::setup
