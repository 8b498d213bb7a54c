/*
 * Helpers shared by the product handlers: HKLM registry reads and writes, message reporting
 * through SetupLogger, probes that check whether registry keys and folders can be written, and
 * checks for other installed products. The cleanup helpers take a recorded folder only after
 * ValidateDestinationPath accepts it and no link lies on its way; they then delete only what
 * FateOfEntry assigns to the product. ArrangeCleanupRun copies the running setup into a fresh
 * folder under the Windows folder's Temp that only administrators may change, then records that
 * copy in the RunOnce key. StepFailures reports the first failing code of a step in full and only
 * logs later ones.
 */
#include "setup/products/product_support.h"

#include <sddl.h>

#include <algorithm>
#include <array>

#include "setup/controller/setup_operation.h"
#include "setup/core/destination_check.h"
#include "setup/core/path_text.h"
#include "setup/core/program_group.h"
#include "setup/core/setup_logger.h"
#include "setup/core/setup_options.h"
#include "setup/core/setup_strings.h"
#include "setup/core/setup_text.h"
#include "setup/core/system_utilities.h"
#include "setup/core/win_text.h"
#include "setup/products/antispam_rules.h"
#include "setup/products/antivirus_rules.h"
#include "setup/products/firewall_rules.h"
#include "setup/products/member_packaging.h"
#include "win/unique.h"

