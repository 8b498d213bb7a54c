/*
 * Reads the Winsock protocol and name-space catalogues through a WinsockCatalogue and normalises
 * each provider's DLL path. It then removes the providers whose DLL is a given file or no longer
 * exists. The system catalogue wraps WS2_32's enumeration and uninstall calls, and reads
 * name-space DLL paths from the registry. While enumerating, CWinsockCatalog sorts protocol
 * entries into layered, base and chain lists by chain length, and caches each distinct path's
 * lower-case and short forms in forms_. Removal matches paths only through that cache, so an
 * Enumerate call must come first.
 */
#include "olvex/remedy/winsock_catalog.h"

#include <winsock2.h>
#include <ws2spi.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "olvex/core/ansi_code_page.h"
#include "olvex/core/full_path.h"
#include "win/unique.h"

namespace olvex {
namespace {

// The size includes the terminating null, so 0 (failure) or 1 (empty text) gives an empty string,
// and the final resize drops the null. For example, L"tcp" gives size 4 and a result of length 3.
std::string Narrow(const wchar_t* text) {
    const int size = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1)
        return {};
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_ACP, 0, text, -1, out.data(), size, nullptr, nullptr);
    out.resize(static_cast<std::size_t>(size - 1));
    return out;
}

// Both sides of every path comparison pass through this, which is what makes matching case-blind.
std::string Lower(std::string text) {
    if (!text.empty())
        CharLowerBuffA(text.data(), static_cast<DWORD>(text.size()));
    return text;
}

// A catalogue's path in the plain form the file system is asked about, or
// nullopt: the catalogues are registry data like any other, and a path that
// is no full path (a bare or relative name, whose meaning hangs on the
// current folder; a network, device or stream form, whose look-up reaches
// out of the machine or into a device) is compared as text only.
PathVerdict LookedUpForm(const std::string& normalised) {
    return NormalizeFullPath(normalised, AnsiCodePageText());
}

// A path's short form where it is a full path of a file that exists, lower
// case; the path itself, lower case, otherwise.
std::string ShortForm(const std::string& normalised) {
    const auto plain = LookedUpForm(normalised);
    if (!plain)
        return Lower(normalised);
    // GetShortPathNameA returns the required size instead of the copied length when the buffer is
    // too small. The check length < MAX_PATH rejects that case, and 0 means failure such as a
    // missing file. Both fall back to the lower-cased path.
    std::array<char, MAX_PATH + 1> buffer{};
    const DWORD length = GetShortPathNameA(plain->c_str(), buffer.data(), MAX_PATH);
    if (length > 0 && length < MAX_PATH)
        return Lower(std::string(buffer.data(), length));
    return Lower(normalised);
}

