// `CGorsewatch5App`, the main program's application object: the one place
// that owns what the whole program shares. Its start-up settles the install
// folder, keeps the program to one instance, decides whether the user may
// write (else the program only scans: limited rights), makes the product's
// data folders, loads the settings and the machine id, keeps the engine DLL
// current, builds the frame and its three pages, and creates and initialises
// the seven engine objects. It hands its pages, its main window and the
// scanner's sink what they use (program_services.h); nothing reaches the
// application through a global.
//
// Engine objects may be missing (their creation failed): every use tests
// them. LookUpPest then gives "Unknown", and an action
// that needs them asks RequireEngineObjects, which shows message 127.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "client/common/client_application.h"
#include "client/common/engine/engine_objects.h"
#include "client/common/engine/engine_session.h"
#include "client/common/engine/pest_facts.h"
#include "client/common/program_settings.h"
#include "client/common/proxy_settings.h"
#include "client/common/shared_log_file.h"
#include "client/common/start_up.h"
#include "client/main/app/dialog_maker.h"
#include "client/main/scan/scan_state.h"
#include "client/main/scan/scanner_callback.h"
#include "client/main/shared/command_line.h"
#include "client/main/shared/message_rules.h"
#include "client/main/shared/messenger.h"
#include "client/main/shared/program_services.h"
#include "olvex/com/com_ptr.h"
#include "olvex/olvex.h"
#include "win/unique.h"

namespace olvex {

class CMainFrame;
class CPage;
class CMainView;
class CScanView;
class CManageView;
class CScanDlg;

class CGorsewatch5App : public ClientApplication, private ProgramShell {
  public:
    // The single-instance mutex is claimed here, before anything else runs.
    explicit CGorsewatch5App(HINSTANCE instance);
    ~CGorsewatch5App() override;

    // The start-up sequence; false ends the program at once.
    bool InitInstance();
    // Runs the message loop until the frame goes; the exit code.
    int Run();
    // Saves the settings, writes the activity log's pending lines and gives
    // up the engine objects and shared handles; the exit code.
    int ExitInstance();

    // The last step of start-up: creates and initialises the engine objects;
    // failures are shown, never fatal.
    void CreateEngineObjects();
    // Definitions that do not load, as the pest database or the scanner
    // said it: one box with the remedy and one "Scan problem" line.
    void TellDefinitionsFault(const std::wstring& failure);
    // The Message dialog, from any thread (messenger.h).
    void ShowMessage(UINT string_id, int sound_kind) const {
        messages_.ShowMessage(string_id, sound_kind);
    }
    void ShowMessageText(const std::wstring& text, int sound_kind) const {
        messages_.ShowMessageText(text, sound_kind);
    }

    // Settings and machine id (qzv5exe.ini, QZGUID.txt), each with up to 5
    // tries. In limited-rights mode nothing is written and a missing file is
    // not made.
    void LoadSettings();
    void SaveSettings() override;
    void LoadMachineId();
    void SaveMachineId();

    // Makes sure the Task Scheduler runs (task_scheduler_available) and has
    // the scan page offer scheduling accordingly.
    void CheckTaskScheduler();

    // Loads the activity log and shortens it when truncate is set; the
    // start-up's maintenance thread.
    void MaintainActivityLog(bool truncate);

    const ProgramFacts& facts() const { return facts_; }
    const std::string& settings_path() const { return settings_path_; }
    ProgramSettings& settings() { return settings_; }
    SharedLogFile& activity_log() { return activity_log_; }
    // Logical pixels per inch over 96, set by the frame.
    double horizontal_scale() const { return horizontal_scale_; }
    double vertical_scale() const { return vertical_scale_; }

    CMainFrame* frame() const { return frame_.get(); }

  private:
    // ProgramShell, for the pages and the main window.
    CPage* SwitchView(int page) override;
    void OnAppAbout() override;
    [[noreturn]] void EndAfterClosedScan() override;
    CMainView* home_page() const override { return home_page_.get(); }
    CScanView* scan_page() const override { return scan_page_.get(); }
    CManageView* configuration_page() const override { return configuration_page_.get(); }

    // Sets limited rights when the program key, the install folder or the
    // common application-data folder cannot be written; false when the
    // system names no common application-data folder.
    bool CheckWriteAccess();
    bool MakeDataFolders();
    bool EnsureMachineId();
    bool EnsureEngine();
    bool ProcessShellCommand(const CGorsewatch5CommandLineInfo& command_line);
    // The frame and the home page, all the window shows at first.
    bool CreateFrameAndHomePage();
    // The scan and configuration pages, hidden behind the home page.
    bool CreateHiddenPages();
    void FitPageToFrame(CPage& page) const;
    void StartLogMaintenance();
    void ShowMainWindow();
    void ReleaseEngineObjects();
    std::wstring Text(UINT id) const { return LoadResourceString(id); }

    MutexClaim instance_claim_;

    ProgramFacts facts_;
    std::string settings_path_;
    ProgramSettings settings_;
    // A damaged settings file that could not be moved aside: never written over.
    bool settings_file_kept_ = false;
    PendingRequests requests_;
    SharedLogFile activity_log_;
    CProxySettings proxy_settings_;
    double horizontal_scale_ = 1.0;
    double vertical_scale_ = 1.0;
    Messenger messages_{*this, settings_};

    ScanState scan_;

    // COM for the engine objects on the program's thread; opened in the
    // last steps of start-up, closed once the objects are let go.
    std::optional<EngineSession> engine_session_;
    EngineObjects engine_objects_;
    ProgramEngine engine_{engine_objects_, messages_};
    DialogMaker dialogs_{facts_, settings_, activity_log_, messages_, engine_};
    ProgramServices services_{*this,           dialogs_,  facts_,  settings_, activity_log_,
                              proxy_settings_, messages_, engine_, scan_,     requests_};
    CScannerCallback scanner_callback_{services_};
    UniqueWinsock sockets_;
    win::UniqueModule rich_edit_;

    win::UniqueHandle log_mutex_;
    std::thread log_maintenance_;

    std::unique_ptr<CMainFrame> frame_;
    std::unique_ptr<CMainView> home_page_;
    std::unique_ptr<CScanView> scan_page_;
    std::unique_ptr<CManageView> configuration_page_;
};

}  // namespace olvex
