// The product handlers' checks over their rows under Wine, with the system
// facts (Windows version, file versions, Winsock's answer) set through the
// seams: one table, a line a product.
#include "setup/products/product_handler.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <utility>

#include "setup/core/setup_test_support.h"
#include "setup/core/setup_windows_test_support.h"
#include "setup/core/system_utilities.h"
#include "setup/products/product_av.h"
#include "setup/products/product_fw.h"
#include "setup/products/product_main.h"
#include "setup/products/product_qz.h"
#include "setup/products/product_rows.h"

namespace olvex::setup {
namespace {

// A handler with its package present and the product DLL's language given
// by the test.
template <class Handler>
class Tested : public Handler {
  public:
    // Forwards any constructor arguments (none, or a row reference) to the handler, then marks the
    // package present so that the checks run; the second loop of the first test shows that an
    // absent package passes unchecked.
    template <class... Arguments>
    explicit Tested(Arguments&&... arguments) : Handler(std::forward<Arguments>(arguments)...) {
        Handler::SetAvailable(true);
    }
    // Only the language string is replaced; every other id still comes from the handler, so a
    // case's "Deutsch" reaches the antivirus' language check through here.
    std::u16string LoadProductString(uint32_t id) override {
        return id == product_string::kLanguage ? language : Handler::LoadProductString(id);
    }
    std::u16string language = u"English";
};

// `name` labels failures; `make` builds a fresh handler for each check, with the product DLL's
// language set.
struct Handler {
    const char* name;
    std::function<std::unique_ptr<Product>(std::u16string language)> make;
};

// The arguments are captured by value, and `std::cref` keeps each row a reference, so every call
// of the returned function makes a new `Tested<H>` over the same row.
template <class H, class... Arguments>
std::function<std::unique_ptr<Product>(std::u16string)> Maker(Arguments... arguments) {
    return [=](std::u16string language) {
        auto product = std::make_unique<Tested<H>>(arguments...);
        product->language = std::move(language);
        return std::unique_ptr<Product>(std::move(product));
    };
}

// Every handler the shipped program makes, in the rows' order.
std::vector<Handler> Handlers() {
    // The order is the one `Case::refused` indexes: "as" is a plain member over the anti-spam row,
    // and "fwu" is the firewall handler over the upgrade row.
    return {{"qz", Maker<ProductQZ>()},
            {"as", Maker<MemberProduct>(std::cref(AntiSpamRow()))},
            {"av", Maker<ProductAV>()},
            {"fw", Maker<ProductFW>()},
            {"fwu", Maker<ProductFW>(std::cref(FirewallUpgradeRow()))},
            {"suite", Maker<ProductMain>()}};
}

using testing::NtVersion;
using testing::Windows9xVersion;

TEST(ProductHandlers, RefuseTheSystemsTheirRowsNameThroughTheVersionSeam) {
    struct Case {
        OsVersion os;
        std::u16string language;
        // What qz, as, av, fw, fwu and the suite say, in that order.
        std::array<std::u16string_view, 6> refused;
    };
    // An empty expectation means the check passes: result 0 and an empty text.
    constexpr std::u16string_view kNone;
    // For example, NT 4.00 with Service Pack 2 is refused by the antivirus with the service pack
    // in the text, and by both firewall rows without it; Service Pack 6 satisfies the antivirus
    // only. Windows 95 passes the antivirus in English but not in German, and the suite refuses
    // none of these systems.
    const Case cases[] = {
        {NtVersion(3, 51),
         u"English",
         {u"Windows NT 3.51", u"Windows NT 3.51", u"Windows NT 3.51", u"Windows NT 3.51",
          u"Windows NT 3.51", kNone}},
        {NtVersion(4, 0, u"Service Pack 2"),
         u"English",
         {kNone, kNone, u"Windows NT 4.00 Service Pack 2", u"Windows NT 4.00", u"Windows NT 4.00",
          kNone}},
        {NtVersion(4, 0, u"Service Pack 6"),
         u"English",
         {kNone, kNone, kNone, u"Windows NT 4.00", u"Windows NT 4.00", kNone}},
        {NtVersion(5, 1, u"Service Pack 2"),
         u"English",
         {kNone, kNone, kNone, kNone, kNone, kNone}},
        {Windows9xVersion(0),
         u"English",
         {u"Windows 95", u"Windows 95", kNone, u"Windows 95", u"Windows 95", kNone}},
        {Windows9xVersion(0),
         u"Deutsch",
         {u"Windows 95", u"Windows 95", u"Windows 95 (Deutsch - 4.00)", u"Windows 95",
          u"Windows 95", kNone}},
        {Windows9xVersion(90), u"Deutsch", {kNone, kNone, kNone, kNone, kNone, kNone}},
    };
    const std::vector<Handler> handlers = Handlers();
    for (const Case& c : cases) {
        for (size_t i = 0; i < handlers.size(); ++i) {
            // The seams are set anew for each handler, and the version function captures `c` by
            // reference, which outlives the check.
            ScopedSeams seams;
            seams->os_version = [&] { return std::optional<OsVersion>(c.os); };
            const auto product = handlers[i].make(c.language);
            // Seeded with "stale", so a passing check must clear the text for the expectation of
            // an empty one to hold.
            std::u16string text = u"stale";
            const uint32_t result = product->CheckOperatingSystem(text);
            // Every refusal gives 9009, whatever its text.
            EXPECT_EQ(result, c.refused[i].empty() ? 0u : 9009u)
                << handlers[i].name << " " << ToUtf8(c.refused[i]);
            EXPECT_EQ(ToUtf8(text), ToUtf8(c.refused[i])) << handlers[i].name;
        }
    }
    // A package that is not there is not checked.
    for (const Handler& handler : handlers) {
        // NT 3.51 is refused by every row but the suite's; with the package marked absent, each
        // handler must still return 0.
        ScopedSeams seams;
        seams->os_version = [] { return std::optional<OsVersion>(NtVersion(3, 51)); };
        const auto product = handler.make(u"English");
        product->SetAvailable(false);
        std::u16string text;
        EXPECT_EQ(product->CheckOperatingSystem(text), 0u) << handler.name;
    }
}

TEST(ProductHandlers, CheckTheirPrerequisitesThroughTheFileVersionAndWinsockSeams) {
    struct Case {
        uint32_t wininet_major;
        int winsock_answer;
        uint32_t result;
        std::u16string text;
    };
    // The version seam puts `wininet_major` in the high word, so 4 gives 0x00040000. Winsock's
    // 10092 becomes 9014 with WS2_32.DLL, while 10091 passes. In the last case both fail and the
    // library check's 9013 is returned.
    const Case cases[] = {
        {5, 0, 0, u""},
        {6, 0, 0, u""},
        {4, 0, 9013, u"WININET.DLL"},
        {5, 10092, 9014, u"WS2_32.DLL"},   // WSAVERNOTSUPPORTED
        {5, 10091, 0, u""},                // another error passes
        {4, 10092, 9013, u"WININET.DLL"},  // the first failure wins
    };
    // The anti-spam and antivirus members need the Internet libraries; the
    // firewall and its upgrade nothing.
    for (const Handler& handler : Handlers()) {
        const std::string name = handler.name;
        // These two are checked differently, so the table does not apply to them.
        if (name == "qz" || name == "suite") {
            continue;  // the installed folder's check and RichEdit, below
        }
        const bool internet = name == "as" || name == "av";
        for (const Case& c : cases) {
            ScopedSeams seams;
            // The seam ignores the file name, so every file the check asks about reports the same
            // version.
            seams->file_version = [&](const std::u16string&) {
                FileVersionInfo info;
                info.file_version_ms = c.wininet_major << 16;
                return std::optional<FileVersionInfo>(info);
            };
            // This stays 0 when a handler never starts Winsock, which the firewall rows must not
            // do.
            uint16_t asked = 0;
            seams->winsock_startup = [&](uint16_t version) {
                asked = version;
                return c.winsock_answer;
            };
            const auto product = handler.make(u"English");
            std::u16string text;
            EXPECT_EQ(product->CheckPrerequisites(text), internet ? c.result : 0u)
                << name << " " << c.wininet_major;
            EXPECT_EQ(ToUtf8(text), internet ? ToUtf8(c.text) : "") << name;
            // The members that need the Internet libraries ask for Winsock 2.2 in every case, even
            // when the library check has already failed.
            EXPECT_EQ(asked, internet ? 0x0202 : 0) << name;
        }
    }
    // The suite's programs need RichEdit 5.30.
    for (const auto& [version, result] :
         {std::pair<uint32_t, uint32_t>{(5u << 16) | 30u, 0u}, {(5u << 16) | 29u, 9006u}}) {
        ScopedSeams seams;
        seams->file_version = [&](const std::u16string&) {
            FileVersionInfo info;
            info.file_version_ms = version;
            return std::optional<FileVersionInfo>(info);
        };
        ProductMain suite;
        std::u16string text;
        EXPECT_EQ(suite.CheckPrerequisites(text), result) << std::hex << version;
        EXPECT_EQ(ToUtf8(text), result == 0 ? "" : "RICHED20.DLL");
    }
}

}  // namespace
}  // namespace olvex::setup