std::string_view LastComponent(std::string_view path) {
    // Either slash kind splits. A path without one is its own last component: "c:\\a\\b.dll" gives
    // "b.dll", and "b.dll" stays "b.dll".
    const auto slash = path.find_last_of("\\/");
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Only a full path can be known to name no file: a bare name is found along
// the loader's search path, wherever the current folder is.
bool IsMissingFile(const std::string& normalised) {
    const auto plain = LookedUpForm(normalised);
    // An existing file, or a path that is not a full path, is never missing. Only not-found errors
    // count, so access denied or a malformed name leaves the provider alone.
    if (!plain || GetFileAttributesA(plain->c_str()) != INVALID_FILE_ATTRIBUTES)
        return false;
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

bool SameGuid(const GUID& a, const GUID& b) {
    // Compares all 16 bytes, because the registry value is read raw into a GUID.
    return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}

class SystemWinsockCatalogue final : public WinsockCatalogue {
  public:
    SystemWinsockCatalogue() {
        WSADATA data;
        // started_ lets the destructor undo only a successful WSAStartup, and NameSpaceProviders
        // refuses to run without it.
        started_ = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }
    ~SystemWinsockCatalogue() override {
        if (started_)
            WSACleanup();
    }

    std::optional<std::vector<WinsockProtocolEntry>> Protocols() override {
        DWORD size = 0;
        int error = 0;
        // The sizing call with no buffer must fail with WSAENOBUFS and report the needed byte
        // count. Any other result is treated as an unreadable catalogue.
        if (WSCEnumProtocols(nullptr, nullptr, &size, &error) != SOCKET_ERROR ||
            error != WSAENOBUFS)
            return std::nullopt;
        // One extra element covers a byte count that is not a multiple of the structure size. size
        // is then set to the buffer's real byte count.
        std::vector<WSAPROTOCOL_INFOW> infos(size / sizeof(WSAPROTOCOL_INFOW) + 1);
        size = static_cast<DWORD>(infos.size() * sizeof(WSAPROTOCOL_INFOW));
        const int count = WSCEnumProtocols(nullptr, infos.data(), &size, &error);
        if (count == SOCKET_ERROR)
            return std::nullopt;
        std::vector<WinsockProtocolEntry> entries;
        // count is also bounded by the buffer, in case the second call reports more entries than
        // fit.
        for (int i = 0; i < count && static_cast<std::size_t>(i) < infos.size(); ++i) {
            const auto& info = infos[static_cast<std::size_t>(i)];
            WinsockProtocolEntry entry;
            entry.catalog_entry_id = info.dwCatalogEntryId;
            entry.protocol_name = Narrow(info.szProtocol);
            entry.provider_id = info.ProviderId;
            // length is counted in characters. Forcing the last element to null keeps Narrow
            // within the array, and a failed call leaves provider_path empty.
            std::array<wchar_t, 520> path{};
            int length = static_cast<int>(path.size());
            GUID id = info.ProviderId;
            if (WSCGetProviderPath(&id, path.data(), &length, &error) == 0) {
                path.back() = L'\0';
                entry.provider_path = Narrow(path.data());
            }
            entry.chain_length = info.ProtocolChain.ChainLen;
            // ChainLen is clamped to 0..kMaxProtocolChain so the copy cannot run past
            // ChainEntries. chain_length keeps the raw value, which decides the list split.
            const auto links = static_cast<std::size_t>(
                std::clamp(info.ProtocolChain.ChainLen, 0, static_cast<int>(kMaxProtocolChain)));
            entry.chain.assign(info.ProtocolChain.ChainEntries,
                               info.ProtocolChain.ChainEntries + links);
            entries.push_back(std::move(entry));
        }
        return entries;
    }

    std::optional<std::vector<WinsockNameSpaceEntry>> NameSpaceProviders() override {
        if (!started_)
            return std::nullopt;
        DWORD size = 0;
        // The sizing call sets size. If size is still 0, the result is an empty list rather than a
        // failure.
        WSAEnumNameSpaceProvidersA(&size, nullptr);
        if (size == 0)
            return std::vector<WinsockNameSpaceEntry>{};
        std::vector<std::uint8_t> buffer(size);
        const int count =
            WSAEnumNameSpaceProvidersA(&size, reinterpret_cast<WSANAMESPACE_INFOA*>(buffer.data()));
        if (count == SOCKET_ERROR)
            return std::nullopt;
        const auto* infos = reinterpret_cast<const WSANAMESPACE_INFOA*>(buffer.data());
        // fit bounds the loop by the structures that fit in the buffer, whatever count says.
        // lpszIdentifier points into the buffer, so it is copied while the buffer lives.
        const std::size_t fit = buffer.size() / sizeof(WSANAMESPACE_INFOA);
        std::vector<WinsockNameSpaceEntry> entries;
        for (std::size_t i = 0; i < static_cast<std::size_t>(count) && i < fit; ++i) {
            WinsockNameSpaceEntry entry;
            entry.provider_id = infos[i].NSProviderId;
            entry.name = infos[i].lpszIdentifier ? infos[i].lpszIdentifier : "";
            entry.library_path = LibraryPathOf(entry.provider_id);
            entries.push_back(std::move(entry));
        }
        return entries;
    }

    int DeinstallProvider(const GUID& provider_id) override {
        GUID id = provider_id;
        int error = 0;
        // A failure that sets no error code is reported as SOCKET_ERROR, so it is never read as 0,
        // which means success.
        return WSCDeinstallProvider(&id, &error) == 0 ? 0 : (error ? error : SOCKET_ERROR);
    }
    int EnableNameSpaceProvider(const GUID& provider_id, bool enable) override {
        GUID id = provider_id;
        return WSCEnableNSProvider(&id, enable ? TRUE : FALSE);
    }
    int UninstallNameSpace(const GUID& provider_id) override {
        GUID id = provider_id;
        return WSCUnInstallNameSpace(&id);
    }

  private:
    // The name-space catalogue in the registry names each provider's DLL.
    static std::string LibraryPathOf(const GUID& provider_id) {
        // 64-bit builds read the Catalog_Entries64 key instead.
        static constexpr char kCatalogue[] =
            "SYSTEM\\CurrentControlSet\\Services\\WinSock2\\Parameters\\NameSpace_Catalog5\\"
            "Catalog_Entries"
#ifdef _WIN64
            "64"
#endif
            ;
        win::UniqueKey entries;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kCatalogue, 0, KEY_READ, entries.put()) !=
            ERROR_SUCCESS)
            return {};
        // Subkeys are walked in index order, and running out of them ends the search with an empty
        // path. An entry that cannot be opened, or whose ProviderId is not an exact 16-byte match,
        // is skipped. The first match decides the result.
        for (DWORD index = 0;; ++index) {
            std::array<char, 1024> name{};
            if (RegEnumKeyA(entries.get(), index, name.data(), static_cast<DWORD>(name.size())) !=
                ERROR_SUCCESS)
                return {};
            win::UniqueKey entry;
            if (RegOpenKeyExA(entries.get(), name.data(), 0, KEY_READ, entry.put()) !=
                ERROR_SUCCESS)
                continue;
            GUID id{};
            DWORD size = sizeof(id);
            DWORD type = 0;
            if (RegQueryValueExA(entry.get(), "ProviderId", nullptr, &type,
                                 reinterpret_cast<BYTE*>(&id), &size) != ERROR_SUCCESS ||
                size != sizeof(id) || !SameGuid(id, provider_id))
                continue;
            std::array<char, 1024> path{};
            // One byte is held back, so the zero-filled array stays terminated even if the stored
            // string has no null. A non-string value type gives an empty path.
            size = static_cast<DWORD>(path.size() - 1);
            if (RegQueryValueExA(entry.get(), "LibraryPath", nullptr, &type,
                                 reinterpret_cast<BYTE*>(path.data()), &size) != ERROR_SUCCESS ||
                (type != REG_SZ && type != REG_EXPAND_SZ))
                return {};
            return std::string(path.data());
        }
    }

    bool started_ = false;
};

}  // namespace

