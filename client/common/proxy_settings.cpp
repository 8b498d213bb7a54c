/*
 * Decides which HTTP proxy the client uses and keeps the user's own proxy settings on disk. Load
 * takes host and port from the current system proxy source when it names an HTTP proxy, else from
 * the store, and takes account and password from the store either way. Save writes all four
 * through EncodeProxyRecord. The system source is the registry reader unless a
 * ScopedSystemProxySource has put another into the shared g_source. SetProxy and SetCredentials
 * keep the fields within their rules and the Base64 credentials in step with them.
 */
#include "client/common/proxy_settings.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <vector>

#include "client/common/client_environment.h"
#include "client/common/swap_places.h"
#include "olvex/core/file_io.h"
#include "win/unique.h"

namespace olvex {
namespace {

// A ProxyServer value longer than this fails the query, and that counts as no system proxy.
constexpr DWORD kProxyListBytes = 4096;
constexpr char kInternetSettingsKey[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

// The user's Internet settings as the system keeps them. Never WinINet's
// answer for this process: that is whatever the product's own downloads
// set (download_proxy.h), which would read back as a proxy of the system's.
class RegistryInternetProxy final : public SystemProxySource {
  public:
    // Nullopt when the key cannot be opened, ProxyEnable is missing, of another type or all zero
    // bytes, or ProxyServer is missing, not a string, or empty.
    std::optional<std::string> ProxyList() const override {
        win::UniqueKey key;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, kInternetSettingsKey, 0, KEY_QUERY_VALUE, key.put()) !=
            ERROR_SUCCESS)
            return std::nullopt;
        // A DWORD; some systems keep it as binary bytes.
        std::array<BYTE, 8> enable{};
        DWORD type = 0;
        DWORD size = static_cast<DWORD>(enable.size());
        // Any nonzero byte among those read counts as enabled, whether the value is kept as a
        // DWORD or as binary.
        if (RegQueryValueExA(key.get(), "ProxyEnable", nullptr, &type, enable.data(), &size) !=
                ERROR_SUCCESS ||
            (type != REG_DWORD && type != REG_BINARY) || size == 0 ||
            std::all_of(enable.begin(), enable.begin() + size, [](BYTE b) { return b == 0; }))
            return std::nullopt;
        std::array<char, kProxyListBytes> list{};
        size = static_cast<DWORD>(list.size());
        if (RegQueryValueExA(key.get(), "ProxyServer", nullptr, &type,
                             reinterpret_cast<BYTE*>(list.data()), &size) != ERROR_SUCCESS ||
            (type != REG_SZ && type != REG_EXPAND_SZ))
            return std::nullopt;
        // Read no further than what the value holds, terminated or not.
        const std::string text(list.data(),
                               strnlen(list.data(), std::min<DWORD>(size, kProxyListBytes)));
        if (text.empty())
            return std::nullopt;
        return text;
    }
};

// The override CurrentSystemProxySource returns instead of the registry reader. Only
// ScopedSystemProxySource sets and restores it, with no locking.
const SystemProxySource* g_source = nullptr;

// Seed for the store's random bytes. It mixes the shifted performance counter, the process id, and
// a per-process counter, so two saves within one tick still differ.
std::uint64_t RandomSeed() {
    static std::atomic<std::uint64_t> counter{0};
    LARGE_INTEGER ticks{};
    QueryPerformanceCounter(&ticks);
    return (static_cast<std::uint64_t>(ticks.QuadPart) << 20) ^
           (static_cast<std::uint64_t>(GetCurrentProcessId()) << 8) ^ counter++;
}

}  // namespace

const SystemProxySource& SystemInternetProxy() {
    static const RegistryInternetProxy proxy;
    return proxy;
}

const SystemProxySource& CurrentSystemProxySource() {
    return g_source != nullptr ? *g_source : SystemInternetProxy();
}

