// Why a download failed, in words a user can act on, free of the network:
// the downloader (web_downloader.h) sorts each failure into a fault and keeps
// where it went wrong (the server, the proxy the request went through), and
// the updater says it in its error texts. Addresses are only ever shown as
// "host:port", and only when they are plain printable text: an address is
// never echoed into an error text (and from there into a log) with the bytes
// it came with.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace olvex {

enum class DownloadFault {
    kNone = 0,
    kNoConnection,  // nothing answered: the port is closed or the host unreachable
    kUnknownHost,   // the host's name could not be resolved
    kNoAnswer,      // connected, but no answer (or not the whole body) in time
    kRedirectLoop,  // more redirects than the downloader follows
    kBadRedirect,   // a redirect to an address that cannot be used
    kRefused,       // an answer whose status is not 2xx
    kCutOff,        // the connection broke off before the body was whole
    kBadAnswer,     // an answer that is not HTTP, or a body larger than announced
    kNotAnAddress,  // not an http or https address, or one with blanks or control bytes
    kLocal,         // the download could not be written here, or it was cancelled
    kOther,         // any other failure of the network functions (its number is kept)
};

struct DownloadFailure {
    DownloadFault fault = DownloadFault::kNone;
    std::uint32_t status = 0;  // kRefused: the HTTP status
    unsigned long error = 0;   // kOther: the network functions' error number
    std::string server;        // "host:port" of the address asked, when it is plain text
    std::string proxy;         // "host:port" of the proxy the request went through; empty: direct
    bool operator==(const DownloadFailure&) const = default;
};

// The fault of an error number of the Windows Internet functions (12002 a
// time-out, 12007 a name not resolved, 12029 no connection, ...).
DownloadFault FaultOfInternetError(unsigned long error);
// The same for a call that waited waited_ms of its time-out of timeout_ms
// before it failed: a connection given up once the time-out had passed
// (Wine reports its time-outs as a connection aborted) is no answer in time.
DownloadFault FaultOfInternetError(unsigned long error, std::uint64_t waited_ms,
                                   std::uint64_t timeout_ms);

// Whether the text may stand as a web address: printable ASCII only, no
// blank, at least one character. A raw byte outside that (a control
// character, a byte above 127) has no place in an address.
bool IsAddressText(std::string_view text);

// "host:port" of an http or https address ("host:80", "host:443" when it
// names no port); empty when it is no such address or not plain text.
std::string ServerOfAddress(std::string_view url);

// The HTTP proxy a proxy list names ("http=h:8080 ftp=f:21", "h:8080",
// "http://h:8080"), as "host:port" (port 80 when it names none); empty when
// it names none or not as plain text.
std::string HttpProxyOfList(std::string_view list);

// One or two sentences that say why the download of what ("the control
// file", "the file") failed, and what may mend it; empty for kNone.
std::string DescribeDownloadFailure(const DownloadFailure& failure, std::string_view what);

}  // namespace olvex