std::unique_ptr<WinsockCatalogue> MakeSystemWinsockCatalogue() {
    return std::make_unique<SystemWinsockCatalogue>();
}

std::string NormaliseProviderPath(const std::string& path) {
    std::string text;
    std::copy_if(path.begin(), path.end(), std::back_inserter(text),
                 [](char c) { return c != '"'; });
    // Only blank text, after quotes are removed, gives an empty result. For example, "  \"\" "
    // becomes "".
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    text = text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
    // The sizing call returns the needed count including the null, and 0 keeps the trimmed text.
    // For example, "%SystemRoot%\\x.dll" becomes "C:\\Windows\\x.dll" when SystemRoot is
    // C:\\Windows. Unknown variables stay as written.
    const DWORD size = ExpandEnvironmentStringsA(text.c_str(), nullptr, 0);
    if (size == 0)
        return text;
    std::string expanded(size, '\0');
    const DWORD written = ExpandEnvironmentStringsA(text.c_str(), expanded.data(), size);
    // A count above size means the value grew between the two calls, so the unexpanded text is
    // kept. Otherwise written - 1 drops the null.
    if (written == 0 || written > size)
        return text;
    expanded.resize(written - 1);
    return expanded;
}

CWinsockCatalog::CWinsockCatalog(WinsockCatalogue& catalogue) : catalogue_(catalogue) {}

// Clearing first lets a repeated call start afresh, and an unreadable catalogue leaves the lists
// empty. forms_ is not cleared, so earlier paths stay cached.
void CWinsockCatalog::EnumerateProtocols() {
    base_.clear();
    layered_.clear();
    chains_.clear();
    auto entries = catalogue_.Protocols();
    if (!entries)
        return;
    for (auto& entry : *entries) {
        entry.provider_path = NormaliseProviderPath(entry.provider_path);
        LearnPathForms(entry.provider_path);
        // A chain length of 0 means layered and 1 means base. Any other value, negative or large,
        // goes to the chain list.
        auto& list = entry.chain_length == 0 ? layered_ : entry.chain_length == 1 ? base_ : chains_;
        list.push_back(std::move(entry));
    }
}

void CWinsockCatalog::EnumerateNameSpaceProviders() {
    name_spaces_.clear();
    auto entries = catalogue_.NameSpaceProviders();
    if (!entries)
        return;
    for (auto& entry : *entries) {
        entry.library_path = NormaliseProviderPath(entry.library_path);
        LearnPathForms(entry.library_path);
        name_spaces_.push_back(std::move(entry));
    }
}

void CWinsockCatalog::LearnPathForms(const std::string& provider_path) {
    // Many providers share one DLL: each path is looked up once.
    if (provider_path.empty() || forms_.contains(provider_path))
        return;
    // The short form is taken now, while the file may still exist, so deleting the file later does
    // not change the cached form.
    forms_.emplace(provider_path, PathForms{Lower(provider_path), ShortForm(provider_path)});
}

