// Redirects from a hostile server: the Location header is the server's text,
// and the downloader goes wherever ResolveRedirect leads. A resolved address
// must be an absolute http or https address that the server's text gave no
// blank, control character or byte above 127 (the base is our own address and
// keeps what it holds), and following redirects must end within its hop limit.
//
// Input: lines. The first is the base address, the second a Location; the
// rest are the answers of a server, "<status> <location>" each.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "olvex/core/http_redirect.h"

namespace {

// Stops the run at the first broken promise, saying where.
void Check(bool condition, int line = __builtin_LINE()) {
    if (!condition) {
        std::fprintf(stderr, "check failed at line %d\n", line);
        std::abort();
    }
}

std::vector<std::string> Lines(std::string_view text) {
    std::vector<std::string> lines;
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        lines.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

bool IsAbsoluteWebAddress(const std::string& url) {
    std::string lower;
    for (const char c : url.substr(0, 8))
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0;
}

bool FitsInAnAddress(const std::string& text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte >= 0x7F)
            return false;
    }
    return true;
}

void CheckResolved(const std::string& base, const std::string& location,
                   const std::optional<std::string>& resolved) {
    if (!resolved)
        return;
    Check(IsAbsoluteWebAddress(*resolved));
    // The server's text brings in no blank, control character or byte above
    // 127 (the base is the address we asked, which may carry its own).
    if (FitsInAnAddress(base))
        Check(FitsInAnAddress(*resolved));
    Check(resolved->size() <= base.size() + location.size() + 1);
    // What it leads to can be the base of the next redirect.
    Check(olvex::ResolveRedirect(*resolved, "/").has_value());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto lines = Lines(std::string_view(reinterpret_cast<const char*>(data), size));
    const std::string& base = lines[0];
    const std::string location = lines.size() > 1 ? lines[1] : std::string();
    CheckResolved(base, location, olvex::ResolveRedirect(base, location));
    CheckResolved(base, base, olvex::ResolveRedirect(base, base));

    // A server that answers each request with the next line, and then with
    // its last one for ever (a loop).
    std::size_t asked = 0;
    const auto open = [&](const std::string& url) -> std::optional<olvex::HttpHop> {
        Check(url == base || IsAbsoluteWebAddress(url));
        const std::size_t index = std::min<std::size_t>(2 + asked++, lines.size() - 1);
        const std::string& answer = lines[index];
        if (answer.empty())
            return std::nullopt;
        olvex::HttpHop hop;
        std::size_t digits = 0;
        while (digits < answer.size() && digits < 3 &&
               std::isdigit(static_cast<unsigned char>(answer[digits])))
            hop.status = hop.status * 10 + static_cast<std::uint32_t>(answer[digits++] - '0');
        hop.location = answer.substr(std::min(answer.size(), digits + 1));
        return hop;
    };
    const int limit = size > 0 ? data[0] % 8 : 0;
    const auto result = olvex::FollowRedirects(base, limit, open);
    Check(result.redirects >= 0 && result.redirects <= limit);
    Check(asked <= static_cast<std::size_t>(limit) + 1);
    Check(!result.ok || result.error.empty());
    if (result.redirects > 0)
        Check(IsAbsoluteWebAddress(result.url));

    std::uint64_t bytes = 0;
    for (std::size_t i = 0; i < size && i < 8; ++i)
        bytes = (bytes << 8) | data[i];
    Check(olvex::TransferTimeLimitMs(bytes) >= olvex::TransferTimeLimitMs(0));
    return 0;
}
