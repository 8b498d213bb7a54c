/*
 * Keeps scheduled scan jobs in memory and lets one chosen scheduler call fail on purpose.
 * FakeSchedulerStore holds named work items in the order first put and counts open jobs per file
 * name. FakeScanScheduler lists, opens, creates and deletes items against that store. Each
 * FakeScanJob edits its own copy of an item until Save writes the copy back, and holds the file
 * until Release. FaultInjector wraps any scheduler factory so that the n-th call of one kind
 * returns a chosen result instead of reaching the scheduler. ParseSchedulerFault reads such a
 * fault from text of the form name:occurrence:result.
 */
#include "client/main/schedule/fake_scan_scheduler.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace olvex {
namespace {

// A name carries the job extension when BareJobName gives back something else. Activate and Delete
// add kScanJobExtension themselves and refuse such names.
bool HasJobExtension(const std::string& name) {
    return BareJobName(name) != name;
}

}  // namespace

// A job works on a copy of its work item: setters and trigger edits change only the copy, and only
// Save puts it into the store. While it lives unreleased it counts as a hold on its file.
class FakeScanJob final : public ScanJob {
  public:
    FakeScanJob(FakeSchedulerStore& store, std::string file_name, FakeWorkItem item)
        : store_(store), file_name_(std::move(file_name)), item_(std::move(item)) {
        // Holds are counted, so two open jobs on one file give 2, and the file stays held until
        // both are released.
        ++store_.held_[file_name_];
    }
    // A job destroyed without Release still gives up its hold. released_ keeps an explicit Release
    // followed by destruction from counting down twice.
    ~FakeScanJob() override { Release(); }

    SchedulerResult SetApplicationName(const std::string& name) override {
        item_.application = name;
        return kSchedulerOk;
    }
    SchedulerResult SetParameters(const std::string& parameters) override {
        item_.parameters = parameters;
        return kSchedulerOk;
    }
    SchedulerResult SetFlags(std::uint32_t flags) override {
        item_.flags = flags;
        return kSchedulerOk;
    }
    SchedulerResult SetAccountInformation(const std::string& account,
                                          const std::string* password) override {
        item_.account = account;
        // A null password is kept as no password rather than as an empty string.
        item_.password = password ? std::optional<std::string>(*password) : std::nullopt;
        return kSchedulerOk;
    }
    SchedulerResult SetWorkingDirectory(const std::string& folder) override {
        item_.working_directory = folder;
        return kSchedulerOk;
    }
    // The new trigger is empty and becomes the selected one. The next SetTrigger fills that slot
    // and clears the selection, so a second SetTrigger needs another CreateTrigger or GetTrigger
    // first.
    SchedulerResult CreateTrigger() override {
        item_.triggers.emplace_back();
        trigger_ = item_.triggers.size() - 1;
        return kSchedulerOk;
    }
    SchedulerResult SetTrigger(const TriggerRecord& trigger) override {
        if (!trigger_)
            return kSchedulerFail;
        item_.triggers[*trigger_] = trigger;
        trigger_.reset();
        return kSchedulerOk;
    }
    // Only selects the trigger for the next GetTriggerRecord or SetTrigger. With two triggers,
    // GetTrigger(2) is an invalid argument, while GetTrigger(1) followed by GetTriggerRecord
    // copies triggers[1], after which a second GetTriggerRecord fails.
    SchedulerResult GetTrigger(std::uint16_t index) override {
        if (index >= item_.triggers.size())
            return kSchedulerInvalidArg;
        trigger_ = index;
        return kSchedulerOk;
    }
    SchedulerResult GetTriggerRecord(TriggerRecord& trigger) override {
        if (!trigger_)
            return kSchedulerFail;
        trigger = item_.triggers[*trigger_];
        trigger_.reset();
        return kSchedulerOk;
    }
    SchedulerResult GetParameters(std::string& parameters) override {
        parameters = item_.parameters;
        return kSchedulerOk;
    }
    SchedulerResult GetFlags(std::uint32_t& flags) override {
        flags = item_.flags;
        return kSchedulerOk;
    }
    SchedulerResult GetAccountInformation(std::string& account) override {
        account = item_.account;
        return kSchedulerOk;
    }
    SchedulerResult GetTriggerCount(std::uint16_t& count) override {
        // The count is cut to 16 bits, matching the 16-bit indexes of the trigger calls.
        count = static_cast<std::uint16_t>(item_.triggers.size());
        return kSchedulerOk;
    }
    // Only checks the index; no text is produced.
    SchedulerResult GetTriggerString(std::uint16_t index) override {
        return index < item_.triggers.size() ? kSchedulerOk : kSchedulerInvalidArg;
    }
    SchedulerResult DeleteTrigger(std::uint16_t index) override {
        if (index >= item_.triggers.size())
            return kSchedulerInvalidArg;
        item_.triggers.erase(item_.triggers.begin() + index);
        return kSchedulerOk;
    }
    SchedulerResult QueryPersist() override { return kSchedulerOk; }
    // A released job can no longer save. Otherwise Put replaces the stored item of that file or
    // appends a new one.
    SchedulerResult Save() override {
        if (released_)
            return kSchedulerFail;
        store_.Put(file_name_, item_);
        return kSchedulerOk;
    }
    // Idempotent. When the last hold on a file goes, its entry is erased, so Delete's held_.count
    // check then finds none.
    void Release() override {
        if (released_)
            return;
        released_ = true;
        if (--store_.held_[file_name_] == 0)
            store_.held_.erase(file_name_);
    }

