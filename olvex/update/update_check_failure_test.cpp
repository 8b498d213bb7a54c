/*
 * Tests the failure texts. Each case builds a text and checks three things: that it begins with
 * the lead, that it carries its cause, and that CheckFailureCause returns exactly what follows the
 * lead. Control files are made by rendering UpdateControlRecord entries with the publisher tool
 * and parsing them back, so refusals come from the real parser. A set of the causes checks that no
 * two cases read alike. A second test covers download failures with and without a cause.
 */
#include "olvex/update/update_check_failure.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tools/publisher/update_set.h"

namespace olvex {
namespace {

// A valid copy-file entry by default; cases change only the name or the URL to trigger one kind of
// refusal.
UpdateControlRecord Entry(std::string name, std::string url = "http://h/u/file.qzu") {
    UpdateControlRecord entry;
    entry.file_name = std::move(name);
    entry.type = kUpdateCopyFile;
    entry.version = 2;
    entry.url = std::move(url);
    entry.size = 10;
    return entry;
}

// Round-trips through rendered control file text, so the test sees what ParseControlFile accepts
// or rejects.
ControlFile Parsed(const std::vector<UpdateControlRecord>& entries) {
    return ParseControlFile(tools::RenderControlFile(entries));
}

// Every failed check keeps the published lead and adds its cause; each cause
// reads differently. A control file that offers nothing is up to date, one
// whose every entry is refused is a failed check.
TEST(UpdateCheckFailureTest, EveryFailedCheckNamesItsCause) {
    // The lead with its blank, which CheckFailureCause must strip.
    const std::string lead = "Error retrieving remote update database. ";
    // In the all-refused case, three unsafe names and one URL holding \x01 give a count of 4 and
    // two problem kinds, listed once each in the fixed order.
    const struct {
        const char* name;
        std::string text;
        std::string cause;
    } cases[] = {
        {"no connection", FetchFailureText({DownloadFault::kNoConnection, 0, 0, "127.0.0.1:1", {}}),
         "Could not connect to the update server 127.0.0.1:1"},
        {"no answer in time", FetchFailureText({DownloadFault::kNoAnswer, 0, 0, "h:80", {}}),
         "did not answer in time"},
        {"a redirect loop", FetchFailureText({DownloadFault::kRedirectLoop, 0, 0, "h:80", {}}),
         "loop of redirects"},
        {"a proxy that cannot be reached",
         FetchFailureText({DownloadFault::kNoConnection, 0, 0, "h:80", "127.0.0.1:1"}),
         "Could not connect to the proxy 127.0.0.1:1"},
        {"a proxy that refuses",
         FetchFailureText({DownloadFault::kRefused, 403, 0, "h:80", "127.0.0.1:3128"}),
         "The proxy 127.0.0.1:3128 refused the request (HTTP status 403)"},
        {"too large", ControlFileFailureText(ControlFile{ControlFileError::kTooLarge, {}, {}}),
         "too large to be an update control file (over 1 MB)"},
        {"garbage", ControlFileFailureText(ControlFile{ControlFileError::kNoMarker, {}, {}}),
         "is not an update control file"},
        {"every offered file refused",
         ControlFileFailureText(
             Parsed({Entry("..\\evil.txt"), Entry("nul"), Entry("evil.txt:stream"),
                     Entry("good.txt", "http://h/\x01")})),
         "Every one of the 4 files the control file offers is refused: a name that is not a "
         "plain file name (a path, a drive, a device name or a stream); an address with control "
         "characters."},
        {"the one offered file refused", ControlFileFailureText(Parsed({Entry("C:\\evil.txt")})),
         "The one file the control file offers is refused: a name that is not a plain file name"},
    };
    std::set<std::string> causes;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // rfind at position 0 tests for a prefix.
        EXPECT_EQ(c.text.rfind(lead, 0), 0u) << c.text;
        EXPECT_NE(c.text.find(c.cause), std::string::npos) << c.text;
        EXPECT_EQ(CheckFailureCause(c.text), c.text.substr(lead.size()));
        causes.insert(CheckFailureCause(c.text));
    }
    // Equal sizes mean every case's cause differs from the others.
    EXPECT_EQ(causes.size(), std::size(cases));

    // Usable: nothing offered (up to date), or some entries left.
    EXPECT_EQ(ControlFileFailureText(Parsed({})), "");
    // One good entry beside a refused one keeps the file usable, so there is no text.
    EXPECT_EQ(ControlFileFailureText(Parsed({Entry("..\\evil.txt"), Entry("good.txt")})), "");
    // Texts of other failures carry no cause.
    EXPECT_EQ(CheckFailureCause("Not initialized."), "");
    EXPECT_EQ(CheckFailureCause("Error retrieving remote update database."), "");
}

TEST(UpdateCheckFailureTest, AFileThatCouldNotBeDownloaded) {
    // A refused download names the server and its status; kLocal has no cause, so only the lead
    // remains.
    EXPECT_EQ(DownloadFailureText({DownloadFault::kRefused, 404, 0, "h:80", {}}),
              "Error downloading file from server. The update server h:80 answered with HTTP "
              "status 404 instead of the file.");
    // Written here, or cancelled: the lead alone, as before.
    EXPECT_EQ(DownloadFailureText({DownloadFault::kLocal, 0, 0, "h:80", {}}),
              "Error downloading file from server.");
}

}  // namespace
}  // namespace olvex
