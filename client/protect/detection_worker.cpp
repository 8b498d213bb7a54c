#include "client/protect/detection_worker.h"

#include <objbase.h>
#include <oleauto.h>

#include <mutex>
#include <optional>
#include <sstream>
#include <utility>

#include "client/common/activity_log.h"
#include "client/common/activity_log_file.h"
#include "client/common/ansi_text.h"
#include "client/common/client_environment.h"
#include "client/common/engine/engine_session.h"
#include "client/common/engine_registrar.h"
#include "client/common/named_mutex.h"
#include "client/common/program_names.h"
#include "client/common/ui/drawing.h"
#include "client/common/ui/resource_values.h"
#include "client/protect/alert_dialogs.h"
#include "client/protect/background_pass.h"
#include "client/protect/main_program.h"
#include "client/protect/protection_clock.h"
#include "client/protect/protection_messages.h"
#include "client/protect/protection_scanner_callback.h"
#include "client/protect/wakenor_app.h"
#include "client/protect/wakenor_resources.h"
#include "client/protect/worker_trace.h"
#include "olvex/core/file_io.h"

namespace olvex::protect {
namespace {

constexpr DWORD kForegroundWaitMs = 5000;
constexpr int kLooksForMainProgram = 40;
constexpr DWORD kLookIntervalMs = 250;

// The engine's failure with the object's last error.
template <typename Interface>
std::wstring EngineFailure(UINT format_id, Interface* object) {
    return EngineFailureText(ui::LoadText(format_id), object);
}

// Engine calls wait between tries on the protection's own clock.
void ProtectionSleep(DWORD milliseconds) {
    ProgramClock().Sleep(milliseconds);
}

class DetectionWorker {
  public:
    DetectionWorker(CWakenorApp& app, const EngineSession& engine) : app_(app), engine_(engine) {}

    // False when it could not get ready to scan.
    bool Run() {
        TraceWorkerStep("worker start");
        if (!app_.restricted()) {
            std::lock_guard lock(app_.activity_log_lock);
            app_.activity_log.Load();
        }
        Sleep(1);
        if (Prepare()) {
            TraceWorkerStep("engine objects ready");
            RunPasses();
        }
        // The sink's references go with it; the scanner last.
        if (scanner_)
            scanner_->put_Callback(nullptr);
        sink_.Reset();
        scanner_.Reset();
        TraceWorkerStep("worker end");
        return !failed_;
    }

  private:
    bool Prepare() {
        DetectionObjects objects;
        const EngineTries tries{10, 200};
        const bool created = engine_.Create(CLSID_Scanner, scanner_, {120, 500}) &&
                             engine_.Create(CLSID_Exterminator, objects.exterminator, tries) &&
                             engine_.Create(CLSID_PestDatabase, objects.pest_database, tries) &&
                             engine_.Create(CLSID_Excluder, objects.excluder, tries) &&
                             engine_.Create(CLSID_Location, objects.location, tries);
        if (!created) {
            CannotScan(IDS_ENGINE_NOT_INSTALLED, ui::LoadText(IDS_ENGINE_NOT_INSTALLED));
            return false;
        }
        const com::UniqueBstr data = com::BstrFromAnsi(app_.data_folder());
        if (!engine_.Initialize({20, 100}, [&](VARIANT_BOOL* ok) {
                objects.pest_database->Initialize(data.Get(), ok);
            })) {
            // The engine's own words, then what mends the definitions, as
            // the main program says them.
            CannotScan(IDS_DATABASE_INIT_FAILED,
                       EngineFailure(IDS_DATABASE_INIT_FAILED, objects.pest_database.Get()) + L" " +
                           ui::LoadText(IDS_DEFINITIONS_REMEDY));
            return false;
        }
        if (!app_.restricted() && !engine_.Initialize({20, 100}, [&](VARIANT_BOOL* ok) {
                objects.excluder->Initialize(data.Get(), ok);
            })) {
            CannotScan(IDS_EXCLUDER_INIT_FAILED,
                       EngineFailure(IDS_EXCLUDER_INIT_FAILED, objects.excluder.Get()));
            return false;
        }
        sink_ = CProtectionScannerCallback::Create(app_, std::move(objects));
        scanner_->put_Callback(sink_.Get());
        if (!engine_.Initialize({60, 500}, [&](VARIANT_BOOL* ok) {
                scanner_->InitializeEx(data.Get(), data.Get(), data.Get(), ok);
            })) {
            CannotScan(IDS_SCANNER_INIT_FAILED,
                       EngineFailure(IDS_SCANNER_INIT_FAILED, scanner_.Get()) + L" " +
                           ui::LoadText(IDS_DEFINITIONS_REMEDY));
            return false;
        }
        const SharedEngineFolder shared = MakeSharedEngineFolder();
        if (!shared.path) {
            CannotScan(IDS_NO_PROGRAM_FILES, SharedFolderFailureText(shared.error));
            return false;
        }
        shared_engine_ = JoinPath(*shared.path, kEngineDllName);
        return true;
    }

