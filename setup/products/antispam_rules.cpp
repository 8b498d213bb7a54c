/*
 * Each rule works only on the values its caller passes in: file existence arrives as a callback
 * and registry state as a RegistryFacts, so nothing here touches the system itself.
 */
#include "setup/products/antispam_rules.h"

#include "setup/core/os_identity.h"
#include "setup/core/path_text.h"
#include "setup/core/setup_text.h"

namespace olvex::setup {

std::optional<std::u16string> AntiSpamRefusedWindows(const OsVersion& os) {
    // NT is judged on platform and major version alone, before the Windows 95 test, which goes
    // through OsIdFromVersion.
    if (os.platform == util::kPlatformNt && os.major < 4) {
        return u"Windows NT " + DecimalText(os.major) + u"." + UnsignedText(os.minor, 2);
    }
    if (util::OsIdFromVersion(os) == util::kOsWindows95) {
        return std::u16string(u"Windows 95");
    }
    return std::nullopt;
}

std::u16string AntiSpamInstallSwitches(std::u16string_view destination) {
    return u"/silent " + std::u16string(destination);
}

bool IsStandaloneAntiSpamFolder(std::u16string_view files_folder,
                                std::u16string_view companion_library,
                                const std::function<bool(std::u16string_view)>& file_exists) {
    std::u16string folder(files_folder);
    // Trailing separators are trimmed so the joins below do not double them; a folder that is
    // empty after trimming is never stand-alone.
    util::TrimPathEnd(folder);
    if (folder.empty()) {
        return false;
    }
    const auto updater = util::AppendPath(folder, kAntiSpamUpdater);
    const auto companion = util::AppendPath(folder, companion_library);
    // A join that fails (nullopt) gives false before file_exists is called; the companion is only
    // checked once the updater is found.
    return updater && companion && file_exists(*updater) && !file_exists(*companion);
}

bool IsAntiSpamDataFolder(std::u16string_view name) {
    return StartsWithNoCase(name, u"ZSP-");
}

namespace {

// Encodes the value as UTF-8 and keeps letters, digits and "-._~" as they are; every other byte
// becomes "%" and two upper-case hex digits, so a space becomes "%20".
std::u16string QueryEscaped(std::u16string_view value) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::u16string escaped;
    for (const unsigned char byte : ToUtf8(value)) {
        const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                           (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' ||
                           byte == '_' || byte == '~';
        if (plain) {
            escaped += static_cast<char16_t>(byte);
        } else {
            escaped += u'%';
            // High nibble then low nibble: byte 0x2F gives kHex[2] and kHex[15], "2F".
            escaped += static_cast<char16_t>(kHex[byte >> 4]);
            escaped += static_cast<char16_t>(kHex[byte & 0x0F]);
        }
    }
    return escaped;
}

}  // namespace

std::u16string AntiSpamWebAddress(std::u16string_view format, std::u16string_view guid,
                                  std::u16string_view release, std::u16string_view brand) {
    // The order guid, release, brand fills the format's three placeholders in turn; each is
    // escaped before substitution.
    return SubstituteArguments(format,
                               {QueryEscaped(guid), QueryEscaped(release), QueryEscaped(brand)});
}

std::vector<RegistryTestGroup> AntiSpamRegistryTests(const RegistryFacts& facts) {
    const std::u16string uninstall = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\";
    // These four groups are always present; the suite's uninstall group is added only when the
    // suite is present, and the last two groups only outside install mode.
    std::vector<RegistryTestGroup> groups{
        {{kAntiSpamKey, u"SOFTWARE\\Classes\\CLSID\\{FFD6C8E5-F2C4-4E6A-9906-B80673C55BCB}",
          u"SOFTWARE\\Classes\\Zalt.ZAddIn"},
         false},
        {{uninstall + u"App Paths", uninstall + u"Run", uninstall + u"RunOnce"}, true},
        {{facts.own_uninstall_key}, false},
        {{u"SOFTWARE\\Microsoft\\Office\\Outlook\\Addins\\Zalt.ZAddIn"}, false},
    };
    if (facts.suite_present) {
        groups.push_back(
            {{uninstall + u"Uninstall\\Kelvan Suite Personal", facts.suite_uninstall_key}, false});
    }
    if (!facts.install_mode) {
        groups.push_back({{u"SOFTWARE\\Vorandel", std::u16string(kSuiteKey)}, true});
        groups.push_back({{facts.settings_key}, false});
    }
    return groups;
}

}  // namespace olvex::setup
