// Runs under Wine against testing/http_server.py on 127.0.0.1.
#include "olvex/core/web_downloader.h"

#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "olvex/core/http_redirect.h"
#include "testing/http_test_server.h"
#include "testing/scratch_dir.h"

namespace olvex {
namespace {

using olvex::testing::HttpTestServer;
using olvex::testing::PatternBytes;
using olvex::testing::ReadFileBytes;
using olvex::testing::ScratchDir;
using ::testing::HasSubstr;

// A fixed seed gives the same bytes each time, so a served body can be compared byte for byte.
std::vector<std::uint8_t> RandomBytes(std::size_t count, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<std::uint8_t> bytes(count);
    for (auto& b : bytes) {
        b = static_cast<std::uint8_t>(rng());
    }
    return bytes;
}

// Used to show that no temporary file is left beside the target after a download.
std::vector<std::string> FolderEntries(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

// Records what DownloadToFile reports; answers false to the progress report
// numbered cancel_at (1 = the first), never when 0.
class RecordingCallback : public DownloadCallback {
  public:
    // With 0, no progress report is refused, because progress.size() is at least 1 when it is
    // compared.
    explicit RecordingCallback(int cancel_at = 0) : cancel_at_(cancel_at) {}

    void DownloadStarting(const std::string& name, std::uint32_t expected_size) override {
        events.push_back("starting " + name + " " + std::to_string(expected_size));
    }
    bool DownloadProgress(const std::string& name, std::uint64_t received,
                          std::uint32_t expected_size) override {
        progress.push_back(received);
        // cancel_at 1 refuses the first report, since progress then holds one entry.
        return static_cast<int>(progress.size()) != cancel_at_;
    }
    void DownloadFinished(const std::string& name, std::uint32_t expected_size) override {
        events.push_back("finished " + name + " " + std::to_string(expected_size));
    }

    // events holds "starting" and "finished" lines with the reported name and size; progress holds
    // each reported received count in order.
    std::vector<std::string> events;
    std::vector<std::uint64_t> progress;

  private:
    int cancel_at_;
};

class WebDownloaderTest : public ::testing::Test {
  protected:
    // Fails the test, with the text on how to start the server, when the loopback server is not
    // running.
    void SetUp() override { ASSERT_TRUE(server_.Available()) << HttpTestServer::kHowToRun; }

    HttpTestServer server_;
    // A fresh folder for each test, so FolderEntries sees only what this test left.
    ScratchDir scratch_;
};

TEST_F(WebDownloaderTest, ReadyWhereWineReportsAConnection) {
    // Wine answers INTERNET_OPTION_CONNECTED_STATE with INTERNET_STATE_CONNECTED
    // whatever the network; the loopback server must be reachable all the same.
    CWebDownloader downloader;
    EXPECT_TRUE(downloader.IsReady()) << downloader.LastError();
    EXPECT_EQ(downloader.LastError(), "");
}

// One downloader serves a read into memory and then a download to a file.
TEST_F(WebDownloaderTest, DeliversABodyIntoMemoryAndIntoAFile) {
    const auto body = RandomBytes(10000, 1);
    server_.Serve("files/update.bin", body);
    const std::string url = server_.Url("/files/update.bin");

    CWebDownloader downloader;
    EXPECT_EQ(downloader.ReadUrl(url), body);

    RecordingCallback callback;
    downloader.SetCallback(&callback);
    // The target's name differs from the URL's last element, so the callback's "update.bin" comes
    // from the URL.
    const std::string target = scratch_.File("update.bin.1.2.qzu");
    ASSERT_TRUE(downloader.DownloadToFile(url, target, 10000)) << downloader.LastError();
    EXPECT_EQ(ReadFileBytes(target), body);
    // Only the target remains: the temporary file was renamed into place.
    EXPECT_THAT(FolderEntries(scratch_.path()), ::testing::ElementsAre("update.bin.1.2.qzu"));
    EXPECT_THAT(callback.events,
                ::testing::ElementsAre("starting update.bin 10000", "finished update.bin 10000"));
    ASSERT_FALSE(callback.progress.empty());
    // The last report is the whole size, and the counts only grow from one report to the next.
    EXPECT_EQ(callback.progress.back(), 10000u);
    EXPECT_TRUE(std::is_sorted(callback.progress.begin(), callback.progress.end()));

    const auto requests = server_.Requests();
    // One request for each call, and neither asks for a range because no maximum was given.
    ASSERT_EQ(requests.size(), 2u);
    for (const auto& request : requests) {
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.target, "/files/update.bin");
        // The agent string from web_downloader.cpp.
        EXPECT_EQ(request.Header("User-Agent"), "Gorsewatchv5");
        EXPECT_FALSE(request.Header("Range"));
    }
}

// Two reads of one URL whose content changes in between: the second must reach the server.
TEST_F(WebDownloaderTest, NeverAnswersFromTheCache) {
    server_.Serve("qzmaster.dat", "version 1\r\n");
    const std::string url = server_.Url("/qzmaster.dat");
    CWebDownloader downloader;
    ASSERT_TRUE(downloader.ReadUrl(url));
    server_.Serve("qzmaster.dat", "version 2\r\n");
    const auto second = downloader.ReadUrl(url);
    ASSERT_TRUE(second);
    EXPECT_EQ(std::string(second->begin(), second->end()), "version 2\r\n");
    const auto requests = server_.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].Header("Pragma"), "no-cache");
}

