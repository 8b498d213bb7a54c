/*
 * Adapts the Task Scheduler 1.0 COM interfaces to the ScanScheduler and ScanJob interfaces,
 * converting texts between the ANSI code page and UTF-16 and copying TriggerRecord byte for byte
 * into TASK_TRIGGER. SystemScanScheduler enumerates, opens, creates and deletes work items,
 * handing each opened or new ITask to a SystemScanJob that owns it. A job holds at most one
 * trigger and one IPersistFile at a time. CreateTrigger or GetTrigger must come before SetTrigger
 * or GetTriggerRecord, which drop the trigger after one use, and QueryPersist must come before
 * Save. Schedulers are made through a replaceable factory whose default is the system's.
 */
#include "client/main/schedule/task_scan_scheduler.h"

#include <windows.h>
#include <mstask.h>
#include <objbase.h>

#include <cstddef>
#include <cstring>
#include <optional>
#include <utility>

#include "client/common/ansi_text.h"
#include "olvex/com/com_ptr.h"
#include "win/unique.h"

namespace olvex {
namespace {

// These checks make the memcpy in SetTrigger and GetTriggerRecord carry each field to the same
// place; a layout change in TriggerRecord stops the build instead.
static_assert(sizeof(TASK_TRIGGER) == sizeof(TriggerRecord));
static_assert(offsetof(TASK_TRIGGER, wStartHour) == offsetof(TriggerRecord, wStartHour));
static_assert(offsetof(TASK_TRIGGER, TriggerType) == offsetof(TriggerRecord, TriggerType));
static_assert(offsetof(TASK_TRIGGER, Type) == offsetof(TriggerRecord, Type));
static_assert(offsetof(TASK_TRIGGER, wRandomMinutesInterval) ==
              offsetof(TriggerRecord, wRandomMinutesInterval));

// The whole text in UTF-16 within the limit; nullopt otherwise.
std::optional<std::wstring> Wide(const std::string& text, std::size_t limit) {
    // An empty result from a non-empty text is taken as a failed conversion; the limit counts
    // UTF-16 units, not ANSI bytes.
    std::wstring wide = FromAnsi(text);
    if ((wide.empty() && !text.empty()) || wide.size() > limit)
        return std::nullopt;
    return wide;
}

// A text the scheduler gave, freed here; nullopt when longer than the limit.
std::optional<std::string> TakeAnsi(LPWSTR given, std::size_t limit) {
    // The holder frees the scheduler's buffer on every return path, including the refusals below.
    const win::UniqueTaskMemory<LPWSTR> owned(given);
    if (!owned)
        return std::string();
    const std::wstring_view text(owned.get());
    std::string ansi = ToAnsi(text);
    // The limit here counts ANSI bytes, so a text with multibyte characters can be refused even
    // though its UTF-16 form is shorter.
    if ((ansi.empty() && !text.empty()) || ansi.size() > limit)
        return std::nullopt;
    return ansi;
}

class SystemScanJob final : public ScanJob {
  public:
    // The raw pointer is written straight into the holder, which then owns the reference the
    // scheduler handed out; no further reference is taken.
    explicit SystemScanJob(ITask* task) { *task_.Put() = task; }

