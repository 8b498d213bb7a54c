#include "client/common/engine_registrar.h"

#include <windows.h>

#include <array>
#include <atomic>
#include <cctype>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "client/common/activity_log_file.h"
#include "client/common/client_environment.h"
#include "client/common/engine_version_record.h"
#include "client/common/named_mutex.h"
#include "client/common/program_names.h"
#include "client/common/swap_places.h"
#include "client/common/trace.h"
#include "olvex/core/file_stamp.h"
#include "olvex/core/full_long_path.h"
#include "olvex/update/swap_stub_names.h"
#include "win/unique.h"

namespace olvex {
namespace {

constexpr Tracer Trace{""};

constexpr char kVersionKey[] = "olvex";
constexpr char kCurrentVersionKeyName[] = "CurrentVersion";
constexpr char kRunOnceKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
constexpr char kSwapStubValue[] = "qzupdstub";
// Beside the program's version key: the engine check's record of the
// versions it found (engine_version_record.h). Read and written in the
// machine's classes only: HKEY_CLASSES_ROOT shows a user's own classes over
// them, and those any user may write.
constexpr char kVersionRecordValue[] = "EngineCheck";
constexpr char kMachineClassesKey[] = "SOFTWARE\\Classes\\";
// The stub waits a minute at most for the older DLL, then ends.
constexpr DWORD kSwapStubWaitMs = 75000;
constexpr DWORD kSwapStubPollMs = 200;
constexpr int kSwapStubStartAttempts = 3;
constexpr DWORD kSwapStubStartRetryMs = 500;

// The default value of a key under HKEY_CLASSES_ROOT when it is a REG_SZ of
// fewer than capacity bytes.
std::optional<std::string> ReadDefaultString(const std::string& path, DWORD capacity) {
    win::UniqueKey key;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, key.put()) != ERROR_SUCCESS)
        return std::nullopt;
    std::vector<char> data(capacity + 1, '\0');
    DWORD size = capacity;
    DWORD type = 0;
    if (RegQueryValueExA(key.get(), nullptr, nullptr, &type, reinterpret_cast<BYTE*>(data.data()),
                         &size) != ERROR_SUCCESS ||
        type != REG_SZ)
        return std::nullopt;
    return std::string(data.data());
}

// "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}": anything else could lead the
// key path elsewhere.
bool IsClassIdText(const std::string& text) {
    if (text.size() != 38 || text.front() != '{' || text.back() != '}')
        return false;
    for (std::size_t i = 1; i < 37; ++i) {
        const char c = text[i];
        const bool dash = i == 9 || i == 14 || i == 19 || i == 24;
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (dash ? c != '-' : !hex)
            return false;
    }
    return true;
}

bool IsKeyName(const std::string& name) {
    return !name.empty() && name.size() < 256 && name.find('\\') == std::string::npos;
}

