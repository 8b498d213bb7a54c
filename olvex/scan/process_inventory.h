// The engine's one view of the running processes and the files they run,
// for the memory scan, the terminator and the removal of a process's file.
//
// The process and module functions are bound once for the life of the
// engine's process: the Process Status API of PSAPI.DLL on the NT family,
// the Tool Help functions of KERNEL32 on Windows 95, 98 and Me. Which one a
// caller uses still follows the engine's OS-version source at the moment it
// asks.
//
// An image's path is read in UTF-16 and named by the engine's one rule for
// places the system names (system_path_name.h): its exact code-page form,
// else its short form; an image with neither has no name the engine can
// use. Two names of a place (a short and a long spelling, any case) are
// compared by one rule: the place's real long name (PlaceKey).
#pragma once

#include <windows.h>
#include <tlhelp32.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "olvex/core/system_path_name.h"

namespace olvex {

class ProcessInventory {
  public:
    // The inventory of this process, bound at its first use.
    static const ProcessInventory& Instance();

    bool HasProcessStatusApi() const { return psapi_.bound; }
    bool HasToolHelp() const { return tool_help_.bound; }

    // The Process Status API (only when bound).
    // The ids of every running process; nullopt when they cannot be listed.
    std::optional<std::vector<DWORD>> ProcessIds() const;
    // The first module of a process, its main image; null when unknown.
    HMODULE MainImage(HANDLE process) const;
    // Where an earlier walk of a process's loader list found it, which
    // spares finding it again: the list's head, its first record (the main
    // image's, there for the process's life) and the span its records took.
    struct LoaderList {
        std::uintptr_t head = 0;  // 0: not found yet
        std::uintptr_t first = 0;
        std::uintptr_t low = 0, high = 0;  // high: past the last record's end
    };

    // Every module of a process, the main image first; false when they
    // cannot be listed. Read from the process's loader list as the Process
    // Status API reads it, in as few reads as its records allow; the API
    // itself answers whenever that walk cannot. loader_list, when given:
    // what an earlier walk of the same process found, set anew by this one.
    bool Modules(HANDLE process, std::vector<HMODULE>& modules,
                 LoaderList* loader_list = nullptr) const;
    // A module's path and base name as the loader gives them; empty when
    // unknown.
    std::wstring ModulePath(HANDLE process, HMODULE module) const;
    std::wstring ModuleBaseName(HANDLE process, HMODULE module) const;
    // The name of the file mapped at an address of the process, in the
    // system's device form; empty when unknown or not bound.
    std::wstring MappedFileName(HANDLE process, void* address) const;
    // The image path of an opened process (its first module); empty when it
    // cannot be read.
    std::wstring ImagePath(HANDLE process) const;

    // Tool Help (only when bound). visit answers false to stop the walk;
    // false when no snapshot could be taken.
    bool ForEachProcessEntry(const std::function<bool(const PROCESSENTRY32&)>& visit) const;
    bool ForEachModuleEntry(DWORD process_id,
                            const std::function<bool(const MODULEENTRY32&)>& visit) const;

  private:
    ProcessInventory();

    // The walk of the loader list of a process of this process's width;
    // false when it cannot be made (then nothing is known of the list).
    bool LoaderModules(HANDLE process, std::vector<HMODULE>& modules,
                       LoaderList* loader_list) const;
    // Where the loader list of a process of this process's width is; 0 when
    // it cannot be told (another width, or a process still starting).
    std::uintptr_t FindLoaderList(HANDLE process) const;

    struct ProcessStatusApi {
        bool bound = false;
        BOOL(WINAPI* enum_processes)(DWORD*, DWORD, DWORD*) = nullptr;
        BOOL(WINAPI* enum_process_modules)(HANDLE, HMODULE*, DWORD, DWORD*) = nullptr;
        DWORD(WINAPI* module_file_name)(HANDLE, HMODULE, LPWSTR, DWORD) = nullptr;
        DWORD(WINAPI* module_base_name)(HANDLE, HMODULE, LPWSTR, DWORD) = nullptr;
        DWORD(WINAPI* mapped_file_name)(HANDLE, LPVOID, LPWSTR, DWORD) = nullptr;  // optional
    };
    struct ToolHelp {
        bool bound = false;
        HANDLE(WINAPI* create_snapshot)(DWORD, DWORD) = nullptr;
        BOOL(WINAPI* process_first)(HANDLE, PROCESSENTRY32*) = nullptr;
        BOOL(WINAPI* process_next)(HANDLE, PROCESSENTRY32*) = nullptr;
        BOOL(WINAPI* module_first)(HANDLE, MODULEENTRY32*) = nullptr;
        BOOL(WINAPI* module_next)(HANDLE, MODULEENTRY32*) = nullptr;
    };

    // For walking a loader list; the walk is not made without them.
    struct Loader {
        LONG(WINAPI* query_information_process)(HANDLE, int, void*, ULONG, ULONG*) = nullptr;
        BOOL(WINAPI* is_wow64_process)(HANDLE, BOOL*) = nullptr;  // absent before WOW64
        BOOL self_wow64 = FALSE;
    };

    ProcessStatusApi psapi_;
    ToolHelp tool_help_;
    Loader loader_;
};

// Whether the engine should list processes through the Process Status API:
// the NT family by the OS-version source (Tool Help otherwise).
bool ProcessStatusApiPlatform();

// The key two names of one place share: its real long name (every short
// name spelled out where the place exists), upper-cased as the file system
// compares names. wide: a path as the system gave it; engine: a path in the
// engine's code-page form.
std::wstring PlaceKeyOfSystemPath(std::wstring_view wide);
std::wstring PlaceKey(std::string_view engine_path);

// Whether two engine paths name one place.
bool SamePlace(std::string_view a, std::string_view b);

}  // namespace olvex
