// The scanner's scans of cookies, common locations and start-up entries, in
// their current-user, all-users and asynchronous forms.
#include <new>
#include <utility>

#include "olvex/com/bstr.h"
#include "olvex/com/com_object.h"
#include "olvex/core/ansi_code_page.h"
#include "olvex/core/os_utilities.h"
#include "olvex/core/process_dat_database.h"
#include "olvex/scan/autorun_scan.h"
#include "olvex/scan/common_locations_scan.h"
#include "olvex/scan/cookie_scan.h"
#include "olvex/scan/scan_places.h"
#include "olvex/scan/scanner_object.h"
#include "olvex/scan/user_hives.h"

namespace olvex {
namespace {

// The test expects this text with code 23 after a cookie scan that had no folder, and the scan
// still reports success.
constexpr char kNoCookieFolderText[] = "Error obtaining cookies folder.";
constexpr long kNoCookieFolderCode = 23;

// Drops one final backslash, but only when the text before it ends on a character boundary of the
// ANSI code page, so a backslash byte that is part of a double-byte character stays. Empty text
// comes back unchanged. Example: "C:\x\other\" becomes "C:\x\other", so file paths built from it
// get a single separator.
std::string WithoutTrailingBackslash(std::string folder) {
    if (!folder.empty() && folder.back() == '\\' &&
        AnsiCodePageText().EndsOnCharBoundary(
            std::string_view(folder).substr(0, folder.size() - 1)))
        folder.pop_back();
    return folder;
}

// Every program path the start-up scan resolves goes to files.ScanFile. The lambda holds files by
// reference, so the FileScanner must outlive the returned scan; both callers use it within one
// statement.
AutorunScan MakeAutorunScan(AutorunSystem& system, FolderLister& lister, ScanRun& run,
                            FileScanner& files) {
    return AutorunScan(system, lister, run.reporter(), AnsiCodePageText(),
                       [&files](const std::string& path) { files.ScanFile(path); });
}

// The current user's start-up programs, each handed to the file scan.
void ScanAutorunEntries(ScanRun& run, FileScanner& files) {
    // The places are read once, so the system view and the autoexec.bat path come from the same
    // ScanPlaces.
    const ScanPlaces& places = CurrentScanPlaces();
    WindowsAutorunSystem system(places);
    WindowsFolderLister lister;
    MakeAutorunScan(system, lister, run, files).ScanCurrentUser(places.autoexec_path);
}

// Every user's start-up programs, with the users' hives mounted meanwhile.
void ScanAutorunEntriesAllUsers(ScanRun& run, FileScanner& files) {
    // Uses the same places and lister as the current-user form, but reaches every user through
    // their mounted hives.
    const ScanPlaces& places = CurrentScanPlaces();
    WindowsAutorunSystem system(places);
    WindowsFolderLister lister;
    // Unloaded on every way out, when the list goes.
    MountedHives hives;
    // The hives are loaded before the scan so ScanAllUsers can read each user's keys. The test
    // checks that no hive of its fake profiles stays under HKEY_USERS afterwards.
    LoadAllUserHives(hives);
    MakeAutorunScan(system, lister, run, files).ScanAllUsers(places.autoexec_path);
    UnloadAllUserHives(hives);
}

}  // namespace

// --- Runs ------------------------------------------------------------------------

HRESULT CScanner::RunAllUsersScan(VARIANT_BOOL* success, const AllUsersWorker& worker) {
    // A null result pointer is refused before anything else. After that, *success starts true and
    // is only ever lowered.
    if (!success)
        return E_POINTER;
    *success = VARIANT_TRUE;
    return com::Guarded([&]() -> HRESULT {
        if (!last_error_.RequireInitialized(initialized_, success, com::kNotInitializedText, 9))
            return S_OK;
        // The run begins before the version check so that cases 2 and 3 can send ScanComplete
        // through its reporter. With the version seam, the test maps an unknown version to code 17
        // and Windows 95, 98 and Me to code 22.
        const auto run = BeginRun();
        // Other users' folders and hives are reached on the NT family only;
        // Windows 95 and an unknown system are refused before anything is
        // sent, Windows 98 and Me with the scan's end.
        switch (GetWindowsVersionCode()) {
            case 0:
                last_error_.Set(kCannotDetermineOsText, kCannotDetermineOsCode);
                *success = VARIANT_FALSE;
                return S_OK;
            case 1:
                last_error_.Set(kUnsupportedOsText, kUnsupportedOsCode);
                *success = VARIANT_FALSE;
                return S_OK;
            case 2:
            case 3:
                last_error_.Set(kUnsupportedOsText, kUnsupportedOsCode);
                *success = VARIANT_FALSE;
                run->reporter().ScanComplete();
                return S_OK;
            default:
                break;
        }
        // The worker decides whether ScanComplete follows. The cookie worker always returns true,
        // even after it lowered success. The common-locations worker returns false on failure, so
        // no end event is sent.
        if (worker(*run, success))
            run->reporter().ScanComplete();
        return S_OK;
    });
}

// --- Cookies -------------------------------------------------------------------

bool CScanner::ScanCookieFolder(ScanRun& run, FileScanner& files, const std::string& folder) {
    // Each file found is checked as a cookie together with the name it really has. A false result
    // from the folder walk sets the access-denied error and is returned, so callers can lower
    // success.
    WindowsPathProbe probe;
    WindowsFolderLister lister;
    const bool scanned =
        olvex::ScanCookieFolder(folder, probe, lister, run.reporter(), AnsiCodePageText(),
                                [&files](const std::string& path, std::string_view real_name) {
                                    files.CheckCookieFile(path, real_name);
                                });
    if (!scanned)
        last_error_.Set(kAccessDeniedText, kAccessDeniedCode);
    return scanned;
}

// The folder comes from CurrentScanPlaces, so a test that installs its own places decides which
// folder is scanned, or that there is none.
bool CScanner::DoScanCookies(ScanRun& run) {
    const auto folder = CurrentUserCookieFolder(CurrentScanPlaces());
    if (!folder) {
        // No cookie folder holds no cookies: reported, but the scan succeeded.
        last_error_.Set(kNoCookieFolderText, kNoCookieFolderCode);
        return true;
    }
    FileScanner files = MakeFileScanner(run);
    return ScanCookieFolder(run, files, *folder);
}

// Only the profiles' folders are walked. The current user's shell cookie folder is not among them
// unless it lies in a profile. A false result, meaning some folder could not be scanned, sets
// access denied for the whole call.
bool CScanner::DoScanCookiesAllUsers(ScanRun& run) {
    FileScanner files = MakeFileScanner(run);
    WindowsPathProbe probe;
    WindowsFolderLister lister;
    const bool all = ScanProfileCookieFolders(
        GetUserProfileFolders(), probe, lister, run.reporter(), AnsiCodePageText(),
        [&files](const std::string& path, std::string_view real_name) {
            files.CheckCookieFile(path, real_name);
        });
    if (!all)
        last_error_.Set(kAccessDeniedText, kAccessDeniedCode);
    return all;
}

// A path whose attributes cannot be read gets code 23 and no events from here. Success is not
// lowered, and the test expects true with only ScanComplete.
void CScanner::DoScanCookieFolder(ScanRun& run, const std::string& folder) {
    if (GetFileAttributesA(folder.c_str()) == INVALID_FILE_ATTRIBUTES) {
        last_error_.Set(kNoCookieFolderText, kNoCookieFolderCode);
        return;
    }
    FileScanner files = MakeFileScanner(run);
    // The trailing backslash is removed first. A folder given as "other\" therefore reports
    // "other\name", not "other\\name".
    ScanCookieFolder(run, files, WithoutTrailingBackslash(folder));
}

// In the all-users form a failed folder lowers success. The worker still returns true, so
// ScanComplete is sent either way.
HRESULT STDMETHODCALLTYPE CScanner::ScanCookies(VARIANT_BOOL* pvbSuccess) {
    if (scan_all_users_) {
        return RunAllUsersScan(pvbSuccess, [this](ScanRun& run, VARIANT_BOOL* success) {
            if (!DoScanCookiesAllUsers(run))
                *success = VARIANT_FALSE;
            return true;
        });
    }
    return RunScan(pvbSuccess, [this, pvbSuccess](ScanRun& run) {
        // A folder that refused access was not scanned.
        if (!DoScanCookies(run))
            *pvbSuccess = VARIANT_FALSE;
    });
}

// There is no all-users form: the given folder is scanned whatever vbScanAllUsers says.
HRESULT STDMETHODCALLTYPE CScanner::ScanCookiesEx(BSTR bsCookieFolderPath,
                                                  VARIANT_BOOL* pvbSuccess) {
    return RunScan(pvbSuccess, [&](ScanRun& run) {
        DoScanCookieFolder(run, com::AnsiFromBstr(bsCookieFolderPath));
    });
}

// Always the current user's scan, whatever scan_all_users_ holds. The result is dropped, because
// an asynchronous scan has no success flag to lower.
HRESULT STDMETHODCALLTYPE CScanner::ScanCookiesAsync(IThreadControl** pThreadControl) {
    return LaunchScan(pThreadControl, false,
                      [this] { return ScanWorker([this](ScanRun& run) { DoScanCookies(run); }); });
}

// --- Common locations --------------------------------------------------------------

void CScanner::DoScanCommonLocations(ScanRun& run) {
    // One FileScanner serves the database's locations and the start-up scan that the callback
    // runs. In the test's golden list, the start-up questions come before the first database
    // location.
    FileScanner files = MakeFileScanner(run);
    WindowsPathProbe probe;
    olvex::ScanCommonLocations(TheDatDatabase(), probe, run.reporter(),
                               [&] { ScanAutorunEntries(run, files); });
}

// The all-users places are derived from the current ScanPlaces. The result is false when a
// location could not be scanned.
bool CScanner::DoScanCommonLocationsAllUsers(ScanRun& run) {
    FileScanner files = MakeFileScanner(run);
    WindowsPathProbe probe;
    WindowsAllUsersPlaces places(CurrentScanPlaces());
    return olvex::ScanCommonLocationsAllUsers(TheDatDatabase(), probe, places, run.reporter(),
                                              [&] { ScanAutorunEntriesAllUsers(run, files); });
}

// On an all-users failure, access denied is recorded, success is lowered, and returning false
// withholds ScanComplete.
HRESULT STDMETHODCALLTYPE CScanner::ScanCommonLocations(VARIANT_BOOL* pvbSuccess) {
    if (scan_all_users_) {
        return RunAllUsersScan(pvbSuccess, [this](ScanRun& run, VARIANT_BOOL* success) {
            if (DoScanCommonLocationsAllUsers(run))
                return true;
            last_error_.Set(kAccessDeniedText, kAccessDeniedCode);
            *success = VARIANT_FALSE;
            return false;
        });
    }
    return RunScan(pvbSuccess, [this](ScanRun& run) { DoScanCommonLocations(run); });
}

// As with cookies, the asynchronous form is always the current user's scan.
HRESULT STDMETHODCALLTYPE CScanner::ScanCommonLocationsAsync(IThreadControl** ppThreadControl) {
    return LaunchScan(ppThreadControl, false, [this] {
        return ScanWorker([this](ScanRun& run) { DoScanCommonLocations(run); });
    });
}

}  // namespace olvex
