#include "olvex/scan/process_list.h"

#include <cstring>
#include <optional>

#include "olvex/core/system_path_name.h"
#include "olvex/scan/process_inventory.h"
#include "win/ansi_text.h"
#include "win/unique.h"

namespace olvex {
namespace {

std::string AfterLastBackslash(const std::string& path) {
    const auto slash = path.find_last_of('\\');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A file the system names in UTF-16, named by the engine's rule: its path
// (empty when it has no usable name, with its shown form in unnamed) and its
// file name.
void NameFile(const std::wstring& wide_path, const std::wstring& wide_name, std::string& path,
              std::string& name, std::string* unnamed = nullptr) {
    path.clear();
    if (!wide_path.empty()) {
        const SystemName named = EngineSystemPath(wide_path);
        if (named)
            path = named.value();
        else if (unnamed)
            *unnamed = named.reason().shown;
    }
    if (auto exact = win::ToAnsiExactly(wide_name); exact && !wide_name.empty())
        name = std::move(*exact);
    else
        name = AfterLastBackslash(path);
}

// Each drive's device ("\\Device\\HarddiskVolume1"), as mapped file names give it.
DeviceDrives DeviceDrivesNow() {
    DeviceDrives devices;
    const DWORD drives = GetLogicalDrives();
    for (int letter = 0; letter < 26; ++letter) {
        if (!(drives & (1u << letter))) {
            continue;
        }
        const std::wstring drive = {static_cast<wchar_t>(L'A' + letter), L':'};
        wchar_t target[MAX_PATH + 1] = {};
        if (QueryDosDeviceW(drive.c_str(), target, MAX_PATH) && target[0]) {
            devices.emplace_back(target, drive);
        }
    }
    return devices;
}

// A Tool Help path field: it holds at most MAX_PATH - 1 characters, so a full
// field may have been cut and is kept only when it names an existing file.
std::string ToolHelpPath(const char* field) {
    const std::size_t length = strnlen(field, MAX_PATH);
    std::string path(field, length);
    if (length >= MAX_PATH - 1 && GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
        return {};
    }
    return path;
}

// Windows 9x gives a process's full path; the NT family only its file name,
// and its main module then gives the path.
std::string ToolHelpProcessPath(const ProcessInventory& inventory, const PROCESSENTRY32& entry) {
    std::string path = ToolHelpPath(entry.szExeFile);
    if (path.find('\\') != std::string::npos) {
        return path;
    }
    path.clear();
    inventory.ForEachModuleEntry(entry.th32ProcessID, [&](const MODULEENTRY32& module) {
        path = ToolHelpPath(module.szExePath);
        return false;
    });
    return path.find('\\') != std::string::npos ? path : std::string();
}

// When the process was created; nullopt when that cannot be told.
std::optional<std::uint64_t> CreationTime(HANDLE process) {
    FILETIME created{}, exited{}, kernel{}, user{};
    if (!GetProcessTimes(process, &created, &exited, &kernel, &user))
        return std::nullopt;
    return std::uint64_t{created.dwHighDateTime} << 32 | created.dwLowDateTime;
}

}  // namespace

// A mapped file's name as a path with a drive letter: "\\??\\C:\\..." (the form
// Wine gives) without its prefix, or "\\Device\\HarddiskVolume1\\..." with the
// drive that device stands for. Empty when neither fits.
std::wstring DrivePathOfMappedName(const std::wstring& mapped, const DeviceDrives& devices) {
    static constexpr std::wstring_view kNtPrefix = L"\\??\\";
    const std::wstring_view name(mapped);
    if (name.starts_with(kNtPrefix)) {
        const std::wstring_view rest = name.substr(kNtPrefix.size());
        if (rest.size() > 3 && rest[1] == L':' && rest[2] == L'\\')
            return std::wstring(rest);
        return {};
    }
    for (const auto& [device, drive] : devices) {
        if (name.size() > device.size() && name[device.size()] == L'\\' &&
            name.substr(0, device.size()) == device)
            return drive + std::wstring(name.substr(device.size()));
    }
    return {};
}

std::optional<ProcessRecord> KnownProcesses::Find(DWORD id, std::uint64_t created) const {
    std::lock_guard lock(mutex_);
    const auto known = processes_.find(id);
    if (known == processes_.end() || known->second.first != created)
        return std::nullopt;
    return known->second.second;
}

void KnownProcesses::Replace(std::map<DWORD, std::pair<std::uint64_t, ProcessRecord>> processes) {
    std::lock_guard lock(mutex_);
    processes_ = std::move(processes);
    // The modules of a process that ended go with it.
    std::erase_if(modules_, [&](const auto& entry) {
        const auto process = processes_.find(entry.first);
        return process == processes_.end() || process->second.first != entry.second.first;
    });
}

KnownProcesses::Modules KnownProcesses::ModulesOf(DWORD id, std::uint64_t created) const {
    std::lock_guard lock(mutex_);
    const auto known = modules_.find(id);
    if (known == modules_.end() || known->second.first != created)
        return {};
    return known->second.second;
}

void KnownProcesses::KeepModules(DWORD id, std::uint64_t created, Modules modules) {
    std::lock_guard lock(mutex_);
    modules_[id] = {created, std::move(modules)};
}

CProcessList::CProcessList(KnownProcesses* known)
    : known_(known),
      inventory_(ProcessInventory::Instance()),
      use_process_status_api_(ProcessStatusApiPlatform()) {}

CProcessList::~CProcessList() = default;

bool CProcessList::GetFirstProcess(ProcessRecord& record) {
    processes_.clear();
    next_process_ = 0;
    devices_.reset();  // a new pass may meet drives mapped since
    const bool built = use_process_status_api_ ? BuildProcessListWithProcessStatusApi()
                                               : BuildProcessListWithToolHelp();
    return built && GetNextProcess(record);
}

bool CProcessList::GetNextProcess(ProcessRecord& record) {
    if (next_process_ >= processes_.size()) {
        return false;
    }
    record = processes_[next_process_++];
    return true;
}

bool CProcessList::BuildModuleList(DWORD process_id) {
    modules_.clear();
    next_module_ = 0;
    return use_process_status_api_ ? BuildModuleListWithProcessStatusApi(process_id)
                                   : BuildModuleListWithToolHelp(process_id);
}

bool CProcessList::GetFirstModule(ModuleRecord& record) {
    next_module_ = 0;
    return GetNextModule(record);
}

bool CProcessList::GetNextModule(ModuleRecord& record) {
    if (next_module_ >= modules_.size()) {
        return false;
    }
    record = modules_[next_module_++];
    return true;
}

bool CProcessList::BuildProcessListWithProcessStatusApi() {
    const auto ids = inventory_.ProcessIds();
    if (!ids) {
        return false;
    }
    std::map<DWORD, std::pair<std::uint64_t, ProcessRecord>> seen;
    for (const DWORD id : *ids) {
        // Reading is all the list needs; ending a process is the terminator's
        // business, and asking for it here would hide processes that refuse it.
        const win::UniqueHandle process(
            OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, id));
        if (!process) {
            continue;
        }
        const std::optional<std::uint64_t> created =
            known_ ? CreationTime(process.get()) : std::nullopt;
        if (created) {
            if (auto record = known_->Find(id, *created)) {
                seen.emplace(id, std::pair(*created, *record));
                processes_.push_back(std::move(*record));
                continue;
            }
        }
        const HMODULE main_image = inventory_.MainImage(process.get());
        if (!main_image) {
            continue;
        }
        const std::wstring wide_path = inventory_.ModulePath(process.get(), main_image);
        const std::wstring wide_name = inventory_.ModuleBaseName(process.get(), main_image);
        if (wide_path.empty() && wide_name.empty()) {
            continue;  // it no longer answers
        }
        ProcessRecord record;
        record.id = id;
        record.image_base = reinterpret_cast<std::uintptr_t>(main_image);
        NameFile(wide_path, wide_name, record.path, record.name, &record.unnamed);
        ++descriptions_;
        if (created)
            seen.emplace(id, std::pair(*created, record));
        processes_.push_back(std::move(record));
    }
    if (known_)
        known_->Replace(std::move(seen));
    return true;
}

bool CProcessList::BuildProcessListWithToolHelp() {
    return inventory_.ForEachProcessEntry([&](const PROCESSENTRY32& entry) {
        ProcessRecord record;
        record.id = entry.th32ProcessID;
        record.path = ToolHelpProcessPath(inventory_, entry);
        const std::string field(entry.szExeFile, strnlen(entry.szExeFile, MAX_PATH));
        record.name = AfterLastBackslash(record.path.empty() ? field : record.path);
        processes_.push_back(std::move(record));
        return true;
    });
}

bool CProcessList::BuildModuleListWithProcessStatusApi(DWORD process_id) {
    const win::UniqueHandle process(
        OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, process_id));
    if (!process) {
        return false;
    }
    const std::optional<std::uint64_t> created =
        known_ ? CreationTime(process.get()) : std::nullopt;
    KnownProcesses::Modules known =
        created ? known_->ModulesOf(process_id, *created) : KnownProcesses::Modules();
    std::vector<HMODULE> handles;
    if (!inventory_.Modules(process.get(), handles, &known.loader_list)) {
        return false;
    }
    // The names kept for the places of the list that did not change; one
    // the last build could not name is asked again, and so is all after it.
    std::vector<ModuleRecord>& named = known.named;
    const auto unnamed = [](const ModuleRecord& record) {
        return record.path.empty() && record.name.empty();
    };
    std::size_t same = 0;
    while (same < named.size() && same < handles.size() &&
           named[same].handle == reinterpret_cast<std::uintptr_t>(handles[same]) &&
           !unnamed(named[same]))
        ++same;
    named.resize(same);
    for (std::size_t at = same; at < handles.size(); ++at) {
        ModuleRecord& record = named.emplace_back();
        record.handle = reinterpret_cast<std::uintptr_t>(handles[at]);
        if (handles[at])
            NameModule(process.get(), handles[at], record);
    }
    for (const ModuleRecord& record : named) {
        if (record.handle != 0 && !unnamed(record))
            modules_.push_back(record);
    }
    if (created)
        known_->KeepModules(process_id, *created, std::move(known));
    return true;
}

