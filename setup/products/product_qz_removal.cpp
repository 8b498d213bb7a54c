#include "setup/products/product_qz_removal.h"

#include <windows.h>
#include <mstask.h>
#include <objbase.h>
#include <oleauto.h>
#include <shlobj.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "client/common/engine_registrar.h"
#include "client/common/start_up.h"
#include "setup/core/path_text.h"
#include "setup/core/setup_logger.h"
#include "setup/core/setup_results.h"
#include "setup/core/setup_strings.h"
#include "setup/core/system_utilities.h"
#include "setup/core/win_text.h"
#include "setup/products/installer_codes.h"
#include "setup/products/product_rows.h"
#include "setup/products/product_support.h"
#include "setup/products/read_back_rules.h"
#include "win/com_ptr.h"
#include "win/com_scope.h"
#include "win/unique.h"

namespace olvex::setup::qz {
namespace {

// How long the programs asked to close have before they are ended; the
// wait ends as soon as they have. A program that is still starting opens
// its window late: the request goes again every few seconds.
constexpr uint32_t kCloseLimitMs = 10000;
constexpr uint32_t kAskAgainMs = 2000;
constexpr uint32_t kClosePollMs = 50;
// How long an ended program has to go.
constexpr DWORD kEndedWaitMs = 5000;

std::u16string WithoutExtension(std::u16string_view file) {
    const size_t dot = file.rfind(u'.');
    return std::u16string(dot == std::u16string_view::npos ? file : file.substr(0, dot));
}

bool StartsWithIgnoringCase(std::u16string_view text, std::u16string_view prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (size_t i = 0; i < prefix.size(); ++i) {
        const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
        if (lower(text[i]) != lower(prefix[i])) {
            return false;
        }
    }
    return true;
}

bool IsRunning(const ProductProgram& program) {
    return util::FindProcessId(WithoutExtension(program.process)) != 0;
}

// Posts WM_CLOSE to every top-level window of that title: a program busy
// or hung in its close does not hold setup, and the programs close side by
// side.
void AskToClose(const ProductProgram& program) {
    const std::u16string title(program.title);
    HWND window = nullptr;
    while ((window = FindWindowExW(nullptr, window, nullptr, W(title))) != nullptr) {
        PostMessageW(window, WM_CLOSE, 0, 0);
    }
}

// Ends a program that did not close when asked and waits for it to go.
void EndProgram(const ProductProgram& program) {
    const uint32_t id = util::FindProcessId(WithoutExtension(program.process));
    if (id == 0) {
        return;
    }
    const win::UniqueHandle process(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id));
    if (process && TerminateProcess(process.get(), kResultStillRunning)) {
        LogProductMessage(msg::kProgramEnded, program.process);
        WaitForSingleObject(process.get(), kEndedWaitMs);
    }
}

// Asks the running programs among these to close and waits until none of
// them runs; those still running at the limit are ended.
template <size_t N>
void CloseAndWait(const ProductProgram (&programs)[N], size_t first, size_t last) {
    const uint64_t start = util::ClockMilliseconds();
    std::optional<uint64_t> asked;
    for (;;) {
        bool any = false;
        for (size_t i = first; i < last; ++i) {
            any = IsRunning(programs[i]) || any;
        }
        const uint64_t now = util::ClockMilliseconds() - start;
        if (!any || now >= kCloseLimitMs) {
            break;
        }
        if (!asked || now - *asked >= kAskAgainMs) {
            for (size_t i = first; i < last; ++i) {
                AskToClose(programs[i]);
            }
            asked = now;
        }
        util::SleepMilliseconds(kClosePollMs);
    }
    for (size_t i = first; i < last; ++i) {
        if (IsRunning(programs[i])) {
            EndProgram(programs[i]);
        }
    }
}

// Wide text to the ANSI code page, for the engine registrar.
std::string Narrow(std::u16string_view text) {
    return util::WideToNarrow(text);
}

// "<common files>\Scanner\olvex.dll"; empty when the system names no such folder.
std::u16string SharedEngineCopy() {
    wchar_t folder[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILES_COMMON, nullptr, 0, folder))) {
        return {};
    }
    const auto path = util::AppendPath(U(folder), u"Scanner\\olvex.dll");
    return path.value_or(u"");
}

