/*
 * Checks that process and module lists give whole paths, image bases and names the engine can use,
 * through the Process Status API on this system and through Tool Help when an OS-version seam
 * reports Windows 98 or no version. Helpers start test programs, make deep copies of them, drain
 * the first/next cursors of CProcessList into vectors, and read the first page at an image base.
 * Other tests compare the inventory's own loader-list walk with EnumProcessModules, a
 * SystemProcessSource file version with what a file handle reports, and DrivePathOfMappedName with
 * fixed device tables.
 */
#include "olvex/scan/process_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "olvex/core/crc32.h"
#include "olvex/core/os_utilities.h"
#include "olvex/scan/process_inventory.h"
#include "olvex/scan/system_processes.h"
#include "testing/image_first_page.h"
#include "testing/scratch_dir.h"
#include "testing/test_programs.h"

namespace olvex {
namespace {

using olvex::testing::ImageFirstPageFromFile;
using olvex::testing::ImagePage;
using olvex::testing::MemorySignatureOfFile;
using olvex::testing::PestProcesses;
using olvex::testing::ScratchDir;
using olvex::testing::TestProgramPath;

// An OsVersionSource that answers every Query with the version it was built with; put in place
// through ScopedOsVersionSource, it decides which API a CProcessList built meanwhile uses.
class FixedOsVersion : public OsVersionSource {
  public:
    explicit FixedOsVersion(std::optional<OsVersion> version) : version_(version) {}
    std::optional<OsVersion> Query() const override { return version_; }

