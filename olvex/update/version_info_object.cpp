/*
 * Reads the FileVersion string from the version resources of the module holding this code and of
 * qzclean.exe in a definitions folder, and reads a definition time stamp through
 * ReadDefinitionTimeStamp, combining them for a COM version-information object. Most failures are
 * written to last_error_ for get_bsLastError and get_nLastError, while the methods still return
 * S_OK with fallback values: "Unknown", a zero time or false. Invoke takes over dispatch id 5 so
 * that scripts can pass by-reference variants for GetDATTimeStamp's outputs; it converts them,
 * calls GetDATTimeStamp and writes the results back.
 */
#include "olvex/update/version_info_object.h"

#include <windows.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <vector>

#include "olvex/com/bstr.h"
#include "olvex/com/module.h"
#include "olvex/core/dat_database.h"
#include "olvex/core/os_utilities.h"
#include "olvex/update/version_info.h"

namespace olvex {
namespace {

constexpr char kUnknownVersion[] = "Unknown";

// text keeps kUnknownVersion unless every step of ReadFileVersion succeeds, so callers can use it
// without checking error.
struct FileVersion {
    std::string text = kUnknownVersion;
    std::string error;  // the failing step's text; empty on success
};

// The FileVersion string of a file's version resource, in its first
// language and code page.
FileVersion ReadFileVersion(const std::string& path) {
    FileVersion result;
    DWORD ignored = 0;
    // A size of zero means the file has no version resource or could not be read; the second
    // argument must be passed but its value is not used.
    const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
    if (size == 0) {
        result.error = "Error retrieving olvex version info size.";
        return result;
    }
    std::vector<char> block(size + 1);
    if (!GetFileVersionInfoA(path.c_str(), 0, size, block.data())) {
        result.error = "Error retrieving olvex version info.";
        return result;
    }
    void* translation = nullptr;
    UINT translation_size = 0;
    // Translation holds pairs of WORD language and code page; at least one full pair (4 bytes) is
    // needed, and only the first pair is used.
    if (!VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", &translation,
                        &translation_size) ||
        translation_size < 2 * sizeof(WORD)) {
        result.error = "Error querying olvex version info.";
        return result;
    }
    WORD language = 0, code_page = 0;
    // memcpy reads the WORDs without assuming the returned pointer is aligned.
    std::memcpy(&language, translation, sizeof(WORD));
    std::memcpy(&code_page, static_cast<const char*>(translation) + sizeof(WORD), sizeof(WORD));
    std::array<char, 64> query{};
    // For example, language 0x0409 with code page 0x04b0 yields
    // \StringFileInfo\040904b0\FileVersion, which fits easily in 64 chars.
    std::snprintf(query.data(), query.size(), "\\StringFileInfo\\%04x%04x\\FileVersion", language,
                  code_page);
    void* value = nullptr;
    UINT value_chars = 0;
    if (!VerQueryValueA(block.data(), query.data(), &value, &value_chars) || value == nullptr) {
        result.error = "Error querying olvex version info.";
        return result;
    }
    // The length counts the terminating NUL when there is one.
    std::string text(static_cast<const char*>(value), value_chars);
    result.text = text.substr(0, text.find('\0'));
    return result;
}

// The engine's own file: the module this code lives in.
FileVersion ReadEngineVersion() {
    std::array<char, 4096> path{};
    const DWORD length =
        GetModuleFileNameA(com::ThisModule(), path.data(), static_cast<DWORD>(path.size()));
    // GetModuleFileNameA returns the buffer size when it truncates, so length >= 4096 is treated
    // as a failure instead of reading from a cut-off path.
    if (length == 0 || length >= path.size()) {
        FileVersion result;
        result.error = "Error retrieving olvex module filename.";
        return result;
    }
    return ReadFileVersion(std::string(path.data(), length));
}

// An empty argument falls back to this module's folder, or to "." if that is unavailable. Trailing
// separators are stripped so that appending "\\name" gives a single separator, for example
// "C:\\defs\\\\" becomes "C:\\defs"; the size > 1 test keeps a lone "\\".
std::string DatFolder(BSTR argument) {
    std::string folder = com::AnsiFromBstr(argument);
    if (folder.empty())
        folder = GetModuleFolder(com::ThisModule()).value_or(std::string("."));
    while (folder.size() > 1 && (folder.back() == '\\' || folder.back() == '/'))
        folder.pop_back();
    return folder;
}

// The dispatch id that Invoke handles itself, routing it to GetDATTimeStamp.
constexpr DISPID kGetDatTimeStampId = 5;

// Where the time stamp goes: an 8-byte slot the caller passed by reference.
// Scripts pass a variant by reference, which gets the time as a date (UTC).
struct TimeSlot {
    // FindTimeSlot sets exactly one of raw and variant, and StoreTime writes to whichever is
    // non-null.
    FILETIME* raw = nullptr;
    VARIANT* variant = nullptr;
};

// Returns false for any other variant type, a null reference, or a record whose size is not 8
// bytes; Invoke reports all of these as a type mismatch on argument 1.
bool FindTimeSlot(VARIANT& argument, TimeSlot& slot) {
    switch (V_VT(&argument)) {
        case VT_BYREF | VT_VARIANT:
            slot.variant = V_VARIANTREF(&argument);
            return slot.variant != nullptr;
        case VT_BYREF | VT_I8:
        case VT_BYREF | VT_UI8:
        case VT_BYREF | VT_CY:
            // Same size and layout as a FILETIME (two little-endian dwords).
            slot.raw = static_cast<FILETIME*>(V_BYREF(&argument));
            return slot.raw != nullptr;
        case VT_BYREF | VT_RECORD: {
            ULONG size = 0;
            IRecordInfo* record = V_RECORDINFO(&argument);
            if (!record || FAILED(record->GetSize(&size)) || size != sizeof(FILETIME)) {
                return false;
            }
            slot.raw = static_cast<FILETIME*>(V_RECORD(&argument));
            return slot.raw != nullptr;
        }
        default:
            return false;
    }
}

// A raw slot gets the FILETIME bits unchanged, and a variant slot gets a VT_DATE; if conversion
// fails, the date falls back to 0.
void StoreTime(const TimeSlot& slot, const FILETIME& time) {
    if (slot.raw) {
        *slot.raw = time;
        return;
    }
    SYSTEMTIME system{};
    DATE date = 0;
    if (!FileTimeToSystemTime(&time, &system) || !SystemTimeToVariantTime(&system, &date)) {
        date = 0;
    }
    // Clearing first releases whatever the caller's variant held before, such as a BSTR, so it
    // does not leak when overwritten.
    VariantClear(slot.variant);
    V_VT(slot.variant) = VT_DATE;
    V_DATE(slot.variant) = date;
}

// The argument was checked with IsSuccessSlot.
void StoreSuccess(VARIANT& argument, VARIANT_BOOL success) {
    if (V_VT(&argument) == (VT_BYREF | VT_BOOL)) {
        *V_BOOLREF(&argument) = success;
        return;
    }
    VARIANT* target = V_VARIANTREF(&argument);
    VariantClear(target);
    V_VT(target) = VT_BOOL;
    V_BOOL(target) = success;
}

// Accepts only a non-null VT_BOOL reference or a non-null VARIANT reference, which is the
// precondition for StoreSuccess.
bool IsSuccessSlot(const VARIANT& argument) {
    return (V_VT(&argument) == (VT_BYREF | VT_BOOL) && V_BOOLREF(&argument)) ||
           (V_VT(&argument) == (VT_BYREF | VT_VARIANT) && V_VARIANTREF(&argument));
}

}  // namespace