TEST_F(WebDownloaderTest, SendsPortQueryAndPathAndNoFragment) {
    server_.Serve("cgi/list", "ok");
    CWebDownloader downloader;
    const auto body = downloader.ReadUrl(server_.Url("/cgi/list?product=olvex&v=5.6#part"));
    ASSERT_TRUE(body) << downloader.LastError();
    EXPECT_EQ(std::string(body->begin(), body->end()), "ok");
    const auto requests = server_.Requests();
    ASSERT_EQ(requests.size(), 1u);
    // The fragment is cut and the query is kept.
    EXPECT_EQ(requests[0].target, "/cgi/list?product=olvex&v=5.6");
    // Host carries the non-default port.
    EXPECT_EQ(requests[0].Header("Host"), "127.0.0.1:" + std::to_string(server_.port()));
}

TEST_F(WebDownloaderTest, StatusOutsideTwoHundredsFails) {
    struct Case {
        const char* path;
        const char* status;
    };
    for (const Case& c :
         {Case{"/missing/qzinfo.dat", "404"}, Case{"/@status=500/@bytes=100", "500"},
          Case{"/@status=302/@bytes=100", "302"}}) {
        const std::string url = server_.Url(c.path);
        CWebDownloader downloader;
        EXPECT_FALSE(downloader.ReadUrl(url)) << c.path;
        EXPECT_THAT(downloader.LastError(), HasSubstr(c.status));
        EXPECT_THAT(downloader.LastError(), HasSubstr(url));

        RecordingCallback callback;
        downloader.SetCallback(&callback);
        // OpenUrl fails before the temporary file or the callback is touched, so no events are
        // recorded and the folder stays empty.
        EXPECT_FALSE(downloader.DownloadToFile(url, scratch_.File("got.dat"), 0)) << c.path;
        EXPECT_THAT(downloader.LastError(), HasSubstr(c.status));
        EXPECT_TRUE(callback.events.empty());
        EXPECT_TRUE(FolderEntries(scratch_.path()).empty()) << c.path;
    }
}

