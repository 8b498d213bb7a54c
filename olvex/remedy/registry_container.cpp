/*
 * Turns registry data into REGEDIT4 text containers and imports it back. Writing parses a location
 * into a root and a key path, reads either one value or a whole key tree depth-first, and hands
 * them to Regedit4Writer, whose text becomes the container file. Importing keeps the container
 * open against changes, parses it and refuses any key outside the item's own key, then runs
 * regedit in a job that ends it when the job is closed, with a time limit. Success is judged by
 * comparing the registry with the parsed text, and the container is deleted only after that check
 * passes.
 */
#include "olvex/remedy/registry_container.h"

#include <algorithm>
#include <array>
#include <vector>

#include "olvex/core/ansi_code_page.h"
#include "olvex/core/ascii_case.h"
#include "olvex/core/file_io.h"
#include "olvex/remedy/session_archive.h"
#include "win/unique.h"

namespace olvex {
namespace {

struct RootName {
    const char* word;
    HKEY root;
};
// Root words in lower case: ParseRegistryKeyText matches them exactly, while ParseRegistryKeyPath
// ignores ASCII case.
const std::array<RootName, 4> kRoots = {{
    {"hkey_local_machine", HKEY_LOCAL_MACHINE},
    {"hkey_current_user", HKEY_CURRENT_USER},
    {"hkey_classes_root", HKEY_CLASSES_ROOT},
    {"hkey_users", HKEY_USERS},
}};

// A value's type and bytes, read whatever its size.
std::optional<RegistryValue> ReadValue(HKEY key, const std::string& name, LONG& status) {
    RegistryValue value;
    value.name = name;
    DWORD size = 0;
    DWORD type = 0;
    status = RegQueryValueExA(key, name.c_str(), nullptr, &type, nullptr, &size);
    for (int attempt = 0; status == ERROR_SUCCESS || status == ERROR_MORE_DATA; ++attempt) {
        value.data.resize(size + 2);  // room for a terminator some types lack
        DWORD got = static_cast<DWORD>(value.data.size());
        status = RegQueryValueExA(key, name.c_str(), nullptr, &type, value.data.data(), &got);
        if (status == ERROR_SUCCESS) {
            value.data.resize(got);
            value.type = type;
            return value;
        }
        if (status != ERROR_MORE_DATA || attempt > 8)
            break;
        size = std::max<DWORD>(got, size * 2);
    }
    return std::nullopt;
}

// The longest subkey name, value name and value data, used to size buffers; they stay zero when
// the query fails, and EnumValue's retry then grows them.
struct KeyInfo {
    DWORD max_subkey_name = 0;
    DWORD max_value_name = 0;
    DWORD max_value_data = 0;
};

KeyInfo QueryKeyInfo(HKEY key) {
    KeyInfo info;
    RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, &info.max_subkey_name, nullptr,
                     nullptr, &info.max_value_name, &info.max_value_data, nullptr, nullptr);
    return info;
}

enum class EnumStatus { kValue, kEnd, kFailed };

// Reads value index into value with buffers sized from the key info plus 2, for at most 8 tries.
// Each ERROR_MORE_DATA at least doubles the limits, to no less than 1024 for names and 8192 for
// data: a data limit of 100 becomes 8192 after one retry.
EnumStatus EnumValue(HKEY key, DWORD index, RegistryValue& value) {
    KeyInfo info = QueryKeyInfo(key);
    for (int attempt = 0; attempt < 8; ++attempt) {
        std::vector<char> name(info.max_value_name + 2);
        DWORD name_length = static_cast<DWORD>(name.size());
        std::vector<std::uint8_t> data(info.max_value_data + 2);
        DWORD data_size = static_cast<DWORD>(data.size());
        DWORD type = 0;
        const LONG status = RegEnumValueA(key, index, name.data(), &name_length, nullptr, &type,
                                          data.data(), &data_size);
        if (status == ERROR_NO_MORE_ITEMS)
            return EnumStatus::kEnd;
        if (status == ERROR_SUCCESS) {
            value.name.assign(name.data(), name_length);
            value.type = type;
            data.resize(data_size);
            value.data = std::move(data);
            return EnumStatus::kValue;
        }
        if (status != ERROR_MORE_DATA)
            return EnumStatus::kFailed;
        // The key changed under us, or the sizes were short: grow and retry.
        info.max_value_name = std::max<DWORD>(info.max_value_name * 2, 1024);
        info.max_value_data = std::max<DWORD>(std::max(info.max_value_data * 2, data_size), 8192);
    }
    return EnumStatus::kFailed;
}

ContainerOutcome Failed(std::string error) {
    return {ContainerOutcome::Status::kFailed, std::move(error)};
}

// On success the outcome passed in is returned, so a caller can carry a note through, such as a
// written container for a key that does not exist.
ContainerOutcome WriteContainer(const std::string& path, const std::string& text,
                                ContainerOutcome outcome) {
    if (WriteWholeFile(path, std::vector<std::uint8_t>(text.begin(), text.end())) !=
        FileError::kNone)
        return Failed("Error opening container file " + path);
    return outcome;
}

// Appends a key, its values and its subkeys to the writer.
std::string ExportKey(HKEY parent, const std::string& line_path, const std::string& path,
                      Regedit4Writer& writer) {
    if (!writer.AddKey(line_path))
        return "Error writing to quarantine database (registry container).";
    win::UniqueKey key;
    const LONG status = RegOpenKeyExA(parent, path.c_str(), 0, KEY_READ, key.put());
    if (status != ERROR_SUCCESS)
        return "Error opening key: " + line_path;
    RegistryValue value;
    for (DWORD index = 0;; ++index) {
        const auto result = EnumValue(key.get(), index, value);
        if (result == EnumStatus::kEnd)
            break;
        if (result == EnumStatus::kFailed)
            return "Error reading key: " + line_path;
        if (!writer.AddValue(value))
            return "Error writing to quarantine database (registry container).";
    }
    for (DWORD index = 0;; ++index) {
        std::vector<char> name(QueryKeyInfo(key.get()).max_subkey_name + 2);
        DWORD length = static_cast<DWORD>(name.size());
        const LONG enum_status = RegEnumKeyExA(key.get(), index, name.data(), &length, nullptr,
                                               nullptr, nullptr, nullptr);
        if (enum_status == ERROR_NO_MORE_ITEMS)
            break;
        if (enum_status != ERROR_SUCCESS)
            return "Error reading key: " + line_path;
        const std::string sub(name.data(), length);
        if (auto error = ExportKey(parent, line_path + "\\" + sub, path + "\\" + sub, writer);
            !error.empty())
            return error;
    }
    return {};
}

// The whole of an open file as text; nullopt when it cannot be read.
std::optional<std::string> ReadAll(InputFile& file) {
    const auto size = file.Size();
    // A size that cannot be read, or one of 2 GiB or more, gives nullopt.
    if (!size || *size >= 0x80000000ull)
        return std::nullopt;
    std::string text(static_cast<std::size_t>(*size), '\0');
    const auto got = file.ReadFull(
        std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(text.data()), text.size()));
    if (!got || *got != text.size())
        return std::nullopt;
    return text;
}

}  // namespace

