/*
 * Reads and writes the four-flag active-protection settings file, and turns settings into the
 * status the windows show. ApplyActiveProtectionText and FormatActiveProtectionSettings convert
 * between the file's text and the settings. ReadActiveProtectionSettings and
 * WriteActiveProtectionSettings wrap them in ExclusiveFile opens, run through RetryWhileBusy,
 * which tries again only while another holder keeps the file.
 * ReadOrWriteFirstActiveProtectionSettings reads first and writes the recommended settings only
 * when that read finds no file. ProtectionStatusOf is the single status rule; ReadProtectionStatus
 * feeds it the file's settings, and the string-id and text functions word its result.
 */
#include "client/common/active_protection_settings.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <span>
#include <thread>
#include <utility>
#include <vector>

#include "client/common/program_names.h"
#include "olvex/core/file_io.h"
#include "olvex/core/native_file.h"

#ifdef _WIN32
#include "win/unique.h"
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace olvex {
namespace {

// Keys in file order, matched by index to the four values in FormatActiveProtectionSettings;
// reading ignores them and goes by position.
constexpr const char* kKeys[] = {"mem", "cookies", "heur", "onboot"};
// The file holds four short lines; a larger one is read this far only.
constexpr std::uint64_t kMostBytesRead = 1 << 20;

// What one open try found: only kBusy makes RetryWhileBusy try again, and the read and write
// functions map each result onto a SettingsFileStatus.
enum class OpenResult { kOpened, kMissing, kBusy, kFailed };

// The settings file opened with no sharing: for reading an existing file,
// or for writing a file made or emptied once it is ours.
class ExclusiveFile {
  public:
#ifdef _WIN32
    // Share mode 0 makes the open itself fail with a sharing violation while another handle is
    // open, so a held file is reported kBusy; CREATE_ALWAYS makes or empties the file only once
    // that open has succeeded.
    OpenResult Open(const std::string& path, bool for_writing) {
        file_.reset(CreateFileA(path.c_str(), for_writing ? GENERIC_WRITE : GENERIC_READ, 0,
                                nullptr, for_writing ? CREATE_ALWAYS : OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
        if (file_)
            return OpenResult::kOpened;
        // Both not-found codes mean kMissing, so a missing folder on the path reads like a missing
        // file; any other error is kFailed and is not retried.
        switch (GetLastError()) {
            case ERROR_FILE_NOT_FOUND:
            case ERROR_PATH_NOT_FOUND:
                return OpenResult::kMissing;
            case ERROR_SHARING_VIOLATION:
            case ERROR_LOCK_VIOLATION:
                return OpenResult::kBusy;
            default:
                return OpenResult::kFailed;
        }
    }
    NativeFile native() const {
        return file_.get();
    }

  private:
    win::UniqueHandle file_;
#else
    ExclusiveFile() = default;
    // Closing on destruction means each try's file, declared inside the attempt lambda, is closed
    // and its lock dropped before RetryWhileBusy sleeps.
    ~ExclusiveFile() {
        Close();
    }
    // Copying is deleted because two copies would both close the same descriptor.
    ExclusiveFile(const ExclusiveFile&) = delete;
    ExclusiveFile& operator=(const ExclusiveFile&) = delete;

    // Elsewhere an exclusive lock stands for "no sharing" between the
    // programs that take it.
    OpenResult Open(const std::string& path, bool for_writing) {
        // O_CREAT without O_TRUNC makes a missing file but does not empty an existing one here, so
        // a file another program has locked is left whole; the ftruncate below runs only after the
        // lock is ours.
        file_ = open(path.c_str(),
                     for_writing ? (O_WRONLY | O_CREAT | O_CLOEXEC) : (O_RDONLY | O_CLOEXEC), 0644);
        if (file_ < 0)
            return errno == ENOENT || errno == ENOTDIR ? OpenResult::kMissing : OpenResult::kFailed;
        // LOCK_NB makes a held lock fail at once with EWOULDBLOCK, which becomes kBusy; other
        // flock errors are kFailed. The descriptor is closed on either failure, so a retry opens
        // afresh.
        if (flock(file_, LOCK_EX | LOCK_NB) != 0) {
            const bool busy = errno == EWOULDBLOCK;
            Close();
            return busy ? OpenResult::kBusy : OpenResult::kFailed;
        }
        if (for_writing && ftruncate(file_, 0) != 0) {
            Close();
            return OpenResult::kFailed;
        }
        return OpenResult::kOpened;
    }
    void Close() {
        // std::exchange sets file_ to -1 before closing, so a second Close, such as the
        // destructor's after a failed Open, does nothing.
        if (file_ >= 0)
            close(std::exchange(file_, -1));
    }

    NativeFile native() const {
        return file_;
    }

  private:
    NativeFile file_ = -1;
#endif
};

// Runs attempt up to the settings file's number of times while it answers
// kBusy, sleeping between tries (not after the last).
template <typename Attempt>
SettingsFileStatus RetryWhileBusy(const RetrySleep& sleep, Attempt&& attempt) {
    SettingsFileStatus status = SettingsFileStatus::kBusy;
    // With kSettingsFileAttempts at 5 and a first sleep of 250 ms, a file held throughout gives
    // sleeps of 250, 500, 1000 and 2000 ms (250 shifted left by n for n from 0 to 3), then kBusy.
    for (int n = 0; n < kSettingsFileAttempts; ++n) {
        status = attempt();
        // kDone, kMissing and kFailed end the loop at once, with no sleep.
        if (status != SettingsFileStatus::kBusy)
            return status;
        if (n + 1 < kSettingsFileAttempts)
            sleep(kSettingsFileFirstSleepMs << n);
    }
    return status;
}

// Adds one separator only when folder is non-empty and does not already end in kPathSeparator or
// '/'; an empty folder gives the name alone.
std::string Join(const std::string& folder, const char* name) {
    std::string path = folder;
    if (!path.empty() && path.back() != kPathSeparator && path.back() != '/')
        path.push_back(kPathSeparator);
    return path + name;
}

// Makes the folder unless it exists; false when it is not there afterwards.
bool MakeFolder(const std::string& path) {
    // The error_code overloads keep both calls from throwing. create_directory makes one level
    // only, so the parent must already exist; an existing folder counts as success because
    // is_directory decides.
    std::error_code error;
    std::filesystem::create_directory(path, error);
    return std::filesystem::is_directory(path, error);
}

}  // namespace

// Each pass takes one line, ending in CR LF or LF, and applies it to the next flag in file order,
// so an empty or unrecognised line still uses up its position. Example: "\r\n\r\nheur=off" leaves
// memory and cookies and clears heuristics. The loop stops when the text runs out, so a short file
// leaves the later flags as they were, and lines past the fourth are never looked at.
void ApplyActiveProtectionText(std::string_view text, ActiveProtectionSettings& settings) {
    int* const flags[] = {&settings.memory, &settings.cookies, &settings.heuristics,
                          &settings.on_boot};
    for (int* flag : flags) {
        if (text.empty())
            return;
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // With no LF left, this line is the last and the text becomes empty, which ends the loop
        // on the next pass.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r')  // the CR LF line end
            line.remove_suffix(1);
        // Only the first '=' splits, so "mem=x=off" gives the value "x=off", which matches neither
        // word. Only trailing spaces are trimmed (not tabs or leading spaces), and the comparison
        // is case-sensitive.
        const std::size_t equals = line.find('=');
        std::string_view value = equals == std::string_view::npos ? line : line.substr(equals + 1);
        while (!value.empty() && value.back() == ' ')
            value.remove_suffix(1);
        if (value == "on")
            *flag = 1;
        else if (value == "off")
            *flag = 0;
    }
}

// Only exactly 1 is written "on"; 0, 2 or -1 are all written "off", so reading the text back gives
// 0 for every value other than 1.
std::string FormatActiveProtectionSettings(const ActiveProtectionSettings& settings) {
    const int values[] = {settings.memory, settings.cookies, settings.heuristics, settings.on_boot};
    std::string text;
    for (int i = 0; i < 4; ++i) {
        text += kKeys[i];
        text += values[i] == 1 ? "=on\r\n" : "=off\r\n";
    }
    return text;
}

// Joins the common folder, kCompanyFolder, kProductFolder and kProtectionSettingsFile with one
// separator each. WriteActiveProtectionSettings builds the same path itself so it can make the two
// folders on the way.
std::string ActiveProtectionSettingsPath(const std::string& common_app_data) {
    return Join(
        Join(Join(common_app_data, names::kCompanyFolder.c_str()), names::kProductFolder.c_str()),
        names::kProtectionSettingsFile.c_str());
}

void SleepMilliseconds(unsigned milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

SettingsFileStatus ReadActiveProtectionSettings(const std::string& path,
                                                ActiveProtectionSettings& settings,
                                                const RetrySleep& sleep) {
    // The file is opened inside the attempt, so each retry opens afresh and the previous try's
    // file is out of scope before the sleep.
    return RetryWhileBusy(sleep, [&] {
        ExclusiveFile file;
        switch (file.Open(path, false)) {
            case OpenResult::kMissing:
                return SettingsFileStatus::kMissing;
            case OpenResult::kBusy:
                return SettingsFileStatus::kBusy;
            case OpenResult::kFailed:
                return SettingsFileStatus::kFailed;
            case OpenResult::kOpened:
                break;
        }
        // A size or read failure is kFailed and is not retried.
        const auto size = SizeOf(file.native());
        if (!size)
            return SettingsFileStatus::kFailed;
        // The buffer is the file's size, capped at kMostBytesRead (1048576 bytes). Only the *got
        // bytes actually read are parsed, so an empty file parses as empty text and still gives
        // kDone, with the settings unchanged.
        std::vector<std::uint8_t> bytes(*size < kMostBytesRead ? *size : kMostBytesRead);
        const auto got = ReadUpTo(file.native(), 0, bytes);
        if (!got)
            return SettingsFileStatus::kFailed;
        // Settings change only here, after the open and read have succeeded, so kMissing, kBusy
        // and kFailed leave them as they were.
        ApplyActiveProtectionText(
            std::string_view(reinterpret_cast<const char*>(bytes.data()), *got), settings);
        return SettingsFileStatus::kDone;
    });
}

SettingsFileStatus WriteActiveProtectionSettings(const std::string& common_app_data,
                                                 const ActiveProtectionSettings& settings,
                                                 const RetrySleep& sleep) {
    std::error_code error;
    // The common folder must already exist and is never made; an empty path is refused before any
    // filesystem call.
    if (common_app_data.empty() || !std::filesystem::is_directory(common_app_data, error))
        return SettingsFileStatus::kFailed;
    const std::string company = Join(common_app_data, names::kCompanyFolder.c_str());
    const std::string product = Join(company, names::kProductFolder.c_str());
    // Both folders are made, and the text formatted, once before the retry loop, so a busy file
    // only costs reopen attempts.
    if (!MakeFolder(company) || !MakeFolder(product))
        return SettingsFileStatus::kFailed;
    const std::string text = FormatActiveProtectionSettings(settings);
    const std::string path = Join(product, names::kProtectionSettingsFile.c_str());
    return RetryWhileBusy(sleep, [&] {
        ExclusiveFile file;
        switch (file.Open(path, true)) {
            case OpenResult::kBusy:
                return SettingsFileStatus::kBusy;
            // Opening for writing makes the file, so kMissing here means a folder vanished after
            // MakeFolder; it is reported as kFailed, leaving kMissing to mean a missing file on
            // reads.
            case OpenResult::kMissing:
            case OpenResult::kFailed:
                return SettingsFileStatus::kFailed;
            case OpenResult::kOpened:
                break;
        }
        // The whole text goes into a file just made or emptied, so nothing from the old content
        // survives, such as a fifth line.
        const std::span<const std::uint8_t> bytes(
            reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
        return WriteAll(file.native(), bytes) ? SettingsFileStatus::kDone
                                              : SettingsFileStatus::kFailed;
    });
}

SettingsFileStatus ReadOrWriteFirstActiveProtectionSettings(const std::string& common_app_data,
                                                            ActiveProtectionSettings& settings,
                                                            const RetrySleep& sleep) {
    const SettingsFileStatus read = ReadActiveProtectionSettings(
        ActiveProtectionSettingsPath(common_app_data), settings, sleep);
    // kDone, kBusy and kFailed from the read are returned as they are, so an existing file is
    // never replaced, even one that is held or cannot be read.
    if (read != SettingsFileStatus::kMissing)
        return read;
    // A failed write reports kMissing rather than the write's own status, and leaves settings
    // untouched; they take the recommended values only after the write succeeds.
    if (WriteActiveProtectionSettings(common_app_data, kRecommendedActiveProtectionSettings,
                                      sleep) != SettingsFileStatus::kDone)
        return SettingsFileStatus::kMissing;
    settings = kRecommendedActiveProtectionSettings;
    return SettingsFileStatus::kDone;
}

int ProtectionStatusStringId(ProtectionStatus status) {
    // kProtecting, and any value outside the enum, reaches the final return and gives
    // kProtectingStringId (146).
    switch (status) {
        case ProtectionStatus::kStopped:
            return kStoppedStringId;
        case ProtectionStatus::kNotProtecting:
            return kNotProtectingStringId;
        case ProtectionStatus::kPaused:
            return kPausedStringId;
        case ProtectionStatus::kProtecting:
            break;
    }
    return kProtectingStringId;
}

const char* ProtectionStatusText(ProtectionStatus status) {
    // As with the string ids, kProtecting and any unlisted value end at the final "Protecting your
    // computer".
    switch (status) {
        case ProtectionStatus::kStopped:
            return "Stopped";
        case ProtectionStatus::kNotProtecting:
            return "Active Protection is not protecting your computer.";
        case ProtectionStatus::kPaused:
            return "Active Protection is paused while a scan runs.";
        case ProtectionStatus::kProtecting:
            break;
    }
    return "Protecting your computer";
}

ProtectionStatus ProtectionStatusOf(bool protection_running, bool cannot_scan,
                                    const ActiveProtectionSettings& settings, bool paused) {
    // Order matters: a stopped protection is kStopped even when cannot_scan or paused is set. One
    // that cannot scan, or has memory and cookies both 0, is kNotProtecting even when paused.
    // Heuristics and on_boot play no part.
    if (!protection_running)
        return ProtectionStatus::kStopped;
    if (cannot_scan || (settings.memory == 0 && settings.cookies == 0))
        return ProtectionStatus::kNotProtecting;
    return paused ? ProtectionStatus::kPaused : ProtectionStatus::kProtecting;
}

ProtectionStatus ReadProtectionStatus(bool protection_running, const std::string& common_app_data,
                                      const RetrySleep& sleep) {
    // Returns before any file access, so nothing is read while the protection is stopped.
    if (!protection_running)
        return ProtectionStatus::kStopped;
    ActiveProtectionSettings settings;
    // Any result other than kDone, including kBusy after every retry, resets to the defaults
    // (memory and cookies off), which gives kNotProtecting.
    if (ReadActiveProtectionSettings(ActiveProtectionSettingsPath(common_app_data), settings,
                                     sleep) != SettingsFileStatus::kDone)
        settings = ActiveProtectionSettings();
    // cannot_scan is passed as false and paused is left false, so this path never gives kPaused or
    // reports an inability to scan.
    return ProtectionStatusOf(true, false, settings);
}

}  // namespace olvex
