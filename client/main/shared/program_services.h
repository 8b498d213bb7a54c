// What the application holds for its pages and dialogs, in small pieces: a
// dialog takes in its constructor only the pieces it uses (the facts of the
// run, the settings, the activity log, the messenger, the engine objects),
// so that what it depends on shows there. The pages take the whole set
// (ProgramServices) and open the dialogs through the application
// (program_dialogs.h), which hands each dialog its part.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "client/common/engine/engine_objects.h"
#include "client/common/engine/pest_facts.h"
#include "client/common/program_settings.h"
#include "client/common/proxy_settings.h"
#include "client/common/shared_log_file.h"
#include "client/main/shared/command_line.h"
#include "client/main/shared/messenger.h"

namespace olvex {

class CPage;
class CMainView;
class CScanView;
class CManageView;
class ProgramDialogs;
struct ScanState;

// What start-up settled for the whole run; read-only after it.
struct ProgramFacts {
    // The install folder (the current folder at start-up), ending in a
    // backslash; also the quarantine folder.
    std::string install_folder = ".\\";
    // The install folder followed by "core": definitions, exclusions, log.
    std::string data_folder;
    DWORD platform_id = 0;
    DWORD major_version = 0;
    DWORD minor_version = 0;
    // The account cannot write the program's places: the program only scans.
    bool limited_rights = false;
    bool task_scheduler_available = false;

    // Windows 9x or NT 4, whose number formats need mending.
    bool old_system() const {
        return platform_id == VER_PLATFORM_WIN32_WINDOWS ||
               (platform_id == VER_PLATFORM_WIN32_NT && major_version == 4);
    }
};

// The engine objects and what their users ask of them alike. Objects may be
// missing (their creation failed, or start-up has not made them yet): every
// use tests them.
class ProgramEngine {
  public:
    // Both borrowed for the engine's life.
    ProgramEngine(const EngineObjects& objects, const Messenger& messages)
        : objects_(objects), messages_(messages) {}

    IPestDatabase* pest_database() const { return objects_.pest_database.Get(); }
    IExterminator* exterminator() const { return objects_.exterminator.Get(); }
    IQuarantine* quarantine() const { return objects_.quarantine.Get(); }
    IExcluder* excluder() const { return objects_.excluder.Get(); }
    ILocation* location() const { return objects_.location.Get(); }
    IScanner* scanner() const { return objects_.scanner.Get(); }
    IVersionInfo* version_info() const { return objects_.version_info.Get(); }

    // True when all seven engine objects exist; else shows message 127.
    bool RequireEngineObjects() const;
    // A pest's name, category and PVT number from the pest database, read
    // once; "Unknown" without a record or a database.
    PestFacts LookUpPest(std::int32_t pest_id) const;
    // Why the scanner cannot scan, with the engine's own words.
    std::wstring ScannerErrorText() const;

  private:
    const EngineObjects& objects_;
    const Messenger& messages_;
};

// Command-line requests (show the quarantine or the exclusions, scan), which
// wait until start-up ran to its end, its messages answered.
struct PendingRequests {
    CommandLineRequests requests;
    bool started = false;
};

// What the pages and the main window ask of the program that holds them.
class ProgramShell {
  public:
    // Shows page 1 (home), 2 (scan) or 3 (configuration); the page shown
    // before. Any other number changes nothing and gives null.
    virtual CPage* SwitchView(int page) = 0;
    // The About box.
    virtual void OnAppAbout() = 0;
    // Writes the settings file now (never in limited-rights mode).
    virtual void SaveSettings() = 0;
    // The window was closed during a scan: the program ends here, without
    // returning into its destroyed windows.
    [[noreturn]] virtual void EndAfterClosedScan() = 0;
    virtual CMainView* home_page() const = 0;
    virtual CScanView* scan_page() const = 0;
    virtual CManageView* configuration_page() const = 0;

  protected:
    ~ProgramShell() = default;
};

// Every piece the application holds, for the main window and the pages
// (and the scanner's sink).
struct ProgramServices {
    ProgramShell& shell;
    ProgramDialogs& dialogs;
    const ProgramFacts& facts;
    ProgramSettings& settings;
    SharedLogFile& activity_log;
    CProxySettings& proxy_settings;
    const Messenger& messages;
    const ProgramEngine& engine;
    ScanState& scan;
    PendingRequests& requests;
};

}  // namespace olvex