TEST_F(WebDownloaderTest, MaximumAsksForARangeAndReadsNoFurther) {
    server_.Serve("defs/qzinfo.dat", PatternBytes(5000));
    server_.Serve("defs/short.dat", PatternBytes(200));
    server_.Serve("defs/empty.dat", "");
    struct Case {
        const char* path;
        std::size_t max_length;
        std::size_t expected_size;
    };
    for (const Case& c : {
             // Cases: 512 of 5000 by Range; a server that ignores the range, where the read stops
             // at 100; a 200-byte file that answers with less than asked; an empty file, where 416
             // gives an empty body; and no maximum, where the whole body comes and no Range is
             // sent.
             Case{"/defs/qzinfo.dat", 512, 512},  // the block header read of a remote database
             Case{"/@norange/defs/qzinfo.dat", 100, 100},  // the server sends all 5000
             Case{"/defs/short.dat", 512, 200},
             Case{"/defs/empty.dat", 512, 0},  // 416: an empty body has no first byte
             Case{"/defs/qzinfo.dat", 0, 5000},
         }) {
        CWebDownloader downloader;
        const auto body = downloader.ReadUrl(server_.Url(c.path), c.max_length);
        ASSERT_TRUE(body) << c.path << ": " << downloader.LastError();
        EXPECT_EQ(*body, PatternBytes(c.expected_size)) << c.path;
        // The newest request is this case's.
        const auto request = server_.Requests().back();
        if (c.max_length > 0) {
            // max_length 512 asks for "bytes=0-511".
            EXPECT_EQ(request.Header("Range"), "bytes=0-" + std::to_string(c.max_length - 1));
        } else {
            EXPECT_FALSE(request.Header("Range"));
        }
    }
}

TEST_F(WebDownloaderTest, ShortOrCutBodyFailsAndLeavesNoFile) {
    const std::string target = scratch_.File("qzfile.dat");
    for (const char* path :
         {"/@cut=3000/@bytes=10000",                               // connection closed mid-body
          "/@cut=0/@bytes=10000", "/@length=9000/@bytes=3000"}) {  // Content-Length promises more
        CWebDownloader downloader;
        EXPECT_FALSE(downloader.ReadUrl(server_.Url(path))) << path;
        EXPECT_THAT(downloader.LastError(), HasSubstr("Incomplete download from"));

        RecordingCallback callback;
        downloader.SetCallback(&callback);
        EXPECT_FALSE(downloader.DownloadToFile(server_.Url(path), target, 0)) << path;
        EXPECT_THAT(downloader.LastError(), HasSubstr("Incomplete download from"));
        // "starting" and "finished" are both reported on failure too.
        EXPECT_EQ(callback.events.size(), 2u) << "finished is reported after a failure too";
        // The partial temporary file has been removed.
        EXPECT_TRUE(FolderEntries(scratch_.path()).empty()) << path;
    }
}

TEST_F(WebDownloaderTest, FailedDownloadKeepsThePreviousFile) {
    const std::vector<std::uint8_t> kOld = {'o', 'l', 'd'};
    // A target already holds "old"; each failing download must leave it alone.
    const std::string target = scratch_.Write("qzloc.dat", kOld);
    server_.Serve("qzloc.dat", PatternBytes(20000));
    // Cut, cancelled, and larger than expected.
    for (const auto& [path, expected_size, cancel_at] :
         {std::tuple{"/@cut=5000/qzloc.dat", 0u, 0}, std::tuple{"/qzloc.dat", 20000u, 1},
          std::tuple{"/qzloc.dat", 1000u, 0}}) {
        CWebDownloader downloader;
        RecordingCallback callback(cancel_at);
        downloader.SetCallback(&callback);
        EXPECT_FALSE(downloader.DownloadToFile(server_.Url(path), target, expected_size)) << path;
        // The old bytes are intact and no temporary file is left beside them.
        EXPECT_EQ(ReadFileBytes(target), kOld) << path;
        EXPECT_THAT(FolderEntries(scratch_.path()), ::testing::ElementsAre("qzloc.dat"));
    }
}

