/*
 * Turns a network failure into a fault and a sentence a user can act on. FaultOfInternetError maps
 * a Windows Internet error number to a DownloadFault, and its two-argument form treats a cut-off
 * near the time-out as no answer. ServerOfAddress and HttpProxyOfList reduce a URL or a proxy list
 * to "host:port" through HostAndPort, which returns empty for any authority that IsAddressText
 * rejects. DescribeDownloadFailure builds the sentence from the fault, the status or error number
 * kept with it, and those server and proxy strings. No function here keeps state between calls.
 */
#include "olvex/core/download_failure.h"

#include <algorithm>

#include "olvex/core/http_redirect.h"

namespace olvex {
namespace {

// The Windows Internet functions' error numbers this file sorts.
constexpr unsigned long kInternetTimeout = 12002;
constexpr unsigned long kInternetNameNotResolved = 12007;
constexpr unsigned long kInternetCannotConnect = 12029;
constexpr unsigned long kInternetConnectionAborted = 12030;
constexpr unsigned long kInternetConnectionReset = 12031;
constexpr unsigned long kHttpInvalidServerResponse = 12152;

// Lowers only A to Z, so the result never depends on the locale; every other byte passes
// unchanged.
char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (LowerAscii(text[i]) != prefix[i])
            return false;
    }
    return true;
}

// "host:port" of an authority ("user@host:port", "[::1]:80", "host"), or
// empty when it has no host or is not plain text.
std::string HostAndPort(std::string_view authority, std::string_view default_port) {
    // Taking the last "@" drops all user info: "user:secret@h:81" leaves "h:81", so a password
    // never reaches the returned text.
    const auto at = authority.rfind('@');
    if (at != std::string_view::npos)
        authority.remove_prefix(at + 1);
    // Only the part after the user info is checked, and that is the part that would be shown.
    if (authority.empty() || !IsAddressText(authority))
        return {};
    // The port follows the last ":" that is not inside an IPv6 address's brackets.
    const auto bracket = authority.rfind(']');
    const auto colon = authority.rfind(':');
    // For "[::1]" the last ":" is at 2 and "]" at 4, so there is no port and the result is
    // "[::1]:80"; for "[::1]:8080" the colon at 5 follows the bracket.
    const bool has_port =
        colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket);
    if (!has_port)
        return std::string(authority) + ":" + std::string(default_port);
    // An authority such as ":80" names a port but no host.
    if (colon == 0)
        return {};
    // A bare trailing colon takes the default port after it: "h:" becomes "h:80".
    if (colon + 1 == authority.size())
        return std::string(authority) + std::string(default_port);
    // A port that is given is kept as written; it is not checked for digits.
    return std::string(authority);
}

// The subject of a sentence about where the request went: the update server,
// or the proxy it went through.
std::string Server(const DownloadFailure& failure) {
    // With no server known (for example a bad redirect), the subject stands without an address.
    return failure.server.empty() ? std::string("the update server")
                                  : "the update server " + failure.server;
}

std::string Proxy(const DownloadFailure& failure) {
    return "the proxy " + failure.proxy;
}

// Only a first ASCII lowercase letter is raised, which turns the "the" that Server and Proxy begin
// with into "The".
std::string Capitalised(std::string text) {
    if (!text.empty() && text.front() >= 'a' && text.front() <= 'z')
        text.front() = static_cast<char>(text.front() - 'a' + 'A');
    return text;
}

// Statuses a proxy gives when it refuses a request itself: no access (403),
// no account it accepts (407), or no way on to the server (5xx).
bool IsProxyRefusal(std::uint32_t status) {
    return status == 403 || status == 407 || (status >= 500 && status <= 599);
}

// "control file" of "the control file".
std::string WithoutArticle(const std::string& thing) {
    // Strips only a leading lowercase "the " with its blank: "the control file" gives "control
    // file", and "a file" stays as it is. This is for sentences that bring their own "the" or
    // "no".
    return thing.rfind("the ", 0) == 0 ? thing.substr(4) : thing;
}

// Begins with a blank so it can follow a sentence's full stop directly.
constexpr char kCheckProxy[] = " Check the proxy settings (Configure Proxy Information).";

}  // namespace

// Any number not listed, 0 included, is kOther, whose number DescribeDownloadFailure shows.
DownloadFault FaultOfInternetError(unsigned long error) {
    switch (error) {
        case kInternetTimeout:
            return DownloadFault::kNoAnswer;
        case kInternetNameNotResolved:
            return DownloadFault::kUnknownHost;
        case kInternetCannotConnect:
            return DownloadFault::kNoConnection;
        case kInternetConnectionAborted:
        case kInternetConnectionReset:
            return DownloadFault::kCutOff;
        case kHttpInvalidServerResponse:
            return DownloadFault::kBadAnswer;
        default:
            return DownloadFault::kOther;
    }
}

DownloadFault FaultOfInternetError(unsigned long error, std::uint64_t waited_ms,
                                   std::uint64_t timeout_ms) {
    // Only kCutOff is reconsidered. With timeout_ms 1000 the bar is 1000 - 100 = 900, so a wait of
    // 950 gives kNoAnswer and a wait of 200 stays kCutOff. A timeout_ms of 0 leaves the fault as
    // it is; without that test every wait would reach a bar of 0.
    const DownloadFault fault = FaultOfInternetError(error);
    // A little early still counts: the time-out's own clock is not ours.
    if (fault == DownloadFault::kCutOff && timeout_ms > 0 &&
        waited_ms >= timeout_ms - timeout_ms / 10)
        return DownloadFault::kNoAnswer;
    return fault;
}