bool CanOpenForReading(const std::string& path) {
    const win::UniqueHandle file(CreateFileA(path.c_str(), GENERIC_READ,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    return static_cast<bool>(file);
}

bool CopyOver(const std::string& from, const std::string& to) {
    return CopyFileA(from.c_str(), to.c_str(), FALSE) != 0;
}

// The text after the first ":" (all of it without one), so that two spellings
// of one drive compare equal.
std::string AfterDrive(const std::string& path) {
    const auto colon = path.find(':');
    return colon == std::string::npos ? path : path.substr(colon + 1);
}

bool EqualIgnoringCase(const std::string& a, const std::string& b) {
    return CompareStringA(LOCALE_SYSTEM_DEFAULT, NORM_IGNORECASE, a.c_str(), -1, b.c_str(), -1) ==
           CSTR_EQUAL;
}

// Calls one of the DLL's registration exports; true when it answered S_OK.
bool CallRegistrationExport(const std::string& path, const char* export_name) {
    const win::UniqueModule module(
        LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
    if (!module)
        return false;
    using Export = HRESULT(STDAPICALLTYPE*)();
    const auto call = reinterpret_cast<Export>(
        reinterpret_cast<void*>(GetProcAddress(module.get(), export_name)));
    return call != nullptr && call() == S_OK;
}

// Other programs' version keys under "olvex"; nullopt when it cannot be read.
std::optional<int> CountClientVersionKeys() {
    win::UniqueKey key;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, kVersionKey, 0, KEY_READ, key.put()) != ERROR_SUCCESS)
        return std::nullopt;
    int count = 0;
    for (DWORD index = 0;; ++index) {
        std::array<char, 1025> name{};
        DWORD length = static_cast<DWORD>(name.size());
        const LONG error = RegEnumKeyExA(key.get(), index, name.data(), &length, nullptr, nullptr,
                                         nullptr, nullptr);
        if (error == ERROR_NO_MORE_ITEMS)
            break;
        if (error != ERROR_SUCCESS)
            return std::nullopt;
        const std::string subkey(name.data(), length);
        if (!subkey.empty() && !EqualIgnoringCase(subkey, kCurrentVersionKeyName))
            ++count;
    }
    return count;
}

bool SwapStubRuns() {
    return NamedMutexExists(names::kSwapStubMutex.c_str());
}

// The folder of a path, with its trailing backslash ("" without one).
std::string FolderOf(const std::string& path) {
    const auto slash = path.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Only the stub the engine itself wrote is run: the engine writes it into the
// folder its updater works in, which for this product is the install folder
// (the program files) or its "core" folder (the definitions). A value that
// names a Swavel.exe anywhere else is not ours to run. The stub's path as
// checked (long and plain) when it is ours: the one to start, never the
// value's own spelling of it.
std::optional<std::string> OurSwapStub(const std::string& program,
                                       const std::string& program_copy) {
    const auto named = LongFullPath(program);
    const auto copy = LongFullPath(program_copy);
    if (!named || !copy || !IsExistingFile(*named))
        return std::nullopt;
    const MultiByteText& mb = AnsiPathText();
    const std::string install(FullPathFolder(*copy, mb));
    for (const std::string& folder : {install, install + "\\core"}) {
        if (SameFullPath(*named, JoinPath(folder, kSwapStubFileName), mb))
            return *named;
    }
    return std::nullopt;
}

// The engine's registration as a client check may use it: the registered
// DLL counts only when it is one of the product's own engine copies
// ("olvex.dll" in the install folder, its "core" folder or the shared
// copy's folder: the folders the swap stub may replace it in). The classes
// merge a user's own registrations over the machine's, so any user could
// name any DLL there; such a registration is foreign: nothing is copied from
// it, and the product's engine is registered as when none is.
struct EngineRegistration {
    std::string named;  // the DLL as the registration names it; empty when none is
    std::string copy;   // that DLL, long and plain, when it is one of the copies
    std::string fault;  // why it is foreign otherwise
    bool Foreign() const { return !named.empty() && copy.empty(); }
};

EngineRegistration ReadEngineRegistration(const std::string& program_copy,
                                          const std::string& shared_copy) {
    EngineRegistration found;
    found.named = CEngineRegistrar::GetRegisteredEnginePath();
    if (found.named.empty())
        return found;
    const MultiByteText& mb = AnsiPathText();
    std::vector<std::string> engine_folders;
    for (const std::string& copy : {program_copy, shared_copy}) {
        if (const auto plain = LongFullPath(copy))
            engine_folders.emplace_back(FullPathFolder(*plain, mb));
    }
    if (!engine_folders.empty())
        engine_folders.push_back(engine_folders.front() + "\\core");
    const PathVerdict plain = LongFullPath(found.named);
    if (!plain)
        found.fault = plain.reason();
    else if (IsEngineCopyPath(*plain, engine_folders, mb))
        found.copy = *plain;
    else
        found.fault = "is none of the product's engine copies";
    return found;
}

// A foreign registration and what the check made of it, as a line of the
// activity log: once per process and path (background protection checks
// before every pass). One that stays foreign keeps the programs from their
// engine until setup, run again, registers the product's own: the line says
// so.
void NoteForeignRegistrationOnce(const EngineRegistration& foreign, const std::string& outcome,
                                 bool stays) {
    static std::mutex mutex;
    static std::set<std::string> noted;
    {
        const std::lock_guard lock(mutex);
        if (!noted.insert(foreign.named).second)
            return;
    }
    std::string text = "The engine's registration (\"" + std::string(kEngineScannerProgId) +
                       "\") names a DLL that " + foreign.fault + "; nothing is taken from it and " +
                       outcome + ": " + foreign.named;
    if (stays)
        text += ". Run the product's setup again to register its own engine";
    Trace(text);
    CLogFile log;
    LogProblemLine(log, text, kStartUpProblemAction);
}

// A RunOnce value that a client start will not run, as an "Update problem"
// line of the activity log (the client programs' own record, which the main
// program shows): once per process and value, since background protection
// checks the engine before every pass and a value left for Windows stays.
void NoteSwapValueOnce(const std::string& command, const std::string& text) {
    static std::mutex mutex;
    static std::set<std::string> noted;
    {
        const std::lock_guard lock(mutex);
        if (!noted.insert(command).second)
            return;
    }
    Trace(text);
    CLogFile log;
    LogProblemLine(log, text, kUpdateProblemAction);
}

// A replaced or rewritten engine DLL has another size or another time (the
// creation time is there too, since a copy keeps its source's last-write
// time).
std::optional<FileStamp> StampOf(const std::string& path) {
    const FileStampResult result = GetFileStamp(path);
    if (result.status != FileStampStatus::kFound)
        return std::nullopt;
    return result.stamp;
}

// One spelling per path for the memory below: the full path, case folded.
std::string MemoKey(const std::string& path) {
    std::string key = FullPath(path).value_or(path);
    if (!key.empty())
        CharUpperBuffA(key.data(), static_cast<DWORD>(key.size()));
    return key;
}

std::atomic<unsigned long> version_reads{0};

// The engine files' versions as this process last read them, each with the
// stamp its file had then. Reading a version block costs far more than the
// rest of the check (the system maps the whole DLL to find it), and
// background protection checks before every pass: a file is read again only
// when its stamp has changed.
class VersionMemo {
  public:
    std::uint64_t VersionOf(const std::string& path) {
        const auto stamp = StampOf(path);
        if (!stamp)
            return ReadVersion(path);  // nothing to hold the answer to
        const std::string key = MemoKey(path);
        {
            const std::lock_guard lock(mutex_);
            const auto known = versions_.find(key);
            if (known != versions_.end() && known->second.stamp == *stamp)
                return known->second.version;
        }
        const std::uint64_t version = ReadVersion(path);
        // Changed while it was read: not remembered, read again next time.
        if (StampOf(path) == stamp) {
            const std::lock_guard lock(mutex_);
            versions_[key] = {*stamp, version};
        }
        return version;
    }

    // After a copy that worked: the target holds the source's bytes, so its version is the
    // source's when that is known; otherwise it is read when next asked for.
    void NoteCopy(const std::string& from, const std::string& to) {
        const auto from_stamp = StampOf(from);
        const auto to_stamp = StampOf(to);
        const std::lock_guard lock(mutex_);
        const auto source = versions_.find(MemoKey(from));
        if (from_stamp && to_stamp && source != versions_.end() &&
            source->second.stamp == *from_stamp)
            versions_[MemoKey(to)] = {*to_stamp, source->second.version};
        else
            versions_.erase(MemoKey(to));
    }

    // The version of the file as it is now when this process knows it; no
    // read.
    std::optional<std::uint64_t> KnownVersion(const std::string& path) {
        const auto stamp = StampOf(path);
        if (!stamp)
            return std::nullopt;
        const std::lock_guard lock(mutex_);
        const auto known = versions_.find(MemoKey(path));
        if (known == versions_.end() || !(known->second.stamp == *stamp))
            return std::nullopt;
        return known->second.version;
    }

    // A version vouched for by a record (of this process or another) for the
    // file as it was stamped.
    void Adopt(const std::string& key, const FileStamp& stamp, std::uint64_t version) {
        const std::lock_guard lock(mutex_);
        versions_[key] = {stamp, version};
    }

  private:
    static std::uint64_t ReadVersion(const std::string& path) {
        ++version_reads;
        return CEngineRegistrar::GetFileVersion64(path);
    }

    struct Known {
        FileStamp stamp;
        std::uint64_t version = 0;
    };
    std::mutex mutex_;
    std::map<std::string, Known> versions_;
};

VersionMemo& Versions() {
    static VersionMemo memo;
    return memo;
}

bool CopyOverNoted(const std::string& from, const std::string& to) {
    if (!CopyOver(from, to))
        return false;  // a target a failed copy changed has another stamp
    Versions().NoteCopy(from, to);
    return true;
}

std::string VersionKeyPath(const std::string& version_key_name) {
    return std::string(kVersionKey) + "\\" + version_key_name;
}

// The version key in the machine's classes, which holds the record.
std::string RecordKeyPath(const std::string& version_key_name) {
    return kMachineClassesKey + VersionKeyPath(version_key_name);
}

// The record an earlier check left beside the version key; nothing when
// there is none or the value is not one (too long, another type, damaged).
std::optional<EngineVersionRecord> ReadVersionRecord(const std::string& version_key_name) {
    win::UniqueKey key;
    if (!IsKeyName(version_key_name) ||
        RegOpenKeyExA(HKEY_LOCAL_MACHINE, RecordKeyPath(version_key_name).c_str(), 0,
                      KEY_QUERY_VALUE, key.put()) != ERROR_SUCCESS)
        return std::nullopt;
    std::array<char, kMaxEngineVersionRecordLength + 1> data{};
    DWORD size = static_cast<DWORD>(data.size());
    DWORD type = 0;
    if (RegQueryValueExA(key.get(), kVersionRecordValue, nullptr, &type,
                         reinterpret_cast<BYTE*>(data.data()), &size) != ERROR_SUCCESS ||
        type != REG_SZ || size > data.size())
        return std::nullopt;
    std::string_view text(data.data(), size);
    // Stored with its terminator; anything else after the text makes it no record.
    if (!text.empty() && text.back() == '\0')
        text.remove_suffix(1);
    return ParseEngineVersionRecord(text);
}

// The three files as they are now, each path in the memory's spelling.
EngineFilesNow EngineFilesAsTheyAre(const std::string& program_copy, const std::string& shared_copy,
                                    const std::string& registered) {
    return {MemoKey(program_copy), StampOf(program_copy), MemoKey(shared_copy),
            StampOf(shared_copy),  MemoKey(registered),   StampOf(registered)};
}

// Where the record holds for every file as it is now, this process takes its
// version for all three and reads none of them.
void AdoptRecordedVersions(const std::optional<EngineVersionRecord>& record,
                           const std::string& program_copy, const std::string& shared_copy,
                           const std::string& registered) {
    if (!record || registered.empty())
        return;
    const EngineFilesNow now = EngineFilesAsTheyAre(program_copy, shared_copy, registered);
    const auto version = RecordedEngineVersion(record, now);
    if (!version)
        return;
    Versions().Adopt(now.program_copy, *now.program_stamp, *version);
    Versions().Adopt(now.shared_copy, *now.shared_stamp, *version);
    Versions().Adopt(now.registered, *now.registered_stamp, *version);
}

// After a check that succeeded: when the copies and the registered DLL now
// have one version that this process knows for their present state, the
// next check (of any program) may take it from the record. Written only when
// it changed, so a settled machine writes nothing.
void RecordSettledVersions(const std::string& version_key_name,
                           const std::optional<EngineVersionRecord>& recorded,
                           const std::string& program_copy, const std::string& shared_copy,
                           const std::string& registered) {
    // Only a registration of the product's own copies is recorded.
    if (registered.empty())
        return;
    const EngineFilesNow now = EngineFilesAsTheyAre(program_copy, shared_copy, registered);
    const auto version = Versions().KnownVersion(program_copy);
    if (!version || *version == 0 || !now.program_stamp || !now.shared_stamp ||
        !now.registered_stamp || Versions().KnownVersion(shared_copy) != version ||
        Versions().KnownVersion(registered) != version)
        return;
    const EngineVersionRecord record{{now.program_copy, *now.program_stamp},
                                     {now.shared_copy, *now.shared_stamp},
                                     {now.registered, *now.registered_stamp},
                                     *version};
    if (record == recorded)
        return;
    const auto text = FormatEngineVersionRecord(record);
    win::UniqueKey key;
    // An account that may not write there, or a version key that is the
    // user's own, only goes without the record.
    if (!text || RegOpenKeyExA(HKEY_LOCAL_MACHINE, RecordKeyPath(version_key_name).c_str(), 0,
                               KEY_SET_VALUE, key.put()) != ERROR_SUCCESS)
        return;
    RegSetValueExA(key.get(), kVersionRecordValue, 0, REG_SZ,
                   reinterpret_cast<const BYTE*>(text->c_str()),
                   static_cast<DWORD>(text->size() + 1));
}

}  // namespace

// Run before any engine is looked at, as Windows would run the value at its
// next start.
void CEngineRegistrar::FinishEngineSwap(const std::string& program_copy) {
    for (DWORD waited = 0; SwapStubRuns() && waited < kSwapStubWaitMs; waited += kSwapStubPollMs)
        Sleep(kSwapStubPollMs);
    win::UniqueKey key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kRunOnceKey, 0, KEY_QUERY_VALUE | KEY_SET_VALUE,
                      key.put()) != ERROR_SUCCESS)
        return;
    std::vector<char> data(4096 + 1, '\0');
    DWORD size = static_cast<DWORD>(data.size() - 1);
    DWORD type = 0;
    if (RegQueryValueExA(key.get(), kSwapStubValue, nullptr, &type,
                         reinterpret_cast<BYTE*>(data.data()), &size) != ERROR_SUCCESS ||
        type != REG_SZ)
        return;
    const std::string command(data.data());
    // The program and the pair as the stub itself reads them. The program
    // checked is the one started: no search along the command's blanks.
    const std::vector<std::string> words = SplitSwapCommandLine(command, AnsiPathText());
    const auto stub = OurSwapStub(words.front(), program_copy);
    if (!stub) {
        // Not ours to run or to remove: left for Windows (another product's
        // folder may hold a stub of the engine's too).
        NoteSwapValueOnce(command,
                          "The RunOnce value \"qzupdstub\" names a program that is not this "
                          "product's engine swap stub; it was not run: " +
                              command);
        return;
    }
    // Our stub, but with a pair it must never be given: the value goes (left,
    // Windows would start the stub with it at its next start), and nothing
    // is run.
    const win::Verdict<SwapPair> swap = words.size() < 3
                                            ? win::Refuse("it names no pair of engine DLLs")
                                            : ConfineSwapPair(words[1], words[2], FolderOf(*stub));
    if (!swap) {
        RegDeleteValueA(key.get(), kSwapStubValue);
        NoteSwapValueOnce(command,
                          "The engine swap of the RunOnce value \"qzupdstub\" was "
                          "refused and the value removed (" +
                              swap.reason() + "): " + command);
        return;
    }
    // The value goes first, as Windows does it (the stub writes it again
    // while it works).
    if (RegDeleteValueA(key.get(), kSwapStubValue) != ERROR_SUCCESS)
        return;
    // The stub as checked is started, and given the pair as checked: never
    // the value's own text.
    const std::string line = "\"" + *stub + "\" \"" + swap->older + "\" \"" + swap->newer + "\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    // A start that fails under load works when tried again; a stub that never
    // starts is left in RunOnce for the next start.
    bool started = false;
    for (int attempt = 0; attempt < kSwapStubStartAttempts && !started; ++attempt) {
        if (attempt > 0)
            Sleep(kSwapStubStartRetryMs);
        std::string mutable_line = line;
        started = CreateProcessA(stub->c_str(), mutable_line.data(), nullptr, nullptr, FALSE,
                                 CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process) != FALSE;
    }
    if (!started) {
        RegSetValueExA(key.get(), kSwapStubValue, 0, REG_SZ,
                       reinterpret_cast<const BYTE*>(command.c_str()),
                       static_cast<DWORD>(command.size() + 1));
        return;
    }
    const win::UniqueHandle thread(process.hThread);
    const win::UniqueHandle stub_process(process.hProcess);
    WaitForSingleObject(stub_process.get(), kSwapStubWaitMs);
}

