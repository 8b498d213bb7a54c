// DefinitionsAction.dll: the package's custom action that puts its
// definition set into the product's "core" folder (PlaceDefinitions, run
// after the files are installed, on install, upgrade and repair). The set
// travels as resources of this DLL rather than as files of the package:
// the Windows Installer would otherwise replace an updated, newer set with
// the package's older one. Its CustomActionData is the install folder.
// Where it puts the package's set in place, the record of the last update
// in the product's data folder goes with the set it described.
#include <windows.h>
#include <msi.h>
#include <msiquery.h>
#include <shlobj.h>

#include <optional>
#include <span>
#include <string>

#include "client/common/program_names.h"
#include "setup/package/definition_placement.h"
#include "setup/package/definitions_action_ids.h"
#include "setup/package/update_record_reset.h"
#include "win/ansi_text.h"

namespace {

HMODULE ThisModule() {
    HMODULE module = nullptr;
    GetModuleHandleExW(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        reinterpret_cast<LPCWSTR>(&ThisModule), &module);
    return module;
}

std::span<const std::uint8_t> Resource(int id) {
    const HMODULE module = ThisModule();
    const HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(10));
    const HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    if (!bytes)
        return {};
    return {static_cast<const std::uint8_t*>(bytes), SizeofResource(module, found)};
}

std::wstring Property(MSIHANDLE install, const wchar_t* name) {
    DWORD length = 0;
    wchar_t none[1] = {};
    if (MsiGetPropertyW(install, name, none, &length) != ERROR_MORE_DATA)
        return {};
    std::wstring value(length + 1, L'\0');
    length = static_cast<DWORD>(value.size());
    if (MsiGetPropertyW(install, name, value.data(), &length) != ERROR_SUCCESS)
        return {};
    value.resize(length);
    return value;
}

std::optional<std::string> Expand(const std::string& path) {
    char out[4096] = {};
    const DWORD length = ExpandEnvironmentStringsA(path.c_str(), out, sizeof(out));
    if (length == 0 || length > sizeof(out))
        return std::nullopt;
    return std::string(out);
}

// "<common application data>\\XJ\\KelvanGorsewatch\\"; nullopt when the system
// names no such folder. Nothing is made: without the folder there is no
// record to take back.
std::optional<std::string> ProductDataFolder() {
    char common[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathA(nullptr, CSIDL_COMMON_APPDATA, nullptr, 0, common)))
        return std::nullopt;
    std::string folder = common;
    if (folder.empty())
        return std::nullopt;
    if (folder.back() != '\\')
        folder += '\\';
    folder += olvex::names::kCompanyFolder.c_str();
    folder += '\\';
    folder += olvex::names::kProductFolder.c_str();
    folder += '\\';
    return folder;
}

void Log(MSIHANDLE install, const std::string& text) {
    PMSIHANDLE record = MsiCreateRecord(1);
    MsiRecordSetStringA(record, 0, text.c_str());
    MsiProcessMessage(install, INSTALLMESSAGE_INFO, record);
}

}  // namespace

extern "C" __declspec(dllexport) UINT __stdcall PlaceDefinitions(MSIHANDLE install) {
    using namespace olvex::setup::package;
    // The engine names its files in the ANSI code page: a folder that has
    // no exact ANSI name is refused rather than guessed at.
    const auto folder = olvex::win::ToAnsiExactly(Property(install, L"CustomActionData"));
    if (!folder || folder->empty()) {
        Log(install, "Definitions: the install folder has no ANSI name");
        return ERROR_INSTALL_FAILURE;
    }
    std::string core = *folder;
    if (core.back() != '\\')
        core += '\\';
    core += "core";
    const DefinitionSetBytes package{Resource(kPestsResource), Resource(kSignaturesResource),
                                     Resource(kLocationsResource)};
    const PlacementResult result = PlaceDefinitionSet(core, package, &Expand);
    Log(install, DescribePlacement(result));
    if (result.action == PlacementAction::kPlaced) {
        // The set on disk is the package's now: a recorded last update
        // describes a set that is gone. A record that cannot be taken back
        // fails nothing; the log says so.
        if (const auto data = ProductDataFolder()) {
            const ResetResult reset = ResetLastUpdateRecord(*data);
            if (reset.outcome == ResetOutcome::kReset)
                Log(install, "Definitions: the record of the last update was taken back");
            else if (reset.outcome == ResetOutcome::kFailed)
                Log(install, "Definitions: the record of the last update stays: " + reset.error);
        }
    }
    return result.action == PlacementAction::kFailed ? ERROR_INSTALL_FAILURE : ERROR_SUCCESS;
}
