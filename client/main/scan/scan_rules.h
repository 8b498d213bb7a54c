// The rules of a scan from the main program that need no window: the order
// of the engine's scans and the messages of failed ones, which controls of
// the Scan dialog are usable in each state, grouping results by pest name,
// and how often progress is shown.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace olvex {

// The five scans a scan may run, as the scan page chooses them.
struct ScanChoice {
    bool memory = false;
    bool registry = false;
    bool cookies = false;
    bool common_locations = false;
    bool custom_folders = false;
};

// Scan Now's choice: everything standard, the folders only for a custom scan.
inline ScanChoice StandardScanChoice(bool custom) {
    return {true, true, true, true, custom};
}

// What running a scan asks of the engine and the user. Each scan gives
// whether it succeeded.
class ScanSteps {
  public:
    virtual ~ScanSteps() = default;
    virtual bool ScanMemory() = 0;
    virtual bool ScanRegistry() = 0;
    virtual bool ScanCookies() = 0;
    virtual bool ScanCommonLocations() = 0;
    virtual bool ScanFolder(const std::string& path) = 0;
    // A failed step's message (string id); the sequence goes on afterwards.
    virtual void ReportFailure(unsigned string_id) = 0;
};

inline constexpr unsigned kScanMemoryFailed = 155;
inline constexpr unsigned kScanCookiesFailed = 156;
inline constexpr unsigned kScanRegistryFailed = 157;
inline constexpr unsigned kScanCommonLocationsFailed = 158;
inline constexpr unsigned kScanFolderFailed = 159;

// Memory, registry, cookies, common locations, then each custom folder in
// order; a failed step is reported once and the next still runs. Stopping
// is the engine's business: each step returns at once when asked to stop.
void RunScanSequence(ScanSteps& steps, const ScanChoice& choice,
                     const std::vector<std::string>& folders);

// The Scan dialog's controls in one state.
struct ScanControls {
    bool scan_now_shown = true;
    bool scan_now_enabled = true;
    bool stop_shown = false;
    bool stop_enabled = false;
    bool close_enabled = true;
    bool tree_enabled = false;
    bool select_all_enabled = false;
    bool quarantine_enabled = false;
    bool exclude_enabled = false;  // idle: only once a box is ticked
};

ScanControls ScanControlsFor(bool scanning, bool pests_listed, bool limited_rights);

// Shows progress at most once per interval: the unsigned difference of tick
// counts, so a wrapped counter does not stall it.
class ProgressThrottle {
  public:
    explicit ProgressThrottle(std::uint32_t interval_ms = 100) : interval_(interval_ms) {}
    // True when the progress should be shown at now (and remembers it).
    bool ShouldShow(std::uint32_t now);

  private:
    std::uint32_t interval_;
    std::uint32_t last_ = 0;
};

// A detection as the results tree lists it: under the root of its pest's
// name, an item of its own text; both carry the pest's id.
struct ResultItem {
    std::string pest_name;
    std::wstring text;
    std::int32_t pest_id = 0;
};

// What the scan's worker has for the window and the window has not shown:
// the detections in the order found, the counts after the last of them
// (meaningful only with detections) and the newest progress text.
struct PendingResults {
    std::vector<ResultItem> items;
    std::size_t pests = 0;
    unsigned long detected = 0;
    std::optional<std::string> location;
};

// Hands results from the worker to the window's thread without the worker
// ever waiting on the window: the worker adds, the window takes everything
// pending at once whenever it comes to show it. A message sent per detection
// kept the scan waiting while the window repainted.
class ResultHandOver {
  public:
    void AddDetection(ResultItem item, std::size_t pests, unsigned long detected);
    void SetProgress(std::string location);
    PendingResults Take();

  private:
    std::mutex mutex_;
    PendingResults pending_;
};

