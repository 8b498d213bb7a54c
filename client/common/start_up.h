// Start-up steps the client programs share. Each step answers what it found
// and shows nothing: which message, log line or silence an outcome gives,
// and whether the program goes on, is the program's own choice. Only a
// refused install folder is logged here, since every program goes on from
// its own folder then.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "client/common/client_environment.h"
#include "win/unique.h"

namespace olvex {

// The program's command line after its own name, split as the shell splits
// it, each parameter in the ANSI code page.
std::vector<std::string> CommandLineParameters();

// A plain string value (REG_SZ of at most MAX_PATH bytes) of a key under
// root, up to its first zero; nullopt when the key or the value is missing,
// longer, or of another type (an expandable string too).
std::optional<std::string> RegistryString(HKEY root, const std::string& key_path,
                                          const char* value_name);

// Makes the install folder the current folder: the folder the product key's
// "InstallPath" names when the rule takes it (install_folder.h), else the
// folder of the program's own file, never the folder it was started in.
// False when the key names no folder (no string value "InstallPath"). A
// value the rule refuses is a "Start-up problem" line of the activity log,
// once per process and value.
bool EnterRegisteredInstallFolder(const std::string& product_key);

// The current folder with a trailing backslash, which the programs take for
// their install folder; nullopt when it cannot be read.
std::optional<std::string> CurrentFolderAsInstallFolder();

// The install folder as EnterRegisteredInstallFolder finds it, made the
// current folder and given with a trailing backslash; nullopt when it
// cannot be entered. A key that names no folder is a "Start-up problem"
// line too: the program runs from its own folder.
std::optional<std::string> EnterInstallFolder(const std::string& product_key = kProductRegistryKey);

enum class AccountRights {
    kWritable,
    kRestricted,       // the product key, the install folder or the common
                       // application-data folder may not be written
    kNoCommonAppData,  // the system names no common application-data folder
};

// How a program checks that the account may write where the product keeps
// its key and files.
struct AccountWriteCheck {
    // Under HKEY_LOCAL_MACHINE; made when missing, else opened for writing.
    std::string product_key = kProductRegistryKey;
    // With a trailing backslash.
    std::string install_folder;
    // The file made and removed again in the install folder and the common
    // application-data folder; empty for a file of a name no other file has,
    // so that nobody's file is ever emptied or removed.
    std::string test_file;
    // The first place that may not be written ends the check: the places
    // after it are not tried (nor is the common folder looked up).
    bool stop_at_first_failure = false;
    // The common application-data folder is looked up before anything is
    // tried, so that a system without one has nothing written at all.
    bool common_app_data_first = false;
};

// For AccountWriteCheck::test_file: a file of a name no other file has.
inline constexpr char kUniqueTestFile[] = "";

// The key, then the install folder, then the common application-data folder.
AccountRights CheckAccountCanWrite(const AccountWriteCheck& check);

enum class SharedEngineState {
    kReady,
    kNoProgramFiles,      // the system names no common program-files folder
    kSharedFolderFailed,  // the shared engine folder could not be made
    kDamaged,             // the engine could not be made current and registered
    kForeign,             // the registration stays with a DLL that is none of the product's copies
};

struct SharedEngine {
    SharedEngineState state = SharedEngineState::kReady;
    unsigned long error = 0;  // the system's error code with kSharedFolderFailed
    std::string foreign_dll;  // the DLL the registration names, with kForeign
    explicit operator bool() const { return state == SharedEngineState::kReady; }
};

// Keeps the engine DLL current: the install folder's copy and the shared
// copy in "<common program files>\Scanner" in step, the newer registered,
// and the program's version key "olvex\<version_key_name>" there.
SharedEngine EnsureSharedEngine(const std::string& version_key_name,
                                const std::string& install_folder);

// The string-table ids a program gives the three ways in which making the
// product's data folder fails.
struct ProductFolderMessages {
    UINT no_common_app_data;
    UINT company_folder;
    UINT product_folder;
};

// The id the failure gives; 0 when the folder was made.
UINT ProductFolderMessage(ProductFolderError error, const ProductFolderMessages& messages);

// Winsock started by this program: WSACleanup when its owner goes.
struct WinsockTraits {
    using Handle = bool;
    static Handle Empty() { return false; }
    static bool Owns(Handle started) { return started; }
    static void Close(Handle started);
};
using UniqueWinsock = win::Unique<WinsockTraits>;

// Winsock 1.1, which every client program asks for; empty when it cannot be
// started.
UniqueWinsock StartWinsock();

}  // namespace olvex
