/*
 * Checks each function of download_failure with table-driven cases: error numbers and the time-out
 * rule, the bytes IsAddressText refuses, how addresses and proxy lists reduce to "host:port", and
 * the exact sentence for every fault with and without a proxy. The last test also requires that no
 * two faults share a sentence except the two empty ones.
 */
#include "olvex/core/download_failure.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace olvex {
namespace {

TEST(DownloadFailureTest, InternetErrorsByFault) {
    EXPECT_EQ(FaultOfInternetError(12029), DownloadFault::kNoConnection);
    EXPECT_EQ(FaultOfInternetError(12007), DownloadFault::kUnknownHost);
    EXPECT_EQ(FaultOfInternetError(12002), DownloadFault::kNoAnswer);
    EXPECT_EQ(FaultOfInternetError(12030), DownloadFault::kCutOff);
    EXPECT_EQ(FaultOfInternetError(12031), DownloadFault::kCutOff);
    EXPECT_EQ(FaultOfInternetError(12152), DownloadFault::kBadAnswer);
    // A number outside the switch, and 0, both fall to kOther.
    EXPECT_EQ(FaultOfInternetError(12157), DownloadFault::kOther);
    EXPECT_EQ(FaultOfInternetError(0), DownloadFault::kOther);
    // A connection aborted once the time-out had passed: no answer in time.
    EXPECT_EQ(FaultOfInternetError(12030, 1000, 1000), DownloadFault::kNoAnswer);
    // 950 of 1000 passes the bar of 1000 - 100 = 900, so a reset also counts as no answer.
    EXPECT_EQ(FaultOfInternetError(12031, 950, 1000), DownloadFault::kNoAnswer);
    EXPECT_EQ(FaultOfInternetError(12030, 200, 1000), DownloadFault::kCutOff);
    // Only cut-offs are reconsidered: a failed connect stays kNoConnection even five times past
    // the time-out.
    EXPECT_EQ(FaultOfInternetError(12029, 5000, 1000), DownloadFault::kNoConnection);
    // With no time-out to compare against, the cut-off stands.
    EXPECT_EQ(FaultOfInternetError(12030, 5000, 0), DownloadFault::kCutOff);
}

TEST(DownloadFailureTest, AddressTextIsPrintableAsciiWithoutBlanks) {
    EXPECT_TRUE(IsAddressText("http://127.0.0.1:8080/u/core/qzmaster.dat?v=1#x"));
    // Each text fails on one kind of byte: an empty text, a blank, a tab, control bytes, DEL, a
    // byte above 127, CR LF, and an embedded NUL. The NUL case passes length 12 so the string
    // keeps the bytes past the NUL.
    for (const std::string& text :
         {std::string(), std::string("http://h/a b"), std::string("http://h/a\tb"),
          std::string("http://h/qzmaster.dat\x01\x02"), std::string("http://h/\x7f"),
          std::string("http://h/caf\xe9"), std::string("http://h/\r\nX-Evil: 1"),
          std::string("http://h/a\0b", 12)}) {
        EXPECT_FALSE(IsAddressText(text)) << text;
    }
}

TEST(DownloadFailureTest, ServerOfAnAddress) {
    // Covers a case-blind scheme, stripped user info, an empty port, IPv6 brackets with and
    // without a port, a query right after the authority, no path, another scheme, no scheme, an
    // empty host and a control byte.
    const struct {
        const char* url;
        const char* server;
    } cases[] = {
        {"http://127.0.0.1:8080/u/core/qzmaster.dat", "127.0.0.1:8080"},
        {"HTTP://Updates.Example/x", "Updates.Example:80"},
        {"https://updates.example/x", "updates.example:443"},
        {"http://user:secret@h:81/x", "h:81"},
        {"http://h:/x", "h:80"},
        {"http://[::1]/x", "[::1]:80"},
        {"http://[::1]:8080?x", "[::1]:8080"},
        {"http://h", "h:80"},
        {"ftp://h/x", ""},
        {"not an address", ""},
        {"http:///x", ""},
        {"http://h\x01:80/x", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ServerOfAddress(c.url), c.server) << c.url;
}

TEST(DownloadFailureTest, HttpProxyOfAList) {
    const struct {
        const char* list;
        const char* proxy;
    } cases[] = {
        {"127.0.0.1:3128", "127.0.0.1:3128"},
        {"http://proxy.example:8080/", "proxy.example:8080"},
        {"ftp=f:21 http=h:8080", "h:8080"},
        {"ftp=f:21;http=h", "h:80"},
        {"g:1 http=h:2", "h:2"},
        {"ftp=f:21", ""},
        {"", ""},
        {"http=h\x01:2", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HttpProxyOfList(c.list), c.proxy) << c.list;
}

// Each fault says what went wrong and where, in its own words; through a
// proxy the sentence names the proxy where the proxy is what failed.
TEST(DownloadFailureTest, EachFaultInItsOwnWords) {
    // Both are already in the "host:port" form HostAndPort returns.
    const std::string server = "127.0.0.1:1";
    const std::string proxy = "127.0.0.1:3128";
    const struct {
        DownloadFailure failure;
        const char* expected;
    } cases[] = {
        {{DownloadFault::kNoConnection, 0, 0, server, {}},
         "Could not connect to the update server 127.0.0.1:1: nothing answers on that port, the "
         "host cannot be reached, or this computer is not connected to the internet."},
        {{DownloadFault::kNoConnection, 0, 0, server, proxy},
         "Could not connect to the proxy 127.0.0.1:3128: nothing answers on that port, or the "
         "host cannot be reached. Check the proxy settings (Configure Proxy Information)."},
        {{DownloadFault::kUnknownHost, 0, 0, "nowhere.invalid:80", {}},
         "The name of the update server nowhere.invalid:80 is not known: the address is wrong, or "
         "this computer is not connected to the internet."},
        {{DownloadFault::kUnknownHost, 0, 0, server, "proxy.invalid:8080"},
         "The name of the proxy proxy.invalid:8080 is not known. Check the proxy settings "
         "(Configure Proxy Information)."},
        {{DownloadFault::kNoAnswer, 0, 0, server, {}},
         "The update server 127.0.0.1:1 did not answer in time."},
        {{DownloadFault::kNoAnswer, 0, 0, server, proxy},
         "No answer came in time through the proxy 127.0.0.1:3128 from the update server "
         "127.0.0.1:1."},
        {{DownloadFault::kRedirectLoop, 0, 0, server, {}},
         "The update server 127.0.0.1:1 sent the request round in a loop of redirects (5 "
         "followed, and still no control file)."},
        {{DownloadFault::kBadRedirect, 0, 0, {}, {}},
         "The update server redirected the request to an address that cannot be used."},
        {{DownloadFault::kRefused, 404, 0, server, {}},
         "The update server 127.0.0.1:1 answered with HTTP status 404 instead of the control "
         "file."},
        {{DownloadFault::kRefused, 404, 0, server, proxy},
         "The update server 127.0.0.1:1 answered with HTTP status 404 through the proxy "
         "127.0.0.1:3128 instead of the control file."},
        {{DownloadFault::kRefused, 403, 0, server, proxy},
         "The proxy 127.0.0.1:3128 refused the request (HTTP status 403). Check the proxy settings "
         "(Configure Proxy Information)."},
        {{DownloadFault::kRefused, 502, 0, server, proxy},
         "The proxy 127.0.0.1:3128 refused the request (HTTP status 502). Check the proxy settings "
         "(Configure Proxy Information)."},
        {{DownloadFault::kRefused, 407, 0, server, proxy},
         "The proxy 127.0.0.1:3128 refused the request: it wants an account and password it "
         "accepts (HTTP status 407). Check the proxy settings (Configure Proxy Information)."},
        {{DownloadFault::kCutOff, 0, 0, server, {}},
         "The connection to the update server 127.0.0.1:1 broke off before the control file had "
         "come whole."},
        {{DownloadFault::kBadAnswer, 0, 0, server, {}},
         "The update server 127.0.0.1:1 answered with something that is not the control file it "
         "was asked for."},
        {{DownloadFault::kNotAnAddress, 0, 0, {}, {}},
         "The address of the control file is not a web address the updater can use (http or "
         "https, with no blanks or control characters)."},
        {{DownloadFault::kOther, 0, 12157, server, {}},
         "Could not fetch the control file from the update server 127.0.0.1:1 (network error "
         "12157)."},
        {{DownloadFault::kLocal, 0, 0, server, {}}, ""},
        {{DownloadFault::kNone, 0, 0, server, {}}, ""},
    };
    // Collects the texts so that duplicates can be counted after the loop.
    std::set<std::string> distinct;
    for (const auto& c : cases) {
        const std::string text = DescribeDownloadFailure(c.failure, "the control file");
        EXPECT_EQ(text, c.expected) << static_cast<int>(c.failure.fault);
        distinct.insert(text);
    }
    // kLocal and kNone share the empty text, so exactly one fewer distinct text than cases is
    // expected.
    EXPECT_EQ(distinct.size(), std::size(cases) - 1);
    // The what text is inserted as given, so "the file" reads in place of "the control file".
    EXPECT_EQ(DescribeDownloadFailure({DownloadFault::kRefused, 404, 0, server, {}}, "the file"),
              "The update server 127.0.0.1:1 answered with HTTP status 404 instead of the file.");
}

}  // namespace
}  // namespace olvex
