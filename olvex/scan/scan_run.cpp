/*
 * Adapts the client's COM callback and the scanner's excluder to the portable ScanEvents and
 * ExclusionCheck, turning ANSI texts into BSTRs for each call. ScanRun builds each adapter only
 * when its COM pointer is set and gives the reporter null for the ones it lacks. The Windows
 * lister converts the engine's ANSI pattern to UTF-16, walks FindFirstFileW/FindNextFileW and
 * names each entry with EngineEntryName, flagging entries without a usable name as unnamed. The
 * archive environment converts zip entry names from UTF-8 or code page 437 to ANSI and logs budget
 * cuts. SetLogFolder points both the reporter's problem log and the archive log at the same
 * folder.
 */
#include "olvex/scan/scan_run.h"

#include <new>

#include "olvex/com/bstr.h"
#include "olvex/core/engine_event_log.h"
#include "olvex/core/process_dat_database.h"
#include "olvex/core/system_path_name.h"
#include "win/unique.h"

namespace olvex {
namespace {

// True when every UTF-16 unit is below 0x80; an empty text counts as ASCII.
bool AsciiOnly(std::wstring_view text) {
    for (const wchar_t c : text) {
        if (c >= 0x80)
            return false;
    }
    return true;
}

bool AsciiOnly(std::string_view text) {
    for (const char c : text) {
        // The cast keeps bytes above 0x7F from reading as negative chars, which would pass the
        // test.
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

// An engine path (ANSI) in UTF-16; empty when it does not convert.
std::wstring WideFromAnsi(const std::string& text) {
    const int size = static_cast<int>(text.size());
    // MB_ERR_INVALID_CHARS makes the conversion fail on bytes the ANSI page cannot map, so no
    // guessed place is opened.
    const int length =
        MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
    // An empty text also gives 0 here, so List treats an empty pattern like one that failed to
    // convert.
    if (length <= 0)
        return std::wstring();
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    // The first call only measured; this one fills the buffer sized by it.
    MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(), length);
    return wide;
}

// Text of code page from_page as text of the ANSI code page.
std::string ConvertCodePage(const std::string& text, UINT from_page) {
    // Returned at once because the conversion calls report 0 for an empty input, which would read
    // as failure.
    if (text.empty())
        return text;
    const int length = static_cast<int>(text.size());
    const int wide_length = MultiByteToWideChar(from_page, 0, text.data(), length, nullptr, 0);
    // When the source page rejects the bytes, the result is one '?' per input byte, so the name
    // keeps a length.
    if (wide_length <= 0)
        return std::string(text.size(), '?');
    std::wstring wide(static_cast<std::size_t>(wide_length), L'\0');
    MultiByteToWideChar(from_page, 0, text.data(), length, wide.data(), wide_length);
    // Default flags let WideCharToMultiByte put the ANSI page's default character where a
    // character has no form there.
    const int ansi_length =
        WideCharToMultiByte(CP_ACP, 0, wide.data(), wide_length, nullptr, 0, nullptr, nullptr);
    // Here the '?' count follows the UTF-16 units, not the original bytes.
    if (ansi_length <= 0)
        return std::string(wide.size(), '?');
    std::string ansi(static_cast<std::size_t>(ansi_length), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.data(), wide_length, ansi.data(), ansi_length, nullptr,
                        nullptr);
    return ansi;
}

}  // namespace

void CallbackScanEvents::ScanComplete() {
    callback_->ScanComplete();
}

void CallbackScanEvents::ScanAborted(std::string_view reason) {
    // The temporary BSTR lives to the end of the full expression, so it stays valid through the
    // callback's call.
    callback_->ScanAborted(com::BstrFromAnsi(reason).Get());
}

void CallbackScanEvents::FinishedItem(std::string_view location) {
    callback_->FinishedItem(com::BstrFromAnsi(location).Get());
}

void CallbackScanEvents::StartingItem(std::string_view location) {
    callback_->StartingItem(com::BstrFromAnsi(location).Get());
}

std::int32_t CallbackScanEvents::PestDetected(std::int32_t pest_id, std::string_view location) {
    return callback_->PestDetected(pest_id, com::BstrFromAnsi(location).Get());
}

bool CallbackScanEvents::ShouldScanContinue() {
    // Starts true so a callback that returns without setting the flag lets the scan go on; the
    // call's HRESULT is not looked at.
    VARIANT_BOOL go_on = VARIANT_TRUE;
    callback_->ShouldScanContinue(&go_on);
    // Any value other than VARIANT_FALSE counts as continue.
    return go_on != VARIANT_FALSE;
}

void CallbackScanEvents::VerboseInformation(std::string_view message) {
    callback_->VerboseInformation(com::BstrFromAnsi(message).Get());
}

ExclusionCheck::Answer ExcluderCheck::IsLocationExcluded(std::int32_t pest_id,
                                                         std::string_view location) {
    VARIANT_BOOL excluded = VARIANT_FALSE;
    const HRESULT hr = excluder_->IsLocationExcluded(pest_id, com::BstrFromAnsi(location).Get(),
                                                     database_.Get(), &excluded);
    // Out-of-memory becomes std::bad_alloc, for the scan method to answer E_OUTOFMEMORY; any other
    // failure counts as not excluded.
    if (hr == E_OUTOFMEMORY)
        throw std::bad_alloc();
    // Only an exact VARIANT_TRUE counts; hr goes back either way so DetectWithExclusionCheck can
    // pass it on.
    return {SUCCEEDED(hr) && excluded == VARIANT_TRUE, hr};
}

bool ExcluderCheck::IsFolderExcluded(std::string_view folder) {
    VARIANT_BOOL excluded = VARIANT_FALSE;
    const HRESULT hr =
        excluder_->IsFolderExcluded(com::BstrFromAnsi(folder).Get(), database_.Get(), &excluded);
    if (hr == E_OUTOFMEMORY)
        throw std::bad_alloc();
    return SUCCEEDED(hr) && excluded == VARIANT_TRUE;
}

// Members are built in declaration order, events_ and exclusions_ before reporter_, so the
// pointers the reporter gets point at built objects; since reporter_ points into this object,
// copying is deleted.
ScanRun::ScanRun(com::ComPtr<IScannerCallback> callback, com::ComPtr<IExcluder> excluder,
                 com::ComPtr<IPestDatabase> database, DetectedItems& detected)
    : events_(callback ? std::optional<CallbackScanEvents>(std::in_place, std::move(callback))
                       : std::nullopt),
      exclusions_(excluder ? std::optional<ExcluderCheck>(std::in_place, std::move(excluder),
                                                          std::move(database))
                           : std::nullopt),
      reporter_(events_ ? &*events_ : nullptr, exclusions_ ? &*exclusions_ : nullptr, detected) {}

void ScanRun::SetLogFolder(const std::string& folder) {
    archives.SetLogFolder(folder);
    // The log is a record for the user; a scan never fails for want of it.
    reporter_.SetProblemLog(
        [folder](std::string_view entry) { WriteEngineLogEntry(folder, entry); });
}

FolderLister::PathKind WindowsFolderLister::Kind(const std::string& path) {
    // Any failure, access denied included, reads as missing.
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return PathKind::kMissing;
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? PathKind::kFolder : PathKind::kFile;
}

bool WindowsFolderLister::List(const std::string& pattern, std::vector<FolderEntry>& entries) {
    // Cleared first, so a false return leaves no earlier entries behind.
    entries.clear();
    // The pattern is the engine's (each of its names exact or short), so
    // its wide form is the place it names.
    const std::wstring wide = WideFromAnsi(pattern);
    if (wide.empty())
        return false;
    WIN32_FIND_DATAW found{};
    // UniqueFind closes the search handle on every return path.
    const win::UniqueFind search(FindFirstFileW(wide.c_str(), &found));
    if (!search)
        return false;
    do {
        FolderEntry entry;
        entry.is_folder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        entry.is_reparse_point = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        // Gives the exact code-page form, else the short name from cAlternateFileName; when
        // neither serves, a reason carrying a shown form.
        SystemName name = EngineEntryName(found.cFileName, found.cAlternateFileName);
        if (name) {
            entry.name = std::move(*name);
            // Named by its short form (plain ASCII, where the exact form of
            // a name with other letters has other bytes): keep what the code
            // page holds of the real name, a cookie's site is read from it.
            if (!AsciiOnly(found.cFileName) && AsciiOnly(entry.name))
                entry.real_name = LogFormOf(found.cFileName);
        } else {
            // The entry is still listed, flagged unnamed, under its shown form, so the caller sees
            // the place instead of losing it.
            entry.name = name.reason().shown;
            entry.unnamed = true;
        }
        entries.push_back(std::move(entry));
    } while (FindNextFileW(search.get(), &found));
    return true;
}

// The temporary folder is read once, here, with '\\' as the separator.
WindowsArchiveEnvironment::WindowsArchiveEnvironment() : folder_(TemporaryFolder(), '\\') {}

std::string WindowsArchiveEnvironment::EntryNameText(const ZipEntryInfo& entry) {
    // A zip name without the UTF-8 flag is read as code page 437.
    return ConvertCodePage(entry.name, entry.utf8 ? CP_UTF8 : 437);
}

std::string WindowsArchiveEnvironment::TemporaryFilePath(unsigned attempt) {
    return folder_.TemporaryFilePath(attempt);
}

void WindowsArchiveEnvironment::BudgetReached(const std::string& display_name,
                                              const std::string& limit) {
    // The log is a record for the user; a scan never fails for want of it.
    WriteEngineLogEntry(log_folder_, "Event \"Zip scan cut short\" File \"" +
                                         LogPairValue(display_name) + "\" Limit \"" + limit +
                                         " per scan\"");
}

}  // namespace olvex