// Splits at the first blank: "hkey_current_user \Software\X" gives root word "hkey_current_user"
// and path "Software\X". The root word must match a lower-case entry exactly; one leading
// backslash is dropped, and later blanks stay in the path.
std::optional<RegistryKeyName> ParseRegistryKeyText(std::string_view key_text, std::string& error) {
    const auto blank = key_text.find(' ');
    if (blank == std::string_view::npos) {
        error = "Location string is in incorrect format: " + std::string(key_text);
        return std::nullopt;
    }
    RegistryKeyName name;
    name.root_word = std::string(key_text.substr(0, blank));
    for (const auto& root : kRoots) {
        if (name.root_word == root.word)
            name.root = root.root;
    }
    if (!name.root) {
        error = "Location string is in incorrect format (predefined key name unrecognized): " +
                name.root_word;
        return std::nullopt;
    }
    auto path = key_text.substr(blank + 1);
    if (!path.empty() && path.front() == '\\')
        path.remove_prefix(1);
    // An empty path would name the whole root.
    if (path.empty()) {
        error = "Location string is in incorrect format: " + std::string(key_text);
        return std::nullopt;
    }
    name.path = std::string(path);
    return name;
}

// Parses a bracketed key line such as "HKEY_LOCAL_MACHINE\Software\Run", ignoring ASCII case in
// the root word. With no backslash, the whole text is the root word and the path is empty; an
// unknown root gives nullopt.
std::optional<RegistryKeyName> ParseRegistryKeyPath(std::string_view key_path) {
    const auto slash = key_path.find('\\');
    const auto root_word = key_path.substr(0, slash);
    for (const auto& root : kRoots) {
        if (EqualsIgnoringAsciiCase(root_word, root.word)) {
            RegistryKeyName name{std::string(root_word), root.root, {}};
            if (slash != std::string_view::npos)
                name.path = std::string(key_path.substr(slash + 1));
            return name;
        }
    }
    return std::nullopt;
}