  private:
    std::optional<OsVersion> version_;
};

// Platform VER_PLATFORM_WIN32_WINDOWS, version 4.10: not the NT family, so lists built under it
// use Tool Help.
const FixedOsVersion kWindows98(OsVersion{VER_PLATFORM_WIN32_WINDOWS, 4, 10});
// No version at all; the Tool Help test below expects this to choose Tool Help as well.
const FixedOsVersion kUnreadableVersion(std::nullopt);

// Copies of the stand-in pest and its DLL in a folder deep enough that their
// paths are longer than `min_length` characters.
struct DeepPest {
    std::string exe;
    std::string dll;
};

// Each level adds "\folder level N" (15 characters for N below 10) until the folder is within 20
// characters of min_length, so the file names appended last carry the paths to about that length.
DeepPest CopyPestDeep(const ScratchDir& dir, std::size_t min_length) {
    // The folder's name holds min_length, so two copies of different depth in one ScratchDir never
    // try to create the same folder.
    std::string folder = dir.path().string() + "\\deep " + std::to_string(min_length);
    // EXPECT rather than ASSERT, since a fatal assertion cannot return from a function that
    // returns a value; a failure is still recorded.
    EXPECT_TRUE(CreateDirectoryA(folder.c_str(), nullptr)) << folder;
    for (int level = 0; folder.size() + 20 <= min_length; ++level) {
        folder += "\\folder level " + std::to_string(level);
        EXPECT_TRUE(CreateDirectoryA(folder.c_str(), nullptr)) << folder;
    }
    DeepPest copy{folder + "\\deep pest.exe", folder + "\\deep pest module.dll"};
    EXPECT_TRUE(CopyFileA(TestProgramPath("test_pest.exe").c_str(), copy.exe.c_str(), FALSE));
    EXPECT_TRUE(
        CopyFileA(TestProgramPath("test_pest_module.dll").c_str(), copy.dll.c_str(), FALSE));
    return copy;
}

// GetFirstProcess rebuilds the list, so each call takes a fresh look at the running processes.
std::vector<ProcessRecord> AllProcesses(CProcessList& list) {
    std::vector<ProcessRecord> records;
    ProcessRecord record;
    for (bool more = list.GetFirstProcess(record); more; more = list.GetNextProcess(record)) {
        records.push_back(record);
    }
    return records;
}

// A failed BuildModuleList gives an empty vector, the same as a process with no modules listed.
std::vector<ModuleRecord> AllModules(CProcessList& list, DWORD process_id) {
    std::vector<ModuleRecord> records;
    if (!list.BuildModuleList(process_id)) {
        return records;
    }
    ModuleRecord record;
    for (bool more = list.GetFirstModule(record); more; more = list.GetNextModule(record)) {
        records.push_back(record);
    }
    return records;
}

// Every record with the id, not just the first, so a test can check that a process is reported
// exactly once.
std::vector<ProcessRecord> RecordsOf(const std::vector<ProcessRecord>& records, DWORD id) {
    std::vector<ProcessRecord> found;
    for (const auto& record : records) {
        if (record.id == id) {
            found.push_back(record);
        }
    }
    return found;
}

// A read shorter than a whole page counts as failure; the handle is closed on every path after a
// successful open.
std::optional<ImagePage> ReadFirstPage(DWORD process_id, std::uintptr_t base) {
    const HANDLE process =
        OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, process_id);
    if (!process) {
        return std::nullopt;
    }
    ImagePage page{};
    SIZE_T read = 0;
    const bool ok = ReadProcessMemory(process, reinterpret_cast<const void*>(base), page.data(),
                                      page.size(), &read) &&
                    read == page.size();
    CloseHandle(process);
    return ok ? std::optional(page) : std::nullopt;
}

TEST(ProcessList, ReportsARunningProgramOnceWithItsWholePathAndImageBase) {
    ScratchDir dir;
    // Past the old 128-character limit, and close to MAX_PATH (Windows, and
    // Wine, start no program from a longer path).
    const std::string deep = CopyPestDeep(dir, 140).exe;
    const std::string deeper = CopyPestDeep(dir, 250).exe;
    ASSERT_GT(deep.size(), 128u);
    ASSERT_GT(deeper.size(), 240u);
    const std::string built = TestProgramPath("test_pest.exe");

    // The build folder's copy, then paths over 128 and over 240 characters.
    for (const std::string& exe : {built, deep, deeper}) {
        SCOPED_TRACE(exe);
        PestProcesses pests;
        const HANDLE process = pests.Start(exe);
        ASSERT_TRUE(process);
        const DWORD id = GetProcessId(process);

        // No KnownProcesses here, so every process in the list is described afresh.
        CProcessList list;
        // These checks hold only on the NT family, where the Process Status API is chosen.
        ASSERT_TRUE(list.UsesProcessStatusApi());
        const auto records = RecordsOf(AllProcesses(list), id);
        // Exactly one record: a process must not be listed twice nor missed.
        ASSERT_EQ(records.size(), 1u);
        const ProcessRecord& record = records.front();
        EXPECT_EQ(record.path, exe);
        EXPECT_EQ(record.name, exe.substr(exe.find_last_of('\\') + 1));
        ASSERT_NE(record.image_base, 0u);
        if constexpr (sizeof(void*) == 8) {
            // A 64-bit image lies above 4 GiB: the base must not be cut to 32 bits.
            EXPECT_GT(record.image_base, std::uintptr_t{0xFFFFFFFF});
        }

        // The page at the base is the file's headers followed by zeros, so
        // the memory signature can be taken from the file.
        const auto in_memory = ReadFirstPage(id, record.image_base);
        // ImageFirstPageFromFile and MemorySignatureOfFile work from the file alone, so equality
        // shows the signature needs no read of the process.
        const auto from_file = ImageFirstPageFromFile(exe);
        ASSERT_TRUE(in_memory && from_file);
        EXPECT_EQ(*in_memory, *from_file);
        EXPECT_EQ(Crc32(*in_memory), MemorySignatureOfFile(exe));
    }
}

// A list that knows the processes of an earlier one describes only those it
// has not met: the same process (id and creation time) keeps its record, a
// new one is described, an ended one forgotten.
TEST(ProcessList, KnownProcessesAreNotDescribedAgain) {
    const std::string exe = TestProgramPath("test_pest.exe");
    PestProcesses pests;
    const HANDLE first = pests.Start(exe);
    ASSERT_TRUE(first);
    const DWORD first_id = GetProcessId(first);
    KnownProcesses known;
    CProcessList list(&known);
    const auto before = RecordsOf(AllProcesses(list), first_id);
    ASSERT_EQ(before.size(), 1u);
    // The first list knew nothing, so it described every process it could open, this one included.
    ASSERT_GT(list.descriptions(), 0u);

    // Sharing known, this list finds the first pest by id and creation time and copies its record
    // instead of reading the process again.
    CProcessList again(&known);
    const auto after = RecordsOf(AllProcesses(again), first_id);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after.front().path, before.front().path);
    EXPECT_EQ(after.front().name, before.front().name);
    EXPECT_EQ(after.front().image_base, before.front().image_base);
    // descriptions counts only processes read afresh, so taking known records must leave it
    // smaller than the first list's count.
    EXPECT_LT(again.descriptions(), list.descriptions()) << "what it knew was described again";