TEST_F(WebDownloaderTest, ProgressCanCancel) {
    server_.Serve("big.qzu", PatternBytes(40000));
    CWebDownloader downloader;
    RecordingCallback callback(/*cancel_at=*/1);
    downloader.SetCallback(&callback);
    EXPECT_FALSE(
        downloader.DownloadToFile(server_.Url("/big.qzu"), scratch_.File("big.qzu"), 40000));
    EXPECT_THAT(downloader.LastError(), HasSubstr("cancelled"));
    // One report, then the refusal ends the download.
    EXPECT_EQ(callback.progress.size(), 1u);
    EXPECT_THAT(callback.events,
                ::testing::ElementsAre("starting big.qzu 40000", "finished big.qzu 40000"));
    EXPECT_TRUE(FolderEntries(scratch_.path()).empty());
}

TEST_F(WebDownloaderTest, BodyLargerThanExpectedFails) {
    CWebDownloader downloader;
    EXPECT_FALSE(
        downloader.DownloadToFile(server_.Url("/@bytes=5000/x.qzu"), scratch_.File("x.qzu"), 4999));
    EXPECT_THAT(downloader.LastError(), HasSubstr("larger than the expected 4999 bytes"));
    EXPECT_TRUE(FolderEntries(scratch_.path()).empty());
    // Exactly the expected size, and an unknown one (0), are fine.
    EXPECT_TRUE(
        downloader.DownloadToFile(server_.Url("/@bytes=5000/x.qzu"), scratch_.File("x.qzu"), 5000));
    EXPECT_TRUE(
        downloader.DownloadToFile(server_.Url("/@bytes=5000/y.qzu"), scratch_.File("y.qzu"), 0));
}

TEST_F(WebDownloaderTest, StalledServerTimesOut) {
    CWebDownloader downloader;
    // Per-request time-out: a stall before the status makes the send fail, and a stall mid-body
    // makes a read fail.
    downloader.SetTimeout(1000);
    // Stalled before the status line, and in the middle of the body.
    EXPECT_FALSE(downloader.ReadUrl(server_.Url("/@wait=20000/@bytes=100")));
    EXPECT_THAT(downloader.LastError(), HasSubstr("Error sending URL request to"));
    EXPECT_FALSE(downloader.DownloadToFile(server_.Url("/@slow=20000/@chunk=5000/@bytes=10000"),
                                           scratch_.File("slow.qzu"), 0));
    EXPECT_THAT(downloader.LastError(), HasSubstr("Error reading from"));
    EXPECT_TRUE(FolderEntries(scratch_.path()).empty());
}

// Redirects are followed by the downloader itself: a few hops, to another
// path and back to the server by a full address, then a final answer.
TEST_F(WebDownloaderTest, FollowsAFewRedirects) {
    server_.Serve("mirror/qzinfo.dat", PatternBytes(3000));
    server_.SetRules(
        "/old/qzinfo.dat location=/moved/qzinfo.dat\n"
        "/moved/qzinfo.dat status=301 location=" +
        server_.Url("/mirror/qzinfo.dat") + "\n");
    CWebDownloader downloader;
    const auto body = downloader.ReadUrl(server_.Url("/old/qzinfo.dat"));
    ASSERT_TRUE(body) << downloader.LastError();
    EXPECT_EQ(*body, PatternBytes(3000));
    RecordingCallback callback;
    downloader.SetCallback(&callback);
    ASSERT_TRUE(
        downloader.DownloadToFile(server_.Url("/old/qzinfo.dat"), scratch_.File("q.dat"), 3000))
        << downloader.LastError();
    EXPECT_EQ(ReadFileBytes(scratch_.File("q.dat")), PatternBytes(3000));
    std::vector<std::string> targets;
    for (const auto& request : server_.Requests())
        targets.push_back(request.target);
    // Both calls follow the same chain, so six targets appear in order.
    EXPECT_THAT(targets, ::testing::ElementsAre("/old/qzinfo.dat", "/moved/qzinfo.dat",
                                                "/mirror/qzinfo.dat", "/old/qzinfo.dat",
                                                "/moved/qzinfo.dat", "/mirror/qzinfo.dat"));
}

