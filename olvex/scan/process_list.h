// The running processes and the modules of one process, for the memory scan.
// On the NT family the Process Status API (PSAPI.DLL) gives them, with each
// process's image base; on Windows 95, 98 and Me the Tool Help functions of
// KERNEL32 do, without image bases. Both come from the engine's one process
// inventory (process_inventory.h), bound once; which one a list uses follows
// the engine's OS-version source.
//
// Paths are whole and named by the engine's rule for places the system
// names: a path that cannot be told exactly (cut short, or with characters
// the ANSI code page lacks and no short form) is reported empty, never as a
// different file; a process's image then keeps its shown form for the line
// that says it was passed over. A module of another process is named by the file
// mapped at its base (one question each, where the loader's own path and name
// cost two questions that walk the process's module list each time); when
// that name has no drive, by the loader's path and name.
//
// A process keeps its main image (path, name, base) for its whole life, and
// reading another process's memory is the dearest question there is (under
// Wine the server stops the process for each read). A list given the
// processes it knows from earlier builds (KnownProcesses, kept by a scanner
// across its memory scans) describes only those it has not seen: one with
// the same id and the same creation time is the same process. Its modules'
// names are kept the same way, with where its loader list is: the module list
// is read every time (a few reads), and only a module at a place of the list
// that changed is named again. A library unloaded and another loaded at its base takes a later
// place in the list, so it is named; only a change at the end of the list
// that keeps the same base goes unseen until the module list changes
// before it.
#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "olvex/scan/process_inventory.h"

namespace olvex {

class ProcessInventory;

struct ProcessRecord {
    std::string path;  // the executable's full path; empty when it cannot be told exactly
    std::string name;  // its file name
    DWORD id = 0;
    std::uintptr_t image_base = 0;  // where its image is mapped; 0 when unknown (Tool Help)
    // When path is empty because the image has no name the engine can use:
    // its real name as far as the code page holds it, for a log line only.
    std::string unnamed;
};

// Each drive's device name and the drive ("\\Device\\HarddiskVolume1", "C:").
using DeviceDrives = std::vector<std::pair<std::wstring, std::wstring>>;

// A mapped file's name as a path with a drive letter: "\\??\\C:\\..." (the form
// Wine gives) without its prefix, or "\\Device\\HarddiskVolume1\\..." with the
// drive that device stands for. Empty when neither fits (a network path).
std::wstring DrivePathOfMappedName(const std::wstring& mapped, const DeviceDrives& devices);

struct ModuleRecord {
    std::uintptr_t handle = 0;  // the module handle, its base in the process
    std::string path;           // full path; empty when it cannot be told exactly
    std::string name;           // file name
};

// The processes earlier lists described, by id with their creation time,
// and their modules as last named. Safe from any thread; a list keeps only
// the processes it met last.
class KnownProcesses {
  public:
    std::optional<ProcessRecord> Find(DWORD id, std::uint64_t created) const;
    // The processes of a list just built, in place of those known before.
    void Replace(std::map<DWORD, std::pair<std::uint64_t, ProcessRecord>> processes);
    // The modules of the process as last named (empty when none are known),
    // and where its loader list was found (0 when it was not).
    struct Modules {
        std::vector<ModuleRecord> named;
        ProcessInventory::LoaderList loader_list;
    };
    Modules ModulesOf(DWORD id, std::uint64_t created) const;
    void KeepModules(DWORD id, std::uint64_t created, Modules modules);

  private:
    mutable std::mutex mutex_;
    std::map<DWORD, std::pair<std::uint64_t, ProcessRecord>> processes_;
    std::map<DWORD, std::pair<std::uint64_t, Modules>> modules_;
};

class CProcessList {
  public:
    // With known, the processes it describes are remembered there and those
    // it finds there are not described again (the Process Status API only).
    explicit CProcessList(KnownProcesses* known = nullptr);
    ~CProcessList();
    CProcessList(const CProcessList&) = delete;
    CProcessList& operator=(const CProcessList&) = delete;

    // Rebuilds the process list and hands out its first record; false when
    // the list is empty or cannot be built.
    bool GetFirstProcess(ProcessRecord& record);
    // The next record; false at the end.
    bool GetNextProcess(ProcessRecord& record);

    // Rebuilds the module list of one process (its main image first); false
    // when the process cannot be opened or its modules cannot be listed.
    bool BuildModuleList(DWORD process_id);
    bool GetFirstModule(ModuleRecord& record);
    bool GetNextModule(ModuleRecord& record);

    bool UsesProcessStatusApi() const { return use_process_status_api_; }
    // How many processes the builds described, not taken from what was known.
    std::size_t descriptions() const { return descriptions_; }

  private:
    bool BuildProcessListWithProcessStatusApi();
    bool BuildProcessListWithToolHelp();
    bool BuildModuleListWithProcessStatusApi(DWORD process_id);
    bool BuildModuleListWithToolHelp(DWORD process_id);
    // Names one module of an opened process; its path and name stay empty
    // when it cannot be named.
    void NameModule(HANDLE process, HMODULE handle, ModuleRecord& record);

    KnownProcesses* known_ = nullptr;
    const ProcessInventory& inventory_;
    bool use_process_status_api_ = false;
    std::size_t descriptions_ = 0;
    std::vector<ProcessRecord> processes_;
    std::vector<ModuleRecord> modules_;
    std::optional<DeviceDrives> devices_;  // learnt once a pass
    std::size_t next_process_ = 0;
    std::size_t next_module_ = 0;
};

}  // namespace olvex
