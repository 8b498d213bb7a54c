#include "olvex/remedy/process_terminator.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "olvex/core/os_utilities.h"
#include "olvex/core/system_path_name.h"
#include "olvex/scan/process_inventory.h"
#include "win/unique.h"

namespace olvex {
namespace {

// An ended process is waited for this long, so that its file can be deleted
// right after the call.
constexpr DWORD kExitWaitMs = 5000;
bool EqualIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    return CompareStringA(LOCALE_SYSTEM_DEFAULT, NORM_IGNORECASE, a.data(),
                          static_cast<int>(a.size()), b.data(),
                          static_cast<int>(b.size())) == CSTR_EQUAL;
}

std::string SystemFolder() {
    std::array<char, MAX_PATH + 1> buffer{};
    const UINT length = GetSystemDirectoryA(buffer.data(), MAX_PATH);
    return length > 0 && length <= MAX_PATH ? std::string(buffer.data(), length) : std::string();
}

}  // namespace

struct CProcessTerminator::Bound {
    const ProcessInventory& inventory = ProcessInventory::Instance();
    std::string system_folder = SystemFolder();
};

bool IsCriticalSystemImage(std::string_view image_path, std::string_view system_folder) {
    const auto slash = image_path.find_last_of('\\');
    if (slash == std::string_view::npos || system_folder.empty())
        return false;
    auto folder = system_folder;
    while (!folder.empty() && folder.back() == '\\')
        folder.remove_suffix(1);
    if (!EqualIgnoringCase(image_path.substr(0, slash), folder))
        return false;
    static constexpr std::string_view kCritical[] = {
        "smss.exe",     "csrss.exe", "wininit.exe", "winlogon.exe",
        "services.exe", "lsass.exe", "lsm.exe",     "svchost.exe",
    };
    const auto name = image_path.substr(slash + 1);
    for (const auto critical : kCritical) {
        if (EqualIgnoringCase(name, critical))
            return true;
    }
    return false;
}

CProcessTerminator::CProcessTerminator()
    : CProcessTerminator(CurrentOsVersionSource().Query().value_or(OsVersion{}).platform_id) {}

CProcessTerminator::CProcessTerminator(DWORD platform_id) : platform_id_(platform_id) {
    auto bound = std::make_unique<Bound>();
    const bool ok =
        (platform_id == VER_PLATFORM_WIN32_NT && bound->inventory.HasProcessStatusApi()) ||
        (platform_id == VER_PLATFORM_WIN32_WINDOWS && bound->inventory.HasToolHelp());
    if (ok)
        bound_ = std::move(bound);
}

// The running processes with the files they run, each held open from the
// moment it was looked at.
struct CProcessTerminator::Snapshot {
    struct Process {
        win::UniqueHandle handle;
        // The places of the files it runs (PlaceKey): the image on NT, every
        // module on 9x.
        std::vector<std::wstring> files;
        bool critical = false;
    };
    std::vector<Process> processes;
};

CProcessTerminator::~CProcessTerminator() = default;

bool CProcessTerminator::IsReady() const {
    return bound_ != nullptr;
}

int CProcessTerminator::TerminateProcessesByModulePath(std::string_view path) {
    snapshot_.reset();
    const int result = TerminateProcessesFromSnapshot(path);
    snapshot_.reset();
    return result;
}

int CProcessTerminator::TerminateProcessesFromSnapshot(std::string_view path) {
    terminated_ = 0;
    if (!IsReady())
        return kNotReady;
    if (path.empty())
        return kNoPath;
    if (!snapshot_ && !TakeSnapshot())
        return kListFailed;
    return Terminate(path);
}

bool CProcessTerminator::TakeSnapshot() {
    auto snapshot = std::make_unique<Snapshot>();
    const bool taken = platform_id_ == VER_PLATFORM_WIN32_NT ? TakeSnapshotOnNt(*snapshot)
                                                             : TakeSnapshotOn9x(*snapshot);
    if (taken)
        snapshot_ = std::move(snapshot);
    return taken;
}

int CProcessTerminator::Terminate(std::string_view path) {
    const std::wstring place = PlaceKey(path);
    for (auto& process : snapshot_->processes) {
        if (process.critical || !process.handle)
            continue;
        const bool runs =
            std::find(process.files.begin(), process.files.end(), place) != process.files.end();
        // One that has ended since the list was taken needs nothing.
        if (runs && WaitForSingleObject(process.handle.get(), 0) == WAIT_TIMEOUT)
            EndProcess(process.handle.get());
    }
    if (terminated_ == 0)
        return kNoneTerminated;
    // Whatever else was running may have changed with it.
    snapshot_.reset();
    return kTerminated;
}

void CProcessTerminator::EndProcess(HANDLE process) {
    if (!TerminateProcess(process, 0))
        return;
    ++terminated_;
    WaitForSingleObject(process, kExitWaitMs);
}

bool CProcessTerminator::TakeSnapshotOnNt(Snapshot& snapshot) {
    const auto ids = bound_->inventory.ProcessIds();
    if (!ids)
        return false;
    const DWORD self = GetCurrentProcessId();
    for (const DWORD id : *ids) {
        if (id == 0 || id == self)
            continue;
        // One handle both reads the image and ends the process, so the image
        // checked is the image of the process that is ended.
        win::UniqueHandle process(OpenProcess(
            PROCESS_QUERY_INFORMATION | PROCESS_VM_READ | PROCESS_TERMINATE | SYNCHRONIZE, FALSE,
            id));
        if (!process)
            continue;
        const std::wstring image = bound_->inventory.ImagePath(process.get());
        if (image.empty())
            continue;  // unreadable: compared as unknown, never matches
        Snapshot::Process entry;
        entry.files.push_back(PlaceKeyOfSystemPath(image));
        // The system's critical images all have code-page names.
        const auto named = EngineSystemPath(image);
        entry.critical = named && IsCriticalSystemImage(*named, bound_->system_folder);
        entry.handle = std::move(process);
        snapshot.processes.push_back(std::move(entry));
    }
    return true;
}

bool CProcessTerminator::TakeSnapshotOn9x(Snapshot& snapshot) {
    const DWORD self = GetCurrentProcessId();
    return bound_->inventory.ForEachProcessEntry([&](const PROCESSENTRY32& entry) {
        const DWORD id = entry.th32ProcessID;
        if (id == 0 || id == self)
            return true;
        // The handle is taken before the modules are listed: while it is
        // open the id cannot pass to another process.
        win::UniqueHandle process(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id));
        if (!process)
            return true;
        Snapshot::Process listed;
        const bool modules =
            bound_->inventory.ForEachModuleEntry(id, [&](const MODULEENTRY32& module) {
                const std::string file(module.szExePath, strnlen(module.szExePath, MAX_PATH));
                if (listed.files.empty())
                    listed.critical = IsCriticalSystemImage(file, bound_->system_folder);
                listed.files.push_back(PlaceKey(file));
                return true;
            });
        if (!modules)
            return true;
        listed.handle = std::move(process);
        snapshot.processes.push_back(std::move(listed));
        return true;
    });
}

}  // namespace olvex
