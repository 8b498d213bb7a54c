/*
 * Downloads an HTTP or HTTPS body over WinINet, either into memory or into a file beside the
 * target. The constructor opens one session handle that every later call shares. Each call first
 * starts an overall clock (StartClock). OpenUrl then follows redirects hop by hop through
 * OpenOnce, which connects, sends a GET and reads the status, and the caller reads the body in
 * pieces of whatever has arrived, checking the clock after each piece. Every failure goes through
 * Fail, which stores the text and a DownloadFailure naming the server and the session's proxy, and
 * returns false so callers can return its result.
 */
#include "olvex/core/web_downloader.h"

#include <windows.h>
#include <wininet.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstring>
#include <utility>

#include "olvex/core/http_redirect.h"

namespace olvex {
namespace {

// Sent as the User-Agent of every request, since the session is opened with it below; the tests
// expect exactly this text.
constexpr char kAgent[] = "Gorsewatchv5";
// Each read asks for at most this many bytes, and DownloadToFile reports progress after each one,
// so a 10000-byte body gives at least three progress reports (4096 + 4096 + 1808).
constexpr DWORD kPieceSize = 4096;
// Set on the session for both HTTP/1.1 and HTTP/1.0 servers in the constructor.
constexpr DWORD kMaxConnectionsPerServer = 10;
// Milliseconds of a clock that never goes back.
std::uint64_t NowMs() {
    // A steady clock, so moving the wall clock can neither lengthen nor shorten a call's deadline.
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

// What a call without an expected size is allowed, for its time limit.
constexpr std::uint64_t kUnknownSizeBytes = 1024 * 1024;

void SetDwordOption(HINTERNET handle, DWORD option, DWORD value) {
    // A handle that does not take the option keeps WinINet's default.
    InternetSetOptionA(handle, option, &value, sizeof(value));
}

// One value covers connecting, sending and receiving. The session gets timeout_ms_ at construction
// and on SetTimeout; each request gets a value capped by what is left of the call's limit.
void ApplyTimeouts(HINTERNET handle, DWORD milliseconds) {
    SetDwordOption(handle, INTERNET_OPTION_CONNECT_TIMEOUT, milliseconds);
    SetDwordOption(handle, INTERNET_OPTION_SEND_TIMEOUT, milliseconds);
    SetDwordOption(handle, INTERNET_OPTION_RECEIVE_TIMEOUT, milliseconds);
}

// InternetCrackUrlA may leave a part's pointer null when the URL lacks that part; such a part
// becomes empty instead of being read from null.
std::string Component(const char* text, DWORD length) {
    return text != nullptr ? std::string(text, length) : std::string();
}

// The name the progress reports show: the URL's last element.
std::string DisplayName(const std::string& url) {
    const auto slash = url.find_last_of("/\\");
    return slash == std::string::npos ? url : url.substr(slash + 1);
}

// Reads what has arrived, at most wanted bytes; 0 at the end of the body.
// A read of a whole piece would wait until the piece is full, however slowly
// the bytes come: no time limit could end it.
bool ReadArrived(HINTERNET request, std::uint8_t* buffer, DWORD wanted, DWORD& got) {
    // got is cleared first, so a failed query or an empty one leaves 0, which the callers read as
    // the end of the body.
    got = 0;
    DWORD available = 0;
    // The query waits for at least one byte or for the end, so an answer of 0 marks the end of the
    // body.
    if (!InternetQueryDataAvailable(request, &available, 0, 0))
        return false;
    if (available == 0)
        return true;
    // Asking for no more than has already arrived lets the read return at once; wanted caps it at
    // the caller's room.
    return InternetReadFile(request, buffer, std::min(wanted, available), &got) != FALSE;
}

// Gives empty when the header is absent or does not fit 2048 bytes. It is used for the Location of
// a redirect.
std::string HeaderText(HINTERNET request, DWORD query) {
    std::array<char, 2048> text{};
    DWORD size = static_cast<DWORD>(text.size());
    if (!HttpQueryInfoA(request, query, text.data(), &size, nullptr))
        return {};
    return std::string(text.data(), std::min<std::size_t>(size, text.size()));
}

// The header must be a whole decimal number: "10000" gives 10000, while "10000 ", a sign or an
// overflow gives nullopt. A length that is unknown is never checked against the body.
std::optional<std::uint64_t> ContentLength(HINTERNET request) {
    std::array<char, 32> text{};
    DWORD size = static_cast<DWORD>(text.size());
    if (!HttpQueryInfoA(request, HTTP_QUERY_CONTENT_LENGTH, text.data(), &size, nullptr)) {
        return std::nullopt;
    }
    std::uint64_t length = 0;
    // On success size counts the text without its NUL; min keeps the end inside the array even if
    // size were reported larger.
    const char* end = text.data() + std::min<std::size_t>(size, text.size());
    const auto [last, error] = std::from_chars(text.data(), end, length);
    if (error != std::errc() || last != end) {
        return std::nullopt;
    }
    return length;
}

// The HTTP proxy the session's requests go through, as "host:port"; empty
// when they go straight to the server.
std::string SessionProxy(HINTERNET session) {
    // The option fills an INTERNET_PROXY_INFO followed by its strings in the same buffer; if the
    // buffer is too small the query fails and the session counts as direct.
    std::array<char, 4096> buffer{};
    DWORD size = static_cast<DWORD>(buffer.size());
    if (!InternetQueryOptionA(session, INTERNET_OPTION_PROXY, buffer.data(), &size) ||
        size < sizeof(INTERNET_PROXY_INFO))
        return {};
    INTERNET_PROXY_INFO info{};
    // Copied out so that the structure is read from storage aligned for it, not through a cast of
    // the char array.
    std::memcpy(&info, buffer.data(), sizeof(info));
    // A direct or preconfigured-direct session, or one with no list, has no proxy to name.
    if (info.dwAccessType != INTERNET_OPEN_TYPE_PROXY || info.lpszProxy == nullptr)
        return {};
    // The list's text lies in the same buffer, after the structure.
    const char* const list = reinterpret_cast<const char*>(info.lpszProxy);
    const char* const end = buffer.data() + buffer.size();
    // The list pointer is used only when it points inside this buffer, and strnlen stops at the
    // buffer's end if no NUL comes first.
    if (list < buffer.data() || list >= end)
        return {};
    return HttpProxyOfList(
        std::string_view(list, strnlen(list, static_cast<std::size_t>(end - list))));
}

// A file in the target's folder that receives a download and replaces the
// target only once it is complete; removed unless committed.
class TemporaryFile {
  public:
    TemporaryFile() = default;
    // Not copyable: two copies would delete the same file.
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() {
        // The handle is closed first because the file was opened with no sharing, so it cannot be
        // deleted while open. After CommitAs name_ is empty and nothing is deleted.
        file_.reset();
        if (!name_.empty()) {
            DeleteFileA(name_.c_str());
        }
    }

    bool Create(const std::string& target) {
        const auto slash = target.find_last_of("/\\");
        const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
        std::array<char, MAX_PATH> name{};
        // On failure name_ stays empty, so the destructor has nothing to delete.
        if (GetTempFileNameA(folder.c_str(), "olx", 0, name.data()) == 0) {
            return false;
        }
        name_ = name.data();
        // name_ is already set, so if this open fails the destructor still removes the empty file
        // GetTempFileNameA made. CREATE_ALWAYS truncates that file and opens it for writing.
        file_.reset(CreateFileA(name_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
        return static_cast<bool>(file_);
    }

    bool Write(const std::uint8_t* bytes, DWORD count) {
        DWORD written = 0;
        // A short write counts as a failure as well as a failed one.
        return WriteFile(file_.get(), bytes, count, &written, nullptr) && written == count;
    }

    bool CommitAs(const std::string& target) {
        // Closed by hand because its answer counts: a file whose close
        // failed may not hold the whole body.
        if (!CloseHandle(file_.release())) {
            return false;
        }
        // REPLACE_EXISTING overwrites an earlier target. If the move fails, the target is left as
        // it was and the destructor removes the temporary file.
        if (!MoveFileExA(name_.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
            return false;
        }
        // Nothing is left under the temporary name, so the destructor must not try to delete it.
        name_.clear();
        return true;
    }

  private:
    std::string name_;
    win::UniqueHandle file_;
};

}  // namespace

// One hop's handles and what was learned from it. timeout_ms lets FailRead and FailCall compare
// how long a call waited with the time-out it had.
struct CWebDownloader::Request {
    // Declared in this order so the request handle closes before its connection.
    win::UniqueInternet connection;
    win::UniqueInternet request;
    // Set by OpenOnce from the status line. content_length is filled only by OpenUrl, for the
    // final response.
    DWORD status = 0;
    std::optional<std::uint64_t> content_length;
    DWORD timeout_ms = 0;  // of each of its sends and reads
};

// Credentials are kept only when both are non-empty. ready_ becomes true only after every step
// below succeeds.
CWebDownloader::CWebDownloader(const std::string& user, const std::string& password) {
    if (!user.empty() && !password.empty()) {
        user_ = user;
        password_ = password;
        has_credentials_ = true;
    }
    // PRECONFIG takes the proxy from the system's configuration.
    root_.reset(InternetOpenA(kAgent, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
    if (!root_) {
        // The address is empty, so the failure names no server, and proxy_ has not been read yet.
        Fail("Error obtaining network connectivity.", DownloadFault::kOther, {}, 0, GetLastError());
        return;
    }
    // Read once, then copied into every later failure, including the connected-state failure just
    // below.
    proxy_ = SessionProxy(root_.get());
    DWORD state = 0;
    DWORD size = sizeof(state);
    // A failed query counts the same as a state of 0: both give kNoConnection.
    if (!InternetQueryOptionA(root_.get(), INTERNET_OPTION_CONNECTED_STATE, &state, &size) ||
        state == 0) {
        Fail("Connection to the internet is not established.", DownloadFault::kNoConnection, {});
        return;
    }
    SetDwordOption(root_.get(), INTERNET_OPTION_MAX_CONNS_PER_SERVER, kMaxConnectionsPerServer);
    SetDwordOption(root_.get(), INTERNET_OPTION_MAX_CONNS_PER_1_0_SERVER, kMaxConnectionsPerServer);
    // timeout_ms_ still holds kDefaultTimeoutMs at this point.
    ApplyTimeouts(root_.get(), timeout_ms_);
    ready_ = true;
}

CWebDownloader::~CWebDownloader() = default;

// Applies to the session at once and, through OpenOnce, to every later request.
void CWebDownloader::SetTimeout(std::uint32_t milliseconds) {
    timeout_ms_ = milliseconds;
    if (root_) {
        ApplyTimeouts(root_.get(), timeout_ms_);
    }
}

// Always returns false, so callers can write "return Fail(...)". The server is whatever
// ServerOfAddress gives for address; the proxy is the session's.
bool CWebDownloader::Fail(std::string text, DownloadFault fault, const std::string& address,
                          std::uint32_t status, unsigned long error) {
    last_error_ = std::move(text);
    last_failure_ = DownloadFailure{fault, status, error, ServerOfAddress(address), proxy_};
    return false;
}

bool CWebDownloader::FailRead(const std::string& url, std::uint64_t waited_ms,
                              std::uint64_t timeout_ms) {
    // Read before anything else can overwrite the thread's last error.
    const DWORD error = GetLastError();
    // A read that fails part way is a body broken off, unless it timed out.
    const DownloadFault fault = FaultOfInternetError(error, waited_ms, timeout_ms);
    return Fail("Error reading from " + url,
                fault == DownloadFault::kOther ? DownloadFault::kCutOff : fault, url, 0, error);
}

// The fault comes from FaultOfInternetError given the error and how long of timeout_ms the call
// waited; FailCall's defaults of 0 pass no wait at all.
bool CWebDownloader::FailCall(std::string text, const std::string& address, std::uint64_t waited_ms,
                              std::uint64_t timeout_ms) {
    const DWORD error = GetLastError();
    return Fail(std::move(text), FaultOfInternetError(error, waited_ms, timeout_ms), address, 0,
                error);
}

// An explicit limit wins. Otherwise the limit follows the expected size, and a size of 0 is
// treated as 1 MiB: ReadUrl(url) gets the limit for 1 MiB, while DownloadToFile with 20000 gets
// the limit for 20000 bytes.
void CWebDownloader::StartClock(std::uint64_t expected_bytes) {
    const std::uint64_t limit =
        time_limit_ms_ > 0
            ? time_limit_ms_
            : TransferTimeLimitMs(expected_bytes > 0 ? expected_bytes : kUnknownSizeBytes);
    deadline_ = NowMs() + limit;
}

std::uint64_t CWebDownloader::RemainingMs() const {
    const std::uint64_t now = NowMs();
    // Clamped at 0 instead of wrapping once the deadline has passed.
    return now >= deadline_ ? 0 : deadline_ - now;
}

// Records kNoAnswer with the call's URL and returns true once the clock has run out. It is checked
// before each hop, after a failed read and after each piece.
bool CWebDownloader::TimeIsUp(const std::string& url, const std::string& address) {
    if (RemainingMs() > 0)
        return false;
    Fail("Download from " + url + " took too long.", DownloadFault::kNoAnswer, address);
    return true;
}

// Sends the request and follows its redirects ourselves: WinINet would
// follow a loop for ever. A final response whose status is not 2xx is a
// failure. With a range length, only the body's first range_length bytes
// are asked for, and 416 (an empty body has no first byte) is accepted too.
std::optional<CWebDownloader::Request> CWebDownloader::OpenUrl(const std::string& url,
                                                               std::size_t range_length) {
    // Kept outside the lambda, so the last hop's handles outlive FollowRedirects and become the
    // result.
    std::optional<Request> request;
    const RedirectResult followed = FollowRedirects(
        url, kMaxRedirects, [&](const std::string& address) -> std::optional<HttpHop> {
            // Closes the previous hop's handles before the next hop opens, so only the final
            // response's request is kept.
            request.reset();
            // Checked before every hop, so a slow redirect loop also ends at the call's limit.
            if (TimeIsUp(url, address))
                return std::nullopt;
            request = OpenOnce(address, range_length);
            if (!request)
                return std::nullopt;
            // Location is read only for a redirect status; FollowRedirects gets the status and
            // that location for each hop.
            HttpHop hop{request->status, {}};
            if (IsRedirectStatus(request->status))
                hop.location = HeaderText(request->request.get(), HTTP_QUERY_LOCATION);
            return hop;
        });
    // When FollowRedirects gives no text, Fail is not called again, so the failure already
    // recorded inside the hop (by TimeIsUp or OpenOnce) stands. A loop names the starting URL; a
    // bad redirect names the URL it came from.
    if (!followed.ok) {
        if (!followed.error.empty())
            Fail(followed.error,
                 followed.too_many ? DownloadFault::kRedirectLoop : DownloadFault::kBadRedirect,
                 followed.too_many ? url : followed.url);
        return std::nullopt;
    }
    // 416 is accepted only when a range was asked for, as ReadUrl(url, 512) of an empty file
    // produces.
    const bool empty_range = range_length > 0 && request->status == 416;
    if ((request->status < 200 || request->status > 299) && !empty_range) {
        Fail("Server returned HTTP status " + std::to_string(request->status) + " for " +
                 followed.url,
             DownloadFault::kRefused, followed.url, request->status);
        return std::nullopt;
    }
    // Read for the final response only; the readers compare it with the bytes received.
    request->content_length = ContentLength(request->request.get());
    return request;
}

// Connects and sends a GET for the URL, and reads the status.
std::optional<CWebDownloader::Request> CWebDownloader::OpenOnce(const std::string& url,
                                                                std::size_t range_length) {
    // The constructor's failure text is left in place.
    if (!root_) {
        return std::nullopt;  // the constructor's text stays
    }
    // Blanks, control characters and other bytes no address holds are never
    // sent, nor repeated in the error text.
    if (!IsAddressText(url)) {
        Fail("Error cracking provided URL ", DownloadFault::kNotAnAddress, {});
        return std::nullopt;
    }
    URL_COMPONENTSA parts{};
    parts.dwStructSize = sizeof(parts);
    // Non-zero lengths with null pointers make InternetCrackUrlA point each part into url instead
    // of copying it; Component copies the parts out at once.
    parts.dwSchemeLength = 1;
    parts.dwHostNameLength = 1;
    parts.dwUrlPathLength = 1;
    parts.dwExtraInfoLength = 1;
    // An address with no host is refused like one that does not crack.
    if (!InternetCrackUrlA(url.c_str(), 0, 0, &parts) || parts.dwHostNameLength == 0) {
        Fail("Error cracking provided URL ", DownloadFault::kNotAnAddress, {});
        return std::nullopt;
    }
    DWORD flags = INTERNET_FLAG_KEEP_CONNECTION | INTERNET_FLAG_RELOAD |
                  INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_PRAGMA_NOCACHE |
                  INTERNET_FLAG_NO_AUTO_REDIRECT;
    // Only http and https pass: https adds SECURE, and any other scheme, such as ftp, is refused.
    if (parts.nScheme == INTERNET_SCHEME_HTTPS) {
        flags |= INTERNET_FLAG_SECURE;
    } else if (parts.nScheme != INTERNET_SCHEME_HTTP) {
        Fail("Protocol is not supported.", DownloadFault::kNotAnAddress, {});
        return std::nullopt;
    }
    const std::string host = Component(parts.lpszHostName, parts.dwHostNameLength);
    // Path plus query, with the fragment cut off next: "/cgi/list?product=olvex&v=5.6#part" is
    // sent as "/cgi/list?product=olvex&v=5.6".
    std::string object = Component(parts.lpszUrlPath, parts.dwUrlPathLength) +
                         Component(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    object = object.substr(0, object.find('#'));  // a fragment is never sent
    if (object.empty()) {
        object = "/";
    }

    Request request;
    // nPort is the URL's port, or the scheme's default when the URL gives none.
    request.connection.reset(InternetConnectA(root_.get(), host.c_str(), parts.nPort, nullptr,
                                              nullptr, INTERNET_SERVICE_HTTP, 0, 0));
    if (!request.connection) {
        FailCall("Error connecting to " + url, url);
        return std::nullopt;
    }
    // The proxy credentials are set on each connection when both were given; a direct request
    // still succeeds with them set.
    if (has_credentials_) {
        // The lengths count the terminating NUL.
        if (!InternetSetOptionA(request.connection.get(), INTERNET_OPTION_PROXY_USERNAME,
                                user_.data(), static_cast<DWORD>(user_.size() + 1)) ||
            !InternetSetOptionA(request.connection.get(), INTERNET_OPTION_PROXY_PASSWORD,
                                password_.data(), static_cast<DWORD>(password_.size() + 1))) {
            FailCall("Error setting up proxy username/password ", url);
            return std::nullopt;
        }
    }
    request.request.reset(HttpOpenRequestA(request.connection.get(), "GET", object.c_str(), nullptr,
                                           nullptr, nullptr, flags, 0));
    if (!request.request) {
        FailCall("Error connecting to " + url, url);
        return std::nullopt;
    }
    // WinINet does not pass the root handle's time-outs on to its requests
    // everywhere; none may outlast the call's own limit.
    request.timeout_ms =
        static_cast<DWORD>(std::min<std::uint64_t>(timeout_ms_, RemainingMs() + 1));
    ApplyTimeouts(request.request.get(), request.timeout_ms);

    std::string headers;
    if (range_length > 0) {
        // range_length 512 asks for "bytes=0-511". A server may ignore it and send everything;
        // ReadUrl then stops reading at max_length.
        headers = "Range: bytes=0-" + std::to_string(range_length - 1) + "\r\n";
    }
    // Timing the send lets FailCall compare the wait with request.timeout_ms.
    const std::uint64_t sent_at = NowMs();
    if (!HttpSendRequestA(request.request.get(), headers.empty() ? nullptr : headers.c_str(),
                          static_cast<DWORD>(headers.size()), nullptr, 0)) {
        FailCall("Error sending URL request to " + url, url, NowMs() - sent_at, request.timeout_ms);
        return std::nullopt;
    }
    // With FLAG_NUMBER the status is written as a DWORD straight into request.status.
    DWORD size = sizeof(request.status);
    if (!HttpQueryInfoA(request.request.get(), HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER,
                        &request.status, &size, nullptr)) {
        FailCall("Error sending URL request to " + url, url);
        return std::nullopt;
    }
    return request;
}

std::optional<std::vector<std::uint8_t>> CWebDownloader::ReadUrl(const std::string& url,
                                                                 std::size_t max_length) {
    // max_length is both the size the clock is set for (0 meaning 1 MiB) and the range that is
    // asked for.
    StartClock(max_length);
    auto request = OpenUrl(url, max_length);
    if (!request) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> body;
    // Reached only when a range was asked, as OpenUrl accepts 416 only then: the body is empty.
    if (request->status == 416) {
        return body;
    }
    std::array<std::uint8_t, kPieceSize> piece{};
    for (;;) {
        // With max_length 5000, the first read asks for 4096, the next for 904, and then wanted is
        // 0.
        std::size_t wanted = piece.size();
        if (max_length > 0) {
            wanted = std::min(wanted, max_length - body.size());
            if (wanted == 0) {
                // Because of this return, a server that ignored the Range and sent 5000 bytes
                // still yields only the first max_length bytes, and Content-Length is not
                // compared.
                return body;  // the limit: the rest is never read
            }
        }
        DWORD got = 0;
        const std::uint64_t read_at = NowMs();
        if (!ReadArrived(request->request.get(), piece.data(), static_cast<DWORD>(wanted), got)) {
            // If the clock has run out, the failure is the time limit; otherwise FailRead sorts
            // it.
            if (!TimeIsUp(url, url))
                FailRead(url, NowMs() - read_at, request->timeout_ms);
            return std::nullopt;
        }
        if (got == 0) {
            break;
        }
        body.insert(body.end(), piece.begin(), piece.begin() + got);
        // Checked after each piece, so a body that trickles in within every per-read time-out
        // still ends at the call's deadline.
        if (TimeIsUp(url, url))
            return std::nullopt;
    }
    // WinINet ends a body quietly when the connection drops early.
    if (request->content_length && *request->content_length != body.size()) {
        Fail("Incomplete download from " + url, DownloadFault::kCutOff, url);
        return std::nullopt;
    }
    return body;
}

bool CWebDownloader::DownloadToFile(const std::string& url, const std::string& path,
                                    std::uint32_t expected_size) {
    const std::string name = DisplayName(url);
    // No range here; expected_size only sets the clock and caps the body (0: no cap).
    StartClock(expected_size);
    auto request = OpenUrl(url, 0);
    if (!request) {
        return false;
    }
    // Created only after the request opened, so an HTTP failure leaves no file and reports nothing
    // to the callback.
    TemporaryFile file;
    if (!file.Create(path)) {
        return Fail("Error creating " + path, DownloadFault::kLocal, url);
    }
    if (callback_ != nullptr) {
        callback_->DownloadStarting(name, expected_size);
    }
    // A lambda, so every way out of the loop still reaches DownloadFinished below.
    const auto receive = [&]() {
        std::array<std::uint8_t, kPieceSize> piece{};
        std::uint64_t received = 0;
        for (;;) {
            DWORD got = 0;
            const std::uint64_t read_at = NowMs();
            if (!ReadArrived(request->request.get(), piece.data(), kPieceSize, got)) {
                return TimeIsUp(url, url) ? false
                                          : FailRead(url, NowMs() - read_at, request->timeout_ms);
            }
            if (got == 0) {
                break;
            }
            // Checked before writing, so the file never holds more than expected. With 4999
            // expected and a 5000-byte body: 4096, then 4096 + 904 = 5000 > 4999 fails.
            if (expected_size > 0 && received + got > expected_size) {
                return Fail("Download from " + url + " is larger than the expected " +
                                std::to_string(expected_size) + " bytes.",
                            DownloadFault::kBadAnswer, url);
            }
            if (!file.Write(piece.data(), got)) {
                return Fail("Error writing " + path, DownloadFault::kLocal, url);
            }
            received += got;
            // Reported after the piece is written; answering false stops the download as kLocal.
            if (callback_ != nullptr &&
                !callback_->DownloadProgress(name, received, expected_size)) {
                return Fail("Download from " + url + " was cancelled.", DownloadFault::kLocal, url);
            }
            if (TimeIsUp(url, url))
                return false;
        }
        if (request->content_length && *request->content_length != received) {
            return Fail("Incomplete download from " + url, DownloadFault::kCutOff, url);
        }
        return true;
    };
    // The result is kept, so DownloadFinished is reported whether the download succeeded or
    // failed.
    const bool received = receive();
    if (callback_ != nullptr) {
        callback_->DownloadFinished(name, expected_size);
    }
    // The request's handles are closed before the file is moved into place.
    request.reset();
    if (!received) {
        return false;
    }
    // On a failed commit the destructor removes the temporary file and the target is left as it
    // was.
    if (!file.CommitAs(path)) {
        return Fail("Error creating " + path, DownloadFault::kLocal, url);
    }
    return true;
}

}  // namespace olvex