// How many products other than this one keep the engine: subkeys of
// HKCR\olvex other than "CurrentVersion".
DWORD OtherEngineUsers() {
    win::UniqueKey key;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, L"olvex", 0, KEY_READ, key.put()) != ERROR_SUCCESS) {
        return 0;
    }
    DWORD users = 0;
    for (DWORD index = 0;; ++index) {
        wchar_t name[1025] = {};
        DWORD length = static_cast<DWORD>(std::size(name));
        const LONG error =
            RegEnumKeyExW(key.get(), index, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (error != ERROR_SUCCESS) {
            break;
        }
        if (length != 0 && lstrcmpiW(name, L"CurrentVersion") != 0) {
            ++users;
        }
    }
    return users;
}

// The account's own classes, which Windows shows over the machine's in
// HKEY_CLASSES_ROOT.
constexpr char16_t kUserClasses[] = u"Software\\Classes";

// The engine's version key "olvex" and its ProgIDs, "olvex.<Class>" and
// "olvex.<Class>.1".
bool IsEngineClassName(std::u16string_view name) {
    constexpr std::u16string_view kVersionKey = u"olvex";
    return StartsWithIgnoringCase(name, kVersionKey) &&
           (name.size() == kVersionKey.size() || name[kVersionKey.size()] == u'.');
}

// The class ids of the engine's classes, from the type library the DLL
// carries (read as resources: nothing of the DLL runs).
std::vector<std::u16string> EngineClassIds(const std::u16string& engine) {
    std::vector<std::u16string> ids;
    win::ComPtr<ITypeLib> library;
    if (FAILED(LoadTypeLibEx(W(engine), REGKIND_NONE, library.Put())) || !library) {
        return ids;
    }
    for (UINT index = 0; index < library->GetTypeInfoCount(); ++index) {
        TYPEKIND kind = TKIND_MAX;
        win::ComPtr<ITypeInfo> info;
        if (FAILED(library->GetTypeInfoType(index, &kind)) || kind != TKIND_COCLASS ||
            FAILED(library->GetTypeInfo(index, info.Put())) || !info) {
            continue;
        }
        TYPEATTR* attributes = nullptr;
        if (SUCCEEDED(info->GetTypeAttr(&attributes)) && attributes != nullptr) {
            wchar_t text[40] = {};
            if (StringFromGUID2(attributes->guid, text, 40) > 0) {
                ids.push_back(U(text));
            }
            info->ReleaseTypeAttr(attributes);
        }
    }
    return ids;
}

// The product registers its engine for the machine only: whatever of the
// engine the account's own classes hold is someone else's, and would stand
// over the product's registration.
void RemoveUserEngineClasses(const std::u16string& engine) {
    std::vector<std::u16string> keys;
    {
        win::UniqueKey classes;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, W(std::u16string(kUserClasses)), 0, KEY_READ,
                          classes.put()) == ERROR_SUCCESS) {
            for (DWORD index = 0;; ++index) {
                wchar_t name[256] = {};
                DWORD length = static_cast<DWORD>(std::size(name));
                const LONG error = RegEnumKeyExW(classes.get(), index, name, &length, nullptr,
                                                 nullptr, nullptr, nullptr);
                if (error == ERROR_NO_MORE_ITEMS) {
                    break;
                }
                if (error == ERROR_SUCCESS && IsEngineClassName(U(name, length))) {
                    keys.push_back(std::u16string(kUserClasses) + u"\\" + U(name, length));
                }
            }
        }
    }
    for (const std::u16string& id : EngineClassIds(engine)) {
        keys.push_back(std::u16string(kUserClasses) + u"\\CLSID\\" + id);
    }
    for (const std::u16string& key : keys) {
        win::UniqueKey present;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, W(key), 0, KEY_READ, present.put()) != ERROR_SUCCESS) {
            continue;
        }
        present.reset();
        if (util::DeleteRegistryKeyTree(HKEY_CURRENT_USER, key) == ERROR_SUCCESS) {
            LogProductMessage(msg::kUserEngineClassesRemoved, u"HKEY_CURRENT_USER\\" + key);
        }
    }
}

