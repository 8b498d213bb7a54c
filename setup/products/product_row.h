// What setup knows of one product of the suite as constant data: where its
// registration and folders are read, what its checks test, which files and
// shortcuts it owns, how its own installer and uninstaller are run. The
// handler (product_handler.h) applies a row; the rows themselves are in
// product_rows.h. Portable: the rows and their rules are tested natively.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "client/common/program_names.h"
#include "setup/core/os_identity.h"
#include "setup/core/setup_seams.h"
#include "setup/core/trust_permissions.h"

namespace olvex::setup {

// Keys under HKEY_LOCAL_MACHINE that every handler uses.
inline constexpr std::u16string_view kUninstallKey =
    u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
inline constexpr std::u16string_view kRunOnceKey =
    u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
inline constexpr std::u16string_view kRunKey = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr std::u16string_view kSuiteKey = names::kSuiteKey.u16();
inline constexpr std::u16string_view kProductQzKey = names::kProductKey.u16();

// Every program of the suite gets these permissions on the trust list.
inline constexpr PermissionRow kSuitePermissions = {2, 2, 3, 3, 3, 3};

// A program of the product for the firewall's trust list: a file of its
// installed files folder.
struct TrustRow {
    std::u16string_view file{};
    PermissionRow permissions = kSuitePermissions;
};

// How an uninstall entry is confirmed as the competitor it names.
enum class CompetitorTest : uint8_t {
    kAlways,
    // "IsUnified" of the firewall engine's key is 1.
    kUnifiedEngine,
    // The engine's folder holds "alert.tsa" and not the suite's library.
    kStandaloneEngine,
    // The earlier firewall's folder holds "voveruv.exe" and not the suite's
    // library.
    kEarlierFirewall,
    // The antivirus' folder holds "nim.dat".
    kAntivirusData,
    // The earlier antivirus' folder holds "brelcit.exe".
    kEarlierAntivirus,
    // The other vendor's folder holds "cfgwiz.exe".
    kSymantec,
    // The anti-spam registration's folder holds its updater and not the
    // suite's library.
    kStandaloneAntiSpam,
};

// A product that must be removed before this one installs: its uninstall
// entry, its uninstaller's process (short name and file, both optional:
// the uninstaller hands its work to a copy of that name, which is waited
// for), and the test of the entry.
struct Competitor {
    std::u16string_view entry{};
    std::u16string_view process{};
    std::u16string_view program{};
    CompetitorTest test = CompetitorTest::kAlways;
};

// One group of registry write tests: with remember_first the first key a
// test created stays until the group ends, every other created key is
// deleted at once. A group with a condition is tested only when that value
// exists (under HKEY_LOCAL_MACHINE).
struct RegistryTestGroup {
    std::vector<std::u16string> keys{};
    bool remember_first = false;
    bool current_user = false;  // under HKEY_CURRENT_USER
    std::u16string only_with_key{};
    std::u16string only_with_value{};
};

// What the registry tests of a product depend on.
struct RegistryFacts {
    std::u16string own_uninstall_key{};
    std::u16string suite_uninstall_key{};
    std::u16string settings_key{};
    // The suite is handled as one or installed.
    bool suite_present = false;
    bool install_mode = true;
};

// What the systems a product refuses depend on.
struct SystemFacts {
    OsVersion os{};
    // The product DLL's language string (Windows 9x only).
    std::u16string language{};
    // NT's product type says a workstation (always true outside NT).
    bool workstation = true;
    std::u16string windows_name{};
};

// The switches of the setup controller that a member's installer is told
// about, and the folder it installs into.
struct InstallerFacts {
    bool update_firewall = true;
    bool uninstall_info = true;
    bool program_group = true;
    bool product_check = true;
    std::u16string_view destination{};
};

// A registry value under HKEY_LOCAL_MACHINE.
struct RegistryPlace {
    std::u16string_view key{};
    std::u16string_view value{};
};

// The extra requirement a product checks before it installs.
enum class Prerequisite : uint8_t {
    kNone,
    // WININET.DLL 5.0 or later and Winsock 2.2.
    kInternet,
    // RichEdit 5.30 or later (the suite's programs).
    kRichEdit,
};

// Where a folder of the product lies.
enum class ProductFolder : uint8_t {
    kFiles,       // its installed files folder
    kProgram,     // its installed program folder
    kSuiteFiles,  // the suite's installed files folder
    kWindows,     // the Windows folder
};

// A shortcut in the product's program group. Its title is a string of the
// setup's resources formatted with the display name (0: the display name
// itself); with a fallback text, the product DLL's string instead, or the
// fallback when that has none. A web shortcut has an address (a string id
// of the address format) and no program.
struct ShortcutRow {
    uint32_t title = 0;
    ProductFolder folder = ProductFolder::kFiles;
    std::u16string_view program{};
    std::u16string_view arguments{};
    uint32_t address = 0;
    std::u16string_view title_fallback{};
    // Only while the product stands alone (the uninstall shortcut).
    bool alone_only = false;
};

// The product's own uninstaller: a program of a folder with its switches,
// and the process its copy runs as (waited for after a clean exit).
struct UninstallerRow {
    std::u16string_view program{};
    std::u16string_view switches{};
    ProductFolder folder = ProductFolder::kFiles;
    std::u16string_view handed_to{};
};

struct ProductRow {
    // The code the product's package carries.
    uint32_t code = 0;
    // The product's folder in the setup source; empty for the suite (the
    // setup program's own folder).
    std::u16string_view tag{};
    // Its key under the suite's key, where setup records its folders.
    std::u16string_view settings_name{};
    // Its own entry, the suite's entry for it, then earlier editions'.
    std::span<const std::u16string_view> uninstall_names{};
    // Start-menu folders of earlier editions.
    std::span<const std::u16string_view> shortcut_folders{};
    std::span<const TrustRow> trust_rows{};
    std::span<const Competitor> competitors{};