    // The second is started before the first ends, so it cannot be given the first's id.
    const HANDLE second = pests.Start(exe);
    ASSERT_TRUE(second);
    ASSERT_TRUE(TerminateProcess(first, 0));
    // The wait makes sure the first has ended before the third list is built, otherwise it could
    // still be listed.
    ASSERT_EQ(WaitForSingleObject(first, 10000), WAIT_OBJECT_0);
    CProcessList third(&known);
    const auto records = AllProcesses(third);
    // Replace kept only the processes the third list met, so the ended id has no record.
    EXPECT_TRUE(RecordsOf(records, first_id).empty());
    const auto started = RecordsOf(records, GetProcessId(second));
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started.front().path, exe);
    EXPECT_NE(started.front().image_base, 0u);
    // The second pest was never known, so at least it is described.
    EXPECT_GE(third.descriptions(), 1u);
}

TEST(ProcessList, ListsTheModulesOfAHostWithTheirWholePaths) {
    ScratchDir dir;
    const DeepPest deep = CopyPestDeep(dir, 200);
    const std::string built_exe = TestProgramPath("test_pest.exe");
    const std::string built_dll = TestProgramPath("test_pest_module.dll");
    struct Case {
        std::string exe, dll;
    };
    for (const Case& host : {Case{built_exe, built_dll}, Case{deep.exe, deep.dll}}) {
        SCOPED_TRACE(host.dll);
        PestProcesses pests;
        // --load makes the pest load the given DLL, so the module list has at least the exe and
        // that DLL.
        const HANDLE process = pests.Start(host.exe, "--load \"" + host.dll + "\"");
        ASSERT_TRUE(process);
        const DWORD id = GetProcessId(process);

        CProcessList list;
        const auto modules = AllModules(list, id);
        ASSERT_GE(modules.size(), 2u);
        // The main image comes first, at the process's image base.
        EXPECT_EQ(modules.front().path, host.exe);
        // The same list object builds its process list after its module list; the two lists and
        // their cursors are kept apart.
        const auto processes = RecordsOf(AllProcesses(list), id);
        ASSERT_EQ(processes.size(), 1u);
        // The main image's handle is its base, which must match the image base the process list
        // gives.
        EXPECT_EQ(modules.front().handle, processes.front().image_base);

        int dll_seen = 0;
        for (const auto& module : modules) {
            if (module.path == host.dll) {
                ++dll_seen;
                EXPECT_EQ(module.name, host.dll.substr(host.dll.find_last_of('\\') + 1));
                EXPECT_NE(module.handle, 0u);
            }
        }
        EXPECT_EQ(dll_seen, 1);
    }
}

// The system's own list of a process's modules, in its order.
std::vector<HMODULE> SystemModuleList(HANDLE process) {
    using EnumModules = BOOL(WINAPI*)(HANDLE, HMODULE*, DWORD, DWORD*);
    // PSAPI is looked up directly here, apart from the inventory, so the expected list does not
    // come from the code under test.
    const auto enum_modules = reinterpret_cast<EnumModules>(
        reinterpret_cast<void*>(GetProcAddress(LoadLibraryA("PSAPI.DLL"), "EnumProcessModules")));
    std::vector<HMODULE> modules(1024);
    DWORD needed = 0;
    if (!enum_modules ||
        !enum_modules(process, modules.data(), static_cast<DWORD>(modules.size() * sizeof(HMODULE)),
                      &needed))
        return {};
    // needed is in bytes and can exceed the buffer; for example 40 bytes on a 64-bit build give 5
    // handles, and more than 1024 would be cut to the buffer's 1024.
    modules.resize(std::min<std::size_t>(modules.size(), needed / sizeof(HMODULE)));
    return modules;
}