namespace olvex::setup {
namespace {

// The probe deletes this value right after writing it, so only the write's success matters, not
// the number.
constexpr DWORD kTestValue = 3121;
// Byte limit used when reading the pending RunOnce cleanup command.
constexpr DWORD kCleanupValueBytes = 1040;
// Room behind a recorded folder for the sub-folders and files a cleanup
// finds there.
constexpr size_t kRecordedFolderReserve = 32;

// Builds the prefix for the logged key path; any other root gives ".\\".
std::u16string RootName(HKEY root) {
    if (root == HKEY_CLASSES_ROOT)
        return u"HKEY_CLASSES_ROOT\\";
    if (root == HKEY_CURRENT_USER)
        return u"HKEY_CURRENT_USER\\";
    if (root == HKEY_LOCAL_MACHINE)
        return u"HKEY_LOCAL_MACHINE\\";
    if (root == HKEY_USERS)
        return u"HKEY_USERS\\";
    if (root == HKEY_CURRENT_CONFIG)
        return u"HKEY_CURRENT_CONFIG\\";
    if (root == HKEY_DYN_DATA)
        return u"HKEY_DYN_DATA\\";
    return u".\\";
}

// A new folder that only administrators and the system may change: what
// setup leaves there for a run with the machine's rights cannot be swapped
// by a program of the user. False when it exists already or cannot be made.
bool MakeAdministratorsFolder(const std::u16string& path) {
    // The descriptor is released when this wrapper goes out of scope.
    win::UniqueLocalMemory<PSECURITY_DESCRIPTOR> descriptor;
    // Protected DACL: inherited entries are blocked, and SYSTEM and built-in Administrators get
    // full access, inherited by sub-folders and files.
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(
            L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)", SDDL_REVISION_1, descriptor.put(), nullptr)) {
        return false;
    }
    SECURITY_ATTRIBUTES attributes{sizeof(attributes), descriptor.get(), FALSE};
    // CreateDirectoryW fails for an existing folder, so a folder someone else made beforehand is
    // never taken over.
    return CreateDirectoryW(W(path), &attributes) != FALSE;
}

// Folders a user of the machine may write to: the running user's profile
// (its Desktop, Application Data, documents and TEMP), the documents and
// the temporary folders.
std::vector<std::u16string> UserWritableFolders() {
    std::vector<std::u16string> folders;
    // A macro that cannot be expanded is kept as written. An empty result is dropped, and the long
    // path form is used when it can be found.
    const auto add = [&](std::u16string folder) {
        if (const auto expanded = util::ExpandSystemMacros(folder)) {
            folder = *expanded;
        }
        if (!folder.empty()) {
            folders.push_back(util::LongPathForm(folder).value_or(folder));
        }
    };
    add(u"%USERPROFILE%");
    add(util::GetDocumentsDir(true));
    add(util::GetDocumentsDir(false));
    add(util::GetTempDir());
    // The Windows folder's Temp; a failed join yields an empty string, which add() drops.
    add(util::AppendPath(util::GetWinDir(), u"Temp").value_or(u""));
    for (const char16_t* name : {u"%TMP%", u"%TEMP%"}) {
        add(name);
    }
    return folders;
}

// A missing path or a folder both count as not a plain file.
bool IsPlainFile(std::u16string_view path) {
    const DWORD attributes = GetFileAttributesW(W(std::u16string(path)));
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// A folder of the engine or the earlier firewall that holds its marker
// file and not the suite edition's companion library.
bool HoldsWithoutCompanion(std::u16string_view key, std::u16string_view marker) {
    // An unreadable value gives an empty folder, which FolderHolds treats as not holding the file.
    const std::u16string folder = util::ReadRegistryDirectory(key, u"InstallDirectory");
    return FolderHolds(folder, marker) && !FolderHolds(folder, kFirewallCompanionLibrary);
}

DestinationContext RecordedFolderContext() {
    DestinationContext context = SystemDestinationContext({});
    // Leaves 32 characters of room so that paths found below the folder still fit.
    context.reserve = kRecordedFolderReserve;
    return context;
}

}  // namespace

// Tries 001 to 999 in order and keeps the first name it can create afresh; taken names fail
// MakeAdministratorsFolder and are skipped. The number is returned so the copy inside can carry
// the same one.
std::optional<SetupFolder> MakeSetupFolder() {
    const std::u16string root = util::AppendPath(util::GetWinDir(), u"Temp").value_or(u"");
    if (root.empty()) {
        return std::nullopt;
    }
    // The result is ignored: if Temp cannot be made, every attempt below fails and nullopt
    // results.
    util::CreateDirectoryPath(root);
    for (uint32_t number = 1; number <= 999; ++number) {
        const auto folder =
            util::AppendPath(root, util::FormatNumberedName(kCleanupFolderFormat, number));
        if (folder && MakeAdministratorsFolder(*folder)) {
            return SetupFolder{*folder, number};
        }
    }
    return std::nullopt;
}

std::u16string ReadMachineText(std::u16string_view key, std::u16string_view value,
                               DWORD max_bytes) {
    // A missing or unreadable value gives an empty string, so callers cannot tell it apart from an
    // empty one.
    return util::ReadRegistryString(HKEY_LOCAL_MACHINE, key, value, max_bytes).value_or(u"");
}

uint32_t ReadMachineNumber(std::u16string_view key, std::u16string_view value) {
    util::RegistryData data;
    if (util::ReadRegistryValue(HKEY_LOCAL_MACHINE, key, value, data) != ERROR_SUCCESS ||
        data.type != REG_DWORD || data.bytes.size() < 4) {
        return 0;
    }
    // The bytes are little-endian: 01 00 00 00 gives 1. The top byte is widened first so that
    // shifting it into bit 31 stays unsigned.
    return data.bytes[0] | (data.bytes[1] << 8) | (data.bytes[2] << 16) |
           (uint32_t{data.bytes[3]} << 24);
}

bool WriteMachineText(std::u16string_view key, std::u16string_view value,
                      std::u16string_view text) {
    return util::WriteRegistryValue(HKEY_LOCAL_MACHINE, key, value, text, REG_SZ) == ERROR_SUCCESS;
}

bool WriteMachineNumber(std::u16string_view key, std::u16string_view value, uint32_t number) {
    return util::WriteRegistryValue(HKEY_LOCAL_MACHINE, key, value, DecimalText(number),
                                    REG_DWORD) == ERROR_SUCCESS;
}

// Reports a single message entry, with the argument attached only when one is given.
void ReportProductMessage(uint32_t id, std::optional<std::u16string_view> argument, int log_kind,
                          int display_kind, uint32_t code) {
    MessageEntry entry;
    entry.id = id;
    if (argument) {
        entry.argument = std::u16string(*argument);
    }
    const std::array<MessageEntry, 1> entries{entry};
    ReportMessage(SetupLogger::Instance(), log_kind, display_kind, code, entries);
}

void LogProductMessage(uint32_t id, std::optional<std::u16string_view> argument) {
    ReportProductMessage(id, argument, 3, 0);
}

int32_t RunningMode() {
    const SetupOperation* operation = GetCurrentOperation();
    // With no current operation, setup counts as installing.
    return operation ? operation->mode() : kModeInstall;
}

// {"a", "b"} gives "a, b"; an empty list gives an empty string.
std::u16string JoinNames(const std::vector<std::u16string>& names) {
    std::u16string text;
    for (const auto& name : names) {
        if (!text.empty()) {
            text += u", ";
        }
        text += name;
    }
    return text;
}

// The command that removes a competitor, as setup runs it: its program
// (found as CreateProcess would find it, a bare name in the system folder
// only) quoted, then its arguments. nullopt when that program is no file or
// lies where any user may write.
std::optional<std::u16string> CompetitorUninstallCommand(std::u16string_view command) {
    // A bare program name is looked for only in the system folder, and each candidate must be a
    // plain file.
    const auto split = SplitProgramCommand(command, util::GetWinSysDir(), IsPlainFile);
    if (!split) {
        return std::nullopt;
    }
    const std::vector<std::u16string> writable = UserWritableFolders();
    const auto program = AcceptedUninstallProgram(split->program, writable, IsPlainFile);
    if (!program) {
        return std::nullopt;
    }
    // The program is quoted so that spaces in its path do not split the command.
    std::u16string line = u"\"" + *program + u"\"";
    if (!split->arguments.empty()) {
        line += u" " + split->arguments;
    }
    return line;
}

std::u16string FormattedText(uint32_t id, std::u16string_view argument) {
    // Loads the message with a limit of 256 and puts the argument in its single slot.
    return SubstituteArguments(SetupLogger::Instance().host().LoadText(id, 256), {argument});
}

bool IsInstallMode() {
    return RunningMode() == kModeInstall;
}

// An empty path gives an empty string without touching the loader.
std::u16string LoadDataDllString(std::u16string_view path, uint32_t id, size_t max_chars) {
    if (path.empty()) {
        return {};
    }
    const std::u16string file(path);
    // Suppresses the system's error boxes while the library loads, and restores the previous mode
    // before anything can return.
    const UINT previous = SetErrorMode(SEM_NOOPENFILEERRORBOX | SEM_FAILCRITICALERRORS);
    // Loaded as a data file, so none of its code runs; only its string resources are read.
    const win::UniqueModule library(LoadLibraryExW(W(file), nullptr, LOAD_LIBRARY_AS_DATAFILE));
    SetErrorMode(previous);
    if (!library.get()) {
        return {};
    }
    return util::LoadResourceString(library.get(), id, max_chars);
}

// An empty folder, or a path that cannot be joined, counts as not holding the file.
bool FolderHolds(std::u16string_view folder, std::u16string_view file) {
    if (folder.empty()) {
        return false;
    }
    const auto path = util::AppendPath(folder, file);
    return path && util::FileExists(*path);
}

// Does nothing for a missing path or a plain file.
void DeleteFolderWithContents(const std::u16string& folder) {
    const DWORD attributes = GetFileAttributesW(W(folder));
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return;
    }
    // Its attributes are left as they are: changing them would change the
    // folder the link points to.
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        RemoveDirectoryW(W(folder));
        return;
    }
    util::DeleteDirectoryTree(folder, true, nullptr);
}