// Accepts only bytes 0x21 to 0x7E: the blank (0x20), DEL (0x7F), control bytes and bytes above 127
// all fail, because each byte is compared as unsigned char.
bool IsAddressText(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte > 0x20 && byte < 0x7F;
    });
}

std::string ServerOfAddress(std::string_view url) {
    std::string_view default_port;
    // The scheme matches in any case, and exactly the prefix's length is removed; the default port
    // follows the scheme.
    if (StartsWithIgnoringCase(url, "http://")) {
        url.remove_prefix(7);
        default_port = "80";
    } else if (StartsWithIgnoringCase(url, "https://")) {
        url.remove_prefix(8);
        default_port = "443";
    } else {
        return {};
    }
    return HostAndPort(url.substr(0, url.find_first_of("/?#")), default_port);
}

// Walks entries separated by blanks, tabs or semicolons. An "http=" entry wins and ends the walk;
// otherwise the first entry with no "=" is kept; entries for other schemes are passed over. So
// "g:1 http=h:2" gives "h:2", and "ftp=f:21" gives empty.
std::string HttpProxyOfList(std::string_view list) {
    std::string_view chosen;
    bool found_http = false;
    while (!list.empty() && !found_http) {
        const auto start = list.find_first_not_of(" \t;");
        if (start == std::string_view::npos)
            break;
        list.remove_prefix(start);
        // find_first_of returns npos for the last entry, and the min bounds it to the entry's end.
        const auto end = std::min(list.find_first_of(" \t;"), list.size());
        const std::string_view entry = list.substr(0, end);
        list.remove_prefix(end);
        if (StartsWithIgnoringCase(entry, "http=")) {
            chosen = entry.substr(5);
            found_http = true;
        } else if (chosen.empty() && entry.find('=') == std::string_view::npos) {
            chosen = entry;
        }
    }
    if (StartsWithIgnoringCase(chosen, "http://"))
        chosen.remove_prefix(7);
    chosen = chosen.substr(0, chosen.find('/'));
    return HostAndPort(chosen, "80");
}

// A non-empty proxy string means the request went through a proxy. Where the proxy may be what
// failed, the sentence names the proxy instead of the server. kNone and kLocal give empty text, as
// does a value outside the enumerators through the last return.
std::string DescribeDownloadFailure(const DownloadFailure& failure, std::string_view what) {
    const bool proxied = !failure.proxy.empty();
    const std::string thing(what);
    switch (failure.fault) {
        case DownloadFault::kNone:
            return {};
        case DownloadFault::kNoConnection:
            if (proxied)
                return "Could not connect to " + Proxy(failure) +
                       ": nothing answers on that port, or the host cannot be reached." +
                       kCheckProxy;
            return "Could not connect to " + Server(failure) +
                   ": nothing answers on that port, the host cannot be reached, or this "
                   "computer is not connected to the internet.";
        case DownloadFault::kUnknownHost:
            if (proxied)
                return "The name of " + Proxy(failure) + " is not known." + kCheckProxy;
            return "The name of " + Server(failure) +
                   " is not known: the address is wrong, or this computer is not connected to "
                   "the internet.";
        case DownloadFault::kNoAnswer:
            if (proxied)
                return "No answer came in time through " + Proxy(failure) + " from " +
                       Server(failure) + ".";
            return Capitalised(Server(failure)) + " did not answer in time.";
        case DownloadFault::kRedirectLoop:
            return Capitalised(Server(failure)) +
                   " sent the request round in a loop of redirects (" +
                   std::to_string(kMaxRedirects) + " followed, and still no " +
                   WithoutArticle(thing) + ").";
        case DownloadFault::kBadRedirect:
            return Capitalised(Server(failure)) +
                   " redirected the request to an address that cannot be used.";
        case DownloadFault::kRefused: {
            const std::string status = "HTTP status " + std::to_string(failure.status);
            // Through a proxy, 403, 407 and 5xx are blamed on the proxy; any other status, such as
            // 404, is reported as the server's answer seen through the proxy.
            if (proxied && IsProxyRefusal(failure.status)) {
                if (failure.status == 407)
                    return Capitalised(Proxy(failure)) +
                           " refused the request: it wants an account and password it accepts (" +
                           status + ")." + kCheckProxy;
                return Capitalised(Proxy(failure)) + " refused the request (" + status + ")." +
                       kCheckProxy;
            }
            return Capitalised(Server(failure)) + " answered with " + status +
                   (proxied ? " through " + Proxy(failure) : std::string()) + " instead of " +
                   thing + ".";
        }
        case DownloadFault::kCutOff:
            // A broken connection is put on the first hop: the proxy when there is one, else the
            // server.
            return "The connection to " + (proxied ? Proxy(failure) : Server(failure)) +
                   " broke off before " + thing + " had come whole.";
        case DownloadFault::kBadAnswer:
            return Capitalised(proxied ? Proxy(failure) : Server(failure)) +
                   " answered with something that is not the " + WithoutArticle(thing) +
                   " it was asked for.";
        case DownloadFault::kNotAnAddress:
            return "The address of " + thing +
                   " is not a web address the updater can use (http or https, with no blanks or "
                   "control characters).";
        case DownloadFault::kLocal:
            return {};
        case DownloadFault::kOther:
            // The error number is shown in decimal as kept, for any failure with no sentence of
            // its own.
            return "Could not fetch " + thing + " from " + Server(failure) +
                   (proxied ? " through " + Proxy(failure) : std::string()) + " (network error " +
                   std::to_string(failure.error) + ").";
    }
    return {};
}

}  // namespace olvex