// The inventory reads the loader's list itself: it must give what the
// system's call gives, for a process with a module loaded late and for this
// one, however many libraries it loads meanwhile.
TEST(ProcessInventory, ModulesAreTheSystemsList) {
    PestProcesses pests;
    const HANDLE pest = pests.Start(TestProgramPath("test_pest.exe"),
                                    "--load \"" + TestProgramPath("test_pest_module.dll") + "\"");
    ASSERT_TRUE(pest);
    const ProcessInventory& inventory = ProcessInventory::Instance();
    // Each process's list found once, then walked from there.
    std::map<HANDLE, ProcessInventory::LoaderList> lists;
    const auto same_as_system = [&](HANDLE process) {
        const std::vector<HMODULE> system = SystemModuleList(process);
        EXPECT_GE(system.size(), 2u);
        std::vector<HMODULE> ours;
        // First without a LoaderList, so the walk must find the list itself.
        EXPECT_TRUE(inventory.Modules(process, ours));
        EXPECT_EQ(ours, system);
        const ProcessInventory::LoaderList before = lists[process];
        EXPECT_TRUE(inventory.Modules(process, ours, &lists[process]));
        EXPECT_EQ(ours, system);
        EXPECT_NE(lists[process].head, 0u);
        // On a later check the head and the first record, which lasts the process's life, must be
        // found where the earlier walk found them.
        if (before.head) {
            EXPECT_EQ(lists[process].head, before.head);
            EXPECT_EQ(lists[process].first, before.first);
        }
    };
    {
        SCOPED_TRACE("a pest with its module");
        same_as_system(pest);
    }
    {
        SCOPED_TRACE("this process");
        same_as_system(GetCurrentProcess());
    }
    // Libraries loaded now take records further on in the heap.
    std::vector<HMODULE> loaded;
    // Libraries that fail to load are skipped; each one loaded adds a record the walk must reach.
    for (const char* library : {"SHLWAPI.DLL", "VERSION.DLL", "WININET.DLL", "CRYPT32.DLL",
                                "WINHTTP.DLL", "IMAGEHLP.DLL", "DBGHELP.DLL", "COMDLG32.DLL"})
        if (const HMODULE module = LoadLibraryA(library))
            loaded.push_back(module);
    {
        SCOPED_TRACE("this process with more libraries");
        same_as_system(GetCurrentProcess());
    }
    // Freeing them removes records, so the last check walks a list that has shrunk since the one
    // kept.
    for (const HMODULE module : loaded)
        FreeLibrary(module);
    {
        SCOPED_TRACE("this process after they went");
        same_as_system(GetCurrentProcess());
    }
}

// A file's version is told without asking its volume each time: it must be
// what the file's handle tells whole, so that answers kept by either way
// match, and a file moved over it is another version.
TEST(SystemProcessSource, AFileVersionIsWhatItsHandleTells) {
    ScratchDir dir;
    const std::string path = dir.path().string() + "\\module.dll";
    const std::string other = dir.path().string() + "\\other.dll";
    ASSERT_TRUE(CopyFileA(TestProgramPath("test_pest_module.dll").c_str(), path.c_str(), FALSE));
    // other has the same contents, so after the move only identity fields such as the file index
    // can tell the two files apart.
    ASSERT_TRUE(CopyFileA(path.c_str(), other.c_str(), FALSE));
    const auto told_by_handle = [](const std::string& file) {
        const HANDLE handle = CreateFileA(file.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ,
                                          nullptr, OPEN_EXISTING, 0, nullptr);
        BY_HANDLE_FILE_INFORMATION data{};
        EXPECT_TRUE(GetFileInformationByHandle(handle, &data));
        CloseHandle(handle);
        // Size, last write time, volume serial and file index, each 64-bit value joined from its
        // high and low halves.
        return FileVersion{std::uint64_t{data.nFileSizeHigh} << 32 | data.nFileSizeLow,
                           std::uint64_t{data.ftLastWriteTime.dwHighDateTime} << 32 |
                               data.ftLastWriteTime.dwLowDateTime,
                           data.dwVolumeSerialNumber,
                           std::uint64_t{data.nFileIndexHigh} << 32 | data.nFileIndexLow};
    };
    SystemProcessSource source;
    const auto first = source.VersionOf(path);
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, told_by_handle(path));
    // The move replaces path by other's file; the source must report the new file, not an answer
    // it kept for the old one.
    ASSERT_TRUE(MoveFileExA(other.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING));
    const auto moved = source.VersionOf(path);
    ASSERT_TRUE(moved);
    EXPECT_EQ(*moved, told_by_handle(path));
    EXPECT_NE(moved->index, first->index);
    // A folder has no version, so the source gives none.
    EXPECT_FALSE(source.VersionOf(dir.path().string()));  // a folder has none
}

