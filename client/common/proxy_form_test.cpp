/*
 * Checks CheckProxyForm against a table of field sets, each row giving the outcome expected and,
 * for kSave, whether the user is asked about a single blank credential and which port is read.
 * Rows cover clearing, a missing address, invalid addresses told before a bad port, port limits,
 * and the longest host accepted. A final call checks that host, account and password come back
 * trimmed only at their ends.
 */
#include "client/common/proxy_form.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace olvex {
namespace {

// One row: a name printed on failure, the four fields as typed, and the outcome. The ask flag and
// port default for rows that never reach kSave.
struct FormCase {
    const char* name;
    ProxyFormFields fields;
    ProxyFormOutcome outcome;
    bool ask = false;
    std::int32_t port = 0;
};

TEST(ProxyFormTest, DecidesFromTheTrimmedFields) {
    const std::vector<FormCase> cases = {
        {"all empty clears", {"", "8080", "", ""}, ProxyFormOutcome::kClear},
        {"blanks only clear", {"  ", "", " \t", ""}, ProxyFormOutcome::kClear},
        {"account without address", {"", "80", "user", "pw"}, ProxyFormOutcome::kNoAddress},
        {"port 0", {"proxy", "0", "", ""}, ProxyFormOutcome::kBadPort},
        {"port 70000", {"proxy", "70000", "", ""}, ProxyFormOutcome::kBadPort},
        {"port with trailing characters", {"proxy", "80x", "", ""}, ProxyFormOutcome::kBadPort},
        {"no port", {"proxy", "", "", ""}, ProxyFormOutcome::kBadPort},
        {"negative port", {"proxy", "-80", "", ""}, ProxyFormOutcome::kBadPort},
        // An address that is there but unusable is invalid, not missing, and
        // is told before the port.
        {"a blank inside the address",
         {"proxy host", "3128", "", ""},
         ProxyFormOutcome::kInvalidAddress},
        {"a port in the address",
         {"127.0.0.1:3128", "", "", ""},
         ProxyFormOutcome::kInvalidAddress},
        {"an address of 5,000 characters",
         {std::string(5000, 'p'), "3128", "u", "pw"},
         ProxyFormOutcome::kInvalidAddress},
        {"an address with a scheme",
         {"http://proxy", "3128", "", ""},
         ProxyFormOutcome::kInvalidAddress},
        {"the longest address",
         {std::string(255, 'p'), "3128", "", ""},
         ProxyFormOutcome::kSave,
         false,
         3128},
        {"highest port", {"proxy", " 65535 ", "", ""}, ProxyFormOutcome::kSave, false, 65535},
        {"both credentials",
         {"proxy", "3128", "DOM\\u", "pw"},
         ProxyFormOutcome::kSave,
         false,
         3128},
        {"only an account asks", {"proxy", "3128", "u", " "}, ProxyFormOutcome::kSave, true, 3128},
        {"only a password asks", {"proxy", "1", "", "pw"}, ProxyFormOutcome::kSave, true, 1},
    };
    for (const auto& c : cases) {
        const ProxyFormCheck check = CheckProxyForm(c.fields);
        EXPECT_EQ(check.outcome, c.outcome) << c.name;
        // The ask flag and port are compared only for kSave, since every other outcome returns
        // before the port is read.
        if (c.outcome == ProxyFormOutcome::kSave) {
            EXPECT_EQ(check.ask_about_blank_credential, c.ask) << c.name;
            EXPECT_EQ(check.port, c.port) << c.name;
        }
    }
    // Trimming touches only the ends, so " p w " keeps its inner blank as "p w".
    const ProxyFormCheck trimmed = CheckProxyForm({" proxy.example ", "80", " DOM\\u ", " p w "});
    EXPECT_EQ(trimmed.host, "proxy.example");
    EXPECT_EQ(trimmed.account, "DOM\\u");
    EXPECT_EQ(trimmed.password, "p w");
}

}  // namespace
}  // namespace olvex
