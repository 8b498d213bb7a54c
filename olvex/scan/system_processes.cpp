#include "olvex/scan/system_processes.h"

#include <winternl.h>

#include "win/unique.h"

namespace olvex {
namespace {

// The native file queries that tell a file's index, size and times from its
// handle without asking for its volume (under Wine that question goes to
// another process, and costs more than the rest of the file's version);
// absent on Windows 95, 98 and Me.
struct FileQueries {
    using QueryFile = LONG(WINAPI*)(HANDLE, IO_STATUS_BLOCK*, void*, ULONG, int);
    QueryFile query_file = nullptr;

    static const FileQueries& Instance() {
        static const FileQueries queries;
        return queries;
    }

  private:
    FileQueries() {
        if (const HMODULE ntdll = GetModuleHandleA("NTDLL.DLL"))
            query_file = reinterpret_cast<QueryFile>(
                reinterpret_cast<void*>(GetProcAddress(ntdll, "NtQueryInformationFile")));
    }
};

// FILE_INTERNAL_INFORMATION and FILE_NETWORK_OPEN_INFORMATION, by their classes.
constexpr int kFileInternalInformation = 6;
constexpr int kFileNetworkOpenInformation = 34;
struct FileIndexInformation {
    LARGE_INTEGER index;
};
struct FileOpenInformation {
    LARGE_INTEGER created, accessed, written, changed;
    LARGE_INTEGER allocation, end_of_file;
    ULONG attributes;
};

std::uint64_t Filetime(const FILETIME& time) {
    return std::uint64_t{time.dwHighDateTime} << 32 | time.dwLowDateTime;
}

class SystemProcess final : public ProcessSource::OpenedProcess {
  public:
    explicit SystemProcess(win::UniqueHandle process) : process_(std::move(process)) {}

    bool ReadPage(std::uintptr_t address, ImagePage page) override {
        SIZE_T read = 0;
        return ReadProcessMemory(process_.get(), reinterpret_cast<const void*>(address),
                                 page.data(), page.size(), &read) &&
               read == page.size();
    }

  private:
    win::UniqueHandle process_;
};

}  // namespace

std::vector<RunningProcess> SystemProcessSource::Processes() {
    std::vector<RunningProcess> processes;
    ProcessRecord record;
    for (bool more = list_.GetFirstProcess(record); more; more = list_.GetNextProcess(record))
        processes.push_back({record.id, record.path, record.image_base, record.unnamed});
    return processes;
}

std::unique_ptr<ProcessSource::OpenedProcess> SystemProcessSource::Open(std::uint32_t process_id) {
    win::UniqueHandle process(
        OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, process_id));
    if (!process)
        return nullptr;
    return std::make_unique<SystemProcess>(std::move(process));
}

std::vector<LoadedModule> SystemProcessSource::Modules(std::uint32_t process_id) {
    std::vector<LoadedModule> modules;
    if (!list_.BuildModuleList(process_id))
        return modules;
    ModuleRecord record;
    for (bool more = list_.GetFirstModule(record); more; more = list_.GetNextModule(record))
        modules.push_back({record.name, record.path});
    return modules;
}

std::optional<FileVersion> SystemProcessSource::VersionOf(const std::string& path) {
    // The path's own attributes, before it is opened: a link opens as its
    // target, which may lie on another volume than the link's folder.
    WIN32_FILE_ATTRIBUTE_DATA attributes{};
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &attributes) ||
        (attributes.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return std::nullopt;
    // Opened for its attributes only: no right to read, and no share refused,
    // so that a running image or a file another program writes is told too.
    const win::UniqueHandle file(CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                             nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file)
        return std::nullopt;
    // A file that is no link is on its folder's volume, whose serial number
    // is asked once a pass.
    const auto query_file = FileQueries::Instance().query_file;
    const auto slash = path.find_last_of('\\');
    if (query_file && slash != std::string::npos &&
        !(attributes.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        IO_STATUS_BLOCK status{};
        FileIndexInformation index{};
        FileOpenInformation open{};
        if (query_file(file.get(), &status, &index, sizeof(index), kFileInternalInformation) >= 0 &&
            query_file(file.get(), &status, &open, sizeof(open), kFileNetworkOpenInformation) >=
                0 &&
            !(open.attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            if (const auto volume = VolumeOfFolder(path.substr(0, slash + 1)))
                return FileVersion{static_cast<std::uint64_t>(open.end_of_file.QuadPart),
                                   static_cast<std::uint64_t>(open.written.QuadPart), *volume,
                                   static_cast<std::uint64_t>(index.index.QuadPart)};
        }
    }
    BY_HANDLE_FILE_INFORMATION data{};
    if (!GetFileInformationByHandle(file.get(), &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return std::nullopt;
    return FileVersion{std::uint64_t{data.nFileSizeHigh} << 32 | data.nFileSizeLow,
                       Filetime(data.ftLastWriteTime), data.dwVolumeSerialNumber,
                       std::uint64_t{data.nFileIndexHigh} << 32 | data.nFileIndexLow};
}

std::optional<std::uint32_t> SystemProcessSource::VolumeOfFolder(const std::string& folder) {
    const auto [known, added] = folder_volumes_.try_emplace(folder);
    if (!added)
        return known->second;
    // The root of the volume the folder's path ends on (a folder mounted
    // from another volume, or reached through a junction, names that one).
    char root[MAX_PATH + 1] = {};
    DWORD serial = 0;
    if (GetVolumePathNameA(folder.c_str(), root, MAX_PATH) &&
        GetVolumeInformationA(root, nullptr, 0, &serial, nullptr, nullptr, nullptr, 0))
        known->second = serial;
    return known->second;
}

std::uint64_t SystemProcessSource::Now() {
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    return std::uint64_t{now.dwHighDateTime} << 32 | now.dwLowDateTime;
}

}  // namespace olvex
