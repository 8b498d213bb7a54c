/*
 * Writes entries from the engine itself to the shared log. WriteEngineLogEntry settles the base
 * folder, makes its Logs folder, and hands AppendLogEntry a composer. The composer stamps the text
 * with the id it is given and with the date, time and user name, which are taken once before the
 * append. TheEngineLog wraps this in an EngineLogWriter that discards the result.
 */
#include "olvex/core/engine_event_log.h"

#include <windows.h>

#include "olvex/com/module.h"
#include "olvex/core/ansi_code_page.h"
#include "olvex/core/os_utilities.h"

namespace olvex {
namespace {

// Today's date or the time now, in the system default locale's format.
std::string FormattedNow(bool date) {
    char text[256] = {};
    const int length =
        date ? GetDateFormatA(LOCALE_SYSTEM_DEFAULT, 0, nullptr, nullptr, text, sizeof text)
             : GetTimeFormatA(LOCALE_SYSTEM_DEFAULT, 0, nullptr, nullptr, text, sizeof text);
    // A positive length counts the terminating NUL, hence the - 1; a failed call gives an empty
    // stamp, which the header says is left out.
    return length > 0 ? std::string(text, static_cast<std::size_t>(length - 1)) : std::string();
}

std::string UserName() {
    std::string name(4096, '\0');
    DWORD size = static_cast<DWORD>(name.size());
    if (!GetUserNameA(name.data(), &size))
        return {};
    // The name is cut at its first NUL, so the 4096-byte buffer's unused bytes are dropped.
    name.resize(name.find('\0') == std::string::npos ? name.size() : name.find('\0'));
    return name;
}

}  // namespace

LogStamps CurrentLogStamps() {
    return {FormattedNow(true), FormattedNow(false), UserName()};
}

bool WriteEngineLogEntry(const std::string& base_folder, std::string_view entry_text) {
    const MultiByteText mb = AnsiCodePageText();
    std::string base = base_folder.empty()
                           ? GetModuleFolder(com::ThisModule()).value_or(std::string())
                           : base_folder;
    if (base.empty())
        return false;
    // base is non-empty here, so size() - 1 is valid; a trailing backslash is dropped so the
    // joined path has a single separator.
    if (mb.FindLast(base, '\\') == base.size() - 1)
        base.pop_back();
    const std::string folder = base + "\\" + std::string(kLogFolderName);
    // The result is not checked: the folder may already exist, and if it cannot be made the append
    // that follows fails to open the log and returns false.
    CreateDirectoryA(folder.c_str(), nullptr);
    // The stamps are read before AppendLogEntry runs, so the composer it calls only formats text.
    const LogStamps stamps = CurrentLogStamps();
    const auto compose = [&](std::int64_t id) {
        return StampLogEntryText(entry_text, id, stamps, mb);
    };
    return AppendLogEntry(folder + "\\" + std::string(kLogFileName), mb, compose) ==
           LogAppendResult::kAppended;
}

EngineLogWriter TheEngineLog() {
    return [](const std::string& base_folder, std::string_view entry_text) {
        WriteEngineLogEntry(base_folder, entry_text);
    };
}

}  // namespace olvex