// A control file that redirects to itself: WinINet alone asks for ever; the
// downloader gives up after a bounded number of requests, and leaves no file.
TEST_F(WebDownloaderTest, RedirectLoopEndsAfterABoundedNumberOfRequests) {
    // A self-redirect and a pair that redirect to each other by relative locations.
    server_.SetRules(
        "/u/qzmaster.dat location=/u/qzmaster.dat\n"
        "/u/a.qzu location=b.qzu\n/u/b.qzu status=307 location=a.qzu\n");
    struct Case {
        const char* path;
        bool to_file;
    };
    for (const Case& c :
         {Case{"/u/qzmaster.dat", false}, Case{"/u/qzmaster.dat", true}, Case{"/u/a.qzu", false}}) {
        // Counted before each case, so only this case's requests are compared.
        const std::size_t before = server_.Requests().size();
        CWebDownloader downloader;
        const std::string url = server_.Url(c.path);
        if (c.to_file) {
            EXPECT_FALSE(downloader.DownloadToFile(url, scratch_.File("loop.dat"), 100));
        } else {
            EXPECT_FALSE(downloader.ReadUrl(url));
        }
        // The text names the starting URL, which OpenUrl passes for a loop.
        EXPECT_EQ(downloader.LastError(), "Too many redirects from " + url) << c.path;
        // The first request plus kMaxRedirects followed hops.
        EXPECT_EQ(server_.Requests().size() - before, static_cast<std::size_t>(kMaxRedirects) + 1)
            << c.path;
        EXPECT_TRUE(FolderEntries(scratch_.path()).empty());
    }
    // A redirect with nowhere to go, or to another protocol, is an error too.
    server_.SetRules("/u/x.dat location=ftp://127.0.0.1/x.dat\n");
    CWebDownloader downloader;
    EXPECT_FALSE(downloader.ReadUrl(server_.Url("/u/x.dat")));
    EXPECT_THAT(downloader.LastError(), HasSubstr("Bad redirect (HTTP status 302) from"));
}

// A body dripped a byte at a time never trips the time-out of each read; the
// call's own limit ends it, and what it wrote is removed.
TEST_F(WebDownloaderTest, DrippedBodyEndsAtTheTimeLimit) {
    CWebDownloader downloader;
    // 1500 ms for the whole call, in place of the size-based limit.
    downloader.SetTimeLimit(1500);
    // Dripped a byte at a time: every read gets something before its own time-out, so only the
    // overall limit can end the call.
    const std::string drip = server_.Url("/@slow=300/@chunk=1/@bytes=1000/drip.qzu");
    EXPECT_FALSE(downloader.ReadUrl(drip));
    EXPECT_EQ(downloader.LastError(), "Download from " + drip + " took too long.");
    RecordingCallback callback;
    downloader.SetCallback(&callback);
    EXPECT_FALSE(downloader.DownloadToFile(drip, scratch_.File("drip.qzu"), 1000));
    EXPECT_EQ(downloader.LastError(), "Download from " + drip + " took too long.");
    // "starting" and "finished", even though the call ran out of time.
    EXPECT_EQ(callback.events.size(), 2u);
    // Fewer reports than bytes: the call stopped before the body was complete.
    EXPECT_LT(callback.progress.size(), 1000u);
    EXPECT_TRUE(FolderEntries(scratch_.path()).empty());
    // A slow redirect loop ends too (by the limit or by the hops, whichever
    // comes first).
    server_.SetRules("/slow-loop location=/slow-loop wait=400\n");
    EXPECT_FALSE(downloader.ReadUrl(server_.Url("/slow-loop")));
    // Requests accumulate on the server: at most two from the drip calls, plus the loop's first
    // request and its kMaxRedirects hops.
    EXPECT_LE(server_.Requests().size(), 2u + kMaxRedirects + 1);
}

