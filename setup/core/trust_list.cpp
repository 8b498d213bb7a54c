/*
 * Adds a program to the trust list kept by cvpubapi.dll, loaded from the system folder.
 * TrustListApi owns the library, its session handle and nine bound functions: Load must succeed
 * before FindOrAddProgram, which finds or creates the program's entry and yields its id and
 * permission record, and ApplyPermissions then merges a row into that record.
 * AddProgramToTrustList runs these steps in order for one file, stops at the first nonzero code,
 * and unloads on every path.
 */
#include "setup/core/trust_list.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>

#include "setup/core/path_text.h"
#include "setup/core/system_utilities.h"
#include "setup/core/win_text.h"

namespace olvex::setup {
namespace {

constexpr char16_t kLibraryName[] = u"cvpubapi.dll";

template <class Function>
Function Resolve(HMODULE library, trust::GetProcAddressFunction own, const char* name) {
    void* address = own ? own(name) : nullptr;
    if (!address && !own) {
        address = reinterpret_cast<void*>(GetProcAddress(library, name));
    }
    return reinterpret_cast<Function>(address);
}

// Frees what the library handed out, on every path.
class LibraryMemory {
  public:
    // A null pointer is never passed to free_ptr.
    LibraryMemory(trust::FreePtrFunction free_ptr, void* pointer)
        : free_ptr_(free_ptr), pointer_(pointer) {}
    ~LibraryMemory() {
        if (pointer_) {
            free_ptr_(pointer_);
        }
    }
    // Copying is deleted because two copies would free the same pointer twice.
    LibraryMemory(const LibraryMemory&) = delete;
    LibraryMemory& operator=(const LibraryMemory&) = delete;