// Overrides nest: each remembers the one before and puts it back when destroyed, so they must end
// in reverse order of creation.
ScopedSystemProxySource::ScopedSystemProxySource(const SystemProxySource& source)
    : previous_(g_source) {
    g_source = &source;
}

ScopedSystemProxySource::~ScopedSystemProxySource() {
    g_source = previous_;
}

void CProxySettings::Load(const std::string& folder, std::string_view file_name) {
    from_system_ = false;
    if (const auto list = CurrentSystemProxySource().ProxyList()) {
        if (const auto address = ParseSystemProxyList(*list)) {
            host_ = address->host;
            port_ = address->port;
            from_system_ = true;
        }
    }

    const std::string path = JoinPath(folder, file_name);
    std::optional<ProxyRecord> record;
    // A store that exists but cannot be read, such as one another program holds open, is retried
    // after waits. A missing store or one over 64 KiB gives up at once. An undecodable one ends
    // the loop with no record.
    RetryWithBackoff(kReadAttempts, [&] {
        const auto file = ReadWholeFile(path, 64 * 1024);
        // kNotFound is trusted only when the file is also absent; otherwise the read is retried.
        if (file.error == FileError::kNotFound && !FileExists(path))
            return AttemptResult::kGiveUp;  // no store: nothing to wait for
        if (file.error == FileError::kTooLarge)
            return AttemptResult::kGiveUp;
        if (!file)
            return AttemptResult::kRetry;
        record = DecodeProxyRecord(file.bytes);
        return AttemptResult::kDone;
    });

    // Host and port are cleared first, so a missing, damaged or unusable store leaves no proxy
    // instead of values set before Load.
    if (!from_system_) {
        host_.clear();
        port_ = 0;
        // A stored host that could not stand in a request is no proxy.
        if (record && IsValidHostName(record->host) && record->port > 0 && record->port <= 65535) {
            host_ = record->host;
            port_ = record->port;
        }
    }
    // Credentials follow the store even when host and port came from the system. Without a record
    // they are cleared.
    SetCredentials(record ? record->account : std::string(),
                   record ? record->password : std::string());
}

bool CProxySettings::Save(const std::string& folder, std::string_view file_name) const {
    // Nullopt when a text holds a zero byte or the texts do not fit the record; then nothing is
    // written.
    const auto stored = EncodeProxyRecord({host_, port_, account_, password_}, RandomSeed());
    if (!stored)
        return false;
    const std::string path = JoinPath(folder, file_name);
    // A missing folder gives up at once. A failed write is retried with the same attempt count as
    // reading.
    return RetryWithBackoff(kReadAttempts, [&] {
        if (!IsExistingFolder(folder))
            return AttemptResult::kGiveUp;
        return WriteWholeFile(path, *stored, true) == FileError::kNone ? AttemptResult::kDone
                                                                       : AttemptResult::kRetry;
    });
}

// Only host and port change. Credentials and the store stay as they were.
bool CProxySettings::ApplyUseProxyAnswer(std::string_view raw_headers) {
    const auto address = ParseUseProxyAnswer(raw_headers);
    if (!address)
        return false;
    host_ = address->host;
    port_ = address->port;
    return true;
}

// An empty host clears the proxy whatever the port. Otherwise the host must pass IsValidHostName
// and the port lie in 1 to 65535, or nothing changes.
bool CProxySettings::SetProxy(std::string_view host, std::int32_t port) {
    if (host.empty()) {
        host_.clear();
        port_ = 0;
        return true;
    }
    if (!IsValidHostName(host) || port < 1 || port > 65535)
        return false;
    host_ = std::string(host);
    port_ = port;
    return true;
}

// The encoded form is recomputed on every call, so it never lags the fields. It is empty unless
// both are given.
void CProxySettings::SetCredentials(std::string_view account, std::string_view password) {
    account_ = std::string(account);
    password_ = std::string(password);
    encoded_credentials_ = BasicCredentials(account_, password_);
}

}  // namespace olvex