// A code of 0 is ignored. The first nonzero code becomes result_ and is reported together with
// kInstallNotFinished naming the step; later codes are only logged. The argument defaults to the
// step's name.
void StepFailures::Note(uint32_t code, uint32_t message,
                        std::optional<std::u16string_view> argument) {
    if (code == 0) {
        return;
    }
    const std::u16string text = argument ? std::u16string(*argument) : name_;
    if (result_ == 0) {
        result_ = code;
        const std::array<MessageEntry, 2> entries{MessageEntry{message, text, 2},
                                                  MessageEntry{msg::kInstallNotFinished, name_, 0}};
        ReportMessage(SetupLogger::Instance(), 1, 1, code, entries);
    } else {
        ReportProductMessage(message, text, 3, 0, code);
    }
}

// Opens or creates the key, then writes and removes a test value. A key this call created is
// removed at once, or, when delete_created is false, its path goes into *created (if still empty)
// for the caller to remove. Any failure is logged with its root-prefixed path, and only the first
// is kept in first_failure.
void TestRegistryWrite(HKEY root, std::u16string_view key, bool delete_created,
                       std::u16string* created, std::u16string& first_failure) {
    const std::u16string path(key);
    win::UniqueKey handle;
    DWORD disposition = 0;
    LONG error = RegCreateKeyExW(root, W(path), 0, nullptr, 0, KEY_SET_VALUE | KEY_QUERY_VALUE,
                                 nullptr, handle.put(), &disposition);
    if (error == ERROR_SUCCESS) {
        const DWORD value = kTestValue;
        error = RegSetValueExW(handle.get(), L"Tromb_TestValue", 0, REG_DWORD,
                               reinterpret_cast<const BYTE*>(&value), sizeof(value));
        // Removed whether or not the write succeeded.
        RegDeleteValueW(handle.get(), L"Tromb_TestValue");
        // Closed before the tree is deleted, so the open handle does not keep the key alive.
        handle.reset();
        if (disposition == REG_CREATED_NEW_KEY) {
            if (delete_created) {
                util::DeleteRegistryKeyTree(root, path);
            } else if (created && created->empty()) {
                *created = path;
            }
        }
    }
    // error holds the failure of either the create or the write.
    if (error != ERROR_SUCCESS) {
        const std::u16string text = RootName(root) + path;
        SetupLogger::Instance().InfoValue(
            msg::kRegistryNotWritable, static_cast<uint32_t>(error),
            SubstituteArguments(
                SetupLogger::Instance().host().LoadText(msg::kRegistryNotWritable, 512), {text}));
        if (first_failure.empty()) {
            first_failure = text;
        }
    }
}