// A key that does not exist is reported as kKeyMissing, apart from other open failures; a value
// that cannot be read is a plain failure. The container holds the key line and that one value.
ContainerOutcome WriteRegistryValueContainer(const RegistryKeyName& key,
                                             const std::string& value_name,
                                             const std::string& container_path) {
    win::UniqueKey opened;
    const LONG status = RegOpenKeyExA(key.root, key.path.c_str(), 0, KEY_READ, opened.put());
    if (status == ERROR_FILE_NOT_FOUND)
        return {ContainerOutcome::Status::kKeyMissing, "Error opening registry key " + key.path};
    if (status != ERROR_SUCCESS)
        return Failed("Error opening registry key " + key.path);
    LONG read_status = ERROR_SUCCESS;
    const auto value = ReadValue(opened.get(), value_name, read_status);
    if (!value)
        return Failed("Error retrieving value " + value_name + " from key " + key.path);
    Regedit4Writer writer;
    if (!writer.AddKey(key.root_word + "\\" + key.path) || !writer.AddValue(*value))
        return Failed("Error writing to quarantine database (registry container).");
    return WriteContainer(container_path, writer.Text(), {});
}

ContainerOutcome WriteRegistryKeyContainer(const RegistryKeyName& key,
                                           const std::string& container_path) {
    const std::string line_path = key.root_word + "\\" + key.path;
    {
        win::UniqueKey probe;
        if (RegOpenKeyExA(key.root, key.path.c_str(), 0, KEY_READ, probe.put()) ==
            ERROR_FILE_NOT_FOUND) {
            Regedit4Writer writer;
            if (!writer.AddKey(line_path))
                return Failed("Error writing to quarantine database (registry container).");
            return WriteContainer(container_path, writer.Text(),
                                  {ContainerOutcome::Status::kWritten,
                                   "No key exists at (not an error): " + line_path});
        }
    }
    Regedit4Writer writer;
    if (auto error = ExportKey(key.root, line_path, key.path, writer); !error.empty())
        return Failed(std::move(error));
    return WriteContainer(container_path, writer.Text(), {});
}

// Checks that every key and value of the parsed text is present in the registry with the same type
// and bytes, and returns a message for the first one that is not; empty means all match. Values in
// the registry that the text does not list are not looked at.
std::string CompareWithRegistry(const Regedit4Parse& expected) {
    for (const auto& key_data : expected.keys) {
        const auto name = ParseRegistryKeyPath(key_data.path);
        if (!name)
            return "unknown root in " + key_data.path;
        win::UniqueKey key;
        if (RegOpenKeyExA(name->root, name->path.c_str(), 0, KEY_READ, key.put()) != ERROR_SUCCESS)
            return "key " + key_data.path + " is missing";
        for (const auto& value : key_data.values) {
            LONG status = ERROR_SUCCESS;
            const auto actual = ReadValue(key.get(), value.name, status);
            const std::string shown = value.name.empty() ? "(default)" : value.name;
            if (!actual)
                return "value " + shown + " of key " + key_data.path + " is missing";
            if (actual->type != value.type || actual->data != value.data)
                return "value " + shown + " of key " + key_data.path + " differs";
        }
    }
    return {};
}

// Returns "key\value" for the first value in the container that already exists in the registry
// with a different type or different bytes. Keys that cannot be parsed or opened, values that are
// absent and values that are equal are all passed over.
std::string FirstValueAlreadyThere(const Regedit4Parse& container) {
    for (const auto& key_data : container.keys) {
        const auto name = ParseRegistryKeyPath(key_data.path);
        win::UniqueKey key;
        if (!name ||
            RegOpenKeyExA(name->root, name->path.c_str(), 0, KEY_READ, key.put()) != ERROR_SUCCESS)
            continue;
        for (const auto& value : key_data.values) {
            LONG status = ERROR_SUCCESS;
            const auto actual = ReadValue(key.get(), value.name, status);
            if (actual && (actual->type != value.type || actual->data != value.data))
                return key_data.path + "\\" + (value.name.empty() ? "(default)" : value.name);
        }
    }
    return {};
}

std::string SystemWindowsFolder() {
    std::array<char, MAX_PATH + 1> folder{};
    const UINT length = GetWindowsDirectoryA(folder.data(), MAX_PATH);
    // Empty when the folder cannot be read or does not fit.
    return length > 0 && length <= MAX_PATH ? std::string(folder.data(), length) : std::string();
}

