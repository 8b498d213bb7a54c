/*
 * Builds the constant row of each product (anti-spyware, anti-spam, antivirus, firewall, the
 * firewall's upgrade package and the suite) from constexpr tables and per-product rule functions.
 * Each row is made once, on the first call to its accessor, and kept in a function-local static,
 * so references and spans into it stay valid for the whole run. The rows' spans point into the
 * static arrays of this file and of the rule headers, which live just as long. The rule functions
 * (refused system, registry tests, installer switches) are only stored here as plain function
 * pointers; the handler calls them later with the facts it gathered.
 */
#include "setup/products/product_rows.h"

#include <array>
#include <initializer_list>

#include "setup/controller/product.h"
#include "setup/core/setup_strings.h"
#include "setup/core/setup_text.h"
#include "setup/products/antispam_rules.h"
#include "setup/products/antivirus_rules.h"
#include "setup/products/firewall_rules.h"

namespace olvex::setup {

// The settings key is the suite's key plus the row's settings name: for the anti-spyware row,
// settings_name "qz" gives kSuiteKey followed by "\qz".
std::u16string SettingsKey(const ProductRow& row) {
    return std::u16string(kSuiteKey) + u"\\" + std::u16string(row.settings_name);
}

// A name that itself contains a backslash, such as "Kelvan Suite Personal\qz", yields a subkey of
// the suite's entry rather than a top-level uninstall entry.
std::u16string UninstallEntryKey(std::u16string_view name) {
    return std::u16string(kUninstallKey) + u"\\" + std::u16string(name);
}

// The packed product code is appended to the Windows Installer's Products key under
// SOFTWARE\Classes.
std::u16string qz::InstallerProductKey(std::u16string_view packed) {
    return u"SOFTWARE\\Classes\\Installer\\Products\\" + std::u16string(packed);
}

namespace {

// The shortcut every member has in its program group: the suite's centre
// opened on the member's page.
constexpr ShortcutRow CentreShortcut(std::u16string_view page) {
    // Title 0 makes the shortcut's title the display name itself. The remaining fields keep their
    // defaults (no address, no fallback, alone_only false), so every member gets this shortcut
    // whether or not it stands alone.
    return {0, ProductFolder::kSuiteFiles, names::kSuiteProgramFile.u16(), page};
}
// The uninstall shortcut of a member that stands alone (and of the suite).
constexpr ShortcutRow kUninstallShortcut = {
    msg::kShortcutUninstall, ProductFolder::kFiles, u"xjuninst.exe", u"/u", 0, {}, true};

// --- This product -------------------------------------------------------

std::optional<std::u16string> AntiSpywareRefusedWindows(const SystemFacts& facts) {
    // Only NT before 4.0 and 9x 4.0 are refused; every other system yields nullopt and is
    // accepted.
    const OsVersion& os = facts.os;
    if (os.platform == util::kPlatformNt && os.major < 4) {
        // The refused system's name is built from the reported major and minor numbers, not taken
        // from a table.
        return u"Windows NT " + DecimalText(os.major) + u"." + UnsignedText(os.minor, 2);
    }
    // On the 9x platform, 4.0 is Windows 95, so later 4.x releases pass.
    if (os.platform == util::kPlatform9x && os.major == 4 && os.minor == 0) {
        return u"Windows 95";
    }
    return std::nullopt;
}

// The CLSID or interface key with the subkeys the engine registers.
std::vector<std::u16string> WithSubkeys(std::u16string key,
                                        std::initializer_list<std::u16string_view> subkeys) {
    // The key itself comes first, then each subkey in list order: a key K with {"A", "B"} gives
    // {K, K\A, K\B}. In a remember_first group this makes the class or interface key the one that
    // stays until the group ends.
    std::vector<std::u16string> keys{key};
    for (const auto subkey : subkeys) {
        keys.push_back(key + u"\\" + std::u16string(subkey));
    }
    return keys;
}

// The Installer's keys of a packed product code.
std::vector<std::u16string> InstallerKeys(std::u16string_view packed) {
    const std::u16string product = qz::InstallerProductKey(packed);
    // The Features key comes first, then the Products key and its SourceList chain, each parent
    // before its child.
    return {u"SOFTWARE\\Classes\\Installer\\Features\\" + std::u16string(packed), product,
            product + u"\\SourceList", product + u"\\SourceList\\Media",
            product + u"\\SourceList\\Net"};
}

// Every group here except the uninstall/RunOnce group uses remember_first. The groups that follow
// the fixed list depend on whether the suite is present and on install mode.
std::vector<RegistryTestGroup> AntiSpywareRegistryTests(const RegistryFacts& facts) {
    const std::initializer_list<std::u16string_view> kClassSubkeys = {
        u"InprocServer32", u"ProgID", u"Programmable", u"TypeLib", u"VersionIndependentProgID"};
    const std::initializer_list<std::u16string_view> kInterfaceSubkeys = {
        u"ProxyStubClsid", u"ProxyStubClsid32", u"TypeLib"};
    std::vector<RegistryTestGroup> groups = {
        {{u"SOFTWARE\\Vorandel", std::u16string(kProductQzKey)}, true},
        {WithSubkeys(u"SOFTWARE\\Classes\\CLSID\\{8865E65A-ADF8-4549-A145-66806DB5ABB5}",
                     kClassSubkeys),
         true},
        {WithSubkeys(u"SOFTWARE\\Classes\\CLSID\\{FA17557F-B425-451B-8EE0-72EE490A5019}",
                     kClassSubkeys),
         true},
        // The earlier edition's registration only where it is there.
        {InstallerKeys(qz::kEarlierPacked), true, false,
         qz::InstallerProductKey(qz::kEarlierPacked), u"PackageCode"},
        {InstallerKeys(qz::kCurrentPacked), true},
        {WithSubkeys(u"SOFTWARE\\Classes\\Interface\\{9031E6E2-12A3-45A4-A338-C7D135C1656E}",
                     kInterfaceSubkeys),
         true},
        {WithSubkeys(u"SOFTWARE\\Classes\\Interface\\{E5E67BCB-C30D-4E0D-938F-2F767B4D12DA}",
                     kInterfaceSubkeys),
         true},
        {{u"SOFTWARE\\Classes\\olvex", u"SOFTWARE\\Classes\\KelvanGorsewatch"}, true},
        {{facts.own_uninstall_key, std::u16string(kRunOnceKey)}, false},
    };
    // With the suite present, the suite's own uninstall entry and its entry for this product are
    // write-tested too.
    if (facts.suite_present) {
        groups.push_back(
            {{UninstallEntryKey(u"Kelvan Suite Personal"), facts.suite_uninstall_key}, false});
    }
    // Outside install mode, the suite's key under the vendor key and the product's settings key
    // are tested as well.
    if (!facts.install_mode) {
        groups.push_back({{u"SOFTWARE\\Vorandel", std::u16string(kSuiteKey)}, true});
        groups.push_back({{facts.settings_key}, false});
    }
    return groups;
}

// The second name is a subkey of the suite's entry (see UninstallEntryKey); the last two are
// earlier editions' entries.
constexpr std::u16string_view kAntiSpywareUninstallNames[] = {
    qz::kProductCode, u"Kelvan Suite Personal\\qz", u"{5505B83F-BE32-41F0-A245-8617E858F1BB}",
    u"Kelvan QX Dovrane\\Kelvan Gorsewatch"};
constexpr std::u16string_view kAntiSpywareShortcutFolders[] = {
    u"Brackwith\\Kelvan\\Gorsewatch", u"Kelvan QX Dovrane\\Kelvan Gorsewatch",
    u"Kelvan Suite\\Kelvan Gorsewatch"};
// The permissions are left at their default, kSuitePermissions, for all three programs.
constexpr TrustRow kAntiSpywareTrustRows[] = {{qz::kUpdaterProgramText.u16()},
                                              {qz::kMainProgramText.u16()},
                                              {qz::kProtectionProgramText.u16()}};
// These competitors name only an entry, so their test is kAlways and no uninstaller process is
// waited for.
constexpr Competitor kAntiSpywareCompetitors[] = {
    {u"{80A3D0E7-63EC-4C98-A462-5DBF0CD81F05}"},
    {u"InstallShield_{8668D216-F418-4357-ACE5-3115F9832754}"}};
// There is no program_folder for this row, so its program folder is this files folder.
constexpr RegistryPlace kAntiSpywareFiles[] = {{kProductQzKey, u"InstallPath"}};
constexpr std::u16string_view kProgramGroupValue[] = {u"ProgramGroup"};
// Page "/t3" opens the centre on this product; the uninstall shortcut is made only while the
// product stands alone.
constexpr ShortcutRow kAntiSpywareShortcuts[] = {CentreShortcut(u"/t3"), kUninstallShortcut};
// What the product's own runs write beside the package's files: the
// updater's address file, the program channel's update record and the
// engine's swap stub.
constexpr std::u16string_view kAntiSpywareRunFiles[] = {
    names::kChannelUrlsFile.u16(), u"lfinfo.dat", names::kSwapStubProgramFile.u16()};
// The package's help, and what the product's own runs write beside its
// programs: the updater's address files, the program channel's update
// record, the engine's swap stub, the scripted remover's log, the updater's
// settings and the programs' write tests.
constexpr std::u16string_view kAntiSpywareOwnedFiles[] = {u"KvQZHelp.chm",
                                                          names::kChannelUrlsFile.u16(),
                                                          names::kUrlTableFile.u16(),
                                                          u"lfinfo.dat",
                                                          names::kSwapStubProgramFile.u16(),
                                                          names::kCleanLogFile.u16(),
                                                          names::kUpdaterSettingsFile.u16(),
                                                          u"temp.tmp",
                                                          u"tempu.tmp",
                                                          u"tempa.tmp"};
// The definitions and scripted remover, the engine log, the quarantine.
constexpr std::u16string_view kAntiSpywareOwnedFolders[] = {u"core", u"Logs", u"Quarantine"};

ProductRow MakeAntiSpywareRow() {
    ProductRow row;
    row.code = kCodeAntiSpyware;
    row.tag = u"qz";
    row.settings_name = u"qz";
    row.uninstall_names = kAntiSpywareUninstallNames;
    row.shortcut_folders = kAntiSpywareShortcutFolders;
    row.trust_rows = kAntiSpywareTrustRows;
    row.competitors = kAntiSpywareCompetitors;
    // The empty key means DisplayVersion is read from the product's own uninstall entry; with
    // missing_version_is_zero left true, a missing value reads "0".
    row.version = {{}, u"DisplayVersion"};
    row.files_folder = kAntiSpywareFiles;
    row.group = {kProductQzKey, u"ProgramGroup"};
    // Only the ProgramGroup value of kProductQzKey is deleted on removal; the key goes with its
    // parents only if that leaves it empty.
    row.removed_settings = kProgramGroupValue;
    row.refused_system = &AntiSpywareRefusedWindows;
    row.registry_tests = &AntiSpywareRegistryTests;
    row.installer = u"Gorsewatch.exe";
    row.unicows_before_install = true;
    row.unicows_with_shared_files = true;
    row.help_file = u"trombqz.chm";
    row.shortcuts = kAntiSpywareShortcuts;
    // Without the product's or the suite's files folder no shortcut is made, and that does not
    // count as a failure.
    row.shortcuts_need_folders = true;
    row.removed_files = kAntiSpywareRunFiles;
    // Programs the package's installer put into the files folder that are still there after
    // removal are kept.
    row.installed_programs = qz::kPackagePrograms;
    row.owned_files = kAntiSpywareOwnedFiles;
    row.owned_folders = kAntiSpywareOwnedFolders;
    return row;
}

// --- The anti-spam member ------------------------------------------------

std::optional<std::u16string> AntiSpamRefused(const SystemFacts& facts) {
    // A thin adapter that fits the shared anti-spam rule to the refused_system pointer's
    // signature; it passes only the OS version.
    return AntiSpamRefusedWindows(facts.os);
}

std::u16string AntiSpamSwitches(const InstallerFacts& facts) {
    // Only the destination of the installer facts reaches the anti-spam switches; the controller's
    // other switches are ignored here.
    return AntiSpamInstallSwitches(facts.destination);
}

constexpr TrustRow kAntiSpamTrustRows[] = {{kAntiSpamUpdater}};
// The standalone anti-spam product is confirmed by its folder holding the updater without the
// suite's library; its uninstaller's copy, the updater process, is waited for.
constexpr Competitor kAntiSpamCompetitors[] = {{kAntiSpamOwnEntry, kAntiSpamUpdaterProcess,
                                                kAntiSpamUpdater,
                                                CompetitorTest::kStandaloneAntiSpam}};
// The files and program folders come from two different values of the same key, which is why the
// help (help_folder kProgram) can land apart from the files.
constexpr RegistryPlace kAntiSpamFiles[] = {{kAntiSpamKey, u"ReleasePath"}};
constexpr RegistryPlace kAntiSpamProgram[] = {{kAntiSpamKey, u"AppInstallPath"}};
// The web entries have no program and carry an address string id instead; the settings and restore
// entries run the updater with "/cp" and "/rb".
constexpr ShortcutRow kAntiSpamShortcuts[] = {
    CentreShortcut(u"/t4"),
    {msg::kShortcutSettings, ProductFolder::kFiles, kAntiSpamUpdater, u"/cp"},
    {msg::kShortcutOnTheWeb, ProductFolder::kFiles, {}, {}, msg::kAntiSpamProductAddress},
    {msg::kShortcutSpamFilterUpdates, ProductFolder::kFiles, kAntiSpamUpdater, u""},
    {msg::kShortcutRestoreSpamFilter, ProductFolder::kFiles, kAntiSpamUpdater, u"/rb"},
    {msg::kShortcutHelp, ProductFolder::kFiles, {}, {}, msg::kAntiSpamHelpAddress},
    kUninstallShortcut};

ProductRow MakeAntiSpamRow() {
    ProductRow row;
    row.code = kCodeAntiSpam;
    row.tag = u"as";
    row.settings_name = u"as";
    row.uninstall_names = kAntiSpamUninstallNames;
    row.shortcut_folders = kAntiSpamShortcutFolders;
    row.trust_rows = kAntiSpamTrustRows;
    row.competitors = kAntiSpamCompetitors;
    // ReleaseVersion keeps the default missing_version_is_zero, so an absent value reads "0".
    row.version = {kAntiSpamKey, u"ReleaseVersion"};
    row.files_folder = kAntiSpamFiles;
    row.program_folder = kAntiSpamProgram;
    row.group = {kAntiSpamKey, u"ProgramGroup"};
    row.refused_system = &AntiSpamRefused;
    row.registry_tests = &AntiSpamRegistryTests;
    row.prerequisite = Prerequisite::kInternet;
    row.installer = kAntiSpamInstaller;
    row.installer_switches = &AntiSpamSwitches;
    row.help_file = kAntiSpamHelpFile;
    row.help_folder = ProductFolder::kProgram;
    // When the recorded files folder differs from the earlier install's, the old one is removed.
    row.removes_previous_files_folder = true;
    row.shortcuts = kAntiSpamShortcuts;
    row.web_id = kAntiSpamProductGuid;
    // The update program hands the removal to a copy of itself in TEMP.
    row.uninstaller = {kAntiSpamUpdater, u"/u_silent", ProductFolder::kFiles,
                       kAntiSpamUpdaterProcess};
    // Folders of the program folder matching this test count as leftovers of a removed product.
    row.is_data_folder = &IsAntiSpamDataFolder;
    return row;
}

// --- The antivirus member ------------------------------------------------

std::optional<std::u16string> AntivirusRefused(const SystemFacts& facts) {
    // Unlike the other members, the antivirus refusal also depends on the product DLL's language
    // string.
    return antivirus::RefusedSystem(facts.os, facts.language);
}

// ProgramPath is tried first; NimPath is used only when it names no folder.
constexpr RegistryPlace kAntivirusFiles[] = {{antivirus::kInstallKey, u"ProgramPath"},
                                             {antivirus::kResidentKey, u"NimPath"}};
constexpr ShortcutRow kAntivirusShortcuts[] = {
    CentreShortcut(u"/t1"),
    {msg::kShortcutHelp, ProductFolder::kFiles, u"xjvhelp.chm", u""},
    {msg::kShortcutReadMe, ProductFolder::kFiles, u"readme.html", u""},
    {msg::kShortcutUpdate, ProductFolder::kFiles, antivirus::kUpdateProgram, u""},
    kUninstallShortcut};

ProductRow MakeAntivirusRow() {
    ProductRow row;
    row.code = kCodeAntivirus;
    row.tag = antivirus::kTag;
    row.settings_name = antivirus::kTag;
    row.uninstall_names = antivirus::kUninstallNames;
    row.shortcut_folders = antivirus::kShortcutFolders;
    row.trust_rows = antivirus::kTrustFiles;
    row.competitors = antivirus::kCompetitors;
    row.version = {antivirus::kAutoDownloadKey, u"ProductBaseVersion"};
    // A missing ProductBaseVersion reads empty instead of "0".
    row.missing_version_is_zero = false;
    row.files_folder = kAntivirusFiles;
    row.group = {antivirus::kInstallKey, u"ProgramGroup"};
    row.refused_system = &AntivirusRefused;
    row.registry_tests = &antivirus::RegistryTests;
    // The product's drivers go into the system's drivers folder.
    row.tests_drivers_folder = true;
    row.prerequisite = Prerequisite::kInternet;
    // A custom guard decides whether the package may replace the installed version, instead of the
    // default not-older rule.
    row.version_accepted = &antivirus::VersionAccepted;
    row.installer = antivirus::kSetupProgram;
    row.installer_switches = &antivirus::SetupArguments;
    row.unicows_before_install = true;
    // The framework and its resource DLL are not copied for this member, and its trust-list
    // entries are not retried.
    row.framework_files = false;
    row.help_file = u"trombav.chm";
    row.trust_retry = false;
    row.shortcuts = kAntivirusShortcuts;
    // The uninstaller runs from the Windows folder; with no handed_to process, nothing is waited
    // for beyond its own exit.
    row.uninstaller = {
        antivirus::kUninstallProgram, antivirus::kUninstallArguments, ProductFolder::kWindows, {}};
    return row;
}

// --- The firewall member and its upgrade package -------------------------

std::optional<std::u16string> FirewallRefused(const SystemFacts& facts) {
    return firewall::RefusedWindows(facts.os, facts.workstation, facts.windows_name);
}

constexpr TrustRow kFirewallTrustRows[] = {{u"xj.exe"}, {u"tstutor.exe"}};
constexpr RegistryPlace kFirewallFiles[] = {{firewall::kEngineProductKey, u"InstallDirectory"}};
constexpr std::u16string_view kFirewallSettings[] = {u"Group", u"HU100", u"IsUnified", u"OEM"};
constexpr ShortcutRow kFirewallShortcuts[] = {
    CentreShortcut(u"/t2"),
    {product_string::kFirewallTutorialShortcut, ProductFolder::kFiles, u"tstutor.exe", u"", 0,
     u"%s Tutorial"},
    kUninstallShortcut};

ProductRow MakeFirewallRow(bool upgrade) {
    ProductRow row;
    // Both rows share the tag, settings name, version place, installer and uninstaller; the
    // upgrade differs in its code, lists, registry tests, drivers test and version file.
    row.code = upgrade ? kCodeFirewallUpgrade : kCodeFirewall;
    row.tag = u"fw";
    row.settings_name = u"fw";
    row.uninstall_names =
        upgrade ? firewall::UpgradeUninstallNames() : firewall::FirewallUninstallNames();
    row.shortcut_folders =
        upgrade ? firewall::UpgradeShortcutFolders() : firewall::FirewallShortcutFolders();
    // The upgrade package gets no trust-list entries of its own.
    row.trust_rows = upgrade ? std::span<const TrustRow>() : kFirewallTrustRows;
    row.competitors = upgrade ? firewall::UpgradeCompetitors() : firewall::FirewallCompetitors();
    row.version = {firewall::kEngineProductKey, u"CurrentVersion"};
    row.files_folder = kFirewallFiles;
    // Besides Group, the removal deletes HU100, IsUnified and OEM from the engine's key
    // (kFirewallSettings).
    row.group = {firewall::kEngineKey, u"Group"};
    row.removed_settings = kFirewallSettings;
    row.refused_system = &FirewallRefused;
    row.registry_tests = upgrade ? &firewall::UpgradeRegistryTests : &firewall::RegistryTests;
    // The unified engine also replaces the system's network drivers.
    row.tests_drivers_folder = upgrade;
    // The upgrade package is the engine's setup program itself.
    row.version_file = upgrade ? u"tssetup.exe" : u"";
    row.installer = u"tssetup.exe";
    row.unicows_with_shared_files = true;
    row.help_file = u"trombfw.chm";
    // Leftovers of an earlier firewall install are removed before tssetup.exe runs.
    row.removes_leftovers_first = true;
    row.shortcuts = kFirewallShortcuts;
    // The uninstaller hands its work to a copy of itself in the temporary
    // folder and ends at once.
    row.uninstaller = {u"tsuninst.exe", firewall::kUninstallerSwitches, ProductFolder::kFiles,
                       u"tsuninst"};
    return row;
}

// --- The suite -----------------------------------------------------------

std::vector<RegistryTestGroup> SuiteRegistryTests(const RegistryFacts& facts) {
    // The vendor/suite key group keeps its first created key; the settings key is tested only
    // outside install mode, ahead of the uninstall/RunOnce group.
    std::vector<RegistryTestGroup> groups = {
        {{u"SOFTWARE\\Vorandel", std::u16string(kSuiteKey)}, true}};
    if (!facts.install_mode) {
        groups.push_back({{facts.settings_key}, false});
    }
    groups.push_back({{facts.own_uninstall_key, std::u16string(kRunOnceKey)}, false});
    return groups;
}

constexpr std::u16string_view kSuiteUninstallNames[] = {u"Kelvan Suite Personal",
                                                        u"Tromb_placeholder", u"Kelvan QX Dovrane"};
constexpr std::u16string_view kSuiteShortcutFolders[] = {u"Kelvan QX Dovrane", u"Kelvan Suite"};
constexpr TrustRow kSuiteTrustRows[] = {{names::kSuiteProgramFile.u16()}, {u"trombodt.exe"}};
// The suite's files folder is the Path value of its own key, the same key that holds its Version
// and Group.
constexpr RegistryPlace kSuiteFiles[] = {{kSuiteKey, u"Path"}};
// Title 0 gives the suite's display name; the suite also gets the uninstall shortcut, since it
// always stands alone.
constexpr ShortcutRow kSuiteShortcuts[] = {
    {0, ProductFolder::kFiles, names::kSuiteProgramFile.u16(), u""}, kUninstallShortcut};

ProductRow MakeSuiteRow() {
    ProductRow row;
    // No tag is set: an empty tag means the setup program's own folder is the suite's source.
    row.code = kCodeSuite;
    row.settings_name = u"suite";
    row.uninstall_names = kSuiteUninstallNames;
    row.shortcut_folders = kSuiteShortcutFolders;
    row.trust_rows = kSuiteTrustRows;
    row.version = {kSuiteKey, u"Version"};
    row.missing_version_is_zero = false;
    row.files_folder = kSuiteFiles;
    row.group = {kSuiteKey, u"Group"};
    row.registry_tests = &SuiteRegistryTests;
    // The Windows and system folders are not write-tested for the suite; instead, other users'
    // sessions refuse its install.
    row.tests_system_folders = false;
    row.prerequisite = Prerequisite::kRichEdit;
    row.counts_user_sessions = true;
    row.framework_files = false;
    row.shortcuts = kSuiteShortcuts;
    return row;
}

}  // namespace

// A function-local static is initialised once, on the first call, and C++ makes that first
// initialisation thread-safe; the returned reference lasts until the program ends.
const ProductRow& AntiSpywareRow() {
    static const ProductRow row = MakeAntiSpywareRow();
    return row;
}
const ProductRow& AntiSpamRow() {
    static const ProductRow row = MakeAntiSpamRow();
    return row;
}
const ProductRow& AntivirusRow() {
    static const ProductRow row = MakeAntivirusRow();
    return row;
}
const ProductRow& FirewallRow() {
    static const ProductRow row = MakeFirewallRow(false);
    return row;
}
const ProductRow& FirewallUpgradeRow() {
    static const ProductRow row = MakeFirewallRow(true);
    return row;
}
const ProductRow& SuiteRow() {
    static const ProductRow row = MakeSuiteRow();
    return row;
}

// The pointers go in a fixed order with the suite last; the span views the static array, so it
// stays valid after the return.
std::span<const ProductRow* const> ProductRows() {
    static const std::array<const ProductRow*, 6> rows = {&AntiSpywareRow(),     &AntiSpamRow(),
                                                          &AntivirusRow(),       &FirewallRow(),
                                                          &FirewallUpgradeRow(), &SuiteRow()};
    return rows;
}

}  // namespace olvex::setup