// Why the product's engine is not the registered one after setup tried.
std::u16string EngineNotRegisteredReason(const RegisteredEngine& registered,
                                         const SharedEngine& engine) {
    if (registered.foreign()) {
        return u"the registration still names " + util::NarrowToWide(registered.named);
    }
    switch (engine.state) {
        case SharedEngineState::kNoProgramFiles:
            return u"the system names no common program-files folder";
        case SharedEngineState::kSharedFolderFailed:
            return u"the engine's shared folder could not be made (error " +
                   util::NarrowToWide(std::to_string(engine.error)) + u")";
        default:
            return u"no engine is registered";
    }
}

}  // namespace

bool IsProductScanJob(std::u16string_view listed_name) {
    return StartsWithIgnoringCase(listed_name, names::kScanJobPrefix.u16());
}

std::u16string JobNameForDelete(std::u16string_view listed_name) {
    constexpr std::u16string_view kExtension = u".job";
    if (listed_name.size() > kExtension.size() &&
        StartsWithIgnoringCase(listed_name.substr(listed_name.size() - kExtension.size()),
                               kExtension)) {
        listed_name.remove_suffix(kExtension.size());
    }
    return std::u16string(listed_name);
}

uint32_t CloseProductPrograms() {
    // The update utility first: it starts the others again when it ends.
    CloseAndWait(kProductPrograms, 0, 1);
    CloseAndWait(kProductPrograms, 1, std::size(kProductPrograms));
    uint32_t result = 0;
    for (const ProductProgram& program : kProductPrograms) {
        if (IsRunning(program)) {
            ReportProductMessage(msg::kStillRunning, program.process, 3, 3, kResultStillRunning);
            result = kResultStillRunning;
        }
    }
    return result;
}

std::vector<std::u16string> RunningRestartedPrograms() {
    std::vector<std::u16string> running;
    for (const std::u16string_view file : kRestartedPrograms) {
        if (util::FindProcessId(WithoutExtension(file)) != 0) {
            running.emplace_back(file);
        }
    }
    return running;
}

void StartPrograms(std::u16string_view program_folder, const std::vector<std::u16string>& files) {
    const std::u16string folder(program_folder);
    for (const std::u16string& file : files) {
        if (util::FindProcessId(WithoutExtension(file)) != 0) {
            continue;
        }
        const auto path = util::AppendPath(folder, file);
        if (!path) {
            continue;
        }
        const std::u16string command = u"\"" + *path + u"\"";
        SetupLogger::Instance().Info(0, command);
        // Not waited for: each program runs on as the user left it.
        util::StartProcess(command, {.folder = folder, .wait = false, .detached = true});
    }
}

uint32_t RegisterProductEngine(std::u16string_view program_folder, std::u16string& reason) {
    reason.clear();
    std::u16string folder(program_folder);
    const auto program_copy = util::AppendPath(folder, u"olvex.dll");
    if (folder.empty() || !program_copy || !util::EnsureTrailingChar(folder, u'\\')) {
        reason = u"the product's folder is unknown";
        return kResultSettingsFailed;
    }
    RemoveUserEngineClasses(*program_copy);
    const std::string program = Narrow(*program_copy);
    const std::string shared = Narrow(SharedEngineCopy());
    if (const RegisteredEngine before = CEngineRegistrar::ReadRegisteredEngine(program, shared);
        before.foreign()) {
        // The version the machine's version key claims came with the
        // foreign DLL; left, the product's engine would not register over
        // it (it keeps the registration of a newer engine).
        LogProductMessage(msg::kForeignEngineReplaced, util::NarrowToWide(before.named));
        util::DeleteRegistryValue(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Classes\\olvex",
                                  u"CurrentVersion");
    }
    const SharedEngine engine = EnsureSharedEngine(kEngineVersionKeyName, Narrow(folder));
    const RegisteredEngine after = CEngineRegistrar::ReadRegisteredEngine(program, shared);
    if (after.own) {
        return 0;
    }
    reason = EngineNotRegisteredReason(after, engine);
    return kResultSettingsFailed;
}

bool RegisterEngineAfterRestart(std::u16string_view program_folder) {
    const auto engine = util::AppendPath(program_folder, u"olvex.dll");
    if (!engine) {
        return false;
    }
    if (!IsReplacedAtRestart(util::PendingFileRenames(), *engine)) {
        return false;
    }
    wchar_t system[MAX_PATH] = {};
    const UINT length = GetSystemDirectoryW(system, MAX_PATH);
    const std::u16string regsvr32 =
        length > 0 && length < MAX_PATH ? U(system) + u"\\regsvr32.exe" : u"regsvr32.exe";
    return WriteMachineText(kRunOnceKey, kEngineRegistrationValue,
                            u"\"" + regsvr32 + u"\" /s \"" + *engine + u"\"");
}