    void RunPasses() {
        for (;;) {
            app_.scan_may_continue = true;
            bool told_waiting = false;
            while (ForegroundScanRunning()) {
                app_.giving_way = true;  // every window says it is paused
                if (!told_waiting)
                    TraceWorkerStep("waiting for a foreground scan");
                told_waiting = true;
                ProgramClock().Sleep(kForegroundWaitMs);
                app_.scan_may_continue = true;
            }
            app_.giving_way = false;
            // The boxes as they are now, applied or not.
            const bool memory = app_.scan_memory;
            const bool cookies = app_.scan_cookies;
            TraceWorkerStep("engine check");
            if (!CheckEngine())
                return;
            if (!app_.restricted() && !ReadyExterminator())
                return;
            const DWORD pass_start = GetTickCount();
            app_.scan_may_continue = true;
            app_.worker_problems.Scanning();
            sink_->BeginPass();
            TraceWorkerStep("pass start");
            VARIANT_BOOL ignored = VARIANT_FALSE;
            if (memory) {
                Sleep(1);
                TraceWorkerStep("memory scan");
                scanner_->ScanMemory(&ignored);
            }
            if (cookies && app_.memory_find == 0) {
                Sleep(1);
                TraceWorkerStep("cookie scan");
                scanner_->ScanCookies(&ignored);
            }
            if (!app_.restricted() && app_.memory_find == 1) {
                app_.memory_find = 0;
                AdviseScan();
            }
            if (MoveCleanLogIntoActivityLog(app_))
                TraceWorkerStep("clean-log moved");
            TraceWorkerStep("pass end");
            if (!app_.scan_may_continue)
                return;
            ProgramClock().Sleep(RestAfterPass(GetTickCount() - pass_start));
        }
    }

    // The engine check in full at the first pass, and again only when what
    // it depends on changed since it last passed (another program registered
    // an engine, a copy was replaced, a swap is under way): the full check
    // looks up the long names of every engine path, which a pass every ten
    // seconds need not pay for. False when the worker cannot scan.
    bool CheckEngine() {
        const std::string version_key = ToAnsi(ui::LoadText(IDS_PRODUCT_KEY_NAME));
        const std::string program_copy = app_.install_folder() + kEngineDllName;
        EngineCheckInputs inputs =
            CEngineRegistrar::CheckInputs(version_key, program_copy, shared_engine_);
        if (engine_checked_ && *engine_checked_ == inputs)
            return true;
        TraceWorkerStep("engine check in full");
        engine_checked_.reset();
        const CEngineRegistrar registrar;
        const EngineCheck check =
            registrar.CheckCurrentEngine(version_key, program_copy, shared_engine_);
        if (!check.foreign_dll.empty()) {
            CannotScan(IDS_ENGINE_FOREIGN, ForeignEngineText(check.foreign_dll));
            return false;
        }
        if (!check) {
            CannotScan(IDS_ENGINE_DAMAGED, ui::LoadText(IDS_ENGINE_DAMAGED));
            return false;
        }
        // The inputs as read before the check: when the check itself changed
        // them (registered, copied), the next pass checks once more and then
        // finds them settled.
        engine_checked_ = std::move(inputs);
        return true;
    }

    // The exterminator is tried again, more slowly as time passes, until it
    // is ready, protection stops, or ten minutes have gone by.
    bool ReadyExterminator() {
        const com::UniqueBstr install = com::BstrFromAnsi(app_.install_folder());
        const com::UniqueBstr data = com::BstrFromAnsi(app_.data_folder());
        IExterminator* exterminator = sink_->objects().exterminator.Get();
        const std::int64_t first_try = ProgramClock().Now();
        for (;;) {
            if (!app_.scan_may_continue)
                return false;
            VARIANT_BOOL ready = VARIANT_FALSE;
            exterminator->InitializeEx(install.Get(), data.Get(), &ready);
            const EngineAnswer answer = ReadEngineAnswer(ready);
            if (answer == EngineAnswer::kTrue)
                return true;
            // An answer that is neither true nor false is never tried again.
            std::optional<std::uint32_t> wait;
            if (answer == EngineAnswer::kFalse)
                wait =
                    ExterminatorRetryWaitMs(static_cast<double>(ProgramClock().Now() - first_try));
            if (!wait) {
                CannotScan(IDS_EXTERMINATOR_INIT_FAILED,
                           EngineFailure(IDS_EXTERMINATOR_INIT_FAILED, exterminator));
                return false;
            }
            ProgramClock().Sleep(*wait);
        }
    }