    SchedulerResult SetApplicationName(const std::string& name) override {
        const auto wide = Wide(name, 127);
        return wide ? task_->SetApplicationName(wide->c_str()) : E_INVALIDARG;
    }
    SchedulerResult SetParameters(const std::string& parameters) override {
        const auto wide = Wide(parameters, kMaxParameters);
        return wide ? task_->SetParameters(wide->c_str()) : E_INVALIDARG;
    }
    SchedulerResult SetFlags(std::uint32_t flags) override { return task_->SetFlags(flags); }
    SchedulerResult SetAccountInformation(const std::string& account,
                                          const std::string* password) override {
        const auto wide_account = Wide(account, kMaxAccount);
        if (!wide_account)
            return E_INVALIDARG;
        // A null password is passed on as null, which differs from an empty password string.
        if (password == nullptr)
            return task_->SetAccountInformation(wide_account->c_str(), nullptr);
        const auto wide_password = Wide(*password, kMaxPassword);
        if (!wide_password)
            return E_INVALIDARG;
        return task_->SetAccountInformation(wide_account->c_str(), wide_password->c_str());
    }
    SchedulerResult SetWorkingDirectory(const std::string& folder) override {
        const auto wide = Wide(folder, kMaxWorkingDirectory);
        return wide ? task_->SetWorkingDirectory(wide->c_str()) : E_INVALIDARG;
    }
    // The trigger's index is not kept; the interface stays in trigger_ for the following
    // SetTrigger.
    SchedulerResult CreateTrigger() override {
        WORD index = 0;
        return task_->CreateTrigger(&index, trigger_.Put());
    }
    SchedulerResult SetTrigger(const TriggerRecord& record) override {
        // Without an earlier CreateTrigger or GetTrigger, or once the trigger has been used, this
        // gives E_POINTER.
        if (!trigger_)
            return E_POINTER;
        TASK_TRIGGER trigger{};
        static_assert(sizeof(trigger) == sizeof(record));
        std::memcpy(&trigger, &record, sizeof(trigger));
        const HRESULT result = trigger_->SetTrigger(&trigger);
        // The trigger is released whether or not the call succeeded, so each later set needs a
        // fresh CreateTrigger.
        trigger_.Reset();
        return result;
    }
    SchedulerResult GetTrigger(std::uint16_t index) override {
        return task_->GetTrigger(index, trigger_.Put());
    }
    SchedulerResult GetTriggerRecord(TriggerRecord& record) override {
        if (!trigger_)
            return E_POINTER;
        TASK_TRIGGER trigger{};
        // The size field is filled before the call, as the scheduler reads it to know which record
        // it is filling.
        trigger.cbTriggerSize = sizeof(trigger);
        const HRESULT result = trigger_->GetTrigger(&trigger);
        trigger_.Reset();
        // On failure the caller's record is left as it was.
        if (SUCCEEDED(result))
            std::memcpy(static_cast<void*>(&record), &trigger, sizeof(trigger));
        return result;
    }
    SchedulerResult GetParameters(std::string& parameters) override {
        LPWSTR text = nullptr;
        const HRESULT result = task_->GetParameters(&text);
        if (FAILED(result))
            return result;
        // A text that is too long or does not convert gives E_INVALIDARG and leaves parameters
        // unchanged; the buffer is freed either way.
        const auto ansi = TakeAnsi(text, kMaxParameters);
        if (!ansi)
            return E_INVALIDARG;
        parameters = *ansi;
        return result;
    }
    SchedulerResult GetFlags(std::uint32_t& flags) override {
        DWORD value = 0;
        const HRESULT result = task_->GetFlags(&value);
        // Written even when the call fails, and then 0 unless the call set the value.
        flags = value;
        return result;
    }
    SchedulerResult GetAccountInformation(std::string& account) override {
        LPWSTR text = nullptr;
        const HRESULT result = task_->GetAccountInformation(&text);
        if (FAILED(result))
            return result;
        const auto ansi = TakeAnsi(text, kMaxAccount);
        if (!ansi)
            return E_INVALIDARG;
        account = *ansi;
        return result;
    }
    SchedulerResult GetTriggerCount(std::uint16_t& count) override {
        WORD value = 0;
        const HRESULT result = task_->GetTriggerCount(&value);
        count = value;
        return result;
    }
    SchedulerResult GetTriggerString(std::uint16_t index) override {
        // The text is freed on return; only the call's result reaches the caller.
        win::UniqueTaskMemory<LPWSTR> text;
        return task_->GetTriggerString(index, text.put());
    }
    SchedulerResult DeleteTrigger(std::uint16_t index) override {
        return task_->DeleteTrigger(index);
    }
    SchedulerResult QueryPersist() override {
        // Save needs the IPersistFile taken here; without it Save gives E_POINTER.
        return task_->QueryInterface(IID_IPersistFile, persist_.PutVoid());
    }
    // A null file name with TRUE saves the work item to its own file.
    SchedulerResult Save() override { return persist_ ? persist_->Save(nullptr, TRUE) : E_POINTER; }
    void Release() override {
        // The trigger and persist interfaces are released before the task they came from.
        trigger_.Reset();
        persist_.Reset();
        task_.Reset();
    }