    // --- What is installed, as the product's registration says ---
    // The installed version; empty key: the product's own uninstall entry.
    RegistryPlace version{};
    // A missing version reads "0" (else it reads empty).
    bool missing_version_is_zero = true;
    // The files folder: the first of these values that names one.
    std::span<const RegistryPlace> files_folder{};
    // The program folder: the first of these; none: the files folder.
    std::span<const RegistryPlace> program_folder{};
    // The program group, read there and written there on install.
    RegistryPlace group{};
    // Values of the group's key that the removal deletes (the key goes
    // with its parents when it is left empty).
    std::span<const std::u16string_view> removed_settings{};

    // --- Requirements ---
    // The system the product refuses to install on; nullptr: none.
    std::optional<std::u16string> (*refused_system)(const SystemFacts&) = nullptr;
    // The registry keys its install writes, as write-test groups.
    std::vector<RegistryTestGroup> (*registry_tests)(const RegistryFacts&) = nullptr;
    // The Windows and system folders are write-tested; and the drivers
    // folder, for products that put drivers there.
    bool tests_system_folders = true;
    bool tests_drivers_folder = false;
    Prerequisite prerequisite = Prerequisite::kNone;
    // Other users' sessions refuse the install.
    bool counts_user_sessions = false;
    // The version guard: whether a package may replace what is installed;
    // nullptr: when it is not older.
    bool (*version_accepted)(std::u16string_view installed, std::u16string_view package) = nullptr;
    // The file whose file version is the package's version; empty: the
    // product DLL's "ProductVersion".
    std::u16string_view version_file{};

    // --- Install ---
    // The product's own installer in its setup folder, and its switches.
    std::u16string_view installer{};
    std::u16string (*installer_switches)(const InstallerFacts&) = nullptr;
    // "unicows.dll" goes into the destination before the installer runs
    // (Windows 9x), and with the shared files into the files folder.
    bool unicows_before_install = false;
    bool unicows_with_shared_files = false;
    // The framework and its resource DLL go into the files folder.
    bool framework_files = true;
    // The product's help, copied from its setup folder.
    std::u16string_view help_file{};
    ProductFolder help_folder = ProductFolder::kFiles;
    // The leftovers of an earlier install are removed before the installer
    // runs.
    bool removes_leftovers_first = false;
    // The files folder an earlier install used goes when the product moved.
    bool removes_previous_files_folder = false;
    // Whether the trust-list entries are retried.
    bool trust_retry = true;
    std::span<const ShortcutRow> shortcuts{};
    // Without the product's or the suite's files folder no shortcut is made
    // and that is no failure.
    bool shortcuts_need_folders = false;
    // The web shortcuts' product id.
    std::u16string_view web_id{};

    // --- Removal ---
    UninstallerRow uninstaller{};
    // Files of the files folder that the removal deletes besides the help.
    std::span<const std::u16string_view> removed_files{};
    // The programs the product's own installer puts into its files folder:
    // still there after its removal, they are not removed.
    std::span<const std::u16string_view> installed_programs{};
    // What the product puts into its folder besides setup's shared files,
    // its programs and its help (paths relative to the folder): a clean-up
    // deletes
    // these and nothing else there.
    std::span<const std::u16string_view> owned_files{};
    std::span<const std::u16string_view> owned_folders{};
    // Data folders of the program folder ("<prefix>*") that the leftovers
    // of a removed product include.
    bool (*is_data_folder)(std::u16string_view name) = nullptr;
};

// The key under the suite's key where setup records the product's folders.
std::u16string SettingsKey(const ProductRow& row);
// The key of an uninstall entry.
std::u16string UninstallEntryKey(std::u16string_view name);

}  // namespace olvex::setup
