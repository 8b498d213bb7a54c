/*
 * Gathers start-up steps shared by the client programs, each answering with a value and leaving
 * messages to the caller. Both install-folder steps read the product key afresh on every call and
 * hand what they found to NoteInstallFolderOnce, whose process-wide mutex and set of texts keep
 * each refusal to one activity-log line. The write check tries the product key, the install folder
 * and the common application-data folder in that order, with two flags that end it early.
 */
#include "client/common/start_up.h"

#include <winsock2.h>
#include <shellapi.h>

#include <array>
#include <mutex>
#include <set>

#include "client/common/activity_log_file.h"
#include "client/common/ansi_text.h"
#include "client/common/engine_registrar.h"
#include "client/common/trace.h"
#include "olvex/com/bstr.h"
#include "win/unique.h"

namespace olvex {
namespace {

constexpr Tracer Trace{""};

bool CanWriteProductKey(const std::string& product_key) {
    win::UniqueKey key;
    // The key is made when missing and stays made; asking for all access fails for an account that
    // may not write it.
    return RegCreateKeyExA(HKEY_LOCAL_MACHINE, product_key.c_str(), 0, nullptr,
                           REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, key.put(),
                           nullptr) == ERROR_SUCCESS;
}

// A file of a name no other file has is made and removed again.
bool CanCreateUniqueFileIn(const std::string& folder) {
    // GetTempFileNameA with a zero number both picks a name no file has and creates the empty
    // file, so creating it is the test; zero back means the folder could not take it.
    std::array<char, MAX_PATH + 1> path{};
    if (GetTempFileNameA(folder.c_str(), "tmp", 0, path.data()) == 0)
        return false;
    DeleteFileA(path.data());
    return true;
}

bool CanCreateTestFileIn(const std::string& folder, const std::string& test_file) {
    return test_file.empty() ? CanCreateUniqueFileIn(folder)
                             : CanCreateFile(JoinPath(folder, test_file));
}

// Why the program does not run from the folder the key names, as a line of
// the activity log (the engine's log is not there before the engine is):
// once per process and value, since background protection asks again.
void NoteInstallFolderOnce(const ClientInstallFolder& found) {
    std::string text;
    if (!found.named)
        text = "The product key names no install folder (a string value \"" +
               std::string(kInstallPathValue) + "\" of at most " +
               std::to_string(kMaxInstallPathValueBytes) + " bytes)";
    else if (!found.refusal.empty())
        text = "The install folder that \"" + std::string(kInstallPathValue) + "\" names (\"" +
               found.value + "\") is refused: it " + found.refusal;
    else
        return;
    text += "; the program runs from the folder of its own file: " + found.folder;
    // The set holds whole texts, so another value or folder gives another line; the lock covers
    // only the insert, so tracing and logging run outside it.
    static std::mutex mutex;
    static std::set<std::string> noted;
    {
        const std::lock_guard lock(mutex);
        if (!noted.insert(text).second)
            return;
    }
    Trace(text);
    CLogFile log;
    LogProblemLine(log, text, kStartUpProblemAction);
}

}  // namespace

std::vector<std::string> CommandLineParameters() {
    std::vector<std::string> parameters;
    int count = 0;
    const win::UniqueLocalMemory<LPWSTR*> arguments(CommandLineToArgvW(GetCommandLineW(), &count));
    if (!arguments)
        return parameters;
    for (int i = 1; i < count; ++i)
        parameters.push_back(ToAnsi(arguments.get()[i]));
    return parameters;
}

std::optional<std::string> RegistryString(HKEY root, const std::string& key_path,
                                          const char* value_name) {
    win::UniqueKey key;
    if (RegOpenKeyExA(root, key_path.c_str(), 0, KEY_READ, key.put()) != ERROR_SUCCESS)
        return std::nullopt;
    std::array<char, MAX_PATH + 1> value{};
    DWORD type = 0;
    // One byte less than the zeroed buffer is offered, so the last byte stays zero and the text
    // always ends; a longer value fails the query and gives nullopt.
    DWORD size = MAX_PATH;
    if (RegQueryValueExA(key.get(), value_name, nullptr, &type,
                         reinterpret_cast<BYTE*>(value.data()), &size) != ERROR_SUCCESS ||
        type != REG_SZ)
        return std::nullopt;
    return std::string(value.data());
}

bool EnterRegisteredInstallFolder(const std::string& product_key) {
    const ClientInstallFolder found = ReadClientInstallFolder(product_key);
    if (found.named)
        NoteInstallFolderOnce(found);
    // A failed SetCurrentDirectoryA is not reported; the answer is only whether the key names a
    // folder, so a refused value still gives true.
    if (!found.folder.empty())
        SetCurrentDirectoryA(found.folder.c_str());
    return found.named;
}

std::optional<std::string> CurrentFolderAsInstallFolder() {
    std::array<char, MAX_PATH + 1> current{};
    const DWORD length = GetCurrentDirectoryA(MAX_PATH, current.data());
    // Zero is a failure; a length above the buffer is the size the call would need, and then
    // nothing was copied.
    if (length == 0 || length > MAX_PATH)
        return std::nullopt;
    return JoinPath(current.data(), "");
}

std::optional<std::string> EnterInstallFolder(const std::string& product_key) {
    const ClientInstallFolder found = ReadClientInstallFolder(product_key);
    NoteInstallFolderOnce(found);
    if (found.folder.empty() || !SetCurrentDirectoryA(found.folder.c_str()))
        return std::nullopt;
    return found.folder;
}

AccountRights CheckAccountCanWrite(const AccountWriteCheck& check) {
    std::optional<std::string> common;
    if (check.common_app_data_first) {
        common = CurrentClientFolders().CommonAppData();
        if (!common)
            return AccountRights::kNoCommonAppData;
    }
    bool restricted = !CanWriteProductKey(check.product_key);
    // Re-evaluated after each try, so with stop_at_first_failure a failing key ends the check
    // before the install folder.
    const auto stopped = [&] { return restricted && check.stop_at_first_failure; };
    if (!stopped() && !CanCreateTestFileIn(check.install_folder, check.test_file))
        restricted = true;
    if (stopped())
        return AccountRights::kRestricted;
    // Looked up only now when common_app_data_first was not set: with the key writable and the
    // install folder not, a system without the folder still answers kNoCommonAppData, not
    // kRestricted.
    if (!common) {
        common = CurrentClientFolders().CommonAppData();
        if (!common)
            return AccountRights::kNoCommonAppData;
    }
    if (!CanCreateTestFileIn(*common, check.test_file))
        restricted = true;
    return restricted ? AccountRights::kRestricted : AccountRights::kWritable;
}

SharedEngine EnsureSharedEngine(const std::string& version_key_name,
                                const std::string& install_folder) {
    const SharedEngineFolder shared = MakeSharedEngineFolder();
    // An empty path with error 0 is read as no program-files folder, any other error as a folder
    // that could not be made.
    if (!shared.path) {
        if (shared.error == 0)
            return {SharedEngineState::kNoProgramFiles, 0, {}};
        return {SharedEngineState::kSharedFolderFailed, shared.error, {}};
    }
    const CEngineRegistrar registrar;
    const EngineCheck check = registrar.CheckCurrentEngine(
        version_key_name, install_folder + kEngineDllName, JoinPath(*shared.path, kEngineDllName));
    if (!check.foreign_dll.empty())
        return {SharedEngineState::kForeign, 0, check.foreign_dll};
    if (!check)
        return {SharedEngineState::kDamaged, 0, {}};
    return {SharedEngineState::kReady, 0, {}};
}

UINT ProductFolderMessage(ProductFolderError error, const ProductFolderMessages& messages) {
    switch (error) {
        case ProductFolderError::kNone:
            break;
        case ProductFolderError::kNoCommonAppData:
            return messages.no_common_app_data;
        case ProductFolderError::kCompanyFolder:
            return messages.company_folder;
        case ProductFolderError::kProductFolder:
            return messages.product_folder;
    }
    return 0;
}

void WinsockTraits::Close(Handle) {
    WSACleanup();
}

UniqueWinsock StartWinsock() {
    WSADATA sockets{};
    // Started is true only when WSAStartup returns 0, so the owner holds true only for a start
    // that took, the case in which Owns says a cleanup is due.
    return UniqueWinsock(WSAStartup(MAKEWORD(1, 1), &sockets) == 0);
}

}  // namespace olvex
