/*
 * Sends one anonymous prevalence report for a detection. ReportPest fills the form fields and
 * passes the location through PlaceWithoutAccountNames. The profile folders and account name it
 * uses come from the shell, GetUserNameA and the registry's profile list. It then encodes the form
 * and posts it with PostOnce. Each attempt opens a fresh WinINet session, connection and request,
 * so a proxy changed by a use-proxy answer takes effect on the next attempt. The loop ends on a
 * 2xx status, on any other answer or failure, or after kMaxPrevalencePostAttempts posts.
 */
#include "client/common/prevalence_reporter.h"

#include <windows.h>
#include <shlobj.h>
#include <wininet.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "client/common/client_environment.h"
#include "client/common/client_md5.h"
#include "client/common/prevalence_form.h"
#include "client/common/prevalence_place.h"
#include "client/common/swap_places.h"
#include "client/common/url_lookup.h"
#include "olvex/core/full_path.h"
#include "olvex/core/system_path_name.h"
#include "win/unique.h"

namespace olvex {
namespace {

// HTTP's "Use Proxy" status; this is the only answer that leads to another attempt.
constexpr DWORD kStatusUseProxy = 305;

// The time-outs are set on the session handle before any connection is opened from it. A failure
// to set an option is not checked.
void SetTimeouts(HINTERNET handle) {
    for (const DWORD option : {INTERNET_OPTION_CONNECT_TIMEOUT, INTERNET_OPTION_SEND_TIMEOUT,
                               INTERNET_OPTION_RECEIVE_TIMEOUT}) {
        DWORD value = kPrevalencePostTimeoutMs;
        InternetSetOptionA(handle, option, &value, sizeof(value));
    }
}

// ISO 3166 country name of the system default locale, such as "US". It is empty when the lookup
// fails, and the form then carries an empty country.
std::string SystemCountry() {
    std::array<char, 64> country{};
    if (GetLocaleInfoA(LOCALE_SYSTEM_DEFAULT, LOCALE_SISO3166CTRYNAME, country.data(),
                       static_cast<int>(country.size())) == 0)
        return {};
    return country.data();
}

// The first query, with no buffer, only learns the size in bytes; a size of 0 or more than 1 MiB
// gives no headers. The buffer gets one spare zeroed byte. After the second query, size holds the
// length written, clamped to the buffer so the copy never reads past it.
std::string RawHeaders(HINTERNET request) {
    DWORD size = 0;
    HttpQueryInfoA(request, HTTP_QUERY_RAW_HEADERS_CRLF, nullptr, &size, nullptr);
    if (size == 0 || size > 1024 * 1024)
        return {};
    std::vector<char> text(size + 1, '\0');
    if (!HttpQueryInfoA(request, HTTP_QUERY_RAW_HEADERS_CRLF, text.data(), &size, nullptr))
        return {};
    return std::string(text.data(), std::min<std::size_t>(size, text.size() - 1));
}

constexpr char kProfileListKey[] = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList";

// ExpandEnvironmentStringsA returns the length needed including the terminator, or 0 on failure. A
// result longer than MAX_PATH would be cut short, so the unexpanded text is returned instead.
std::string Expanded(const std::string& text) {
    char expanded[MAX_PATH] = {};
    const DWORD size = ExpandEnvironmentStringsA(text.c_str(), expanded, MAX_PATH);
    return size > 0 && size <= MAX_PATH ? std::string(expanded) : text;
}

// A string value of the key, environment names expanded; empty when there
// is none.
std::string StringValue(HKEY key, const char* name) {
    char value[MAX_PATH] = {};
    DWORD type = 0;
    // One byte is held back so the zeroed buffer stays terminated even when the stored string
    // lacks its own terminator.
    DWORD size = sizeof(value) - 1;
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size) !=
            ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return {};
    // Both REG_SZ and REG_EXPAND_SZ values are expanded, so a value holding an environment name
    // such as %SystemDrive% becomes a drive path.
    return Expanded(value);
}

// The folder as the system spells it, and its short spelling too: a start-up
// entry may name a file by either. Only a full path on a drive of this
// machine is taken: no network or device path is looked up.
void AddFolder(std::vector<std::string>& folders, const std::string& folder) {
    // A folder that NormalizeFullPath refuses adds neither spelling.
    const auto plain = NormalizeFullPath(folder, AnsiPathText());
    if (!plain)
        return;
    folders.push_back(*plain);
    char short_path[MAX_PATH] = {};
    const DWORD size = GetShortPathNameA(plain->c_str(), short_path, MAX_PATH);
    // The short spelling is added only when it differs, e.g. "C:\DOCUME~1\ALICE~1.HOM" beside
    // "C:\Documents and Settings\alice.HOME". A folder whose two spellings match appears once.
    if (size > 0 && size < MAX_PATH && *plain != short_path)
        folders.emplace_back(short_path);
}

// Where this computer keeps its profiles: the system's list of them, and
// the profile and name of the account the program runs as.
ProfileFolders CurrentProfileFolders() {
    ProfileFolders folders;
    // Taken in UTF-16 and named as the engine names the places it reports:
    // a profile whose name lies outside the code page by its short form.
    wchar_t profile[MAX_PATH] = {};
    // If this fails, the own folder is missing from profiles, though the registry's list below may
    // still supply it.
    if (SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_PROFILE, nullptr, SHGFP_TYPE_CURRENT, profile)))
        if (const SystemName name = EngineSystemPath(profile))
            AddFolder(folders.profiles, *name);
    char name[256] = {};
    DWORD name_size = sizeof(name);
    // The name goes to account_names; PlaceWithoutAccountNames replaces it where it begins a file
    // name before an "@".
    if (GetUserNameA(name, &name_size))
        folders.account_names.emplace_back(name);
    win::UniqueKey list;
    // Without the profile list, only the own profile and name are known, and roots and shared stay
    // empty.
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kProfileListKey, 0, KEY_READ, list.put()) !=
        ERROR_SUCCESS)
        return folders;
    const std::string root = StringValue(list.get(), "ProfilesDirectory");
    AddFolder(folders.roots, root);
    // The shared profiles: names in the profiles' folder on older systems,
    // whole paths on newer ones.
    for (const char* shared : {"AllUsersProfile", "DefaultUserProfile", "Public", "Default"}) {
        const std::string value = StringValue(list.get(), shared);
        if (value.empty())
            continue;
        // A value is a whole path when it has a drive letter ("C:...") or begins with a backslash.
        // Otherwise it is a name joined to the root, so "All Users" becomes "C:\Documents and
        // Settings\All Users". With no root, the name is passed on as it stands.
        const bool whole = value.size() > 1 && (value[1] == ':' || value[0] == '\\');
        AddFolder(folders.shared, whole || root.empty() ? value : root + "\\" + value);
    }
    // Subkeys are read from index 0 until RegEnumKeyExA returns anything but success, which
    // includes ERROR_NO_MORE_ITEMS at the end of the list.
    for (DWORD index = 0;; ++index) {
        char account[256] = {};
        // This is reset on each pass, since the call replaces it with the length of the name it
        // returned.
        DWORD account_size = sizeof(account);
        if (RegEnumKeyExA(list.get(), index, account, &account_size, nullptr, nullptr, nullptr,
                          nullptr) != ERROR_SUCCESS)
            break;
        win::UniqueKey entry;
        // A subkey that cannot be opened, or that has no string ProfileImagePath, adds nothing.
        if (RegOpenKeyExA(list.get(), account, 0, KEY_READ, entry.put()) == ERROR_SUCCESS)
            AddFolder(folders.profiles, StringValue(entry.get(), "ProfileImagePath"));
    }
    return folders;
}