SharedEngineFolder MakeSharedEngineFolder() {
    SharedEngineFolder result;
    const auto common = CurrentClientFolders().CommonProgramFiles();
    if (!common)
        return result;
    const std::string folder = JoinPath(*common, kSharedEngineFolderName);
    if (!CreateDirectoryA(folder.c_str(), nullptr)) {
        const DWORD error = GetLastError();
        if (error != ERROR_ALREADY_EXISTS || !IsExistingFolder(folder)) {
            result.error = error;
            return result;
        }
    }
    result.path = folder;
    return result;
}

bool CEngineRegistrar::EnsureCurrentEngine(const std::string& version_key_name,
                                           const std::string& program_copy,
                                           const std::string& shared_copy) const {
    return CheckCurrentEngine(version_key_name, program_copy, shared_copy).ready;
}

RegisteredEngine CEngineRegistrar::ReadRegisteredEngine(const std::string& program_copy,
                                                        const std::string& shared_copy) {
    const EngineRegistration found = ReadEngineRegistration(program_copy, shared_copy);
    return {found.named, !found.copy.empty()};
}

EngineCheckInputs CEngineRegistrar::CheckInputs(const std::string& version_key_name,
                                                const std::string& program_copy,
                                                const std::string& shared_copy) {
    EngineCheckInputs inputs;
    inputs.registered = GetRegisteredEnginePath();
    win::UniqueKey version_key;
    inputs.version_key = IsKeyName(version_key_name) &&
                         RegOpenKeyExA(HKEY_CLASSES_ROOT, VersionKeyPath(version_key_name).c_str(),
                                       0, KEY_READ, version_key.put()) == ERROR_SUCCESS;
    win::UniqueKey run_once;
    inputs.swap_pending =
        SwapStubRuns() || (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kRunOnceKey, 0, KEY_QUERY_VALUE,
                                         run_once.put()) == ERROR_SUCCESS &&
                           RegQueryValueExA(run_once.get(), kSwapStubValue, nullptr, nullptr,
                                            nullptr, nullptr) == ERROR_SUCCESS);
    inputs.program_copy = StampOf(program_copy);
    inputs.shared_copy = StampOf(shared_copy);
    if (!inputs.registered.empty())
        inputs.registered_dll = StampOf(inputs.registered);
    return inputs;
}