bool CWinsockCatalog::DeinstallProvider(const GUID& provider_id) {
    return catalogue_.DeinstallProvider(provider_id) == 0;
}

bool CWinsockCatalog::UninstallNameSpaceProvider(const GUID& provider_id) {
    // The result of disabling is ignored; only the uninstall decides success.
    catalogue_.EnableNameSpaceProvider(provider_id, false);
    return catalogue_.UninstallNameSpace(provider_id) == 0;
}

// Removes the layered and base providers that pick chooses, then every chain
// that runs over one of them; removed entries leave the lists.
template <class Pick>
int CWinsockCatalog::RemoveProtocols(Pick pick) {
    // removed_ids collects the catalogue ids of the removed layered and base entries. Chains are
    // judged only after both lists are done, and only by their links, not by their own path. A
    // provider whose deinstall fails stays in its list and its id is not recorded, so chains over
    // it also stay. For example, chain {1001, 1003} goes only if entry 1001 or 1003 was removed.
    std::vector<DWORD> removed_ids;
    int removed = 0;
    auto remove_from = [&](std::vector<WinsockProtocolEntry>& list, auto should_remove) {
        std::erase_if(list, [&](const WinsockProtocolEntry& entry) {
            if (!should_remove(entry) || !DeinstallProvider(entry.provider_id))
                return false;
            removed_ids.push_back(entry.catalog_entry_id);
            ++removed;
            return true;
        });
    };
    remove_from(layered_, pick);
    remove_from(base_, pick);
    remove_from(chains_, [&](const WinsockProtocolEntry& chain) {
        return std::any_of(chain.chain.begin(), chain.chain.end(), [&](DWORD link) {
            return std::find(removed_ids.begin(), removed_ids.end(), link) != removed_ids.end();
        });
    });
    return removed;
}

int CWinsockCatalog::RemoveProvidersOfFile(const std::string& path,
                                           const std::optional<std::string>& short_name) {
    // An empty or blank path matches nothing.
    const std::string normalised = NormaliseProviderPath(path);
    if (normalised.empty())
        return 0;
    const std::string as_given = Lower(normalised);
    // Holds the short name lower-cased, or the path's last component when the given short name is
    // empty, since an 8.3 name is its own short form. It is empty when no short name is given.
    const std::string name_short =
        short_name
            ? Lower(short_name->empty() ? std::string(LastComponent(normalised)) : *short_name)
            : std::string();
    std::optional<std::string> file_short;  // looked up at most once, when needed
    // Tests run cheapest first. A path missing from forms_, such as an empty one, never matches.
    // Next the file's text is compared with the provider's as-given and short forms. Then the
    // short form's last component is filtered against the short name. Only then is the file's own
    // short form looked up, at most once for all providers. For example, a provider cached as
    // "c:\\longfo~1\\pestla~1.dll" passes the filter for short name "PESTLA~1.DLL" and then
    // matches the looked-up short form.
    const auto belongs = [&](const std::string& provider_path) {
        const auto forms = forms_.find(provider_path);
        if (forms == forms_.end())
            return false;
        const PathForms& provider = forms->second;
        if (provider.as_given == as_given || provider.short_form == as_given)
            return true;
        // Only a provider whose short form ends in the file's short name can
        // be the file under another form of its path.
        if (short_name && LastComponent(provider.short_form) != name_short)
            return false;
        if (!file_short)
            file_short = ShortForm(normalised);
        return provider.short_form == *file_short;
    };
    int removed = RemoveProtocols(
        [&](const WinsockProtocolEntry& entry) { return belongs(entry.provider_path); });
    // A failed uninstall keeps the entry and is not counted.
    std::erase_if(name_spaces_, [&](const WinsockNameSpaceEntry& entry) {
        const bool gone =
            belongs(entry.library_path) && UninstallNameSpaceProvider(entry.provider_id);
        removed += gone ? 1 : 0;
        return gone;
    });
    return removed;
}

int CWinsockCatalog::RemoveOrphanedProviders() {
    // IsMissingFile picks only full paths of files that do not exist, so providers with any other
    // path are left alone.
    int removed = RemoveProtocols(
        [](const WinsockProtocolEntry& entry) { return IsMissingFile(entry.provider_path); });
    std::erase_if(name_spaces_, [&](const WinsockNameSpaceEntry& entry) {
        const bool gone =
            IsMissingFile(entry.library_path) && UninstallNameSpaceProvider(entry.provider_id);
        removed += gone ? 1 : 0;
        return gone;
    });
    return removed;
}

}  // namespace olvex