void CProcessList::NameModule(HANDLE process, HMODULE handle, ModuleRecord& record) {
    if (!devices_) {
        devices_ = DeviceDrivesNow();
    }
    // A module of another process by the file mapped at its base: one
    // question to the system, where its loader's own path and name take two
    // that each walk the process's list of modules up to it.
    const std::wstring mapped =
        DrivePathOfMappedName(inventory_.MappedFileName(process, handle), *devices_);
    if (!mapped.empty()) {
        NameFile(mapped, mapped.substr(mapped.find_last_of(L'\\') + 1), record.path, record.name);
        return;
    }
    const std::wstring wide_path = inventory_.ModulePath(process, handle);
    const std::wstring wide_name = inventory_.ModuleBaseName(process, handle);
    if (wide_path.empty() && wide_name.empty())
        return;  // it no longer answers: left unnamed
    NameFile(wide_path, wide_name, record.path, record.name);
}

bool CProcessList::BuildModuleListWithToolHelp(DWORD process_id) {
    return inventory_.ForEachModuleEntry(process_id, [&](const MODULEENTRY32& entry) {
        ModuleRecord record;
        record.handle = reinterpret_cast<std::uintptr_t>(entry.hModule);
        record.path = ToolHelpPath(entry.szExePath);
        record.name = std::string(entry.szModule, strnlen(entry.szModule, sizeof(entry.szModule)));
        modules_.push_back(std::move(record));
        return true;
    });
}

}  // namespace olvex