EngineCheck CEngineRegistrar::CheckCurrentEngine(const std::string& version_key_name,
                                                 const std::string& program_copy,
                                                 const std::string& shared_copy) const {
    FinishEngineSwap(program_copy);
    // What an earlier check recorded spares the version reads while every
    // file is as it was then.
    const std::optional<EngineVersionRecord> recorded = ReadVersionRecord(version_key_name);
    // The registration, read again only when this check registers an engine.
    EngineRegistration registration = ReadEngineRegistration(program_copy, shared_copy);
    AdoptRecordedVersions(recorded, program_copy, shared_copy, registration.copy);
    // Why a check failed, with the DLL a foreign registration that stays
    // names.
    const auto failed = [](const EngineRegistration& left) {
        return EngineCheck{false, left.Foreign() ? left.named : std::string()};
    };
    if (!SyncEngineCopies(program_copy, shared_copy)) {
        if (registration.Foreign())
            NoteForeignRegistrationOnce(registration,
                                        "the product's own engine could not take its place (its "
                                        "copies could not be brought up to date)",
                                        true);
        return failed(registration);
    }
    const std::uint64_t registered_version =
        registration.copy.empty() ? 0 : Versions().VersionOf(registration.copy);
    const std::uint64_t shared_version = Versions().VersionOf(shared_copy);
    // With no engine of ours registered (none, or a foreign DLL), the shared
    // copy is registered whatever its version says.
    if (shared_version > registered_version || registration.copy.empty()) {
        const EngineRegistration before = registration;
        const bool registered = RegisterDll(shared_copy);
        if (registered)
            registration = ReadEngineRegistration(program_copy, shared_copy);
        // The line says what became of a foreign registration.
        if (before.Foreign() || registration.Foreign()) {
            const char* const outcome = !registered ? "registering the product's own engine failed"
                                        : registration.Foreign()
                                            ? "it stays registered although the product's own "
                                              "engine was registered"
                                            : "the product's own engine is registered instead";
            NoteForeignRegistrationOnce(before.Foreign() ? before : registration, outcome,
                                        !registered || registration.Foreign());
        }
        // A foreign registration that ours did not replace (its version key
        // claims a newer engine) would have the stranger's DLL loaded.
        if (!registered || registration.Foreign())
            return failed(registration);
    } else if (shared_version < registered_version) {
        // A newer engine is registered already: both copies follow it.
        CopyOverNoted(registration.copy, program_copy);
        CopyOverNoted(registration.copy, shared_copy);
    }
    if (!EnsureVersionKey(version_key_name))
        return {};
    RecordSettledVersions(version_key_name, recorded, program_copy, shared_copy, registration.copy);
    return {true, {}};
}