  private:
    FakeSchedulerStore& store_;
    std::string file_name_;
    FakeWorkItem item_;
    // Index of the selected trigger; empty when no trigger is selected.
    std::optional<std::size_t> trigger_;
    bool released_ = false;
};

class FakeScanScheduler final : public ScanScheduler {
  public:
    explicit FakeScanScheduler(FakeSchedulerStore& store) : store_(store) {}

    SchedulerResult Enum(std::vector<std::string>& names) override {
        names = store_.Names();
        return kSchedulerOk;
    }
    // The stored file is name plus the extension. An absent item, or one marked not loadable, is
    // not found; otherwise the job gets a copy of the stored item.
    SchedulerResult Activate(const std::string& name, std::unique_ptr<ScanJob>& job) override {
        if (HasJobExtension(name))
            return kSchedulerInvalidArg;
        const std::string file = name + kScanJobExtension;
        const FakeWorkItem* item = store_.Find(file);
        if (item == nullptr || !item->loadable)
            return kSchedulerNotFound;
        job = std::make_unique<FakeScanJob>(store_, file, *item);
        return kSchedulerOk;
    }
    // The job starts from an empty item and the store is untouched until Save. Saving over an
    // existing name then replaces that item through Put.
    SchedulerResult NewWorkItem(const std::string& name, std::unique_ptr<ScanJob>& job) override {
        // An existing name is taken as it is, as the system's scheduler does.
        job = std::make_unique<FakeScanJob>(store_, name + kScanJobExtension, FakeWorkItem{});
        return kSchedulerOk;
    }
    SchedulerResult Delete(const std::string& name) override {
        if (HasJobExtension(name))
            return kSchedulerInvalidArg;
        const std::string file = name + kScanJobExtension;
        // A held file is refused before the store is searched. So a name just made by NewWorkItem
        // and never saved gives the sharing result, not kSchedulerNotFound.
        if (store_.held_.count(file) != 0)
            return static_cast<SchedulerResult>(0x80070020);  // sharing violation
        auto& items = store_.items_;
        const auto found = std::find_if(items.begin(), items.end(),
                                        [&](const auto& entry) { return entry.first == file; });
        if (found == items.end())
            return kSchedulerNotFound;
        items.erase(found);
        return kSchedulerOk;
    }

  private:
    FakeSchedulerStore& store_;
};

// Replacing an item keeps its place, so Names keeps the order in which each name was first put.
void FakeSchedulerStore::Put(const std::string& name, FakeWorkItem item) {
    for (auto& entry : items_) {
        if (entry.first == name) {
            entry.second = std::move(item);
            return;
        }
    }
    items_.emplace_back(name, std::move(item));
}

// Returns the stored item itself, not a copy; Activate copies it at once into the job.
const FakeWorkItem* FakeSchedulerStore::Find(const std::string& name) const {
    for (const auto& entry : items_) {
        if (entry.first == name)
            return &entry.second;
    }
    return nullptr;
}

// The stored file names, extension included as stored, in the order first put.
std::vector<std::string> FakeSchedulerStore::Names() const {
    std::vector<std::string> names;
    for (const auto& entry : items_)
        names.push_back(entry.first);
    return names;
}

// The factory keeps a pointer to this store, so the store has to outlive the factory and every
// scheduler and job it makes.
ScanSchedulerFactory FakeSchedulerStore::Factory() {
    return [this](std::unique_ptr<ScanScheduler>& scheduler) {
        scheduler = std::make_unique<FakeScanScheduler>(*this);
        return kSchedulerOk;
    };
}

// The wrapper: each call asks the injector first.
namespace {

// Wraps a job so that each call but Release first asks the injector and returns its result instead
// of calling through when told to fail.
class FaultyScanJob final : public ScanJob {
  public:
    FaultyScanJob(FaultInjector& faults, std::unique_ptr<ScanJob> inner)
        : faults_(faults), inner_(std::move(inner)) {}

// ShouldFail counts only calls of the chosen kind, so calls of other kinds pass through without
// changing any count.
#define OLVEX_FAULTY_CALL(kind, call)            \
    if (faults_.ShouldFail(SchedulerCall::kind)) \
        return faults_.result();                 \
    return inner_->call