// Where a scan's time goes beside the engine's own work: the time the
// sink and the window spend on each of their steps, summed over the scan,
// and how often each ran. The worker and the window thread add at once
// (each step's sums are atomic); the summary is one line for a trace.
class ScanTrace {
  public:
    enum Step : std::size_t {
        kEngineSteps,   // the worker: the engine's scans, the sink's calls within
        kPestRecord,    // the sink: the pest's record and PVT
        kLocationRead,  // the sink: the location object's answers
        kPlace,         // the sink: the place compared with the scan's finds
        kLogEntry,      // the sink: the activity-log entry
        kShownName,     // the sink: the real name the tree shows
        kProgress,      // the sink: items counted, progress handed over
        kWindowShow,    // the window: the results and progress shown
        kRootListed,    // the window: a pest's root put in the results tree
        kChildListed,   // the window: a place put under its pest's root
        kStepCount
    };

    // The user asked for the scan now: the marks count from here.
    void Start() { started_ = std::chrono::steady_clock::now().time_since_epoch().count(); }
    // The milliseconds since Start.
    double MillisecondsSinceStart() const;
    // The sums and counts back to nothing; the start is kept.
    void Clear();
    void Add(Step step, std::uint64_t microseconds);
    std::uint64_t microseconds(Step step) const { return sums_[step].load(); }
    std::uint64_t count(Step step) const { return counts_[step].load(); }
    // "engine 1234.5 ms; pest record 12.3 ms (200) ..." with the sink's own
    // total per detection.
    std::string Summary() const;

  private:
    std::atomic<std::uint64_t> sums_[kStepCount] = {};
    std::atomic<std::uint64_t> counts_[kStepCount] = {};
    std::atomic<std::chrono::steady_clock::rep> started_{0};
};

// Adds the time from its making to its end to one step of a trace.
class TracedStep {
  public:
    TracedStep(ScanTrace& trace, ScanTrace::Step step)
        : trace_(trace), step_(step), start_(std::chrono::steady_clock::now()) {}
    ~TracedStep() {
        const auto elapsed = std::chrono::steady_clock::now() - start_;
        trace_.Add(step_,
                   static_cast<std::uint64_t>(
                       std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count()));
    }
    TracedStep(const TracedStep&) = delete;
    TracedStep& operator=(const TracedStep&) = delete;

  private:
    ScanTrace& trace_;
    ScanTrace::Step step_;
    std::chrono::steady_clock::time_point start_;
};

// ---- the scan page's drive tree

// What a drive or folder item is: its item value in the tree.
enum class DriveKind { kFixedOrFolder = 0, kCdRom = 1, kRemovable = 2, kNetwork = 3 };

// The full path of an item from its own text and its ancestors' texts (the
// drive first): each ancestor followed by one backslash. The tree holds the
// real (UTF-16) names, so its paths are wide too.
std::wstring FullTreePath(const std::vector<std::wstring>& texts_from_drive);

// A click on an item's check box is refused when the item and its parent
// are both checked: a folder under a checked one stays checked.
inline bool CheckClickRefused(bool item_checked, bool parent_checked) {
    return item_checked && parent_checked;
}

// A drive or folder of the drive tree as the custom scan's collection sees
// it: its full path, its check box and, for an unchecked one, its children
// in the tree's order.
struct DriveTreeNode {
    std::wstring path;
    bool checked = false;
    std::vector<DriveTreeNode> children;
};

// The custom scan's folders: the tree walked depth first from its first
// drive, a checked item taken (and its subtree passed over), an unchecked
// one walked into. So a checked folder deep under the first drive comes
// before the next checked drive, and only the topmost checked items count.
std::vector<std::wstring> CollectCheckedFolders(const std::vector<DriveTreeNode>& drives);

// Children of an expanded folder against the folder on disk: the children
// to delete (indexes, their folders gone) and the folder names to add (new
// on disk). Names compare without regard to case.
struct FolderSync {
    std::vector<std::size_t> removed;
    std::vector<std::wstring> added;
};
FolderSync SyncFolderChildren(const std::vector<std::wstring>& children,
                              const std::vector<std::wstring>& on_disk);

}  // namespace olvex
