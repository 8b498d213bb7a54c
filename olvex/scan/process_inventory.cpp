#include "olvex/scan/process_inventory.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>

#include "olvex/core/full_long_path.h"
#include "olvex/core/os_utilities.h"
#include "olvex/core/system_path_name.h"
#include "win/unique.h"

namespace olvex {
namespace {

// Lists grow up to these many entries.
constexpr std::size_t kMaxProcessIds = 1 << 16;
constexpr std::size_t kMaxModules = 1 << 16;
// Longest path the system can give (the \\?\ form).
constexpr DWORD kMaxPathChars = 32768;

template <class Fn>
bool BindFunction(HMODULE library, const char* name, Fn& fn) {
    fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(library, name)));
    return fn != nullptr;
}

// A text the system writes into a buffer of ours, asked again with a larger
// buffer while the answer fills it (it may have been cut). Empty on failure.
template <class Query>
std::wstring QueryGrowing(Query query) {
    for (DWORD size = MAX_PATH + 1; size <= kMaxPathChars * 2; size *= 2) {
        std::wstring buffer(size, L'\0');
        const DWORD length = query(buffer.data(), size);
        if (length == 0)
            return {};
        if (length < size - 1) {
            buffer.resize(length);
            return buffer;
        }
    }
    return {};
}

// Another process's memory read through aligned blocks kept for the reader's
// life. The loader's records of a process mostly sit side by side on its
// heap, and a read costs about the same whatever its size (under Wine each
// one stops the process), so one block read serves many records.
class BlockReader {
  public:
    explicit BlockReader(HANDLE process) : process_(process) {}

    bool ReadExactly(std::uintptr_t address, void* out, std::size_t size) {
        SIZE_T read = 0;
        return ReadProcessMemory(process_, reinterpret_cast<const void*>(address), out, size,
                                 &read) &&
               read == size;
    }

    // Reads [low, high) in one read for the reads that fall there; nothing
    // when that span cannot be read whole.
    void Prefetch(std::uintptr_t low, std::uintptr_t high) {
        span_.resize(high - low);
        if (ReadExactly(low, span_.data(), span_.size()))
            span_low_ = low;
        else
            span_.clear();
    }

    // From the span read ahead, or through the block that holds it when it
    // can be read whole.
    bool Read(std::uintptr_t address, void* out, std::size_t size) {
        if (!span_.empty() && address >= span_low_ && address + size <= span_low_ + span_.size()) {
            std::memcpy(out, span_.data() + (address - span_low_), size);
            return true;
        }
        const std::uintptr_t start = address & ~(kBlockBytes - 1);
        if (address + size <= start + kBlockBytes) {
            if (const auto* block = Block(start)) {
                std::memcpy(out, block->data() + (address - start), size);
                return true;
            }
        }
        return ReadExactly(address, out, size);
    }

  private:
    // Wide enough for the records of a usual process (a few dozen modules,
    // under 64 KiB of heap apart).
    static constexpr std::uintptr_t kBlockBytes = 0x10000;
    // A list whose records are spread wider than this (a damaged or forged
    // one) is read record by record past it: the blocks kept stay within
    // 4 MiB whatever the process holds.
    static constexpr std::size_t kMaxBlocks = 64;

    // The block at start; null when it cannot be read whole (a block that
    // reaches past what is committed) or too many are kept, asked once.
    const std::vector<std::uint8_t>* Block(std::uintptr_t start) {
        if (blocks_.size() >= kMaxBlocks && !blocks_.contains(start))
            return nullptr;
        auto [at, added] = blocks_.try_emplace(start);
        if (added) {
            at->second.resize(kBlockBytes);
            if (!ReadExactly(start, at->second.data(), kBlockBytes))
                at->second.clear();
        }
        return at->second.empty() ? nullptr : &at->second;
    }

    HANDLE process_;
    std::map<std::uintptr_t, std::vector<std::uint8_t>> blocks_;
    std::uintptr_t span_low_ = 0;
    std::vector<std::uint8_t> span_;
};

std::wstring Upper(std::wstring text) {
    if (!text.empty())
        CharUpperBuffW(text.data(), static_cast<DWORD>(text.size()));
    return text;
}

std::wstring FullWide(const std::wstring& path) {
    auto full = QueryGrowing([&](wchar_t* buffer, DWORD size) {
        return GetFullPathNameW(path.c_str(), size, buffer, nullptr);
    });
    return full.empty() ? path : full;
}

}  // namespace

const ProcessInventory& ProcessInventory::Instance() {
    static const ProcessInventory inventory;
    return inventory;
}