// A copy of the stand-in pest started through the wide API, for paths the
// ANSI code page cannot write. Ended when the object goes.
class WidePest {
  public:
    explicit WidePest(const std::wstring& exe) {
        // The current process id in the event's name keeps test runs going at the same time from
        // sharing one event.
        const std::wstring event_name =
            L"OlvexWidePestReady-" + std::to_wstring(GetCurrentProcessId());
        // Manual-reset and unsignalled; the pest signals it once it is running.
        const HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, event_name.c_str());
        // data() gives a writable buffer, which CreateProcessW requires for its command line.
        std::wstring command = L"\"" + exe + L"\" --ready " + event_name;
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION info{};
        if (ready && CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, FALSE, 0,
                                    nullptr, nullptr, &startup, &info)) {
            CloseHandle(info.hThread);
            process_ = info.hProcess;
            const HANDLE waits[] = {ready, process_};
            // Running only when the ready event, index 0, is signalled first; the pest exiting or
            // 30 seconds passing leaves it false.
            running_ = WaitForMultipleObjects(2, waits, FALSE, 30000) == WAIT_OBJECT_0;
        }
        if (ready) {
            CloseHandle(ready);
        }
    }
    // Ends the pest, waits up to 10 seconds for it to go, then releases its handle.
    ~WidePest() {
        if (process_) {
            TerminateProcess(process_, 1);
            WaitForSingleObject(process_, 10000);
            CloseHandle(process_);
        }
    }
    WidePest(const WidePest&) = delete;
    WidePest& operator=(const WidePest&) = delete;

    // Zero when the pest never reported ready, which the test asserts against.
    DWORD Id() const { return running_ ? GetProcessId(process_) : 0; }

  private:
    HANDLE process_ = nullptr;
    bool running_ = false;
};

// Whether two paths name the same file.
bool SameFile(const std::wstring& a, const std::string& b) {
    // Access 0 with every sharing mode lets both files be opened while the pest runs from one of
    // them.
    const HANDLE first =
        CreateFileW(a.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, 0, nullptr);
    const HANDLE second =
        CreateFileA(b.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, 0, nullptr);
    BY_HANDLE_FILE_INFORMATION one{}, two{};
    // One file when volume serial and both halves of the file index agree; a failed open or query
    // counts as different.
    const bool same =
        first != INVALID_HANDLE_VALUE && second != INVALID_HANDLE_VALUE &&
        GetFileInformationByHandle(first, &one) && GetFileInformationByHandle(second, &two) &&
        one.dwVolumeSerialNumber == two.dwVolumeSerialNumber &&
        one.nFileIndexHigh == two.nFileIndexHigh && one.nFileIndexLow == two.nFileIndexLow;
    if (first != INVALID_HANDLE_VALUE) {
        CloseHandle(first);
    }
    if (second != INVALID_HANDLE_VALUE) {
        CloseHandle(second);
    }
    return same;
}

TEST(ProcessList, APathTheCodePageCannotWriteIsReportedInAFormThatNamesTheFile) {
    ScratchDir dir;
    // Cyrillic and Japanese: no single-byte code page holds both.
    const std::wstring exe = dir.path().wstring() + L"\\\u0432\u0440\u0435\u0434 \u5bb3\u866b.exe";
    ASSERT_TRUE(CopyFileW(std::filesystem::path(TestProgramPath("test_pest.exe")).wstring().c_str(),
                          exe.c_str(), FALSE));
    WidePest pest(exe);
    const DWORD id = pest.Id();
    ASSERT_NE(id, 0u);

    CProcessList list;
    const auto records = RecordsOf(AllProcesses(list), id);
    ASSERT_EQ(records.size(), 1u);
    const ProcessRecord& record = records.front();
    ASSERT_FALSE(record.path.empty());
    // A lossy code-page conversion puts '?' for characters it cannot write, so a '?' would mean a
    // name that is not the file's.
    EXPECT_EQ(record.path.find('?'), std::string::npos) << record.path;
    // The reported path may be a short form rather than the same spelling, so identity is checked
    // by file rather than by string.
    EXPECT_TRUE(SameFile(exe, record.path)) << record.path;
    EXPECT_EQ(record.name, record.path.substr(record.path.find_last_of('\\') + 1));
    EXPECT_NE(record.image_base, 0u);
}