    SchedulerResult SetApplicationName(const std::string& name) override {
        OLVEX_FAULTY_CALL(kSetApplicationName, SetApplicationName(name));
    }
    SchedulerResult SetParameters(const std::string& parameters) override {
        OLVEX_FAULTY_CALL(kSetParameters, SetParameters(parameters));
    }
    SchedulerResult SetFlags(std::uint32_t flags) override {
        OLVEX_FAULTY_CALL(kSetFlags, SetFlags(flags));
    }
    SchedulerResult SetAccountInformation(const std::string& account,
                                          const std::string* password) override {
        OLVEX_FAULTY_CALL(kSetAccountInformation, SetAccountInformation(account, password));
    }
    SchedulerResult SetWorkingDirectory(const std::string& folder) override {
        OLVEX_FAULTY_CALL(kSetWorkingDirectory, SetWorkingDirectory(folder));
    }
    SchedulerResult CreateTrigger() override {
        OLVEX_FAULTY_CALL(kCreateTrigger, CreateTrigger());
    }
    SchedulerResult SetTrigger(const TriggerRecord& trigger) override {
        OLVEX_FAULTY_CALL(kSetTrigger, SetTrigger(trigger));
    }
    SchedulerResult GetTrigger(std::uint16_t index) override {
        OLVEX_FAULTY_CALL(kGetTrigger, GetTrigger(index));
    }
    SchedulerResult GetTriggerRecord(TriggerRecord& trigger) override {
        OLVEX_FAULTY_CALL(kGetTriggerRecord, GetTriggerRecord(trigger));
    }
    SchedulerResult GetParameters(std::string& parameters) override {
        OLVEX_FAULTY_CALL(kGetParameters, GetParameters(parameters));
    }
    SchedulerResult GetFlags(std::uint32_t& flags) override {
        OLVEX_FAULTY_CALL(kGetFlags, GetFlags(flags));
    }
    SchedulerResult GetAccountInformation(std::string& account) override {
        OLVEX_FAULTY_CALL(kGetAccountInformation, GetAccountInformation(account));
    }
    SchedulerResult GetTriggerCount(std::uint16_t& count) override {
        OLVEX_FAULTY_CALL(kGetTriggerCount, GetTriggerCount(count));
    }
    SchedulerResult GetTriggerString(std::uint16_t index) override {
        OLVEX_FAULTY_CALL(kGetTriggerString, GetTriggerString(index));
    }
    SchedulerResult DeleteTrigger(std::uint16_t index) override {
        OLVEX_FAULTY_CALL(kDeleteTrigger, DeleteTrigger(index));
    }
    SchedulerResult QueryPersist() override {
        OLVEX_FAULTY_CALL(kQueryPersist, QueryPersist());
    }
    SchedulerResult Save() override {
        OLVEX_FAULTY_CALL(kSave, Save());
    }
    // Release never fails, so an injected fault cannot leave the inner job holding its file.
    void Release() override {
        inner_->Release();
    }

  private:
    FaultInjector& faults_;
    std::unique_ptr<ScanJob> inner_;
};

class FaultyScanScheduler final : public ScanScheduler {
  public:
    FaultyScanScheduler(FaultInjector& faults, std::unique_ptr<ScanScheduler> inner)
        : faults_(faults), inner_(std::move(inner)) {}

    SchedulerResult Enum(std::vector<std::string>& names) override {
        OLVEX_FAULTY_CALL(kEnum, Enum(names));
    }
    // Activate and NewWorkItem skip the macro because the job they hand back has to be wrapped
    // too, or later job calls would miss the injector.
    SchedulerResult Activate(const std::string& name, std::unique_ptr<ScanJob>& job) override {
        if (faults_.ShouldFail(SchedulerCall::kActivate))
            return faults_.result();
        return Wrapped(inner_->Activate(name, job), job);
    }
    SchedulerResult NewWorkItem(const std::string& name, std::unique_ptr<ScanJob>& job) override {
        if (faults_.ShouldFail(SchedulerCall::kNewWorkItem))
            return faults_.result();
        return Wrapped(inner_->NewWorkItem(name, job), job);
    }
    SchedulerResult Delete(const std::string& name) override {
        OLVEX_FAULTY_CALL(kDelete, Delete(name));
    }
#undef OLVEX_FAULTY_CALL

  private:
    // Whatever the inner result, any job the inner call produced is wrapped; a null job stays
    // null.
    SchedulerResult Wrapped(SchedulerResult result, std::unique_ptr<ScanJob>& job) {
        if (job)
            job = std::make_unique<FaultyScanJob>(faults_, std::move(job));
        return result;
    }

