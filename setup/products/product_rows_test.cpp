/*
 * Checks each product row against a table of expected values: its code, settings key, suite
 * uninstall entry, centre shortcut page and what its refused-systems rule says. Table() lists the
 * expected lines in the same order as ProductRows(), so the first test pairs them by index. The
 * other tests call each row's refused_system and registry_tests callbacks with facts they build.
 * The last test walks every owned, removed and installed entry of every row to check that it stays
 * a plain relative name.
 */
#include "setup/products/product_rows.h"

#include <gtest/gtest.h>

#include <set>

#include "setup/controller/product.h"
#include "setup/core/setup_text.h"

namespace olvex::setup {
namespace {

// Converts to UTF-8 so that a failed EXPECT_EQ prints readable text.
std::string Narrow(std::u16string_view text) {
    return ToUtf8(text);
}

// Only platform, major and minor are set; every other field keeps its default.
OsVersion Os(uint32_t platform, uint32_t major, uint32_t minor) {
    OsVersion os;
    os.platform = platform;
    os.major = major;
    os.minor = minor;
    return os;
}

// What each row must give, one line a product.
struct Expected {
    // Compared by address with ProductRows()[i], so it must be the very object the row function
    // returns.
    const ProductRow* row;
    uint32_t code;
    std::u16string_view settings_key;
    std::u16string_view suite_entry;  // the suite's uninstall entry for it
    std::u16string_view centre_page;  // the centre shortcut's argument
    // What the refused-systems rule says of NT 3.51, Windows 95 and XP.
    std::optional<std::u16string_view> nt351;
    // nullopt means the rule lets the system through. XP needs no field because every row is
    // expected to accept it.
    std::optional<std::u16string_view> win95;
};

// The order must match ProductRows(), because the first test compares by index. An empty
// suite_entry or centre_page skips that check for the row.
std::vector<Expected> Table() {
    constexpr std::u16string_view kNt = u"Windows NT 3.51";
    constexpr std::u16string_view k95 = u"Windows 95";
    return {
        {&AntiSpywareRow(), kCodeAntiSpyware, u"SOFTWARE\\Vorandel\\Kelvan Suite Personal\\qz",
         u"Kelvan Suite Personal\\qz", u"/t3", kNt, k95},
        {&AntiSpamRow(), kCodeAntiSpam, u"SOFTWARE\\Vorandel\\Kelvan Suite Personal\\as",
         u"Kelvan Suite Personal\\as", u"/t4", kNt, k95},
        // The antivirus takes Windows 95 in English (the language is empty
        // here: refused).
        {&AntivirusRow(), kCodeAntivirus, u"SOFTWARE\\Vorandel\\Kelvan Suite Personal\\av",
         u"Kelvan Suite Personal\\av", u"/t1", kNt, std::nullopt},
        {&FirewallRow(), kCodeFirewall, u"SOFTWARE\\Vorandel\\Kelvan Suite Personal\\fw",
         u"Kelvan Suite Personal\\fw", u"/t2", kNt, k95},
        {&FirewallUpgradeRow(), kCodeFirewallUpgrade,
         u"SOFTWARE\\Vorandel\\Kelvan Suite Personal\\fw", u"", u"/t2", kNt, k95},
        {&SuiteRow(), kCodeSuite, u"SOFTWARE\\Vorandel\\Kelvan Suite Personal\\suite", u"", u"",
         std::nullopt, std::nullopt},
    };
}

TEST(ProductRows, EachRowNamesItsKeysEntriesAndShortcuts) {
    const std::vector<Expected> table = Table();
    // Asserted rather than expected, so that ProductRows()[i] below never reads past the end.
    ASSERT_EQ(table.size(), ProductRows().size());
    std::set<uint32_t> codes;
    for (size_t i = 0; i < table.size(); ++i) {
        const Expected& c = table[i];
        const ProductRow& row = *c.row;
        SCOPED_TRACE(Narrow(c.settings_key));
        EXPECT_EQ(ProductRows()[i], c.row);
        // set::insert returns false for a code already seen, so two rows sharing a code fail here.
        EXPECT_TRUE(codes.insert(row.code).second);
        EXPECT_EQ(row.code, c.code);
        EXPECT_EQ(Narrow(SettingsKey(row)), Narrow(c.settings_key));
        // Index 0 is the product's own uninstall entry and index 1 the suite's, as the registry
        // test reads them; both are used below.
        ASSERT_GE(row.uninstall_names.size(), 2u);
        if (!c.suite_entry.empty()) {
            EXPECT_EQ(Narrow(row.uninstall_names[1]), Narrow(c.suite_entry));
        }
        // A member's files come from its own folder of the setup source.
        EXPECT_EQ(row.tag.empty(), row.code == kCodeSuite);
        // The centre's shortcut first, the uninstall shortcut last and only
        // while the product stands alone.
        ASSERT_FALSE(row.shortcuts.empty());
        // The suite has no centre page, so its first shortcut is not checked.
        if (!c.centre_page.empty()) {
            EXPECT_EQ(row.shortcuts.front().folder, ProductFolder::kSuiteFiles);
            EXPECT_EQ(Narrow(row.shortcuts.front().program), "trombo.exe");
            EXPECT_EQ(Narrow(row.shortcuts.front().arguments), Narrow(c.centre_page));
        }
        EXPECT_EQ(Narrow(row.shortcuts.back().program), "xjuninst.exe");
        EXPECT_TRUE(row.shortcuts.back().alone_only);
        for (const ShortcutRow& shortcut : row.shortcuts) {
            // A web shortcut has an address and no program; others a program.
            EXPECT_EQ(shortcut.address != 0, shortcut.program.empty());
            // When address is 0 both sides are false. Otherwise the right side reduces to
            // !web_id.empty(), so a row with a web shortcut must also have a web_id.
            EXPECT_EQ(shortcut.address != 0, !row.web_id.empty() && shortcut.address != 0);
        }
        // Installing members run their own installer and uninstaller.
        if (row.code != kCodeSuite) {
            EXPECT_FALSE(row.installer.empty());
        }
    }
}

TEST(ProductRows, RefusedSystemsFollowEachProductsRule) {
    for (const Expected& c : Table()) {
        SCOPED_TRACE(Narrow(c.settings_key));
        // A row without a refused_system callback refuses nothing. Otherwise the callback gets
        // SystemFacts with only the OS filled in.
        const auto refused = [&](const OsVersion& os) -> std::optional<std::u16string> {
            if (!c.row->refused_system) {
                return std::nullopt;
            }
            SystemFacts facts;
            facts.os = os;
            return c.row->refused_system(facts);
        };
        const auto expect = [](const std::optional<std::u16string>& got,
                               std::optional<std::u16string_view> want) {
            // Asserted so that *got below is never read when it is empty.
            ASSERT_EQ(got.has_value(), want.has_value());
            if (want) {
                EXPECT_EQ(Narrow(*got), Narrow(*want));
            }
        };
        expect(refused(Os(util::kPlatformNt, 3, 51)), c.nt351);
        // The antivirus's Windows 95 text depends on a language string this test does not have, so
        // only the refusal itself is checked.
        if (c.row == &AntivirusRow()) {
            // Without the product's language string Windows 95 is refused
            // with the language named.
            EXPECT_TRUE(refused(Os(util::kPlatform9x, 4, 0)).has_value());
        } else {
            expect(refused(Os(util::kPlatform9x, 4, 0)), c.win95);
        }
        // NT 5.1 is accepted by every row.
        expect(refused(Os(util::kPlatformNt, 5, 1)), std::nullopt);
    }
}

TEST(ProductRows, RegistryTestsAddTheSuiteAndTheRecordsOutsideInstall) {
    for (const Expected& c : Table()) {
        SCOPED_TRACE(Narrow(c.settings_key));
        ASSERT_NE(c.row->registry_tests, nullptr);
        RegistryFacts facts;
        // The facts are built from the row's own names, the same way the handlers would key them.
        facts.own_uninstall_key = UninstallEntryKey(c.row->uninstall_names[0]);
        facts.suite_uninstall_key = UninstallEntryKey(c.row->uninstall_names[1]);
        facts.settings_key = SettingsKey(*c.row);
        // Flattens every group's keys into one set, so the checks ignore group order and
        // duplicates.
        const auto names = [](const std::vector<RegistryTestGroup>& groups) {
            std::set<std::u16string> keys;
            for (const RegistryTestGroup& group : groups) {
                keys.insert(group.keys.begin(), group.keys.end());
            }
            return keys;
        };
        // The first call keeps the facts' defaults. The second, below, switches to a removal with
        // the suite present.
        const auto install = names(c.row->registry_tests(facts));
        EXPECT_TRUE(install.count(facts.own_uninstall_key));
        // An install does not probe the settings key.
        EXPECT_FALSE(install.count(facts.settings_key));
        facts.install_mode = false;
        facts.suite_present = true;
        const auto removal = names(c.row->registry_tests(facts));
        // A removal records the product's folders under the suite's key.
        EXPECT_TRUE(removal.count(facts.settings_key));
        EXPECT_TRUE(removal.count(std::u16string(kSuiteKey)));
        // The suite's own row is exempt from the suite uninstall entry check.
        if (c.row != &SuiteRow()) {
            EXPECT_TRUE(removal.count(facts.suite_uninstall_key));
        }
    }
}

TEST(ProductRows, OwnedEntriesStayInsideTheProductsFolder) {
    for (const ProductRow* row : ProductRows()) {
        // All four lists are joined into folder paths, so all four are held to the same rules.
        for (const auto list :
             {row->owned_files, row->owned_folders, row->removed_files, row->installed_programs}) {
            for (const std::u16string_view entry : list) {
                EXPECT_FALSE(entry.empty());
                // No "..", no drive colon and no leading backslash, so appending an entry to the
                // product's folder cannot lead outside it.
                EXPECT_EQ(entry.find(u".."), std::u16string_view::npos) << Narrow(entry);
                EXPECT_EQ(entry.find(u':'), std::u16string_view::npos) << Narrow(entry);
                EXPECT_NE(entry.front(), u'\\') << Narrow(entry);
            }
        }
    }
}

}  // namespace
}  // namespace olvex::setup