TEST_F(WebDownloaderTest, RejectsWhatIsNotAnHttpUrl) {
    CWebDownloader downloader;
    // Text with blanks is refused before cracking, with the same text as a URL that fails to
    // crack.
    EXPECT_FALSE(downloader.ReadUrl("not a url"));
    EXPECT_EQ(downloader.LastError(), "Error cracking provided URL ");
    // Cracks as an address, but its scheme is neither http nor https.
    EXPECT_FALSE(downloader.ReadUrl("ftp://127.0.0.1:" + std::to_string(server_.port()) + "/x"));
    EXPECT_EQ(downloader.LastError(), "Protocol is not supported.");
    // https is spoken as TLS: the plain server never sees a GET.
    EXPECT_FALSE(
        downloader.ReadUrl("https://127.0.0.1:" + std::to_string(server_.port()) + "/@bytes=10/x"));
    // The TLS handshake fails against the plain server, so no request is ever recorded.
    EXPECT_TRUE(server_.Requests().empty());
}

// Credentials are set on the connection, but the request goes straight to the server.
TEST_F(WebDownloaderTest, ProxyCredentialsDoNotGetInTheWayOfADirectConnection) {
    server_.Serve("qzmaster.dat", "ok");
    CWebDownloader downloader("user", "secret");
    const auto body = downloader.ReadUrl(server_.Url("/qzmaster.dat"));
    ASSERT_TRUE(body) << downloader.LastError();
    EXPECT_EQ(body->size(), 2u);
}

