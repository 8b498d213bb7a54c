#include "olvex/scan/process_inventory.h"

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
    if (const HMODULE kernel = GetModuleHandleA("KERNEL32.DLL")) {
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

bool ProcessInventory::Modules(HANDLE process, std::vector<HMODULE>& modules) const {
    modules.clear();
    if (!psapi_.bound)
        return false;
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