// Creates a test file with CREATE_ALWAYS, closes it and deletes it. Only the first failing folder
// is kept in failure.
void TestFolderWrite(std::u16string_view folder, std::u16string& failure) {
    const auto path = util::AppendPath(folder, u"Tromb_TestFile");
    if (!path) {
        if (failure.empty()) {
            failure = folder;
        }
        return;
    }
    // Clears attributes such as read-only on a leftover test file so CREATE_ALWAYS can overwrite
    // it.
    SetFileAttributesW(W(*path), FILE_ATTRIBUTE_NORMAL);
    win::UniqueHandle file(CreateFileW(W(*path), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        const DWORD error = GetLastError();
        SetupLogger::Instance().InfoValue(
            msg::kFolderNotWritable, error,
            SubstituteArguments(
                SetupLogger::Instance().host().LoadText(msg::kFolderNotWritable, 512), {folder}));
        if (failure.empty()) {
            failure = folder;
        }
        return;
    }
    file.reset();
    // The file is closed above before this delete.
    DeleteFileW(W(*path));
}

// With remember_first, the group's first key, if newly made, stays while the rest of the group is
// probed, and its tree is removed afterwards. Every other newly made key is removed at once. A
// group with only_with_key is skipped when that value is missing or empty.
void TestRegistryGroups(const std::vector<RegistryTestGroup>& groups,
                        std::u16string& first_failure) {
    for (const RegistryTestGroup& group : groups) {
        if (!group.only_with_key.empty() &&
            ReadMachineText(group.only_with_key, group.only_with_value).empty()) {
            continue;
        }
        const HKEY root = group.current_user ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
        std::u16string created;
        bool first = true;
        for (const std::u16string& key : group.keys) {
            TestRegistryWrite(root, key, !(group.remember_first && first), &created, first_failure);
            first = false;
        }
        if (!created.empty()) {
            util::DeleteRegistryKeyTree(root, created);
        }
    }
}

bool IsEngineUnified() {
    // A missing value reads as 0, so only a stored 1 counts.
    return ReadMachineNumber(firewall::kEngineKey, u"IsUnified") == 1;
}

bool IsStandaloneTessalyInstalled() {
    // Standalone means the engine folder holds alert.tsa but not the suite's companion library.
    return HoldsWithoutCompanion(firewall::kEngineProductKey, u"alert.tsa");
}

bool IsStandaloneAntiSpamInstalled() {
    return IsStandaloneAntiSpamFolder(
        ReadMachineText(kAntiSpamKey, u"ReleasePath"), kAntiSpamCompanionLibrary,
        [](std::u16string_view path) { return util::FileExists(path); });
}

// Unknown test values fall through to false.
bool CompetitorConfirmed(CompetitorTest test) {
    const auto holds = [](const antivirus::FolderMarker& marker) {
        return FolderHolds(util::ReadRegistryDirectory(marker.key, marker.value), marker.program);
    };
    switch (test) {
        case CompetitorTest::kAlways:
            return true;
        case CompetitorTest::kUnifiedEngine:
            return IsEngineUnified();
        case CompetitorTest::kStandaloneEngine:
            return IsStandaloneTessalyInstalled();
        case CompetitorTest::kEarlierFirewall:
            return HoldsWithoutCompanion(u"SOFTWARE\\Vorandel\\Kelvan QX Firewall", u"voveruv.exe");
        case CompetitorTest::kAntivirusData: {
            // ProgramPath is read first; NimPath is used only when that is empty.
            std::u16string folder =
                util::ReadRegistryDirectory(antivirus::kInstallKey, u"ProgramPath");
            if (folder.empty()) {
                folder = util::ReadRegistryDirectory(antivirus::kResidentKey, u"NimPath");
            }
            return FolderHolds(folder, u"nim.dat");
        }
        case CompetitorTest::kEarlierAntivirus:
            return holds(antivirus::kEarlierAntivirusMarker);
        case CompetitorTest::kSymantec:
            return holds(antivirus::kSymantecMarker);
        case CompetitorTest::kStandaloneAntiSpam:
            return IsStandaloneAntiSpamInstalled();
    }
    return false;
}

// An empty value stays empty. An accepted one is returned in the form the check gives. A refused
// value is reported once per distinct text and turned into an empty string.
std::u16string ReadBackFolders::Checked(std::u16string value) {
    util::TrimPathEnd(value);
    if (value.empty()) {
        return value;
    }
    const DestinationCheck check = ValidateDestinationPath(value, false, RecordedFolderContext());
    if (check) {
        return *check;
    }
    if (std::find(refused_.begin(), refused_.end(), value) == refused_.end()) {
        refused_.push_back(value);
        ReportProductMessage(msg::kReadBackFolderRefused, value, 3, 0, check.reason());
    }
    return {};
}

// Entries are gathered first and the search is closed before anything is deleted, so deleting does
// not disturb the listing. inner is the path relative to the product's folder that FateOfEntry
// judges: in folder "data", "x.dat" becomes "data\x.dat".
void RemoveOwnedEntries(const std::u16string& folder, const std::u16string& relative,
                        const OwnedEntries& owned, const std::vector<std::u16string>& kept) {
    const std::u16string pattern = util::AppendPath(folder, u"*", 32768).value_or(u"");
    std::vector<WIN32_FIND_DATAW> entries;
    {
        WIN32_FIND_DATAW found{};
        const win::UniqueFind search(FindFirstFileW(W(pattern), &found));
        // A folder that cannot be listed is left as it is.
        if (!search) {
            return;
        }
        do {
            entries.push_back(found);
        } while (FindNextFileW(search.get(), &found));
    }
    for (const WIN32_FIND_DATAW& found : entries) {
        const std::u16string name = U(found.cFileName);
        if (name == u"." || name == u"..") {
            continue;
        }
        const std::u16string path = util::AppendPath(folder, name, 32768).value_or(u"");
        if (path.empty()) {
            continue;
        }
        const std::u16string inner = relative.empty() ? name : relative + u"\\" + name;
        const bool is_folder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        const bool is_link = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        switch (FateOfEntry(inner, is_folder, is_link, owned, kept)) {
            case EntryFate::kDeleteFile:
                util::DeleteFileNowOrAtReboot(path);
                break;
            case EntryFate::kDeleteTree:
                // Links inside lose only the link.
                util::DeleteDirectoryTree(path, true, nullptr);
                break;
            case EntryFate::kRemoveLink:
                // A folder link goes with RemoveDirectoryW; if that fails it is tried as a file
                // link.
                if (!RemoveDirectoryW(W(path))) {
                    DeleteFileW(W(path));
                }
                break;
            case EntryFate::kDescend:
                RemoveOwnedEntries(path, inner, owned, kept);
                RemoveDirectoryW(W(path));  // only when nothing else is left
                break;
            case EntryFate::kKeep:
                break;
        }
    }
}

// Checks every prefix from the first backslash after the drive: "C:\A\B" tests "C:\A", then
// "C:\A\B". The root is never tested, and parts that do not exist are passed over.
bool ReachedThroughLink(const std::u16string& folder) {
    for (size_t end = folder.find(u'\\', 3);; end = folder.find(u'\\', end + 1)) {
        const std::u16string part = folder.substr(0, end);
        const DWORD attributes = GetFileAttributesW(W(part));
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
            return true;
        }
        if (end == std::u16string::npos) {
            return false;
        }
    }
}