bool CEngineRegistrar::RemoveEngineVersion(const std::string& version_key_name,
                                           const std::string& dll_path) const {
    if (!IsKeyName(version_key_name))
        return false;
    RegDeleteKeyA(HKEY_CLASSES_ROOT, (std::string(kVersionKey) + "\\" + version_key_name).c_str());
    const std::string registered = GetRegisteredEnginePath();
    if (registered.empty() || !EqualIgnoringCase(AfterDrive(registered), AfterDrive(dll_path)))
        return false;
    const auto others = CountClientVersionKeys();
    if (!others || *others > 0)
        return false;
    if (!UnregisterDll(dll_path))
        return false;
    return DeleteFileA(dll_path.c_str()) != 0;
}

bool CEngineRegistrar::SyncEngineCopies(const std::string& program_copy,
                                        const std::string& shared_copy) const {
    if (!CanOpenForReading(shared_copy)) {
        // Read before the copy, so that both files' version is known after it.
        Versions().VersionOf(program_copy);
        if (!CopyFileA(program_copy.c_str(), shared_copy.c_str(), TRUE))
            return false;
        Versions().NoteCopy(program_copy, shared_copy);
        return true;
    }
    const std::uint64_t program_version = Versions().VersionOf(program_copy);
    const std::uint64_t shared_version = Versions().VersionOf(shared_copy);
    if (program_version > shared_version)
        return CopyOverNoted(program_copy, shared_copy);
    if (program_version < shared_version)
        CopyOverNoted(shared_copy, program_copy);  // the program still runs on the shared copy
    return true;
}