  private:
    trust::FreePtrFunction free_ptr_;
    void* pointer_;
};

}  // namespace

uint32_t TrustListApi::Load(bool retry) {
    // Any session and library from an earlier call are released first.
    Unload();
    std::u16string system(MAX_PATH, u'\0');
    const UINT length = GetSystemDirectoryW(W(system), MAX_PATH);
    // GetSystemDirectoryW returns 0 on failure and the needed size when MAX_PATH is too small;
    // both cases leave the folder string empty.
    system.resize(length < MAX_PATH ? length : 0);
    if (!system.empty()) {
        util::EnsureTrailingChar(system, u'\\', 32768);
    }
    const std::u16string path = system + kLibraryName;
    // Suppresses the system's message box for a file that cannot be opened while the library
    // loads, then restores the previous mode.
    const UINT previous = SetErrorMode(SEM_NOOPENFILEERRORBOX);
    library_.reset(LoadLibraryW(W(path)));
    SetErrorMode(previous);
    if (!library_) {
        return kTrustNoLibrary;
    }
    // Every function is bound before the library is initialised, so that a
    // library without one is never left initialised.
    const HMODULE module = library_.get();
    const auto own = reinterpret_cast<trust::GetProcAddressFunction>(
        reinterpret_cast<void*>(GetProcAddress(module, "tvGetProcAddress")));
    // tvInitialize is always taken straight from the module's exports, never through the library's
    // own lookup.
    initialize_ = reinterpret_cast<trust::InitializeFunction>(
        reinterpret_cast<void*>(GetProcAddress(module, "tvInitialize")));
    get_app_list_ = Resolve<trust::GetAppListFunction>(module, own, "tvGetAppList");
    get_app_properties_ =
        Resolve<trust::GetAppPropertiesFunction>(module, own, "tvGetAppProperties");
    free_ptr_ = Resolve<trust::FreePtrFunction>(module, own, "tvFreePtr");
    del_app_ = Resolve<trust::DelAppFunction>(module, own, "tvDelApp");
    new_app_ = Resolve<trust::NewAppFunction>(module, own, "tvNewApp");
    get_app_perms_ = Resolve<trust::GetAppPermsFunction>(module, own, "tvGetAppPerms");
    set_app_perms_ = Resolve<trust::SetAppPermsFunction>(module, own, "tvSetAppPerms");
    terminate_ = Resolve<trust::TerminateFunction>(module, own, "tvTerminate");
    if (!initialize_ || !get_app_list_ || !get_app_properties_ || !free_ptr_ || !del_app_ ||
        !new_app_ || !get_app_perms_ || !set_app_perms_ || !terminate_) {
        Unload();
        return kTrustMissingFunction;
    }
    trust::InitRecord record;
    void* handle = nullptr;
    if (initialize_(&record, &handle) == 0) {
        // The retry keeps only the flag bits in kRetryFlagsKeep, adds kRetryFlagsSet, and reuses
        // the rest of the record the first call saw.
        record.flags = (record.flags & trust::kRetryFlagsKeep) | trust::kRetryFlagsSet;
        handle = nullptr;
        if (!retry || initialize_(&record, &handle) == 0) {
            Unload();
            return kTrustInitializationRefused;
        }
    }
    // The handle is stored only after initialisation succeeds, and initialized_ tells Unload that
    // tvTerminate must be called.
    handle_ = handle;
    initialized_ = true;
    return kTrustDone;
}

uint32_t TrustListApi::FindOrAddProgram(bool replace, std::u16string_view path, uint32_t& id,
                                        trust::PermissionRecord& permissions) {
    // Cleared first, so a new entry returns an all-zero record and callers see no earlier contents
    // after a failure.
    permissions = trust::PermissionRecord{};
    trust::ProgramList* list = nullptr;
    if (get_app_list_(handle_, 0, &list) == 0) {
        return kTrustNoProgramList;
    }
    // Frees the list on every return below, including the early ones.
    const LibraryMemory free_list(free_ptr_, list);
    const std::string ansi = util::WideToNarrow(path);
    bool listed = false;
    bool unreadable = false;
    const uint32_t count = list ? list->count : 0;
    // The search stops at the first entry whose path matches; entries whose properties cannot be
    // read are skipped, but their number is noted.
    for (uint32_t i = 0; i < count && !listed; ++i) {
        const uint32_t candidate = list->ids[i];
        trust::ProgramProperties* properties = nullptr;
        if (get_app_properties_(handle_, 0, candidate, trust::kPropertiesKind, &properties) == 0) {
            unreadable = true;
            continue;
        }
        const LibraryMemory free_properties(free_ptr_, properties);
        if (properties && properties->path && lstrcmpiA(properties->path, ansi.c_str()) == 0) {
            listed = true;
            id = candidate;
        }
    }
    if (!listed && unreadable) {
        // The entry that could not be read may be this program's: adding it
        // again would list it twice.
        return kTrustNoProperties;
    }
    if (listed && replace) {
        if (del_app_(handle_, 0, id) == 0) {
            return kTrustDeleteFailed;
        }
        listed = false;
    }
    if (!listed) {
        trust::NewProgramRecord record;
        // The pointer refers to ansi's buffer, which lives until this function returns.
        record.path = ansi.c_str();
        return new_app_(handle_, 0, &record, &id) == 0 ? kTrustCreateFailed : kTrustDone;
    }
    // The record's first word is set to the record's size before it is read.
    permissions.words[0] = sizeof(trust::PermissionRecord);
    return get_app_perms_(handle_, 0, id, trust::kPermissionsKind, &permissions) == 0
               ? kTrustPermissionsUnreadable
               : kTrustDone;
}

uint32_t TrustListApi::ApplyPermissions(const PermissionRow& row, int32_t value, uint32_t id,
                                        trust::PermissionRecord& permissions) {
    PermissionWords words;
    // The words are merged in a copy, so the record is written back only when the merge reports a
    // change.
    std::copy(std::begin(permissions.words), std::end(permissions.words), words.begin());
    if (!MergePermissionRow(row, value, words)) {
        // No word changed, so there is nothing to write and the result is 0.
        return kTrustDone;
    }
    std::copy(words.begin(), words.end(), std::begin(permissions.words));
    return set_app_perms_(handle_, 0, id, trust::kPermissionsKind, &permissions) == 0
               ? kTrustPermissionsUnwritten
               : kTrustDone;
}

void TrustListApi::Unload() {
    // tvTerminate is called only for a session that Load completed.
    if (initialized_ && terminate_) {
        terminate_(handle_, trust::kTerminateFlags);
    }
    initialized_ = false;
    handle_ = nullptr;
    library_.reset();
}

uint32_t AddProgramToTrustList(std::u16string_view path, bool replace, int32_t value, bool retry,
                               const PermissionRow& row) {
    // A file that does not exist is not an error: 0, and the library is never loaded.
    if (!util::FileExists(path)) {
        return kTrustDone;
    }
    // The list keeps ANSI paths: the entry must name this very file. A name
    // the code page can only approximate (full-width dots best fitted to
    // "..") would trust another file.
    std::optional<std::u16string> name = util::AbsolutePathForm(path);
    if (name) {
        // Falls back to the absolute form when no long form is returned.
        name = util::LongPathForm(*name).value_or(*name);
    }
    if (!name || !util::SurvivesAnsiRoundTrip(*name)) {
        return kTrustNoAnsiName;
    }
    TrustListApi api;
    uint32_t code = api.Load(retry);
    uint32_t id = 0;
    trust::PermissionRecord permissions;
    if (code == kTrustDone) {
        code = api.FindOrAddProgram(replace, *name, id, permissions);
    }
    if (code == kTrustDone) {
        code = api.ApplyPermissions(row, value, id, permissions);
    }
    // Ends the session at once rather than at the end of scope; any nonzero code from the steps
    // above is returned as it stands.
    api.Unload();
    return code;
}

}  // namespace olvex::setup