  private:
    com::ComPtr<ITask> task_;
    com::ComPtr<ITaskTrigger> trigger_;
    com::ComPtr<IPersistFile> persist_;
};

class SystemScanScheduler final : public ScanScheduler {
  public:
    explicit SystemScanScheduler(ITaskScheduler* scheduler) { *scheduler_.Put() = scheduler; }

    SchedulerResult Enum(std::vector<std::string>& names) override {
        com::ComPtr<IEnumWorkItems> items;
        const HRESULT result = scheduler_->Enum(items.Put());
        if (FAILED(result))
            return result;
        // Names arrive in batches of up to 10. The loop ends on a failed Next, an empty batch or a
        // null array, and such an end goes unreported because Enum's own result is returned.
        for (;;) {
            win::UniqueTaskMemory<LPWSTR*> batch;
            ULONG fetched = 0;
            if (FAILED(items->Next(10, batch.put(), &fetched)) || fetched == 0 || !batch)
                break;
            // Every name is freed, with the program's prefix or not.
            for (ULONG i = 0; i < fetched; ++i) {
                // A name over the limit or one that does not convert is left out of the list
                // instead of failing the enumeration.
                if (auto name = TakeAnsi(batch.get()[i], 1023))
                    names.push_back(std::move(*name));
            }
        }
        return result;
    }
    SchedulerResult Activate(const std::string& name, std::unique_ptr<ScanJob>& job) override {
        // The limit counts UTF-16 units after conversion; a longer name is refused before the
        // scheduler is asked.
        const auto wide = Wide(name, kMaxJobName);
        if (!wide)
            return E_INVALIDARG;
        ITask* task = nullptr;
        const HRESULT result =
            scheduler_->Activate(wide->c_str(), IID_ITask, reinterpret_cast<IUnknown**>(&task));
        // On failure or a null task the caller's job is left as it was.
        if (SUCCEEDED(result) && task != nullptr)
            job = std::make_unique<SystemScanJob>(task);
        return result;
    }
    SchedulerResult NewWorkItem(const std::string& name, std::unique_ptr<ScanJob>& job) override {
        const auto wide = Wide(name, kMaxJobName);
        if (!wide)
            return E_INVALIDARG;
        ITask* task = nullptr;
        const HRESULT result = scheduler_->NewWorkItem(wide->c_str(), CLSID_CTask, IID_ITask,
                                                       reinterpret_cast<IUnknown**>(&task));
        if (SUCCEEDED(result) && task != nullptr)
            job = std::make_unique<SystemScanJob>(task);
        return result;
    }
    SchedulerResult Delete(const std::string& name) override {
        const auto wide = Wide(name, kMaxJobName);
        return wide ? scheduler_->Delete(wide->c_str()) : E_INVALIDARG;
    }

  private:
    com::ComPtr<ITaskScheduler> scheduler_;
};

ScanSchedulerFactory& Factory() {
    // A function-local static, so the default is set on first use whatever order globals are built
    // in; SetScanSchedulerFactory replaces it for every later caller.
    static ScanSchedulerFactory factory = CreateSystemScanScheduler;
    return factory;
}

}  // namespace

SchedulerResult CreateSystemScanScheduler(std::unique_ptr<ScanScheduler>& scheduler) {
    ITaskScheduler* created = nullptr;
    // CoCreateInstance needs COM initialised on the calling thread; the server is asked to run
    // inside this process.
    const HRESULT result = CoCreateInstance(CLSID_CTaskScheduler, nullptr, CLSCTX_INPROC_SERVER,
                                            IID_ITaskScheduler, reinterpret_cast<void**>(&created));
    if (SUCCEEDED(result) && created != nullptr)
        scheduler = std::make_unique<SystemScanScheduler>(created);
    return result;
}

ScanSchedulerFactory CurrentScanSchedulerFactory() {
    // Returns a copy, so a factory set afterwards does not change one a caller has already taken.
    return Factory();
}

void SetScanSchedulerFactory(ScanSchedulerFactory factory) {
    Factory() = std::move(factory);
}

}  // namespace olvex