// Each failure is sorted by its cause, and names the server it asked (never
// an address that is not plain text: that one is neither sent nor repeated).
TEST_F(WebDownloaderTest, FailuresAreSortedByTheirCause) {
    // The loop case's self-redirect.
    server_.SetRules("/loop.dat location=/loop.dat\n");
    const std::string here = "127.0.0.1:" + std::to_string(server_.port());
    // Each case gives the URL, the expected fault, the HTTP status, and the server the failure
    // should name.
    const struct {
        const char* name;
        std::string url;
        DownloadFault fault;
        std::uint32_t status;
        std::string server;
    } cases[] = {
        // Port 1 of the loopback: nothing listens there.
        {"a closed port", "http://127.0.0.1:1/u/qzmaster.dat", DownloadFault::kNoConnection, 0,
         "127.0.0.1:1"},
        {"an unknown host", "http://updates.gorsewatch.invalid/u/qzmaster.dat",
         DownloadFault::kUnknownHost, 0, "updates.gorsewatch.invalid:80"},
        {"a status", server_.Url("/missing/qzmaster.dat"), DownloadFault::kRefused, 404, here},
        {"a redirect loop", server_.Url("/loop.dat"), DownloadFault::kRedirectLoop, 0, here},
        {"no answer in time", server_.Url("/@wait=20000/@bytes=100/x"), DownloadFault::kNoAnswer, 0,
         here},
        {"a body cut off", server_.Url("/@cut=10/@bytes=100/x"), DownloadFault::kCutOff, 0, here},
        {"control bytes", server_.Url("/qzmaster.dat\x01\x02\xff"), DownloadFault::kNotAnAddress, 0,
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CWebDownloader downloader;
        // A short per-request time-out, so the case with no answer ends quickly.
        downloader.SetTimeout(1000);
        // No proxy is set here, so failures name no proxy.
        EXPECT_EQ(downloader.Proxy(), "");
        EXPECT_FALSE(downloader.ReadUrl(c.url));
        // The error number is printed to help when the fault does not match.
        EXPECT_EQ(downloader.LastFailure().fault, c.fault)
            << downloader.LastError() << " (error " << downloader.LastFailure().error << ")";
        EXPECT_EQ(downloader.LastFailure().status, c.status);
        EXPECT_EQ(downloader.LastFailure().server, c.server);
        EXPECT_EQ(downloader.LastFailure().proxy, "");
    }
    // The address with control bytes went nowhere and is not in the text.
    for (const auto& request : server_.Requests())
        EXPECT_EQ(request.target.find("qzmaster.dat\x01"), std::string::npos);
    // The control bytes are left out of the failure text, which must equal this exact text.
    CWebDownloader downloader;
    EXPECT_FALSE(downloader.ReadUrl(server_.Url("/qzmaster.dat\x01\x02")));
    EXPECT_EQ(downloader.LastError(), "Error cracking provided URL ");
}

// The process's own proxy (Wine's WinINet takes it from "http_proxy", as the
// updater routes its downloads): set for the object's life, then removed.
class ProcessProxy {
  public:
    // Set for the object's lifetime. A downloader built inside that scope reads the proxy in its
    // constructor.
    explicit ProcessProxy(const std::string& proxy) { Set(proxy.c_str()); }
    ~ProcessProxy() { Set(nullptr); }
    ProcessProxy(const ProcessProxy&) = delete;
    ProcessProxy& operator=(const ProcessProxy&) = delete;

  private:
    static void Set(const char* value) {
        // nullptr removes the variable from the process environment.
        SetEnvironmentVariableA("http_proxy", value);
        // WinINet reads the variable through the runtime it is built on.
        const HMODULE runtime = GetModuleHandleA("ucrtbase.dll");
        if (runtime == nullptr)
            return;
        using PutEnvironment = int(__cdecl*)(const char*, const char*);
        const auto put = reinterpret_cast<PutEnvironment>(
            reinterpret_cast<void*>(GetProcAddress(runtime, "_putenv_s")));
        if (put != nullptr)
            put("http_proxy", value != nullptr ? value : "");
    }
};

// Through a proxy, a failure names the proxy: one where nothing listens, one
// that refuses the request. The address names a host that exists nowhere, so
// only the proxy could answer.
TEST_F(WebDownloaderTest, FailuresThroughAProxyNameTheProxy) {
    // The host name cannot resolve, so a failure can only come from the proxy.
    const std::string url = "http://updates.gorsewatch.invalid/u/qzmaster.dat";
    {
        // Nothing listens on port 1.
        const ProcessProxy proxy("127.0.0.1:1");
        CWebDownloader downloader;
        EXPECT_EQ(downloader.Proxy(), "127.0.0.1:1");
        EXPECT_FALSE(downloader.ReadUrl(url));
        // The failure names the server asked, with the scheme's port, and the proxy it went
        // through; the error number is WinINet's, as recorded by FailCall.
        EXPECT_EQ(downloader.LastFailure(),
                  (DownloadFailure{DownloadFault::kNoConnection, 0, 12029,
                                   "updates.gorsewatch.invalid:80", "127.0.0.1:1"}))
            << downloader.LastError();
        EXPECT_THAT(DescribeDownloadFailure(downloader.LastFailure(), "the control file"),
                    HasSubstr("Could not connect to the proxy 127.0.0.1:1"));
    }
    const std::string here = "127.0.0.1:" + std::to_string(server_.port());
    // The test server acts as the proxy and refuses this path with 403.
    server_.SetRules("/u/qzmaster.dat status=403\n");
    {
        const ProcessProxy proxy(here);
        CWebDownloader downloader;
        EXPECT_EQ(downloader.Proxy(), here);
        EXPECT_FALSE(downloader.ReadUrl(url));
        EXPECT_EQ(downloader.LastFailure().fault, DownloadFault::kRefused);
        EXPECT_EQ(downloader.LastFailure().status, 403u);
        EXPECT_EQ(downloader.LastFailure().proxy, here);
        EXPECT_THAT(DescribeDownloadFailure(downloader.LastFailure(), "the control file"),
                    HasSubstr("The proxy " + here + " refused the request (HTTP status 403)"));
    }
    // Asked of the proxy, in proxy form (WinINet names the port).
    ASSERT_FALSE(server_.Requests().empty());
    // A proxy is asked with the whole address, including the port.
    EXPECT_EQ(server_.Requests().back().target,
              "http://updates.gorsewatch.invalid:80/u/qzmaster.dat");
    // Gone again: the next session goes straight to the server.
    CWebDownloader direct;
    EXPECT_EQ(direct.Proxy(), "");
}

}  // namespace
}  // namespace olvex