ProcessInventory::ProcessInventory() {
    // Both stay loaded for the life of the process: the inventory serves
    // every pass of every scan and removal, and is never bound again.
    if (const HMODULE psapi = LoadLibraryA("PSAPI.DLL")) {
        psapi_.bound = BindFunction(psapi, "EnumProcesses", psapi_.enum_processes) &&
                       BindFunction(psapi, "EnumProcessModules", psapi_.enum_process_modules) &&
                       BindFunction(psapi, "GetModuleFileNameExW", psapi_.module_file_name) &&
                       BindFunction(psapi, "GetModuleBaseNameW", psapi_.module_base_name);
        if (psapi_.bound)
            BindFunction(psapi, "GetMappedFileNameW", psapi_.mapped_file_name);
    }
    if (const HMODULE ntdll = GetModuleHandleA("NTDLL.DLL"))
        BindFunction(ntdll, "NtQueryInformationProcess", loader_.query_information_process);
    if (const HMODULE kernel = GetModuleHandleA("KERNEL32.DLL")) {
        if (BindFunction(kernel, "IsWow64Process", loader_.is_wow64_process) &&
            !loader_.is_wow64_process(GetCurrentProcess(), &loader_.self_wow64))
            loader_.is_wow64_process = nullptr;
        tool_help_.bound =
            BindFunction(kernel, "CreateToolhelp32Snapshot", tool_help_.create_snapshot) &&
            BindFunction(kernel, "Process32First", tool_help_.process_first) &&
            BindFunction(kernel, "Process32Next", tool_help_.process_next) &&
            BindFunction(kernel, "Module32First", tool_help_.module_first) &&
            BindFunction(kernel, "Module32Next", tool_help_.module_next);
    }
}

std::optional<std::vector<DWORD>> ProcessInventory::ProcessIds() const {
    if (!psapi_.bound)
        return std::nullopt;
    std::vector<DWORD> ids(1024);
    DWORD bytes = 0;
    for (;;) {
        const DWORD capacity = static_cast<DWORD>(ids.size() * sizeof(DWORD));
        if (!psapi_.enum_processes(ids.data(), capacity, &bytes))
            return std::nullopt;
        if (bytes < capacity || ids.size() >= kMaxProcessIds)
            break;
        ids.resize(ids.size() * 2);  // the list may have been cut: ask again
    }
    ids.resize(bytes / sizeof(DWORD));
    return ids;
}

HMODULE ProcessInventory::MainImage(HANDLE process) const {
    if (!psapi_.bound)
        return nullptr;
    HMODULE main_image = nullptr;
    DWORD needed = 0;
    if (!psapi_.enum_process_modules(process, &main_image, sizeof(main_image), &needed))
        return nullptr;
    return main_image;
}

// The starts of the system's own structures a loader list is found and
// read by: the process's PEB, its loader data with the head of the
// load-order list, and each module's record (its links in the three lists,
// then its base).
namespace {

struct BasicInformation {
    LONG exit_status;
    void* peb;
    ULONG_PTR affinity;
    LONG base_priority;
    ULONG_PTR id;
    ULONG_PTR parent_id;
};
struct PebStart {
    BYTE reserved1[2];
    BYTE being_debugged;
    BYTE reserved2[1];
    void* reserved3[2];
    void* loader;
};
struct LoaderData {
    ULONG length;
    BOOLEAN initialized;
    void* ss_handle;
    LIST_ENTRY load_order;
};
struct LoaderRecord {
    LIST_ENTRY load_order;
    LIST_ENTRY memory_order;
    LIST_ENTRY initialization_order;
    void* base;
};

}  // namespace

std::uintptr_t ProcessInventory::FindLoaderList(HANDLE process) const {
    if (!loader_.query_information_process)
        return 0;
    // A process of another width keeps another loader list: the API's.
    if (loader_.is_wow64_process) {
        BOOL wow64 = FALSE;
        if (!loader_.is_wow64_process(process, &wow64) || wow64 != loader_.self_wow64)
            return 0;
    }
    BasicInformation basic{};
    ULONG length = 0;
    if (loader_.query_information_process(process, 0, &basic, sizeof(basic), &length) < 0 ||
        !basic.peb)
        return 0;
    void* loader = nullptr;
    if (!BlockReader(process).ReadExactly(
            reinterpret_cast<std::uintptr_t>(basic.peb) + offsetof(PebStart, loader), &loader,
            sizeof(loader)) ||
        !loader)
        return 0;  // a process still starting has no list yet
    return reinterpret_cast<std::uintptr_t>(loader) + offsetof(LoaderData, load_order);
}

bool ProcessInventory::LoaderModules(HANDLE process, std::vector<HMODULE>& modules,
                                     LoaderList* loader_list) const {
    modules.clear();
    // A process's loader data stays where it is for its life, and so does
    // its main image's record, first in the list; its records mostly stay
    // where they were, and are read in one span.
    constexpr std::uintptr_t kMaxSpan = 1 << 20;
    BlockReader reader(process);
    LoaderList place;
    if (loader_list && loader_list->head && loader_list->first) {
        place.head = loader_list->head;
        place.first = loader_list->first;
        if (loader_list->high > loader_list->low &&
            loader_list->high - loader_list->low <= kMaxSpan)
            reader.Prefetch(loader_list->low, loader_list->high);
    } else {
        place.head = FindLoaderList(process);
        LIST_ENTRY links{};
        if (!place.head || !reader.ReadExactly(place.head, &links, sizeof(links)))
            return false;
        place.first = reinterpret_cast<std::uintptr_t>(links.Flink);
    }
    std::vector<HMODULE> found;
    for (std::uintptr_t next = place.first; next != place.head;) {
        if (!next || found.size() >= kMaxModules)
            return false;
        LoaderRecord record{};
        if (!reader.Read(next, &record, sizeof(record)))
            return false;
        place.low = found.empty() ? next : std::min(place.low, next);
        place.high = std::max(place.high, next + sizeof(record));
        found.push_back(static_cast<HMODULE>(record.base));
        next = reinterpret_cast<std::uintptr_t>(record.load_order.Flink);
    }
    modules = std::move(found);
    if (loader_list)
        *loader_list = place;
    return true;
}