// Even when reading fails, the caller gets a string ("Unknown"), and the failing step's text goes
// to last_error_.
HRESULT STDMETHODCALLTYPE CVersionInfo::GetControlVersionAsString(BSTR* pbsVersion) {
    if (!pbsVersion)
        return E_POINTER;
    return com::Guarded([&]() {
        const FileVersion version = ReadEngineVersion();
        if (!version.error.empty())
            last_error_.SetText(version.error);
        return com::BstrFromAnsi(version.text, pbsVersion);
    });
}

HRESULT STDMETHODCALLTYPE CVersionInfo::get_bsLastError(BSTR* pVal) {
    return last_error_.GetText(pVal);
}

HRESULT STDMETHODCALLTYPE CVersionInfo::get_nLastError(LONG* pVal) {
    return last_error_.GetCode(pVal);
}

// A null BSTR gives VARIANT_FALSE with S_OK; if conversion fails, its HRESULT is returned with
// *pvbValid already set to false.
HRESULT STDMETHODCALLTYPE CVersionInfo::IsDATValid(BSTR bsDatFile, VARIANT_BOOL* pvbValid) {
    if (!pvbValid)
        return E_POINTER;
    return com::Guarded([&]() -> HRESULT {
        *pvbValid = VARIANT_FALSE;
        if (!bsDatFile)
            return S_OK;
        std::string path;
        if (const HRESULT hr = com::AnsiFromBstr(bsDatFile, path); FAILED(hr))
            return hr;
        *pvbValid = com::ToVariantBool(IsDatFileValid(path));
        return S_OK;
    });
}

// Both output pointers are optional. When there is no stamp, *pftTime is left untouched and
// success stays false.
HRESULT STDMETHODCALLTYPE CVersionInfo::GetDATTimeStamp(BSTR bsDatFolder, FILETIME* pftTime,
                                                        VARIANT_BOOL* pvbSuccess) {
    return com::Guarded([&]() -> HRESULT {
        if (pvbSuccess)
            *pvbSuccess = VARIANT_FALSE;
        const auto stamp = TimeStamp(DatFolder(bsDatFolder));
        if (!stamp)
            return S_OK;
        if (pftTime) {
            // The 64-bit stamp is split into two halves, for example 0x01D0000012345678 gives low
            // 0x12345678 and high 0x01D00000.
            pftTime->dwLowDateTime = static_cast<DWORD>(*stamp);
            pftTime->dwHighDateTime = static_cast<DWORD>(*stamp >> 32);
        }
        if (pvbSuccess)
            *pvbSuccess = VARIANT_TRUE;
        return S_OK;
    });
}