    FaultInjector& faults_;
    std::unique_ptr<ScanScheduler> inner_;
};

struct CallName {
    SchedulerCall call;
    const char* name;
};
// The names ParseSchedulerFault accepts, compared exactly, case included.
constexpr CallName kCallNames[] = {
    {SchedulerCall::kCreate, "Create"},
    {SchedulerCall::kEnum, "Enum"},
    {SchedulerCall::kActivate, "Activate"},
    {SchedulerCall::kNewWorkItem, "NewWorkItem"},
    {SchedulerCall::kDelete, "Delete"},
    {SchedulerCall::kSetApplicationName, "SetApplicationName"},
    {SchedulerCall::kSetParameters, "SetParameters"},
    {SchedulerCall::kSetFlags, "SetFlags"},
    {SchedulerCall::kSetAccountInformation, "SetAccountInformation"},
    {SchedulerCall::kSetWorkingDirectory, "SetWorkingDirectory"},
    {SchedulerCall::kCreateTrigger, "CreateTrigger"},
    {SchedulerCall::kSetTrigger, "SetTrigger"},
    {SchedulerCall::kQueryPersist, "QueryPersist"},
    {SchedulerCall::kSave, "Save"},
    {SchedulerCall::kGetTrigger, "GetTrigger"},
    {SchedulerCall::kGetTriggerRecord, "GetTriggerRecord"},
    {SchedulerCall::kGetParameters, "GetParameters"},
    {SchedulerCall::kGetFlags, "GetFlags"},
    {SchedulerCall::kGetAccountInformation, "GetAccountInformation"},
    {SchedulerCall::kGetTriggerCount, "GetTriggerCount"},
    {SchedulerCall::kGetTriggerString, "GetTriggerString"},
    {SchedulerCall::kDeleteTrigger, "DeleteTrigger"},
};

}  // namespace

// The call of the chosen kind with occurrence 3 fails only on its third time. The fourth and later
// raise the count past 3 and pass again.
bool FaultInjector::ShouldFail(SchedulerCall call) {
    return call == fault_.call && ++counts_[call] == fault_.occurrence;
}

// The factory call itself counts as kCreate, and a failure there makes no scheduler. Otherwise the
// inner factory's result is returned unchanged, with its scheduler wrapped when there is one.
ScanSchedulerFactory FaultInjector::Wrap(ScanSchedulerFactory inner) {
    return [this, inner = std::move(inner)](std::unique_ptr<ScanScheduler>& scheduler) {
        if (ShouldFail(SchedulerCall::kCreate))
            return result();
        std::unique_ptr<ScanScheduler> real;
        const SchedulerResult created = inner(real);
        if (real)
            scheduler = std::make_unique<FaultyScanScheduler>(*this, std::move(real));
        return created;
    };
}

// "Save:2:5" gives kSave, failing its second call with result 5. Anything without two colons, with
// an unknown name, or with a bad number is refused.
std::optional<SchedulerFault> ParseSchedulerFault(const std::string& text) {
    const std::size_t first = text.find(':');
    // Without a first colon the second is npos too, so one check covers both.
    const std::size_t second = first == std::string::npos ? first : text.find(':', first + 1);
    if (second == std::string::npos)
        return std::nullopt;
    const std::string name = text.substr(0, first);
    for (const CallName& entry : kCallNames) {
        if (name != entry.name)
            continue;
        SchedulerFault fault;
        fault.call = entry.call;
        char* end = nullptr;
        const std::string occurrence = text.substr(first + 1, second - first - 1);
        // The occurrence is decimal, must use its whole field and must be at least 1; "Save:0:5"
        // and "Save:2x:5" are refused.
        fault.occurrence = static_cast<int>(std::strtol(occurrence.c_str(), &end, 10));
        if (end == occurrence.c_str() || *end != '\0' || fault.occurrence < 1)
            return std::nullopt;
        // The result is everything after the second colon, so a third colon leaves text strtoull
        // cannot read and the parse is refused.
        const std::string result = text.substr(second + 1);
        // Wide enough to see a value past 32 bits, where long is 32 bits too.
        const unsigned long long value = std::strtoull(result.c_str(), &end, 0);
        // Base 0 reads 0x-prefixed text as hex and a leading 0 as octal. A value above 32 bits,
        // including a negative one that strtoull wraps to a huge value, is refused.
        if (end == result.c_str() || *end != '\0' || value > 0xFFFFFFFFull)
            return std::nullopt;
        fault.result = static_cast<SchedulerResult>(static_cast<std::uint32_t>(value));
        return fault;
    }
    return std::nullopt;
}

}  // namespace olvex
