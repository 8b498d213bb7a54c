// Keeps the engine DLL current before a client program creates its objects.
// Client programs never link against the engine; they make sure the newest
// copy on the machine is the registered one: the copy in the program's
// folder and the shared copy in "<common program files>\Scanner" are kept in
// step, the newer is registered by loading it and calling its
// DllRegisterServer, and each program records itself in a key of its own
// under HKEY_CLASSES_ROOT\olvex.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "olvex/core/file_stamp.h"

namespace olvex {

inline constexpr char kEngineDllName[] = "olvex.dll";
inline constexpr char kEngineScannerProgId[] = "olvex.Scanner";
inline constexpr char kSharedEngineFolderName[] = "Scanner";
// The version key name every Kelvan Gorsewatch program registers under.
inline constexpr char kProductVersionKeyName[] = "KelvanGorsewatch";

struct SharedEngineFolder {
    std::optional<std::string> path;  // "<common program files>\Scanner", no trailing backslash
    unsigned long error = 0;          // the system's error code when it could not be made
};

// "<common program files>\Scanner", made when missing (an existing folder is
// fine). Without a common program-files folder: no path and error 0.
SharedEngineFolder MakeSharedEngineFolder();

// What an engine check found and left: whether the product's engine is the
// registered one, and otherwise the foreign DLL that stays registered.
struct EngineCheck {
    bool ready = false;
    // The DLL the registration still names when it is none of the
    // product's engine copies (empty when none is, or the check passed).
    std::string foreign_dll;
    explicit operator bool() const { return ready; }
};

// The DLL the engine's registration names, and whether it is one of the
// product's own engine copies.
struct RegisteredEngine {
    std::string named;  // as the registration names it; empty when none is registered
    bool own = false;
    bool foreign() const { return !named.empty() && !own; }
};

// What an engine check depends on, each read without loading or mapping a
// file: the registration as written, the version key, an engine swap under
// way or left to finish, and the stamps of the two copies and of the DLL the
// registration names. While they stay as they were when a check passed, the
// check would find the same again.
struct EngineCheckInputs {
    std::string registered;
    bool version_key = false;
    bool swap_pending = false;
    std::optional<FileStamp> program_copy;
    std::optional<FileStamp> shared_copy;
    std::optional<FileStamp> registered_dll;
    bool operator==(const EngineCheckInputs&) const = default;
};

class CEngineRegistrar {
  public:
    // The inputs of CheckCurrentEngine as they are now (cheap: a few
    // registry values and three file stamps).
    static EngineCheckInputs CheckInputs(const std::string& version_key_name,
                                         const std::string& program_copy,
                                         const std::string& shared_copy);

    // First finishes an engine swap that the swap stub left unfinished (its
    // RunOnce command, run and waited for). Then makes the newer of
    // program_copy and shared_copy (or the registered DLL, when that is one
    // of the product's engine copies and newer still) the registered engine
    // and makes sure the key "olvex\<version_key_name>" exists. A
    // registration of any other DLL is foreign: nothing is copied from it,
    // the shared copy is registered in its place, and an activity-log line
    // ("Start-up problem", once per process and path) says so. False when a
    // needed copy, the registration (also one that leaves the registration
    // foreign) or the key failed. Each file's version is read once and
    // remembered with the file's size and times: a later check in the same
    // process reads only the files that changed since. A check that leaves
    // both copies and the registered DLL of one version records them beside
    // the version key in the machine's classes (value "EngineCheck" of
    // HKEY_LOCAL_MACHINE\SOFTWARE\Classes\olvex\<name>), so that the next
    // program's start reads no version while all three are as recorded.
    bool EnsureCurrentEngine(const std::string& version_key_name, const std::string& program_copy,
                             const std::string& shared_copy) const;
    // The same check, saying which foreign DLL stays registered when it
    // fails for that: its activity-log line then names the remedy, setup
    // run again.
    EngineCheck CheckCurrentEngine(const std::string& version_key_name,
                                   const std::string& program_copy,
                                   const std::string& shared_copy) const;

    // The registration as the check judges it: the DLL the class of
    // "olvex.Scanner" names, and whether that is one of the product's
    // engine copies (program_copy, its folder's "core", shared_copy), in
    // any spelling. Nothing is loaded.
    static RegisteredEngine ReadRegisteredEngine(const std::string& program_copy,
                                                 const std::string& shared_copy);

    // Finishes an engine swap that the swap stub left unfinished (killed,
    // a power cut, the older DLL in use): the stub keeps its own command as
    // the RunOnce value "qzupdstub" while it works; that command is run (the
    // value deleted first, as Windows does) and waited for, only when it
    // starts the stub where the engine writes it (Swavel.exe in the folder of
    // program_copy, the install folder, or in that folder's "core") with a
    // pair the stub may swap (swap_command.h), and then with that pair as
    // checked. A value naming another program is left for Windows; one
    // naming our stub with any other pair is removed. Either is an "Update
    // problem" line in the activity log, once per process. Waits first while
    // a stub runs.
    static void FinishEngineSwap(const std::string& program_copy);

    // Undoes EnsureCurrentEngine for one program: removes its version key and,
    // when dll_path is the registered engine and no other program's key
    // remains, unregisters the DLL and deletes it. True only in that last case.
    bool RemoveEngineVersion(const std::string& version_key_name,
                             const std::string& dll_path) const;

    // Keeps the two copies in step: the newer overwrites the older; a missing
    // shared copy is made from the program's. False only when a needed copy
    // failed.
    bool SyncEngineCopies(const std::string& program_copy, const std::string& shared_copy) const;

    // Loads the DLL and calls its DllRegisterServer / DllUnregisterServer;
    // true when that answered S_OK. The DLL is always unloaded again, so the
    // file is never left locked.
    bool RegisterDll(const std::string& path) const;
    bool UnregisterDll(const std::string& path) const;

    // True when "olvex\<name>" exists or was made. The name is one key name.
    bool EnsureVersionKey(const std::string& version_key_name) const;

    // The file version (dwFileVersionMS in the high half, dwFileVersionLS in
    // the low); 0 when the file has none or cannot be read. Always read.
    static std::uint64_t GetFileVersion64(const std::string& path);

    // How many version blocks the engine checks of this process have read
    // (tests and benchmarks look at what a check costs).
    static unsigned long VersionBlocksRead();

    // The DLL that "olvex.Scanner" is registered to, as the classes give it
    // (any DLL: a user's own classes may name one); empty on any failure.
    static std::string GetRegisteredEnginePath();
};

}  // namespace olvex