std::vector<std::u16string> ProgramsLeftIn(std::u16string_view program_folder) {
    std::vector<std::u16string> left;
    if (program_folder.empty()) {
        return left;
    }
    const std::u16string renames = util::PendingFileRenames();
    for (const std::u16string_view file : kPackagePrograms) {
        const auto path = util::AppendPath(program_folder, file);
        if (path && util::FileExists(*path) && !IsDeletedAtRestart(renames, *path)) {
            left.push_back(*path);
        }
    }
    return left;
}

void RemoveStartUpEntries() {
    util::DeleteRegistryValue(HKEY_LOCAL_MACHINE, kRunKey, names::kProtectionRunValue.u16());
    util::DeleteRegistryValue(HKEY_LOCAL_MACHINE, kRunOnceKey, kEngineRegistrationValue);

    const win::ComScope com;
    win::ComPtr<ITaskScheduler> scheduler;
    if (FAILED(CoCreateInstance(CLSID_CTaskScheduler, nullptr, CLSCTX_INPROC_SERVER,
                                IID_ITaskScheduler, scheduler.PutVoid())) ||
        !scheduler) {
        return;
    }
    // Names first, deletions after: the enumeration holds the folder's list.
    std::vector<std::u16string> jobs;
    win::ComPtr<IEnumWorkItems> items;
    if (SUCCEEDED(scheduler->Enum(items.Put())) && items) {
        for (;;) {
            LPWSTR* fetched_names = nullptr;
            ULONG fetched = 0;
            if (items->Next(16, &fetched_names, &fetched) != S_OK && fetched == 0) {
                break;
            }
            const win::UniqueTaskMemory<LPWSTR*> batch(fetched_names);
            for (ULONG i = 0; i < fetched; ++i) {
                const win::UniqueTaskMemory<LPWSTR> name_text(batch.get()[i]);
                const std::u16string name = U(name_text.get());
                if (IsProductScanJob(name)) {
                    jobs.push_back(JobNameForDelete(name));
                }
            }
            if (fetched == 0) {
                break;
            }
        }
    }
    items.Reset();
    for (const std::u16string& job : jobs) {
        scheduler->Delete(W(job));
    }
}

void RemoveEngineRegistration(std::u16string_view program_folder) {
    const CEngineRegistrar registrar;
    const std::u16string shared = SharedEngineCopy();
    const std::string registered = CEngineRegistrar::GetRegisteredEnginePath();
    const std::u16string program_copy =
        util::AppendPath(program_folder, u"olvex.dll").value_or(u"");
    // The counterpart of the programs' start-up step: this product's key
    // goes, and the shared copy with its registration when it is the
    // registered engine and no other product keeps it.
    const bool removed = registrar.RemoveEngineVersion(kEngineVersionKeyName, Narrow(shared));
    if (OtherEngineUsers() != 0) {
        // Another product runs on this engine: when it was registered from
        // this product's folder, which is about to go, the shared copy
        // takes its place.
        if (!program_copy.empty() && !shared.empty() && util::FileExists(shared) &&
            util::ComparePaths(util::NarrowToWide(registered), program_copy, true)) {
            registrar.RegisterDll(Narrow(shared));
        }
        return;
    }
    if (!removed && !registered.empty()) {
        // Registered from elsewhere than the path given (the program's own
        // copy): unregister it here so nothing of it outlives the product;
        // the package takes the file itself. The registry's path is loaded
        // into this elevated process only when it is one of the engine's
        // own copies: any other DLL it names is not the product's to run.
        const std::u16string wide = util::NarrowToWide(registered);
        const std::u16string own[] = {program_copy, shared};
        if (IsOwnEngineCopy(wide, own,
                            [](std::u16string_view path) { return util::LongPathForm(path); })) {
            registrar.UnregisterDll(registered);
        } else {
            ReportProductMessage(msg::kReadBackEngineRefused, wide, 3, 0);
        }
    }
    if (!shared.empty()) {
        util::DeleteFileNowOrAtReboot(shared);
        const size_t slash = shared.rfind(u'\\');
        util::RemoveEmptyDirectories(shared.substr(0, slash), false);
    }
}

}  // namespace olvex::setup::qz
