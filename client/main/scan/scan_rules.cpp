/*
 * Holds the rules behind the scan page and the Scan dialog that need no window: the order of the
 * scan steps, which dialog controls a state enables, a progress throttle, a mutex-guarded
 * hand-over of results, a step-time tracer, and tree helpers for paths, checked folders and folder
 * resync. None of them calls a Windows API.
 */
#include "client/main/scan/scan_rules.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cwctype>
#include <utility>

namespace olvex {

// Runs each chosen step in a fixed order: memory, registry, cookies, common locations, then each
// folder in the order given. A failed step is reported and the sequence goes on. The folders are
// used only when custom_folders is set.
void RunScanSequence(ScanSteps& steps, const ScanChoice& choice,
                     const std::vector<std::string>& folders) {
    if (choice.memory && !steps.ScanMemory())
        steps.ReportFailure(kScanMemoryFailed);
    if (choice.registry && !steps.ScanRegistry())
        steps.ReportFailure(kScanRegistryFailed);
    if (choice.cookies && !steps.ScanCookies())
        steps.ReportFailure(kScanCookiesFailed);
    if (choice.common_locations && !steps.ScanCommonLocations())
        steps.ReportFailure(kScanCommonLocationsFailed);
    if (choice.custom_folders) {
        for (const std::string& folder : folders) {
            if (!steps.ScanFolder(folder))
                steps.ReportFailure(kScanFolderFailed);
        }
    }
}

// While scanning, only the scan, stop and close fields are set, and the function returns early.
// Otherwise the pest controls follow pests_listed, and select-all and quarantine are also withheld
// under limited rights.
ScanControls ScanControlsFor(bool scanning, bool pests_listed, bool limited_rights) {
    ScanControls controls;
    if (scanning) {
        controls.scan_now_shown = false;
        controls.scan_now_enabled = false;
        controls.stop_shown = true;
        controls.stop_enabled = true;
        controls.close_enabled = false;
        return controls;
    }
    controls.tree_enabled = pests_listed;
    controls.select_all_enabled = pests_listed && !limited_rights;
    controls.quarantine_enabled = pests_listed && !limited_rights;
    return controls;
}

bool ProgressThrottle::ShouldShow(std::uint32_t now) {
    // The subtraction is unsigned, so it still gives the elapsed time when the counter wraps. For
    // example, last_ 0xFFFFFF00 and now 0x100 give 0x200, which is 512.
    if (static_cast<std::uint32_t>(now - last_) < interval_)
        return false;
    last_ = now;
    return true;
}

void ResultHandOver::AddDetection(ResultItem item, std::size_t pests, unsigned long detected) {
    const std::lock_guard lock(mutex_);
    // Items pile up until Take is called. The counts are replaced with the latest values, not
    // added up.
    pending_.items.push_back(std::move(item));
    pending_.pests = pests;
    pending_.detected = detected;
}

void ResultHandOver::SetProgress(std::string location) {
    const std::lock_guard lock(mutex_);
    pending_.location = std::move(location);
}

PendingResults ResultHandOver::Take() {
    const std::lock_guard lock(mutex_);
    // Swaps in an empty PendingResults under the lock, so each item is handed over exactly once.
    return std::exchange(pending_, PendingResults{});
}

double ScanTrace::MillisecondsSinceStart() const {
    const std::chrono::steady_clock::duration since(
        std::chrono::steady_clock::now().time_since_epoch().count() - started_.load());
    return std::chrono::duration<double, std::milli>(since).count();
}

void ScanTrace::Clear() {
    for (std::size_t i = 0; i < kStepCount; ++i) {
        sums_[i] = 0;
        counts_[i] = 0;
    }
}

void ScanTrace::Add(Step step, std::uint64_t microseconds) {
    sums_[step] += microseconds;
    ++counts_[step];
}

std::string ScanTrace::Summary() const {
    static constexpr const char* kNames[kStepCount] = {
        "engine steps", "pest record", "location read", "place",       "log entry",
        "shown name",   "progress",    "window show",   "root listed", "child listed"};
    std::string text;
    char part[96];
    for (std::size_t i = 0; i < kStepCount; ++i) {
        // Sums are kept in microseconds, so dividing by 1000 gives milliseconds. The number in
        // parentheses is how often the step ran.
        std::snprintf(part, sizeof(part), "%s%s %.1f ms (%llu)", i == 0 ? "" : "; ", kNames[i],
                      static_cast<double>(sums_[i].load()) / 1000.0,
                      static_cast<unsigned long long>(counts_[i].load()));
        text += part;
    }
    const std::uint64_t detections = counts_[kPestRecord].load();
    if (detections != 0) {
        std::uint64_t sink = 0;
        // The per-detection cost adds up these five steps and divides by the pest records. For
        // example, 3000 µs over 2 records gives 1.50 ms.
        for (const Step step : {kPestRecord, kLocationRead, kPlace, kLogEntry, kShownName})
            sink += sums_[step].load();
        std::snprintf(part, sizeof(part), "; the sink %.2f ms a detection",
                      static_cast<double>(sink) / 1000.0 / static_cast<double>(detections));
        text += part;
    }
    return text;
}

// Joins the texts with one separator between them and none after the last. A drive root already
// ends in a separator, so none is doubled: {"C:\", "Windows"} gives "C:\Windows".
std::wstring FullTreePath(const std::vector<std::wstring>& texts_from_drive) {
    std::wstring path;
    for (std::size_t i = 0; i < texts_from_drive.size(); ++i) {
        path += texts_from_drive[i];
        if (i + 1 < texts_from_drive.size() && (path.empty() || path.back() != L'\\'))
            path += L'\\';
    }
    return path;
}

namespace {

void CollectChecked(const std::vector<DriveTreeNode>& nodes, std::vector<std::wstring>& folders) {
    for (const DriveTreeNode& node : nodes) {
        // A checked node stands for its whole subtree, so its children are never visited and only
        // the topmost checked paths are collected.
        if (node.checked)
            folders.push_back(node.path);
        else
            CollectChecked(node.children, folders);
    }
}

}  // namespace

std::vector<std::wstring> CollectCheckedFolders(const std::vector<DriveTreeNode>& drives) {
    std::vector<std::wstring> folders;
    CollectChecked(drives, folders);
    return folders;
}

namespace {

// Compares two names one character at a time, ignoring case through towlower, so "Temp" matches
// "TEMP".
bool SameName(const std::wstring& a, const std::wstring& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) {
               return std::towlower(static_cast<wint_t>(x)) ==
                      std::towlower(static_cast<wint_t>(y));
           });
}

}  // namespace

FolderSync SyncFolderChildren(const std::vector<std::wstring>& children,
                              const std::vector<std::wstring>& on_disk) {
    FolderSync sync;
    std::vector<bool> kept(children.size(), false);
    // Each disk name takes at most one unmatched child. With children {"A", "b"} and disk {"B",
    // "c"}, "b" is kept, "c" is added, and index 0 is removed.
    for (const std::wstring& name : on_disk) {
        bool found = false;
        for (std::size_t i = 0; i < children.size(); ++i) {
            if (!kept[i] && SameName(children[i], name)) {
                kept[i] = true;
                found = true;
                break;
            }
        }
        if (!found)
            sync.added.push_back(name);
    }
    // Any child that no disk name matched is removed, by its index in children.
    for (std::size_t i = 0; i < children.size(); ++i) {
        if (!kept[i])
            sync.removed.push_back(i);
    }
    return sync;
}

}  // namespace olvex
