// What the client programs ask of the machine through replaceable sources,
// so that tests point them at scratch folders and a clock of their own: the
// common application-data, common program-files and install folders, the
// local time and the sleeps between retries of a shared file. Built on them:
// the product's data folder, the retry rule and the date-time texts.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "client/common/program_names.h"
#include "win/verdict.h"

namespace olvex {

// The product's key under HKEY_LOCAL_MACHINE and its install folder value.
inline constexpr const char* kProductRegistryKey = names::kProductKey.c_str();
inline constexpr char kInstallPathValue[] = "InstallPath";
// Longest "InstallPath" read: far more than any path; the rule refuses
// what is longer than a path may be.
inline constexpr unsigned long kMaxInstallPathValueBytes = 4096;

class ClientFolders {
  public:
    virtual ~ClientFolders() = default;
    // The common application-data folder (made when missing), without a
    // trailing backslash; nullopt when the system names none.
    virtual std::optional<std::string> CommonAppData() const = 0;
    // The common program-files folder (made when missing), without a
    // trailing backslash.
    virtual std::optional<std::string> CommonProgramFiles() const = 0;
    // The install folder with a trailing backslash: the folder the product
    // key's "InstallPath" names when the rule takes it, else the folder of
    // the program's own file (ReadClientInstallFolder).
    virtual std::optional<std::string> InstallFolder() const = 0;
};

class ClientClock {
  public:
    virtual ~ClientClock() = default;
    virtual SYSTEMTIME LocalTime() const = 0;
    virtual void Sleep(DWORD milliseconds) const = 0;
};

const ClientFolders& SystemClientFolders();
const ClientClock& SystemClientClock();

// The sources the library asks: the system's unless a test replaced them.
const ClientFolders& CurrentClientFolders();
const ClientClock& CurrentClientClock();

// The folder of the running program's own file, long and plain, with a
// trailing backslash; nullopt when it cannot be read.
std::optional<std::string> OwnProgramFolder();

// The install folder as the programs take it (install_folder.h).
struct ClientInstallFolder {
    // With a trailing backslash: the folder "InstallPath" names when the rule
    // takes it, else the program's own folder; empty when neither is known.
    std::string folder;
    bool named =
        false;  // the key holds a string value "InstallPath" (kMaxInstallPathValueBytes at most)
    std::string value;    // that value
    std::string refusal;  // why it was not taken; empty when it was or none was named
};
ClientInstallFolder ReadClientInstallFolder(const std::string& product_key = kProductRegistryKey);

// The suite's folder, as a value of the suite's key names it, when it
// passes the install folder's path rules (none of the system's folders) and
// holds the suite's program: with a trailing backslash; else why not. The
// updater writes the suite's files there
// and the main program's shortcut starts its program. No package records
// the suite's folder (setup copies the suite's files and records only this
// value, which it checks the same way), so the value is trusted as setup
// trusts it: as the key is, which only administrators write.
win::Verdict<std::string> ConfinedSuiteFolder(const std::string& value);

// Replace a source for their lifetime (tests only; not thread-safe against
// code running at the same time).
class ScopedClientFolders {
  public:
    explicit ScopedClientFolders(const ClientFolders& folders);
    ~ScopedClientFolders();
    ScopedClientFolders(const ScopedClientFolders&) = delete;
    ScopedClientFolders& operator=(const ScopedClientFolders&) = delete;

  private:
    const ClientFolders* previous_;
};

class ScopedClientClock {
  public:
    explicit ScopedClientClock(const ClientClock& clock);
    ~ScopedClientClock();
    ScopedClientClock(const ScopedClientClock&) = delete;
    ScopedClientClock& operator=(const ScopedClientClock&) = delete;

  private:
    const ClientClock* previous_;
};

// Shared small files are retried: up to 5 attempts to read, 7 to append,
// sleeping 250 << n ms after failed attempt n (none after the last).
inline constexpr int kReadAttempts = 5;
inline constexpr int kAppendAttempts = 7;
inline constexpr DWORD kFirstRetrySleepMs = 250;

enum class AttemptResult { kDone, kRetry, kGiveUp };

// Runs attempt until it is done or gives up, at most attempts times, sleeping
// on the current clock between tries. True when an attempt was done.
template <typename Attempt>
bool RetryWithBackoff(int attempts, Attempt&& attempt) {
    for (int n = 0; n < attempts; ++n) {
        const AttemptResult result = attempt();
        if (result == AttemptResult::kDone)
            return true;
        if (result == AttemptResult::kGiveUp)
            return false;
        if (n + 1 < attempts)
            CurrentClientClock().Sleep(kFirstRetrySleepMs << n);
    }
    return false;
}

// A small shared file read whole: opened for reading and made empty when
// missing (never truncated), with up to attempts tries spaced as
// RetryWithBackoff spaces them. nullopt when no try read it (a file over
// most_bytes included); *last_error, when asked, then holds the system's
// error of the last failed try. A caller that asks for too_large learns of a
// file over most_bytes at once: it is not tried again (it does not shrink).
std::optional<std::string> ReadFileMadeWhenMissing(const std::string& path, int attempts,
                                                   std::uint64_t most_bytes,
                                                   DWORD* last_error = nullptr,
                                                   bool* too_large = nullptr);

enum class ProductFolderError {
    kNone,
    kNoCommonAppData,  // the system names no common application-data folder
    kCompanyFolder,    // "XJ" cannot be made
    kProductFolder,    // "KelvanGorsewatch" cannot be made
};

struct ProductFolder {
    ProductFolderError error = ProductFolderError::kNone;
    std::string path;  // with a trailing backslash
    explicit operator bool() const { return error == ProductFolderError::kNone; }
};

// The product's folder under the common application-data folder, made
// (with "XJ") when missing. The problem lines this process met before the
// folder was there (LogProblemLine) are written into its activity log then.
ProductFolder MakeProductDataFolder();

// The product's folder under the common application-data folder when it
// exists already (with a trailing backslash); nullopt otherwise. A problem
// a program meets before it made its folders is logged there; no folder is
// made for it (the line waits for MakeProductDataFolder).
std::optional<std::string> ExistingProductDataFolder();

// folder and name joined by exactly one backslash.
std::string JoinPath(std::string_view folder, std::string_view name);

// Whether this account may create the file: creates it as fopen "w+" does
// and removes it again.
bool CanCreateFile(const std::string& path);

// The local date in the locale's short date format, "-", the local time in
// its time format.
std::string FormatDateTime(const SYSTEMTIME& local, LCID locale = LOCALE_USER_DEFAULT);
// The same for the current clock's time.
std::string FormatCurrentDateTime(LCID locale = LOCALE_USER_DEFAULT);

// The FILETIME (as a number) of a time, taken as it is (a local time gives a
// local FILETIME); 0 for an invalid time.
std::uint64_t FileTimeOf(const SYSTEMTIME& time);

}  // namespace olvex