    // The worker cannot get ready to scan: it ends, and the timer starts
    // another after a rest. Told (a box that closes by itself: nobody may be
    // at the screen) and logged only the first time the problem comes since
    // protection last scanned.
    void CannotScan(UINT problem_id, const std::wstring& text) {
        failed_ = true;
        if (!app_.worker_problems.Failed(static_cast<int>(problem_id))) {
            TraceWorkerStep("cannot scan, told before");
            return;
        }
        TraceWorkerStep("cannot scan");
        app_.LogScanProblem(text);
        ShowUnattendedProtectionMessage(text);
    }

    // After a find in memory: Scan Now asks the main program for a standard
    // scan (starting it when it does not run). The request is posted: the
    // main program runs a whole scan in its handler.
    void AdviseScan() const {
        TraceWorkerStep("scan advice");
        CScanAdviceDlg advice;
        if (advice.RunModal(nullptr) != IDOK || PestActivityRunning())
            return;
        if (const HWND main_window = FindMainProgramWindow()) {
            PostStandardScan(main_window);
            return;
        }
        if (!StartMainProgram(app_.install_folder()))
            return;
        for (int look = 0; look < kLooksForMainProgram; ++look) {
            if (const HWND main_window = FindMainProgramWindow()) {
                PostStandardScan(main_window);
                return;
            }
            Sleep(kLookIntervalMs);
        }
    }

    CWakenorApp& app_;
    const EngineSession& engine_;
    com::ComPtr<IScanner> scanner_;
    com::ComPtr<CProtectionScannerCallback> sink_;
    std::string shared_engine_;
    std::optional<EngineCheckInputs> engine_checked_;  // as they were at the last check that passed
    bool failed_ = false;
};

DWORD WINAPI DetectionThreadProc(void* parameter) {
    auto& app = *static_cast<CWakenorApp*>(parameter);
    bool scanned = false;
    {
        // The worker's objects go before the session that holds COM for them.
        const EngineSession engine(&ProtectionSleep);
        DetectionWorker worker(app, engine);
        scanned = worker.Run();
    }
    app.worker_ended = true;
    return scanned ? kWorkerDone : kWorkerCouldNotScan;
}

}  // namespace

win::UniqueHandle StartDetectionWorker(CWakenorApp& app) {
    win::UniqueHandle thread(
        CreateThread(nullptr, 0, DetectionThreadProc, &app, CREATE_SUSPENDED, nullptr));
    if (!thread)
        return thread;
    SetThreadPriority(thread.get(), THREAD_PRIORITY_BELOW_NORMAL);
    ResumeThread(thread.get());
    return thread;
}

bool MoveCleanLogIntoActivityLog(const CWakenorApp& app) {
    const std::string clean_log = app.install_folder() + names::kCleanLogFile.c_str();
    // Most passes find none: the data folders are not made for nothing.
    std::string log_path;
    if (!FileExists(clean_log) || !app.GetActivityLogPath(log_path))
        return false;
    // Other programs append to the activity log meanwhile; the mutex keeps
    // the ones that shorten or rewrite it out.
    const win::UniqueHandle mutex = OpenOrCreateMutex(names::kActivityLogMutex.c_str());
    const MutexLock lock(mutex.get());
    CleanLogMove outcome = CleanLogMove::kReadFailed;
    {
        // Read as the name itself: a link, or a file too large for the log,
        // stays where it is, unread.
        CleanLogText read = ReadCleanLog(clean_log);
        if (read.outcome != CleanLogRead::kRead)
            return false;
        std::istringstream source(std::move(read.text));
        outcome = MoveCleanLog(source, [&](std::string_view text) {
            return RetryWithBackoff(kAppendAttempts, [&] {
                switch (AppendActivityLogLines(log_path, text)) {
                    case FileError::kNone:
                        return AttemptResult::kDone;
                    case FileError::kNoSpace:
                        return AttemptResult::kGiveUp;  // the clean log stays for later
                    default:
                        return AttemptResult::kRetry;
                }
            });
        });
    }
    if (outcome != CleanLogMove::kCopied)
        return false;
    DeleteFileA(clean_log.c_str());
    return true;
}

}  // namespace olvex::protect