std::optional<std::uint64_t> CVersionInfo::TimeStamp(const std::string& folder) {
    const std::string path = folder + "\\" + std::string(kPestsFileName);
    const DefinitionTimeStamp stamp = ReadDefinitionTimeStamp(path);
    // Each error kind sets its own text; the return after the switch covers values outside the
    // listed enumerators.
    switch (stamp.error) {
        case TimeStampError::kNone:
            return stamp.block_time;
        case TimeStampError::kCannotOpen:
            last_error_.SetText("Could not open qzinfo.dat.");
            return std::nullopt;
        case TimeStampError::kNoBlock:
            last_error_.SetText("qzinfo.dat holds no definition block.");
            return std::nullopt;
    }
    return std::nullopt;
}

HRESULT STDMETHODCALLTYPE CVersionInfo::GetCompositeVersion(BSTR bsDatFolder,
                                                            BSTR* bsCompositeVersion) {
    if (!bsCompositeVersion)
        return E_POINTER;
    return com::Guarded([&]() {
        const std::string folder = DatFolder(bsDatFolder);
        const FileVersion engine = ReadEngineVersion();
        const FileVersion cleaner = ReadFileVersion(folder + "\\qzclean.exe");
        // If both reads fail, the cleaner's error is written last and replaces the engine's; a
        // time stamp failure at the next step would replace either.
        for (const auto* version : {&engine, &cleaner}) {
            if (!version->error.empty())
                last_error_.SetText(version->error);
        }
        // A missing stamp is passed to CompositeVersion as 0.
        const std::uint64_t time = TimeStamp(folder).value_or(0);
        return com::BstrFromAnsi(CompositeVersion(engine.text, cleaner.text, time),
                                 bsCompositeVersion);
    });
}

HRESULT STDMETHODCALLTYPE CVersionInfo::Invoke(DISPID id, REFIID riid, LCID locale, WORD flags,
                                               DISPPARAMS* params, VARIANT* result,
                                               EXCEPINFO* exception, UINT* bad_argument) {
    // Every other id goes to the base DispatchObject implementation.
    if (id != kGetDatTimeStampId) {
        return DispatchObject::Invoke(id, riid, locale, flags, params, result, exception,
                                      bad_argument);
    }
    // IDispatch requires riid to be IID_NULL.
    if (!IsEqualIID(riid, IID_NULL)) {
        return DISP_E_UNKNOWNINTERFACE;
    }
    if ((flags & DISPATCH_METHOD) == 0) {
        return DISP_E_MEMBERNOTFOUND;
    }
    if (!params) {
        return E_INVALIDARG;
    }
    if (params->cNamedArgs != 0) {
        return DISP_E_NONAMEDARGS;
    }
    if (params->cArgs != 3) {
        return DISP_E_BADPARAMCOUNT;
    }
    // Arguments arrive last first: [2] folder, [1] time, [0] success.
    const auto mismatch = [&](UINT position) {
        if (bad_argument) {
            *bad_argument = position;
        }
        return DISP_E_TYPEMISMATCH;
    };
    VARIANT folder;
    VariantInit(&folder);
    // VariantChangeType produces a BSTR that this code owns from whatever the script passed;
    // folder_text then frees it on every return path.
    if (FAILED(VariantChangeType(&folder, &params->rgvarg[2], 0, VT_BSTR))) {
        return mismatch(2);
    }
    const com::UniqueBstr folder_text(V_BSTR(&folder));
    TimeSlot time_slot;
    if (!FindTimeSlot(params->rgvarg[1], time_slot)) {
        return mismatch(1);
    }
    // All three arguments are checked before the call, so nothing is written back when a type
    // mismatch is reported.
    if (!IsSuccessSlot(params->rgvarg[0])) {
        return mismatch(0);
    }

    FILETIME time{};
    VARIANT_BOOL success = VARIANT_FALSE;
    // time and success start out as zero and false, so a missing stamp still writes a zero-time
    // result and false back to the caller's slots.
    const HRESULT hr = GetDATTimeStamp(folder_text.Get(), &time, &success);
    if (FAILED(hr)) {
        // As DispInvoke reports a member's failure.
        if (exception) {
            *exception = EXCEPINFO{};
            exception->scode = hr;
        }
        // The HRESULT is passed to the caller through EXCEPINFO.scode, and Invoke itself returns
        // DISP_E_EXCEPTION.
        return DISP_E_EXCEPTION;
    }
    StoreTime(time_slot, time);
    StoreSuccess(params->rgvarg[0], success);
    if (result) {
        // The member has no return value, so any result variant is left empty.
        VariantInit(result);
    }
    return S_OK;
}

}  // namespace olvex
