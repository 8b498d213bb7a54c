/*
 * Finds the machine's folders, the product's install and data folders and the running program's
 * own file. It also formats times and retries reads of shared files. Folders and time are read
 * through CurrentClientFolders and CurrentClientClock. These return the system objects unless a
 * Scoped object has placed a replacement in g_folders or g_clock, and each scope restores the
 * previous pointer, so scopes nest. ReadClientInstallFolder reads the registry value and builds an
 * InstallFolderMachine with the long-path check, the reserved folders, the package folder and the
 * own folder. ConfineInstallFolder then judges the value, and the program's own folder is used
 * when it refuses. ConfinedSuiteFolder applies the same rule but also requires the suite's program
 * to be in the folder.
 */
#include "client/common/client_environment.h"

#include <msi.h>
#include <shlobj.h>

#include <array>
#include <cstdio>
#include <vector>

#include "client/common/activity_log_file.h"
#include "client/common/install_folder.h"
#include "client/common/program_names.h"
#include "client/common/swap_places.h"
#include "olvex/core/file_io.h"
#include "olvex/core/full_path.h"
#include "win/unique.h"

namespace olvex {
namespace {

// A folder the system names, without a trailing backslash (a drive's root
// keeps its own); made when missing when asked to.
std::optional<std::string> ShellFolder(int csidl, bool create) {
    std::array<char, MAX_PATH + 1> path{};
    // With create set, CSIDL_FLAG_CREATE makes a missing folder. An empty result counts as no
    // folder.
    if (FAILED(SHGetFolderPathA(nullptr, create ? csidl | CSIDL_FLAG_CREATE : csidl, nullptr,
                                SHGFP_TYPE_CURRENT, path.data())) ||
        path[0] == '\0')
        return std::nullopt;
    std::string folder(path.data());
    // Trailing backslashes are removed down to three characters, so "C:\" keeps its root backslash
    // while "D:\Data\" becomes "D:\Data".
    while (folder.size() > 3 && folder.back() == '\\')
        folder.pop_back();
    return folder;
}

// The product key's "InstallPath" when it is a string (up to its first
// zero); nullopt when there is none, it is of another type or too long.
std::optional<std::string> InstallPathValue(const std::string& product_key) {
    win::UniqueKey key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, product_key.c_str(), 0, KEY_READ, key.put()) !=
        ERROR_SUCCESS)
        return std::nullopt;
    // The buffer holds one zeroed byte more than the size passed. A value of exactly
    // kMaxInstallPathValueBytes without its own terminator still ends in a zero, and a longer
    // value makes the query fail, giving nullopt.
    std::vector<char> data(kMaxInstallPathValueBytes + 1, '\0');
    DWORD type = 0;
    DWORD size = kMaxInstallPathValueBytes;
    if (RegQueryValueExA(key.get(), kInstallPathValue, nullptr, &type,
                         reinterpret_cast<BYTE*>(data.data()), &size) != ERROR_SUCCESS ||
        type != REG_SZ)
        return std::nullopt;
    // Building from data() stops at the first zero, so anything after an embedded zero is dropped.
    return std::string(data.data());
}

// The folders this machine keeps for itself, which no install may be or
// hold, each in its long plain form.
std::vector<ReservedFolder> ReservedInstallFolders() {
    std::vector<ReservedFolder> reserved;
    const MultiByteText& mb = AnsiPathText();
    // add skips a folder the system does not name and any path LongFullPath refuses.
    const auto add = [&](const std::optional<std::string>& folder, const char* what) {
        if (!folder)
            return;
        if (const auto plain = LongFullPath(*folder))
            reserved.push_back({*plain, what});
    };
    std::array<char, MAX_PATH + 1> path{};
    // A too-small buffer makes these calls return the size they need. So length >= MAX_PATH, like
    // 0, means no usable path.
    if (const UINT length = GetWindowsDirectoryA(path.data(), MAX_PATH);
        length > 0 && length < MAX_PATH)
        add(std::string(path.data(), length), "the Windows folder");
    if (const UINT length = GetSystemDirectoryA(path.data(), MAX_PATH);
        length > 0 && length < MAX_PATH)
        add(std::string(path.data(), length), "the system folder");
    // Where the x86 folder and its counterpart are the same folder, the list holds that folder
    // twice.
    add(ShellFolder(CSIDL_SYSTEMX86, false), "the system folder");
    add(ShellFolder(CSIDL_PROGRAM_FILES, false), "the Program Files folder");
    add(ShellFolder(CSIDL_PROGRAM_FILESX86, false), "the Program Files folder");
    add(ShellFolder(CSIDL_PROGRAM_FILES_COMMON, false), "the common program-files folder");
    add(ShellFolder(CSIDL_PROGRAM_FILES_COMMONX86, false), "the common program-files folder");
    add(ShellFolder(CSIDL_COMMON_APPDATA, false), "the common application-data folder");
    add(ShellFolder(CSIDL_PERSONAL, false), "a documents folder");
    add(ShellFolder(CSIDL_COMMON_DOCUMENTS, false), "a documents folder");
    add(ShellFolder(CSIDL_DESKTOPDIRECTORY, false), "a desktop folder");
    add(ShellFolder(CSIDL_COMMON_DESKTOPDIRECTORY, false), "a desktop folder");
    // The user's profile and the folder that holds the profiles; the all
    // users' profile holds the common desktop.
    if (const auto profile = ShellFolder(CSIDL_PROFILE, false)) {
        if (const auto plain = LongFullPath(*profile)) {
            reserved.push_back({*plain, "a user profile"});
            add(std::string(FullPathFolder(*plain, mb)), "the folder of the user profiles");
        }
    }
    // The parent of the common desktop, for example "C:\Users\Public" for
    // "C:\Users\Public\Desktop", is reserved as a user profile.
    if (const auto desktop = ShellFolder(CSIDL_COMMON_DESKTOPDIRECTORY, false)) {
        if (const auto plain = LongFullPath(*desktop))
            add(std::string(FullPathFolder(*plain, mb)), "a user profile");
    }
    return reserved;
}