bool CEngineRegistrar::RegisterDll(const std::string& path) const {
    return CallRegistrationExport(path, "DllRegisterServer");
}

bool CEngineRegistrar::UnregisterDll(const std::string& path) const {
    return CallRegistrationExport(path, "DllUnregisterServer");
}

bool CEngineRegistrar::EnsureVersionKey(const std::string& version_key_name) const {
    if (!IsKeyName(version_key_name))
        return false;
    const std::string path = std::string(kVersionKey) + "\\" + version_key_name;
    win::UniqueKey key;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, key.put()) == ERROR_SUCCESS)
        return true;
    win::UniqueKey created;
    return RegCreateKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                           KEY_ALL_ACCESS, nullptr, created.put(), nullptr) == ERROR_SUCCESS;
}

unsigned long CEngineRegistrar::VersionBlocksRead() {
    return version_reads.load();
}

std::uint64_t CEngineRegistrar::GetFileVersion64(const std::string& path) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
    if (size == 0)
        return 0;
    std::vector<BYTE> block(size + 1);
    if (!GetFileVersionInfoA(path.c_str(), 0, size, block.data()))
        return 0;
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(block.data(), "\\", &value, &length) || value == nullptr ||
        length < sizeof(VS_FIXEDFILEINFO))
        return 0;
    const auto* info = static_cast<const VS_FIXEDFILEINFO*>(value);
    if (info->dwSignature != 0xFEEF04BD)
        return 0;
    return (static_cast<std::uint64_t>(info->dwFileVersionMS) << 32) | info->dwFileVersionLS;
}

std::string CEngineRegistrar::GetRegisteredEnginePath() {
    const auto class_id = ReadDefaultString(std::string(kEngineScannerProgId) + "\\CLSID", 64);
    if (!class_id || !IsClassIdText(*class_id))
        return {};
    const auto path = ReadDefaultString("CLSID\\" + *class_id + "\\InprocServer32", MAX_PATH);
    return path.value_or(std::string());
}

}  // namespace olvex