bool ProcessInventory::Modules(HANDLE process, std::vector<HMODULE>& modules,
                               LoaderList* loader_list) const {
    modules.clear();
    if (!psapi_.bound)
        return false;
    if (LoaderModules(process, modules, loader_list))
        return true;
    // Where an earlier walk found the list no longer serves: found afresh.
    if (loader_list && loader_list->head) {
        *loader_list = {};
        if (LoaderModules(process, modules, loader_list))
            return true;
    }
    std::vector<HMODULE> handles(256);
    DWORD needed = 0;
    for (;;) {
        const DWORD capacity = static_cast<DWORD>(handles.size() * sizeof(HMODULE));
        if (!psapi_.enum_process_modules(process, handles.data(), capacity, &needed))
            return false;
        if (needed <= capacity || handles.size() >= kMaxModules)
            break;
        handles.resize(needed / sizeof(HMODULE) + 16);  // more modules than room: ask again
    }
    handles.resize(std::min<std::size_t>(handles.size(), needed / sizeof(HMODULE)));
    modules = std::move(handles);
    return true;
}

std::wstring ProcessInventory::ModulePath(HANDLE process, HMODULE module) const {
    if (!psapi_.bound)
        return {};
    return QueryGrowing([&](wchar_t* buffer, DWORD size) {
        return psapi_.module_file_name(process, module, buffer, size);
    });
}

std::wstring ProcessInventory::ModuleBaseName(HANDLE process, HMODULE module) const {
    if (!psapi_.bound)
        return {};
    return QueryGrowing([&](wchar_t* buffer, DWORD size) {
        return psapi_.module_base_name(process, module, buffer, size);
    });
}

std::wstring ProcessInventory::MappedFileName(HANDLE process, void* address) const {
    if (!psapi_.mapped_file_name)
        return {};
    return QueryGrowing([&](wchar_t* buffer, DWORD size) {
        return psapi_.mapped_file_name(process, address, buffer, size);
    });
}

std::wstring ProcessInventory::ImagePath(HANDLE process) const {
    const HMODULE main_image = MainImage(process);
    return main_image ? ModulePath(process, main_image) : std::wstring();
}

bool ProcessInventory::ForEachProcessEntry(
    const std::function<bool(const PROCESSENTRY32&)>& visit) const {
    if (!tool_help_.bound)
        return false;
    const win::UniqueHandle snapshot(tool_help_.create_snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot)
        return false;
    PROCESSENTRY32 entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = tool_help_.process_first(snapshot.get(), &entry); more && visit(entry);
         more = tool_help_.process_next(snapshot.get(), &entry)) {
    }
    return true;
}

bool ProcessInventory::ForEachModuleEntry(
    DWORD process_id, const std::function<bool(const MODULEENTRY32&)>& visit) const {
    if (!tool_help_.bound)
        return false;
    const win::UniqueHandle snapshot(tool_help_.create_snapshot(TH32CS_SNAPMODULE, process_id));
    if (!snapshot)
        return false;
    MODULEENTRY32 entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = tool_help_.module_first(snapshot.get(), &entry); more && visit(entry);
         more = tool_help_.module_next(snapshot.get(), &entry)) {
    }
    return true;
}

bool ProcessStatusApiPlatform() {
    const auto version = CurrentOsVersionSource().Query();
    return version && version->platform_id != VER_PLATFORM_WIN32_WINDOWS;
}

std::wstring PlaceKeyOfSystemPath(std::wstring_view wide) {
    const std::wstring full = FullWide(std::wstring(wide));
    const std::optional<std::wstring> real = SystemLongPathName(full);
    return Upper(real ? *real : full);
}

std::wstring PlaceKey(std::string_view engine_path) {
    const std::string path(engine_path);
    // A generated short name always holds a '~': a path without one is
    // spelled long already, and costs no question to the file system (the
    // terminator asks this of every file of a folder it removes).
    if (path.find('~') == std::string::npos)
        return Upper(FullWide(CodePageToWide(path)));
    return Upper(FullWide(RealPathName(FullPath(path).value_or(path))));
}

bool SamePlace(std::string_view a, std::string_view b) {
    return PlaceKey(a) == PlaceKey(b);
}

}  // namespace olvex