namespace {

// The editor runs in a job that ends it when the job's last handle goes: a
// run that is ended while it waits takes its editor along.
win::UniqueHandle EditorJob() {
    win::UniqueHandle job(CreateJobObjectA(nullptr, nullptr));
    if (!job)
        return job;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits,
                                 sizeof(limits)))
        return {};
    return job;
}

// Rounds up to whole seconds: 1500 ms gives "2 seconds", 1000 ms gives "1 second", and 0 gives "0
// seconds".
std::string DurationText(DWORD ms) {
    const DWORD seconds = (ms + 999) / 1000;
    return std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
}

// Runs "<Windows folder>\regedit.exe /s <container>" and waits for it, at
// most time_limit_ms; an editor that takes longer is ended. Empty when it
// ran to its end, else the error.
std::string RunRegistryEditor(const std::string& container_path, const std::string& windows_folder,
                              DWORD time_limit_ms) {
    std::string application = windows_folder;
    // A trailing backslash is dropped so that the path does not get a doubled separator.
    if (!application.empty() && application.back() == '\\')
        application.pop_back();
    application += "\\regedit.exe";
    std::string command = "\"" + application + "\" /s \"" + container_path + "\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof(startup);
    GetStartupInfoA(&startup);
    PROCESS_INFORMATION process{};
    const win::UniqueHandle job = EditorJob();
    // A start that fails for want of resources on a loaded machine is tried
    // twice more; a missing editor is not.
    for (int attempt = 1;; ++attempt) {
        // Started suspended so it can be put into the job before it runs any code.
        if (CreateProcessA(application.c_str(), command.data(), nullptr, nullptr, FALSE,
                           CREATE_SUSPENDED, nullptr, nullptr, &startup, &process))
            break;
        const DWORD error = GetLastError();
        if (attempt == 3 || error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return "Error lauching regedit.exe.";
        // Waits 250 ms and then 500 ms before the second and third tries.
        Sleep(250 * attempt);
    }
    // These take ownership of both handles, so they are closed on every return below.
    win::UniqueHandle process_handle(process.hProcess);
    win::UniqueHandle thread_handle(process.hThread);
    // Where the job cannot take it (a system without nested jobs), the
    // editor still runs, with the time limit alone.
    if (job)
        AssignProcessToJobObject(job.get(), process.hProcess);
    ResumeThread(process.hThread);
    if (WaitForSingleObject(process.hProcess, time_limit_ms) == WAIT_OBJECT_0)
        return {};
    // The wait after ending it, up to 5 seconds, lets the editor exit before the caller goes on
    // with the container.
    TerminateProcess(process.hProcess, ERROR_TIMEOUT);
    WaitForSingleObject(process.hProcess, 5000);
    return "Error importing registry container " + container_path +
           ": the registry editor did not finish within " + DurationText(time_limit_ms) +
           " and was ended";
}

}  // namespace

// Order matters: read, parse and check scope before the editor runs, so a refused container
// imports nothing; keep the file held while the editor runs; then close it, since the delete at
// the end would fail on a file still held open. Any failure keeps the container, so the item can
// be restored later.
ImportOutcome ImportRegistryContainer(const std::string& container_path, std::string_view key_text,
                                      const std::string& windows_folder, DWORD time_limit_ms) {
    const std::string failed = "Error importing registry container " + container_path + ": ";
    // Shared for reading only: nobody can change, rename or delete the file
    // until the editor has read it.
    InputFile held;
    const auto text = held.Open(container_path) ? ReadAll(held) : std::nullopt;
    if (!text)
        return {false, failed + "it cannot be read"};
    const auto expected = ParseRegedit4(*text);
    if (!expected.ok)
        return {false, failed + "line " + std::to_string(expected.line) + ": " + expected.error};
    // A key outside key_text stops the import before regedit is started; in the tests this covers
    // a key under another root, a sibling whose name only begins like the item's key, and the key
    // above it.
    if (const auto outside = RegistryKeyOutside(expected, key_text, AnsiCodePageText()))
        return {false, failed + "it holds the key " + *outside + ", which is not under " +
                           std::string(key_text) + "; nothing was imported"};
    if (auto error = RunRegistryEditor(container_path, windows_folder, time_limit_ms);
        !error.empty())
        return {false, std::move(error)};
    held.Close();

    // The editor's exit code says nothing: look at the registry itself.
    if (auto missing = CompareWithRegistry(expected); !missing.empty())
        return {false, "Error importing registry container " + container_path + ": " + missing};
    // The container is deleted only after the registry check passed.
    if (!DeleteFileA(container_path.c_str()))
        return {false, "Error deleting container file " + container_path};
    return {};
}

}  // namespace olvex
