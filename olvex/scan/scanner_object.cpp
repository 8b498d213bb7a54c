/*
 * Implements the scanner COM object. Each synchronous scan method wraps a worker in RunScan, which
 * checks that the scanner was initialized, builds a ScanRun from the current callback, excluder,
 * pest database and detected-item list, runs the worker and then reports completion. Asynchronous
 * variants pass LaunchScan a factory that builds the same kind of worker. Initialize and
 * InitializeEx record the paths, reset the settings, load the process-wide definitions if they are
 * not loaded yet, and recreate the excluder and pest database helpers. Property setters only store
 * values; MakeFileScanner reads them again at the start of each file or folder scan.
 */
#include "olvex/scan/scanner_object.h"

#include <new>
#include <utility>

#include "olvex/com/bstr.h"
#include "olvex/com/engine_class.h"
#include "olvex/com/module.h"
#include "olvex/core/ansi_code_page.h"
#include "olvex/core/os_utilities.h"
#include "olvex/core/process_dat_database.h"
#include "olvex/scan/folder_walk.h"

namespace olvex {
namespace {

// The deepest level of archives inside archives that file scans open.
constexpr int kArchiveNestingLimit = 10;

// A null BSTR gives an empty string; SysStringLen sets the length, so embedded null characters are
// kept rather than ending the text.
std::wstring TextOf(BSTR value) {
    return value ? std::wstring(value, SysStringLen(value)) : std::wstring();
}

// The temporary folder as the engine names it, with its trailing backslash.
std::wstring RawTemporaryFolder() {
    // An empty temporary folder stays empty instead of becoming a lone backslash.
    const std::string folder = TemporaryFolder();
    return folder.empty() ? std::wstring() : com::WideFromAnsi(folder) + L"\\";
}

}  // namespace

// The filters start with the ANSI code page text only; DoInitialize later parses "*.*" into them.
CScanner::CScanner() : filters_(AnsiCodePageText()) {}

// --- Scans -----------------------------------------------------------------

HRESULT CScanner::RunScan(VARIANT_BOOL* success, const ScanWorker& worker) {
    // The success flag is checked before Guarded and set true first, so a worker may clear it, as
    // ScanRegistry does. The HRESULT stays S_OK even when no scan runs, so callers must read
    // *success.
    if (!success)
        return E_POINTER;
    *success = VARIANT_TRUE;
    return com::Guarded([&]() -> HRESULT {
        if (!last_error_.RequireInitialized(initialized_, success, com::kNotInitializedText, 9))
            return S_OK;
        // The run is owned here and destroyed when the lambda ends. ScanComplete is reached only
        // if the worker returns normally; an exception skips it and goes to Guarded.
        const auto run = BeginRun();
        worker(*run);
        run->reporter().ScanComplete();
        return S_OK;
    });
}

std::unique_ptr<ScanRun> CScanner::BeginRun() {
    // The callback is copied under the lock so that a put_Callback during the scan does not change
    // or release the callback this run holds.
    com::ComPtr<IScannerCallback> callback;
    {
        std::lock_guard lock(callback_mutex_);
        callback = callback_;
    }
    auto run = std::make_unique<ScanRun>(std::move(callback), excluder_, pest_database_, detected_);
    // The log folder comes from the log path recorded by Initialize or InitializeEx, converted to
    // ANSI.
    run->SetLogFolder(com::AnsiFromBstr(log_path_.c_str()));
    return run;
}

// The settings are rewritten on every call, so property changes apply from the next scan on.
// filters points at this object's filters_, so the settings are valid only while the scanner
// lives. The archive limits are reset to their defaults, and then the nesting depth is set to 10.
FileScanner CScanner::MakeFileScanner(ScanRun& run) {
    run.file_settings.filters = &filters_;
    run.file_settings.deep_scan = deep_scan_;
    run.file_settings.cookies_as_files = cookies_as_files_;
    run.file_settings.certainty = certainty_;
    run.file_settings.archive_limits = ArchiveScanLimits{};
    run.file_settings.archive_limits.nesting_limit = kArchiveNestingLimit;
    return FileScanner(run.reporter(), TheDatDatabase(), run.file_settings, run.archives,
                       AnsiCodePageText());
}

// A single FileScanner serves the whole walk, and every path the walk yields is scanned with it.
void CScanner::DoScanFolder(ScanRun& run, const std::string& folder, bool recurse) {
    FileScanner files = MakeFileScanner(run);
    WindowsFolderLister lister;
    WalkFolder(folder, recurse, lister, run.reporter(), AnsiCodePageText(),
               [&](const std::string& path) { files.ScanFile(path); });
}

void CScanner::DoScanFile(ScanRun& run, const std::string& path) {
    MakeFileScanner(run).ScanFile(path);
}

bool CScanner::DoScanFileEx(ScanRun& run, const std::string& path) {
    return MakeFileScanner(run).ScanFileWithVerdict(path);
}

HRESULT STDMETHODCALLTYPE CScanner::ScanFolder(BSTR bsFolder, VARIANT_BOOL vbRecurse,
                                               VARIANT_BOOL* pvbSuccess) {
    return RunScan(pvbSuccess, [&](ScanRun& run) {
        // Only exactly VARIANT_TRUE recurses.
        DoScanFolder(run, com::AnsiFromBstr(bsFolder), vbRecurse == VARIANT_TRUE);
    });
}

HRESULT STDMETHODCALLTYPE CScanner::ScanFile(BSTR bsFile, VARIANT_BOOL* pvbSuccess) {
    return RunScan(pvbSuccess, [&](ScanRun& run) { DoScanFile(run, com::AnsiFromBstr(bsFile)); });
}

HRESULT STDMETHODCALLTYPE CScanner::ScanFileEx(BSTR bsFile, VARIANT_BOOL* pvbIsPest,
                                               VARIANT_BOOL* pvbSuccess) {
    // The pest flag is checked and cleared before RunScan, so an uninitialized or throwing scan
    // leaves it VARIANT_FALSE.
    if (!pvbIsPest)
        return E_POINTER;
    *pvbIsPest = VARIANT_FALSE;
    return RunScan(pvbSuccess, [&](ScanRun& run) {
        *pvbIsPest = com::ToVariantBool(DoScanFileEx(run, com::AnsiFromBstr(bsFile)));
    });
}

// The memory and registry scans are in scanner_system_scans.cpp, the cookie
// and common-location scans in scanner_location_scans.cpp, the launcher of
// the asynchronous scans in scanner_async.cpp.

HRESULT STDMETHODCALLTYPE CScanner::ScanMemory(VARIANT_BOOL* pvbSuccess) {
    return RunScan(pvbSuccess, [&](ScanRun& run) { DoScanMemory(run); });
}

HRESULT STDMETHODCALLTYPE CScanner::ScanRegistry(VARIANT_BOOL* pvbSuccess) {
    // Only the all-users path can clear success; the result of the single-user registry scan is
    // not checked. ScanRegistryAsync always takes the single-user path, whatever scan_all_users_
    // holds.
    return RunScan(pvbSuccess, [&](ScanRun& run) {
        if (!scan_all_users_)
            DoScanRegistry(run);
        else if (!DoScanRegistryAllUsers(run))
            *pvbSuccess = VARIANT_FALSE;
    });
}

HRESULT STDMETHODCALLTYPE CScanner::ScanFolderAsync(BSTR bsFolder, VARIANT_BOOL vbRecurse,
                                                    IThreadControl** pThreadControl) {
    // The factory captures by reference, but the worker it returns holds the converted folder and
    // the recurse flag by value, so the worker does not read the BSTR after the factory returns.
    // Of these launches, only the folder scan passes true to LaunchScan.
    return LaunchScan(pThreadControl, true, [&] {
        return ScanWorker([this, folder = com::AnsiFromBstr(bsFolder),
                           recurse = vbRecurse == VARIANT_TRUE](ScanRun& run) {
            DoScanFolder(run, folder, recurse);
        });
    });
}

HRESULT STDMETHODCALLTYPE CScanner::ScanMemoryAsync(IThreadControl** ppThreadControl) {
    return LaunchScan(ppThreadControl, false,
                      [this] { return ScanWorker([this](ScanRun& run) { DoScanMemory(run); }); });
}

HRESULT STDMETHODCALLTYPE CScanner::ScanFileAsync(BSTR bsFile, IThreadControl** ppThreadControl) {
    return LaunchScan(ppThreadControl, false, [&] {
        return ScanWorker(
            [this, file = com::AnsiFromBstr(bsFile)](ScanRun& run) { DoScanFile(run, file); });
    });
}

HRESULT STDMETHODCALLTYPE CScanner::ScanRegistryAsync(IThreadControl** ppThreadControl) {
    return LaunchScan(ppThreadControl, false,
                      [this] { return ScanWorker([this](ScanRun& run) { DoScanRegistry(run); }); });
}

// --- Initialisation ----------------------------------------------------------

HRESULT STDMETHODCALLTYPE CScanner::Initialize(BSTR bsDatFolder, VARIANT_BOOL* pvbSuccess) {
    // One folder serves as the definitions path, the exclusions path and the log path.
    return com::Guarded([&]() -> HRESULT {
        exclusions_path_ = TextOf(bsDatFolder);
        log_path_ = TextOf(bsDatFolder);
        return DoInitialize(bsDatFolder, bsDatFolder, pvbSuccess);
    });
}

HRESULT STDMETHODCALLTYPE CScanner::InitializeEx(BSTR bsDatPath, BSTR bsExclusionsPath,
                                                 BSTR bsLogPath, VARIANT_BOOL* pvbSuccess) {
    return com::Guarded([&]() -> HRESULT {
        exclusions_path_ = TextOf(bsExclusionsPath);
        log_path_ = TextOf(bsLogPath);
        return DoInitialize(bsDatPath, bsExclusionsPath, pvbSuccess);
    });
}

// The order matters: the detected list is cleared and the scanner is marked initialized before the
// definitions load, and a failed load turns both initialized_ and success back off. Deep scan,
// certainty, logging and the last error return to their defaults on every call.
HRESULT CScanner::DoInitialize(BSTR dat_path, BSTR exclusions_path, VARIANT_BOOL* success) {
    if (!success)
        return E_POINTER;
    detected_.Clear();
    initialized_ = true;
    *success = VARIANT_TRUE;
    log_enabled_ = VARIANT_TRUE;
    com::UniqueBstr all_files(SysAllocString(L"*.*"));
    if (!all_files.Get())
        return E_OUTOFMEMORY;
    PutFilters(all_files.Get());
    deep_scan_ = false;
    last_error_.SetSuccess();
    certainty_ = kCertaintyConfirmed;

    // Without a folder, the definitions beside the engine.
    std::string source = com::AnsiFromBstr(dat_path);
    // If the module folder cannot be found, the source stays empty.
    if (source.empty())
        source = GetModuleFolder(com::ThisModule()).value_or(std::string());
    dat_folder_ = source;
    // Remote sources make the excluder use the temporary folder instead of the exclusions path.
    const bool url_mode = IsRemoteDefinitionSource(source);

    // The definitions are loaded once per process, whatever folder a later
    // scanner names.
    CDatDatabase& database = TheDatDatabase();
    // A failed load records the database's error text and code, but the helper objects are still
    // created and S_OK is returned; the failure shows only in *success and the last error.
    if (!database.IsLoaded()) {
        WebDefinitionFetcher fetcher;
        const RemoteSource remote{&fetcher, TemporaryFolder()};
        const auto load = database.LoadUnlessLoaded(source, &remote);
        if (load.code != 0) {
            last_error_.Set(database.GetLastErrorText(), load.code);
            initialized_ = false;
            *success = VARIANT_FALSE;
        }
    }
    CreateHelperObjects(dat_path, exclusions_path, url_mode);
    return S_OK;
}

// Both helpers are reset first, so a failed creation leaves them empty rather than left over from
// an earlier initialisation.
void CScanner::CreateHelperObjects(BSTR dat_path, BSTR exclusions_path, bool url_mode) {
    // Objects of an earlier initialisation go first.
    excluder_.Reset();
    pest_database_.Reset();

    com::ComPtr<IExcluder> excluder;
    if (FAILED(com::CreateEngineObject(CLSID_Excluder, excluder.Put())))
        return;
    // For example, in URL mode the folder is the temporary folder plus "\"; otherwise a nonempty
    // exclusions path "C:\x" becomes "C:\x\"; with neither, a null BSTR is passed to the excluder.
    std::wstring folder;
    if (url_mode)
        folder = RawTemporaryFolder();
    else if (exclusions_path && *exclusions_path)
        folder = TextOf(exclusions_path) + L"\\";
    com::UniqueBstr folder_text(folder.empty() ? nullptr : SysAllocString(folder.c_str()));
    // This runs under Guarded in both Initialize methods, so the bad_alloc reaches Guarded.
    if (!folder.empty() && !folder_text.Get())
        throw std::bad_alloc();
    VARIANT_BOOL ignored = VARIANT_FALSE;
    // The excluder is kept whatever its Initialize reports.
    excluder->Initialize(folder_text.Get(), &ignored);
    excluder_ = std::move(excluder);

    com::ComPtr<IPestDatabase> database;
    if (FAILED(com::CreateEngineObject(CLSID_PestDatabase, database.Put())))
        return;
    VARIANT_BOOL ready = VARIANT_FALSE;
    database->IsInitialized(&ready);
    // The pest database is kept only if it was already initialized or initializes now from the
    // definitions path.
    if (ready != VARIANT_TRUE) {
        database->Initialize(dat_path, &ready);
        if (ready != VARIANT_TRUE)
            return;
    }
    pest_database_ = std::move(database);
}

HRESULT STDMETHODCALLTYPE CScanner::IsInitialized(VARIANT_BOOL* pvbInitialized) {
    return com::GetFlag(initialized_, pvbInitialized);
}

// --- Detected-item list ------------------------------------------------------

HRESULT STDMETHODCALLTYPE CScanner::GetNextDetectedItem(LONG* pnPestId, BSTR* pbsLocation) {
    if (!pnPestId || !pbsLocation)
        return E_POINTER;
    *pnPestId = 0;
    *pbsLocation = nullptr;
    // Each call removes one item, so reading the list drains it. On an empty list the method
    // returns S_OK with 0 and a null location.
    auto item = detected_.TakeNewest();
    if (!item)
        return S_OK;
    // If the location cannot be converted, the item is added back and the error is returned, so it
    // is not lost.
    if (const HRESULT hr = com::BstrFromAnsi(item->location, pbsLocation); FAILED(hr)) {
        // Kept for another try.
        detected_.Add(item->pest_id, std::move(item->location));
        return hr;
    }
    *pnPestId = item->pest_id;
    return S_OK;
}

// There is no separate cursor; the first item is simply the next one taken.
HRESULT STDMETHODCALLTYPE CScanner::GetFirstDetectedItem(LONG* pnPestId, BSTR* pbsLocation) {
    return GetNextDetectedItem(pnPestId, pbsLocation);
}

// --- Properties ----------------------------------------------------------------

HRESULT STDMETHODCALLTYPE CScanner::get_Callback(IScannerCallback** pVal) {
    if (!pVal)
        return E_POINTER;
    std::lock_guard lock(callback_mutex_);
    *pVal = com::ComPtr<IScannerCallback>(callback_).Detach();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CScanner::put_Callback(IScannerCallback* value) {
    auto replacement = com::ComPtr<IScannerCallback>::Share(value);
    {
        std::lock_guard lock(callback_mutex_);
        // After the swap, replacement holds the old callback and releases it when the method
        // returns.
        std::swap(callback_, replacement);
    }
    // The callback replaced is released here, outside the lock: its last
    // release may run client code.
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CScanner::get_bMemScanModules(VARIANT_BOOL* pVal) {
    return com::GetFlag(mem_scan_modules_, pVal);
}

HRESULT STDMETHODCALLTYPE CScanner::put_bMemScanModules(VARIANT_BOOL value) {
    mem_scan_modules_ = com::IsVariantTrue(value);
    return S_OK;
}

// The vb and b names forward to the same field, so either can be used.
HRESULT STDMETHODCALLTYPE CScanner::get_vbMemScanModules(VARIANT_BOOL* pVal) {
    return get_bMemScanModules(pVal);
}

HRESULT STDMETHODCALLTYPE CScanner::put_vbMemScanModules(VARIANT_BOOL value) {
    return put_bMemScanModules(value);
}

HRESULT STDMETHODCALLTYPE CScanner::get_bDeepScan(VARIANT_BOOL* pVal) {
    return com::GetFlag(deep_scan_, pVal);
}

HRESULT STDMETHODCALLTYPE CScanner::put_bDeepScan(VARIANT_BOOL value) {
    deep_scan_ = com::IsVariantTrue(value);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CScanner::get_vbDeepScan(VARIANT_BOOL* pVal) {
    return get_bDeepScan(pVal);
}

HRESULT STDMETHODCALLTYPE CScanner::put_vbDeepScan(VARIANT_BOOL value) {
    return put_bDeepScan(value);
}

HRESULT STDMETHODCALLTYPE CScanner::get_vbDetectCookiesAsFiles(VARIANT_BOOL* pVal) {
    return com::GetFlag(cookies_as_files_, pVal);
}

HRESULT STDMETHODCALLTYPE CScanner::put_vbDetectCookiesAsFiles(VARIANT_BOOL value) {
    cookies_as_files_ = com::IsVariantTrue(value);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CScanner::get_vbScanAllUsers(VARIANT_BOOL* pVal) {
    return com::GetFlag(scan_all_users_, pVal);
}

HRESULT STDMETHODCALLTYPE CScanner::put_vbScanAllUsers(VARIANT_BOOL value) {
    scan_all_users_ = com::IsVariantTrue(value);
    return S_OK;
}

// Unlike the other flags, log_enabled_ keeps the raw VARIANT_BOOL as given, without normalisation
// through IsVariantTrue.
HRESULT STDMETHODCALLTYPE CScanner::get_vbLogEnabled(VARIANT_BOOL* pVal) {
    if (!pVal)
        return E_POINTER;
    *pVal = log_enabled_;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CScanner::put_vbLogEnabled(VARIANT_BOOL value) {
    log_enabled_ = value;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CScanner::get_bsLastError(BSTR* pVal) {
    return last_error_.GetText(pVal);
}

HRESULT STDMETHODCALLTYPE CScanner::put_bsLastError(BSTR value) {
    return last_error_.PutText(value);
}

HRESULT STDMETHODCALLTYPE CScanner::get_nLastError(LONG* pVal) {
    return last_error_.GetCode(pVal);
}

HRESULT STDMETHODCALLTYPE CScanner::get_bsScanFilters(BSTR* pVal) {
    return com::Guarded([&] { return com::BstrFromWide(scan_filters_text_.c_str(), pVal); });
}

HRESULT STDMETHODCALLTYPE CScanner::put_bsScanFilters(BSTR value) {
    return com::Guarded([&] { return PutFilters(value); });
}

// The text is stored before parsing, so after a failed Parse returns E_FAIL, get_bsScanFilters
// still returns the rejected text.
HRESULT CScanner::PutFilters(BSTR value) {
    scan_filters_text_ = TextOf(value);
    return filters_.Parse(com::AnsiFromBstr(value)) ? S_OK : E_FAIL;
}

HRESULT STDMETHODCALLTYPE CScanner::get_bsLanguage(BSTR* pVal) {
    return com::Guarded([&] { return com::BstrFromWide(language_.c_str(), pVal); });
}

HRESULT STDMETHODCALLTYPE CScanner::put_bsLanguage(BSTR value) {
    return com::Guarded([&] {
        language_ = TextOf(value);
        return S_OK;
    });
}

}  // namespace olvex