// Windows 95, 98 and Me, and a system whose version cannot be read, list
// through Tool Help: whole paths still, but no image bases.
TEST(ProcessList, ToolHelpListsPathsWithoutImageBases) {
    ScratchDir dir;
    const DeepPest deep = CopyPestDeep(dir, 200);
    PestProcesses pests;
    // The deep copy and its DLL show paths near 200 characters come whole through the Tool Help
    // fields too.
    const HANDLE process = pests.Start(deep.exe, "--load \"" + deep.dll + "\"");
    ASSERT_TRUE(process);
    const DWORD id = GetProcessId(process);

    for (const OsVersionSource* version :
         {static_cast<const OsVersionSource*>(&kWindows98),
          static_cast<const OsVersionSource*>(&kUnreadableVersion)}) {
        // The seam lasts for this pass only; the list built inside it reads the fixed version when
        // constructed.
        ScopedOsVersionSource seam(*version);
        CProcessList list;
        EXPECT_FALSE(list.UsesProcessStatusApi());

        const auto all = AllProcesses(list);
        EXPECT_GT(all.size(), 1u);
        for (const auto& record : all) {
            // Tool Help records carry no image base, so every record must have 0.
            EXPECT_EQ(record.image_base, 0u) << record.name;
        }
        const auto records = RecordsOf(all, id);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records.front().path, deep.exe);
        EXPECT_EQ(records.front().name, "deep pest.exe");

        int dll_seen = 0;
        for (const auto& module : AllModules(list, id)) {
            if (module.path == deep.dll) {
                ++dll_seen;
                EXPECT_EQ(module.name, "deep pest module.dll");
                EXPECT_NE(module.handle, 0u);
            }
        }
        EXPECT_EQ(dll_seen, 1);
    }
}

TEST(ProcessList, MappedFileNamesBecomeDrivePaths) {
    // Volume1 and Volume12 share a prefix, so a match must also require a backslash right after
    // the device name.
    const DeviceDrives devices = {{L"\\Device\\HarddiskVolume1", L"C:"},
                                  {L"\\Device\\HarddiskVolume12", L"D:"}};
    struct Case {
        const wchar_t* mapped;
        const wchar_t* path;  // empty: the loader is asked instead
    } const cases[] = {
        {L"\\??\\C:\\windows\\system32\\ntdll.dll", L"C:\\windows\\system32\\ntdll.dll"},
        {L"\\??\\Z:\\Deep Dir\\x.dll", L"Z:\\Deep Dir\\x.dll"},
        {L"\\Device\\HarddiskVolume1\\Windows\\a.dll", L"C:\\Windows\\a.dll"},
        {L"\\Device\\HarddiskVolume12\\b.dll", L"D:\\b.dll"},
        // A device whose name merely begins like a known one.
        {L"\\Device\\HarddiskVolume123\\c.dll", L""},
        {L"\\Device\\HarddiskVolume1", L""},
        // Network paths, and anything else, go to the loader.
        {L"\\Device\\Mup\\server\\share\\d.dll", L""},
        {L"\\??\\UNC\\server\\share\\d.dll", L""},
        {L"", L""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DrivePathOfMappedName(c.mapped, devices), c.path) << testing::Narrow(c.mapped);
}

TEST(ProcessList, AProcessThatCannotBeOpenedHasNoModuleList) {
    CProcessList list;
    ModuleRecord module;
    // A list is built first, so the failure below must clear it rather than fail with the old list
    // still there.
    ASSERT_GE(AllModules(list, GetCurrentProcessId()).size(), 1u);
    // Id 0 is the idle process, which nobody opens; the old list is gone.
    EXPECT_FALSE(list.BuildModuleList(0));
    // BuildModuleList cleared the modules before trying, so the cursor has nothing to give.
    EXPECT_FALSE(list.GetFirstModule(module));

    // The process cursor ends, and a new GetFirstProcess starts over.
    ProcessRecord record;
    ASSERT_TRUE(list.GetFirstProcess(record));
    while (list.GetNextProcess(record)) {
    }
    // A cursor at the end keeps answering false.
    EXPECT_FALSE(list.GetNextProcess(record));
    // GetFirstProcess rebuilds the list and resets the cursor, so a drained list gives records
    // again.
    EXPECT_TRUE(list.GetFirstProcess(record));
}

}  // namespace
}  // namespace olvex