// Used as the rule's holds_file, so a suite folder must hold the marker file.
bool IsFileIn(const std::string& folder, std::string_view name) {
    return IsExistingFile(JoinPath(folder, name));
}

// The folder of the product's main program as the Windows Installer records
// it for the product's package, long and plain; nullopt when the package is
// not installed there (or records a path the rule refuses). The Installer's
// library comes from the system folder, and only for a value that needs it:
// a program started from the install folder, as every installed one is,
// never loads it.
std::optional<std::string> PackageInstallFolder() {
    using GetComponentPath = INSTALLSTATE(WINAPI*)(LPCSTR, LPCSTR, LPSTR, DWORD*);
    // msi.dll is loaded by its full path in the system folder, so the library search order is not
    // consulted.
    std::array<char, MAX_PATH + 1> system{};
    const UINT length = GetSystemDirectoryA(system.data(), MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return std::nullopt;
    const win::UniqueModule installer(
        LoadLibraryA(JoinPath(std::string(system.data(), length), "msi.dll").c_str()));
    if (!installer)
        return std::nullopt;
    const auto get_path = reinterpret_cast<GetComponentPath>(
        reinterpret_cast<void*>(GetProcAddress(installer.get(), "MsiGetComponentPathA")));
    if (get_path == nullptr)
        return std::nullopt;
    // 32768 characters allows the longest path Windows accepts. size goes in as the buffer size
    // and comes back as the length without the terminator, so a size of 0 or at least the buffer
    // size is refused.
    std::vector<char> path(32768, '\0');
    DWORD size = static_cast<DWORD>(path.size());
    // Only INSTALLSTATE_LOCAL counts. Any other state, such as absent or source, gives nullopt.
    if (get_path(names::kPackageProductCode.c_str(), names::kMainProgramComponent.c_str(),
                 path.data(), &size) != INSTALLSTATE_LOCAL ||
        size == 0 || size >= path.size())
        return std::nullopt;
    const auto program = LongFullPath(std::string(path.data(), size));
    if (!program)
        return std::nullopt;
    return std::string(FullPathFolder(*program, AnsiPathText()));
}

// The running program's own file, long and plain.
std::optional<std::string> OwnProgramFile() {
    std::array<char, MAX_PATH + 1> path{};
    // GetModuleFileNameA returns the buffer size when it truncates, so length >= MAX_PATH rejects
    // a cut path.
    const DWORD length = GetModuleFileNameA(nullptr, path.data(), MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return std::nullopt;
    const PathVerdict file = LongFullPath(std::string(path.data(), length));
    if (!file)
        return std::nullopt;
    return *file;
}

// CommonAppData and CommonProgramFiles create the folder when it is missing. InstallFolder reads
// the default product key again on every call.
class SystemFolders final : public ClientFolders {
  public:
    std::optional<std::string> CommonAppData() const override {
        return ShellFolder(CSIDL_COMMON_APPDATA, true);
    }
    std::optional<std::string> CommonProgramFiles() const override {
        return ShellFolder(CSIDL_PROGRAM_FILES_COMMON, true);
    }
    std::optional<std::string> InstallFolder() const override {
        ClientInstallFolder found = ReadClientInstallFolder();
        if (found.folder.empty())
            return std::nullopt;
        return std::move(found.folder);
    }
};

class SystemClock final : public ClientClock {
  public:
    SYSTEMTIME LocalTime() const override {
        SYSTEMTIME now{};
        GetLocalTime(&now);
        return now;
    }
    void Sleep(DWORD milliseconds) const override { ::Sleep(milliseconds); }
};

// Null means the system's sources. Only the Scoped classes set these pointers.
const ClientFolders* g_folders = nullptr;
const ClientClock* g_clock = nullptr;

bool MakeFolder(const std::string& path) {
    // A folder that already exists makes CreateDirectoryA fail, so the existence check makes that
    // case a success too.
    return CreateDirectoryA(path.c_str(), nullptr) || IsExistingFolder(path);
}

// What the install folder's rule asks of this machine.
InstallFolderMachine ThisMachine() {
    InstallFolderMachine machine;
    // Only an existing folder is turned into its long full form; anything else is refused.
    machine.long_folder = [](const std::string& plain) -> std::optional<std::string> {
        const PathVerdict folder =
            IsExistingFolder(plain) ? LongFullPath(plain) : win::Refuse("is no existing folder");
        if (!folder)
            return std::nullopt;
        return *folder;
    };
    machine.reserved = ReservedInstallFolders;
    return machine;
}

}  // namespace

std::optional<std::string> OwnProgramFolder() {
    const auto file = OwnProgramFile();
    if (!file)
        return std::nullopt;
    return std::string(FullPathFolder(*file, AnsiPathText())) + '\\';
}

ClientInstallFolder ReadClientInstallFolder(const std::string& product_key) {
    ClientInstallFolder found;
    const MultiByteText& mb = AnsiPathText();
    // Asked of the system once: the rule compares the value with it, and
    // its folder is the one taken when the value is missing or refused.
    const auto own = OwnProgramFile();
    // When the value is present, named and value are kept even if the rule then refuses it.
    if (const auto value = InstallPathValue(product_key)) {
        found.named = true;
        found.value = *value;
        InstallFolderMachine machine = ThisMachine();
        // Only this reading supplies the package folder and the own folder to the rule.
        // ConfinedSuiteFolder leaves them unset.
        machine.package_folder = PackageInstallFolder;
        if (own)
            machine.own_folder = std::string(FullPathFolder(*own, mb));
        const auto verdict = ConfineInstallFolder(*value, machine, mb);
        if (verdict) {
            // The trailing backslash is appended to the rule's result. For example, an accepted
            // "D:\Tools\App" becomes "D:\Tools\App\".
            found.folder = *verdict + '\\';
            return found;
        }
        found.refusal = verdict.reason();
    }
    // This covers a missing or refused value. When the own file is unknown as well, folder stays
    // empty.
    if (own)
        found.folder = std::string(FullPathFolder(*own, mb)) + '\\';
    return found;
}

win::Verdict<std::string> ConfinedSuiteFolder(const std::string& value) {
    InstallFolderMachine machine = ThisMachine();
    // The suite's folder must also hold the suite's program file, which IsFileIn checks.
    machine.marker_file_name = names::kSuiteProgramFile.c_str();
    machine.holds_file = IsFileIn;
    auto verdict = ConfineInstallFolder(value, machine, AnsiPathText());
    if (verdict)
        *verdict += '\\';
    return verdict;
}

const ClientFolders& SystemClientFolders() {
    // Function-local statics are built on the first call and shared afterwards.
    static const SystemFolders folders;
    return folders;
}

const ClientClock& SystemClientClock() {
    static const SystemClock clock;
    return clock;
}

const ClientFolders& CurrentClientFolders() {
    return g_folders != nullptr ? *g_folders : SystemClientFolders();
}

const ClientClock& CurrentClientClock() {
    return g_clock != nullptr ? *g_clock : SystemClientClock();
}

// The previous pointer is restored on destruction, so nested scopes must end in reverse order.
ScopedClientFolders::ScopedClientFolders(const ClientFolders& folders) : previous_(g_folders) {
    g_folders = &folders;
}

ScopedClientFolders::~ScopedClientFolders() {
    g_folders = previous_;
}

ScopedClientClock::ScopedClientClock(const ClientClock& clock) : previous_(g_clock) {
    g_clock = &clock;
}

ScopedClientClock::~ScopedClientClock() {
    g_clock = previous_;
}

ProductFolder MakeProductDataFolder() {
    ProductFolder result;
    // The folder comes from the current source, so a test's replacement redirects the product
    // folder.
    const auto common = CurrentClientFolders().CommonAppData();
    if (!common) {
        result.error = ProductFolderError::kNoCommonAppData;
        return result;
    }
    const std::string company = JoinPath(*common, names::kCompanyFolder.c_str());
    // CreateDirectoryA makes one level at a time, so the company folder comes before the product
    // folder.
    if (!MakeFolder(company)) {
        result.error = ProductFolderError::kCompanyFolder;
        return result;
    }
    const std::string product = JoinPath(company, names::kProductFolder.c_str());
    if (!MakeFolder(product)) {
        result.error = ProductFolderError::kProductFolder;
        return result;
    }
    result.path = product + '\\';
    // Problem lines that waited for the folder are written once it exists.
    WriteWaitingProblemLines(result.path + names::kActivityLogFile.c_str());
    return result;
}

std::optional<std::string> ExistingProductDataFolder() {
    const auto common = CurrentClientFolders().CommonAppData();
    if (!common)
        return std::nullopt;
    // Unlike MakeProductDataFolder, this creates nothing.
    const std::string folder =
        JoinPath(JoinPath(*common, names::kCompanyFolder.c_str()), names::kProductFolder.c_str());
    if (!IsExistingFolder(folder))
        return std::nullopt;
    return folder + '\\';
}

std::optional<std::string> ReadFileMadeWhenMissing(const std::string& path, int attempts,
                                                   std::uint64_t most_bytes, DWORD* last_error,
                                                   bool* too_large) {
    // Cleared first, so it reads true only when this call met a file that is too large.
    if (too_large != nullptr)
        *too_large = false;
    std::string text;
    const bool read = RetryWithBackoff(attempts, [&] {
        // Made when missing and closed again at once.
        if (!win::UniqueHandle(CreateFileA(path.c_str(), GENERIC_READ,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                           FILE_ATTRIBUTE_NORMAL, nullptr))) {
            if (last_error != nullptr)
                *last_error = GetLastError();
            return AttemptResult::kRetry;
        }
        const FileBytes bytes = ReadWholeFile(path, most_bytes);
        if (!bytes) {
            if (last_error != nullptr)
                *last_error = GetLastError();
            // A file that is too large stops the retries only when the caller asked about it;
            // otherwise it is retried like any other failure. With 5 attempts the sleeps are 250,
            // 500, 1000 and 2000 ms.
            if (bytes.error == FileError::kTooLarge && too_large != nullptr) {
                *too_large = true;
                return AttemptResult::kGiveUp;
            }
            return AttemptResult::kRetry;
        }
        text.assign(bytes.bytes.begin(), bytes.bytes.end());
        return AttemptResult::kDone;
    });
    if (!read)
        return std::nullopt;
    return text;
}

bool CanCreateFile(const std::string& path) {
    // "w+" creates the file, or empties an existing one. Returning true also requires that the
    // file was removed again.
    FILE* file = std::fopen(path.c_str(), "w+");
    if (file == nullptr)
        return false;
    std::fclose(file);
    return std::remove(path.c_str()) == 0;
}

// For example, JoinPath("C:\a\", "\b") gives "C:\a\b". An empty folder gives the name alone, with
// its leading separators removed.
std::string JoinPath(std::string_view folder, std::string_view name) {
    std::string path(folder);
    if (!path.empty() && path.back() != '\\' && path.back() != '/')
        path += '\\';
    while (!name.empty() && (name.front() == '\\' || name.front() == '/'))
        name.remove_prefix(1);
    path += name;
    return path;
}

std::string FormatDateTime(const SYSTEMTIME& local, LCID locale) {
    std::array<char, 128> date{};
    std::array<char, 128> time{};
    // A part that fails to format is left empty, so two failures give just "-".
    if (GetDateFormatA(locale, 0, &local, nullptr, date.data(), static_cast<int>(date.size())) == 0)
        date[0] = '\0';
    if (GetTimeFormatA(locale, 0, &local, nullptr, time.data(), static_cast<int>(time.size())) == 0)
        time[0] = '\0';
    return std::string(date.data()) + "-" + time.data();
}

std::string FormatCurrentDateTime(LCID locale) {
    return FormatDateTime(CurrentClientClock().LocalTime(), locale);
}

std::uint64_t FileTimeOf(const SYSTEMTIME& time) {
    FILETIME file_time{};
    if (!SystemTimeToFileTime(&time, &file_time))
        return 0;
    // The high and low halves combine into one count of 100-ns intervals.
    return (static_cast<std::uint64_t>(file_time.dwHighDateTime) << 32) | file_time.dwLowDateTime;
}

}  // namespace olvex