struct PostResult {
    DWORD status = 0;  // 0: no answer
    std::string raw_headers;
};

// One post: through the proxy when the settings name one (the request then
// names the whole address, as a proxy needs), else as the system is set up.
PostResult PostOnce(const HttpAddress& address, const CProxySettings& proxy,
                    const std::string& headers, const std::string& body) {
    PostResult result;
    win::UniqueInternet session;
    if (proxy.HasProxy()) {
        const std::string server = "http=" + proxy.host() + ":" + std::to_string(proxy.port());
        session.reset(InternetOpenA(nullptr, INTERNET_OPEN_TYPE_PROXY, server.c_str(), nullptr, 0));
    } else {
        // INTERNET_OPEN_TYPE_PRECONFIG takes the system's configured proxy settings.
        session.reset(InternetOpenA(nullptr, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
    }
    // Each early return leaves status at 0, which ReportPest treats as a failure.
    if (!session)
        return result;
    SetTimeouts(session.get());
    const win::UniqueInternet connection(InternetConnectA(session.get(), address.host.c_str(),
                                                          address.port, nullptr, nullptr,
                                                          INTERNET_SERVICE_HTTP, 0, 0));
    if (!connection)
        return result;
    // These flags make every post reach the server: no cache is read or written, no cookies are
    // sent or stored, and no dialog is shown.
    const DWORD flags = INTERNET_FLAG_KEEP_CONNECTION | INTERNET_FLAG_RELOAD |
                        INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_PRAGMA_NOCACHE |
                        INTERNET_FLAG_NO_COOKIES | INTERNET_FLAG_NO_UI;
    const win::UniqueInternet request(HttpOpenRequestA(
        connection.get(), "POST", address.object.c_str(), nullptr, nullptr, nullptr, flags, 0));
    if (!request)
        return result;
    // HTTP_ADDREQ_FLAG_REPLACE together with HTTP_ADDREQ_FLAG_ADD sets each header whether or not
    // the request already has one.
    if (!HttpAddRequestHeadersA(request.get(), headers.c_str(), static_cast<DWORD>(headers.size()),
                                HTTP_ADDREQ_FLAG_ADD | HTTP_ADDREQ_FLAG_REPLACE))
        return result;
    // The API takes a non-const pointer for the optional data.
    if (!HttpSendRequestA(request.get(), nullptr, 0, const_cast<char*>(body.data()),
                          static_cast<DWORD>(body.size())))
        return result;
    DWORD status = 0;
    DWORD size = sizeof(status);
    if (!HttpQueryInfoA(request.get(), HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status,
                        &size, nullptr))
        return result;
    result.status = status;
    // Raw headers are read only for a use-proxy answer, for ApplyUseProxyAnswer to use.
    if (status == kStatusUseProxy)
        result.raw_headers = RawHeaders(request.get());
    return result;
}

// Content-Type is always sent. Proxy-Authorization with Basic credentials is added only when the
// settings send credentials, which the tests show never happens without a proxy. If HeaderLine
// refuses either header, the result is nullopt and the report is abandoned.
std::optional<std::string> RequestHeaders(const CProxySettings& proxy) {
    auto headers = HeaderLine("Content-Type", "application/x-www-form-urlencoded");
    if (headers && proxy.SendsCredentials()) {
        const auto authorization =
            HeaderLine("Proxy-Authorization", "Basic " + proxy.encoded_credentials());
        if (!authorization)
            return std::nullopt;
        *headers += *authorization;
    }
    return headers;
}

}  // namespace

int CPrevalenceReporter::ReportPest(const std::string& machine_id, std::int32_t pest_id,
                                    std::int32_t pvt, const std::string& pest_name,
                                    bool location_is_file, const std::string& location,
                                    CProxySettings* proxy_settings) const {
    // Without proxy settings, nothing is gathered or posted.
    if (proxy_settings == nullptr)
        return -1;
    PrevalenceForm form;
    form.pest_name = TrimBlanks(pest_name);
    const std::string place = TrimBlanks(location);
    form.pvt = pvt;
    if (location_is_file) {
        // The digest is taken only for a file location that can be read; otherwise md5 stays empty
        // and the report still goes out.
        if (const auto digest = ClientMd5::DigestFile(place))
            form.md5 = BytesToHex(*digest);
    }
    // The research box promises that nothing identifying leaves the computer.
    form.location = PlaceWithoutAccountNames(place, CurrentProfileFolders());
    form.machine_id = machine_id;
    form.country = SystemCountry();
    // The local date comes from the client clock, which tests replace with a fake.
    const SYSTEMTIME today = CurrentClientClock().LocalTime();
    form.date = FormatReportDate(today.wYear, today.wMonth, today.wDay);
    form.pest_id = pest_id;
    const std::string body = BuildPrevalenceFormBody(form);

    // The default stands unless GetUrl replaces it from the URL table.
    std::string url = kDefaultPrevalenceFormUrl;
    GetUrl(kPrevalenceFormUrlKey, url);
    // An address that SplitHttpUrl rejects, such as the https one in the tests, gives -1 before
    // any request is made.
    const auto address = SplitHttpUrl(url);
    if (!address)
        return -1;

    for (int attempt = 0; attempt < kMaxPrevalencePostAttempts; ++attempt) {
        // Headers are rebuilt on each attempt because an applied use-proxy answer may change the
        // proxy, and with it whether credentials are sent.
        const auto headers = RequestHeaders(*proxy_settings);
        if (!headers)
            return -1;
        const PostResult post = PostOnce(*address, *proxy_settings, *headers, body);
        if (post.status >= 200 && post.status <= 299)
            return 0;
        // Any other status, no answer (status 0), or a use-proxy answer the settings cannot apply
        // ends the report. For example, answers of 305, 305, 305 make three posts and then reach
        // the -1 below.
        if (post.status != kStatusUseProxy ||
            !proxy_settings->ApplyUseProxyAnswer(post.raw_headers))
            return -1;
    }
    return -1;
}

}  // namespace olvex