std::optional<std::u16string> RecordedFolderToClean(std::u16string_view recorded) {
    if (recorded.empty()) {
        return std::nullopt;
    }
    // The value is a plain registry value: a folder that no install could
    // have been made into (the Windows folder, the documents, a device or
    // network path in any spelling) is left alone.
    const DestinationCheck check =
        ValidateDestinationPath(recorded, false, RecordedFolderContext());
    if (!check) {
        LogProductMessage(msg::kRegisteredFolderKept, recorded);
        return std::nullopt;
    }
    // A missing path or a plain file is dropped without a log line.
    const DWORD attributes = GetFileAttributesW(W(*check));
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return std::nullopt;
    }
    // A link is never walked, the folder itself and those on its way
    // included: what it points to is not where setup put the product.
    if (ReachedThroughLink(*check)) {
        LogProductMessage(msg::kFolderKept, *check);
        return std::nullopt;
    }
    return *check;
}

// With names unset, every .lnk, .url or .pif file in the group goes; otherwise only the listed
// names. Empty folders are then removed upward, stopping at the Programs folder.
void RemoveGroupShortcuts(const std::u16string& programs, std::u16string_view group,
                          const std::optional<std::vector<std::u16string>>& names) {
    // An empty name would be the Programs folder itself; "..", a drive or a
    // root would be any folder of the machine.
    if (programs.empty() || !CheckProgramGroup(group)) {
        if (!group.empty()) {
            LogProductMessage(msg::kProgramGroupRefused, group);
        }
        return;
    }
    const auto folder = util::AppendPath(programs, group);
    if (!folder) {
        return;
    }
    const auto remove = [](const std::u16string& path) {
        // Clears read-only and similar attributes so the delete can succeed.
        SetFileAttributesW(W(path), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(W(path));
    };
    if (!names) {
        // Their shortcuts' names are not known: every shortcut file goes,
        // anything else stays.
        WIN32_FIND_DATAW found{};
        const std::u16string pattern = *folder + u"\\*";
        const win::UniqueFind search(FindFirstFileW(W(pattern), &found));
        if (search) {
            do {
                const std::u16string file = U(found.cFileName);
                // The extension runs from the last dot, and the match ignores case, so "A.LNK"
                // counts. A name without a dot is not a shortcut.
                const size_t dot = file.rfind(u'.');
                const std::u16string_view extension = dot == std::u16string::npos
                                                          ? std::u16string_view{}
                                                          : std::u16string_view(file).substr(dot);
                const bool shortcut = EqualsNoCase(extension, u".lnk") ||
                                      EqualsNoCase(extension, u".url") ||
                                      EqualsNoCase(extension, u".pif");
                if (shortcut && !(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
                    remove(*folder + u"\\" + file);
                }
            } while (FindNextFileW(search.get(), &found));
        }
    } else {
        for (const std::u16string& name : *names) {
            if (const auto path = util::AppendPath(*folder, name)) {
                remove(*path);
            }
        }
    }
    // The group's folders were made below the Programs folder, which stays.
    std::u16string top = programs;
    util::TrimTrailingBackslashes(top);
    std::u16string current = *folder;
    // With programs "C:\P" and folder "C:\P\G\S": "C:\P\G\S" is tried, then "C:\P\G"; "C:\P" is
    // not longer than 5 characters, so it stays. The loop also stops at the first folder it cannot
    // remove.
    while (current.size() > top.size() + 1 && util::RemoveEmptyDirectories(current, false)) {
        current.resize(current.rfind(u'\\'));
    }
}

void ArrangeCleanupRun() {
    // The copy runs with the machine's rights at the next start: it waits
    // in a folder of setup's own in the Windows folder's "Temp" that only
    // administrators may write, never in a user's TEMP, where any program of
    // the user could swap it.
    const std::u16string root = util::AppendPath(util::GetWinDir(), u"Temp").value_or(u"");
    const std::u16string pending =
        ReadMachineText(kRunOnceKey, u"Tromb_cleanup", kCleanupValueBytes);
    // Nothing is done when the pending value is already setup's own command and its program still
    // exists. A foreign value is reported and then overwritten.
    const bool own = !root.empty() && IsOwnCleanupCommand(pending, root);
    if (own && IsPlainFile(CommandProgramText(pending))) {
        return;
    }
    if (!pending.empty() && !own) {
        ReportProductMessage(msg::kCleanupCommandReplaced, pending, 3, 0);
    }
    // With all 999 names taken no copy is made; the rest still runs.
    const std::optional<SetupFolder> folder = MakeSetupFolder();
    if (!folder) {
        return;
    }
    const auto copy = util::AppendPath(
        folder->path, util::FormatNumberedName(kCleanupCopyFormat, folder->number));
    // The folder was just made, so the copy never meets an existing file. On failure, the empty
    // folder is removed again.
    if (!copy || !CopyFileW(W(util::GetCurrentAppPath()), W(*copy), TRUE)) {
        RemoveDirectoryW(W(folder->path));
        return;
    }
    if (util::IsWin9x()) {
        // On Windows 9x the Unicode layer goes beside the copy; a failed copy here is not checked.
        util::CopyFileToDirectory(util::GetCurrentAppDir(), folder->path, u"unicows.dll",
                                  std::nullopt, nullptr);
    }
    // Registered last, so RunOnce never names a copy that was not made.
    WriteMachineText(kRunOnceKey, u"Tromb_cleanup", CleanupCommand(*copy));
}

// Copies the two framework libraries from setup's own folder into files and gathers the names that
// fail in failures.
void CopyFrameworkFiles(const std::u16string& files, std::vector<std::u16string>& failures) {
    const std::u16string root = util::GetCurrentAppDir();
    util::CopyFileToDirectory(root, files, u"ulmfrm.dll", std::u16string_view(u"frayle.dll"),
                              &failures);
    util::CopyFileToDirectory(root, files, u"ulmres.dll", std::u16string_view(u"xjvres.dll"),
                              &failures);
}

// Runs only on Windows 9x. A failed copy counts only when the folder does not already hold
// unicows.dll. failures may be null, in which case nothing is recorded.
void CopyUnicode9xLayer(const std::u16string& folder, std::vector<std::u16string>* failures) {
    if (!util::IsWin9x()) {
        return;
    }
    std::vector<std::u16string> failed;
    if (!util::CopyFileToDirectory(util::GetCurrentAppDir(), folder, u"unicows.dll", std::nullopt,
                                   &failed) &&
        !FolderHolds(folder, u"unicows.dll") && failures) {
        failures->insert(failures->end(), failed.begin(), failed.end());
    }
}

}  // namespace olvex::setup
