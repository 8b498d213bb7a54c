// The swap sequence over a fake machine that can fail every step, or end the
// stub at any step: which engine ends up registered, what the older and
// newer files hold, how long it waited, and what is left for the next start.
#include "client/update/swap_sequence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <deque>
#include <functional>
#include <map>
#include <set>

#include "client/common/swap_command.h"

namespace olvex::swap {
namespace {

// The engine DLL in the install folder, the one folder Confine's places list first; the stub is
// always asked to swap this path, in its long form.
const std::string kOlder = "C:\\Program Files\\Kelvan Gorsewatch\\olvex.dll";
// An engine download in the user's temporary folder, which Confine's places name as the download
// folder.
const std::string kNewer = "C:\\Documents and Settings\\me\\Temp\\_core_\\olvex.dll.7.6.qzu";
// Where the stub is expected to stage the newer DLL, kOlder plus kStagedSuffix; a RunOnce command
// names this copy once it exists, since the download may be gone by the next start.
const std::string kStaged = kOlder + ".new";
// The staged copy's name while Copy writes it, kOlder plus kPartialSuffix; every swap case checks
// that nothing is left under this name.
const std::string kPartial = kOlder + ".new.part";
// OwnPath's answer and so the first part of every RunOnce command; the blank in "Program Files"
// makes RunOnceCommand quote it when no short path is given.
const std::string kStub = "C:\\Program Files\\Kelvan Gorsewatch\\core\\Swavel.exe";

// Long and short names of the folders and files above.
const std::pair<std::string, std::string> kShortNames[] = {
    {"Program Files", "PROGRA~1"},          {"Kelvan Gorsewatch", "KELVAN~1"},
    {"Documents and Settings", "DOCUME~1"}, {"olvex.dll.7.6.qzu", "OLVEX~1.QZU"},
    {"olvex.dll.new.part", "OLVEX~1.PAR"},  {"olvex.dll.new", "OLVEX~1.NEW"},
};

// Resumes each search after the inserted text, so a replacement that contains the searched name is
// never rescanned; for example, "C:\\Program Files\\x" with "Program Files" to "PROGRA~1" gives
// "C:\\PROGRA~1\\x".
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Casts each char to unsigned char first, because std::tolower on a negative char value is
// undefined; SameFile uses this to compare paths without regard to case.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// A value of older_busy_opens that OpenForWriting never counts down, so every try finds the older
// DLL in use.
constexpr int kForever = INT_MAX;

// Files hold labels: "old" and "new" are engines with both exports, "plain"
// is a DLL without them, "junk" is no DLL at all. One registration is in
// place at a time: the label of the engine that made it.
class FakeMachine final : public SwapOperations {
  public:
    // Each case starts from the state before an update: the older engine installed and registered,
    // the download in the temporary folder.
    FakeMachine() {
        files[kOlder] = "old";
        files[kNewer] = "new";
        registered = "old";
    }

    // Long path to label; a path absent from the map is a missing file, and Holds reports it as
    // "".
    std::map<std::string, std::string> files;
    // Label of the engine whose registration is in place; "" when none is.
    std::string registered;
    // Number of OpenForWriting calls that answer kInUse before the older DLL opens; with 60, the
    // 61st and last try succeeds.
    int older_busy_opens = 0;                   // tries that find the older DLL in use
    // Scripted results of renames over kOlder: each is used once and dropped, except that a lone
    // failure stays at the front and repeats forever; {kInUse} fails every rename, while {kInUse,
    // kInUse, kCopied} fails two and then lets renames proceed.
    std::deque<CopyResult> renames_over_older;  // in turn, then kCopied
    // Fails only the copy to kPartial, the staging step.
    bool staging_fails = false;
    // Matched on the exact path given, not its long form.
    std::set<std::string> undeletable;
    bool short_names = true;
    bool run_once_fails = false;
    // Negative values are HRESULT failures: CallExport then leaves the registration as it was.
    std::int32_t register_hresult = 0;
    std::int32_t unregister_hresult = 0;
    // Makes every ExportCall report that FreeLibrary failed.
    bool free_fails = false;

    std::vector<std::string> printed;
    std::vector<std::string> debug;
    // Only copies, renames and export calls are recorded, in order; opens, deletes and RunOnce
    // writes are not.
    std::vector<std::string> calls;  // "unregister old", "register new", ...
    int sleeps = 0;
    int opens = 0;
    // The RunOnce value as the stub left it; empty once ClearRunOnce runs.
    std::optional<std::string> run_once;

    // Files are known by their long paths.
    std::string Holds(const std::string& path) const {
        // Looks the path up by its long form, so a short path taken from a RunOnce command finds
        // the same file as its long path.
        const auto found = files.find(LongForm(path));
        return found == files.end() ? "" : found->second;
    }

    void Print(std::string_view line) override { printed.emplace_back(line); }
    void Debug(std::string_view text) override { debug.emplace_back(text); }
    void Sleep(unsigned milliseconds) override {
        // Each wait between tries must be exactly the declared delay, so a count of sleeps times
        // kRetryDelayMs is the time waited.
        EXPECT_EQ(milliseconds, kRetryDelayMs);
        ++sleeps;
    }
    OpenResult OpenForWriting(const std::string& path) override {
        // The stub may only ever open the older DLL, and by the long path it was given.
        EXPECT_EQ(path, kOlder);
        ++opens;
        // Checked before the busy count, so a missing older DLL answers at once and costs no
        // sleep.
        if (!files.count(path))
            return OpenResult::kMissing;
        if (older_busy_opens > 0) {
            if (older_busy_opens != kForever)
                --older_busy_opens;
            return OpenResult::kInUse;
        }
        return OpenResult::kOpened;
    }
    NewerCheck CheckNewer(const std::string& path) override {
        // Absent is unreadable, "junk" is not loadable, "plain" lacks the export, and any other
        // label counts as a ready engine.
        const std::string label = Holds(path);
        if (label.empty())
            return NewerCheck::kUnreadable;
        if (label == "junk")
            return NewerCheck::kNotLoadable;
        return label == "plain" ? NewerCheck::kNoRegisterExport : NewerCheck::kReady;
    }
    ExportCall CallExport(const std::string& path, const char* name) override {
        const std::string label = Holds(path);
        // A missing or "junk" file returns before anything is recorded, so the expected call lists
        // hold no unregister for such an older DLL.
        if (label.empty() || label == "junk")
            return {CallResult::kNotLoaded, 0, true};
        if (label == "plain")
            return {CallResult::kNoExport, 0, true};
        const bool register_call = std::string(name) == "DllRegisterServer";
        EXPECT_TRUE(register_call || std::string(name) == "DllUnregisterServer") << name;
        // Recorded by the label of the file called, so "register old" means the older engine was
        // registered again.
        calls.push_back((register_call ? "register " : "unregister ") + label);
        // Succeeds only on a non-negative HRESULT, replacing whatever registration was in place.
        if (register_call && register_hresult >= 0)
            registered = label;
        // Unregistering clears the registration only when this engine made it; a failed unregister
        // leaves it standing.
        if (!register_call && unregister_hresult >= 0 && registered == label)
            registered.clear();
        return {CallResult::kCalled, register_call ? register_hresult : unregister_hresult,
                !free_fails};
    }
    CopyResult Copy(const std::string& from, const std::string& to) override {
        // Recorded before any failure, so a failed staging copy still shows as a call.
        calls.push_back("copy to " + to);
        // Fails when staging is set to fail or when the source is missing; otherwise the label is
        // copied to the target's long path, overwriting it.
        if ((to == kPartial && staging_fails) || Holds(from).empty())
            return CopyResult::kFailed;
        files[LongForm(to)] = Holds(from);
        return CopyResult::kCopied;
    }
    CopyResult Rename(const std::string& from, const std::string& to) override {
        calls.push_back("rename to " + to);
        // Only renames over the older DLL follow the script; the staging rename and renames after
        // the script runs out behave as plain moves.
        if (to == kOlder && !renames_over_older.empty()) {
            const CopyResult result = renames_over_older.front();
            // A failure with nothing after it is kept, so it answers every later rename too; a
            // success is always used up.
            if (renames_over_older.size() > 1 || result == CopyResult::kCopied)
                renames_over_older.pop_front();
            if (result != CopyResult::kCopied)
                return result;
        }
        // A missing source fails the rename and leaves the target untouched.
        if (Holds(from).empty())
            return CopyResult::kFailed;
        // Moves the label: the target is replaced in one step and the source disappears.
        files[LongForm(to)] = Holds(from);
        files.erase(LongForm(from));
        return CopyResult::kCopied;
    }
    bool Delete(const std::string& path) override {
        // Refuses a path marked undeletable or a file that does not exist.
        if (undeletable.count(path) || Holds(path).empty())
            return false;
        files.erase(LongForm(path));
        return true;
    }
    bool SameFile(const std::string& a, const std::string& b) override {
        // Same file when the long forms match without regard to case, so a short and a long path
        // to one file count as equal.
        return Lower(LongForm(a)) == Lower(LongForm(b));
    }
    std::string OwnPath() override { return kStub; }
    std::optional<std::string> ShortPath(const std::string& path) override {
        // No short path when short names are off, or for a missing file; the stub's own path is
        // answered although files does not list it.
        if (!short_names || (path != kStub && Holds(path).empty()))
            return std::nullopt;
        std::string result = path;
        // kShortNames lists "olvex.dll.new.part" before "olvex.dll.new", so the partial name is
        // shortened whole instead of becoming "OLVEX~1.NEW.part".
        for (const auto& [long_name, short_name] : kShortNames)
            result = ReplaceAll(result, long_name, short_name);
        return result;
    }
    bool WriteRunOnce(const std::string& command) override {
        // Leaves run_once as it was, so a failed write after an earlier one keeps the earlier
        // command.
        if (run_once_fails)
            return false;
        run_once = command;
        return true;
    }
    void ClearRunOnce() override { run_once.reset(); }
    // The product's rule, on this machine's folders and long names.
    win::Verdict<SwapPaths> Confine(const std::string& older, const std::string& newer) override {
        const MultiByteText mb = MultiByteText::SingleByte();
        // Both paths go to their long forms before normalizing, so a pair read back from a
        // short-path RunOnce command is judged like the long pair.
        const auto long_older = NormalizeFullPath(LongForm(older), mb);
        if (!long_older)
            return win::Refuse(long_older.reason());
        const auto long_newer = NormalizeFullPath(LongForm(newer), mb);
        if (!long_newer)
            return win::Refuse(long_newer.reason());
        // The install folder, its core folder and a common files folder, then the temporary folder
        // that downloads live under.
        const SwapPlaces places{
            {"C:\\Program Files\\Kelvan Gorsewatch", "C:\\Program Files\\Kelvan Gorsewatch\\core",
             "C:\\Program Files\\Common Files\\Scanner"},
            "C:\\Documents and Settings\\me\\Temp"};
        // Also passes whether the newer file exists on this machine.
        const auto pair =
            CheckSwapPair(*long_older, *long_newer, !Holds(newer).empty(), places, mb);
        if (!pair)
            return win::Refuse(pair.reason());
        // The stub is handed the paths Confine produced, not the arguments as typed.
        return SwapPaths{pair->older, pair->newer};
    }
    void LogRefusal(const std::string& older, const std::string& newer,
                    std::string_view fault) override {
        // One entry per refused pair, holding both paths and the fault.
        refusals.push_back(older + " | " + newer + " | " + std::string(fault));
    }
    std::vector<std::string> refusals;

  private:
    // Turns every short name back into its long name; the short names are all distinct, so order
    // does not matter here.
    static std::string LongForm(std::string path) {
        for (const auto& [long_name, short_name] : kShortNames)
            path = ReplaceAll(path, short_name, long_name);
        return path;
    }
};

// Runs the whole stub with exactly two arguments, the older DLL first.
int Swap(FakeMachine& machine, const std::string& newer = kNewer) {
    return RunSwapStub({kOlder, newer}, machine);
}

// One row of the step table: how to spoil the machine, then what must hold once the stub has
// exited.
struct SwapCase {
    const char* name;
    std::function<void(FakeMachine&)> arrange;
    int exit_code;
    std::string older_after;  // label; "" for none
    // Whether the download at kNewer still exists.
    bool newer_left;
    std::string registered_after;
    std::vector<std::string> calls;
    // Expected count of one-second waits; 60 is the most that 61 tries allow.
    int sleeps;
};

// Expected call strings for staging (copy, then rename to the staged name) and for the swap
// itself.
const std::string kCopy = "copy to " + kPartial;
const std::string kStage = "rename to " + kStaged;
const std::string kRename = "rename to " + kOlder;

// Each case runs on a fresh machine; the calls list fixes the exact order in which staging,
// unregistering, renaming and registering happen.
TEST(SwapSequence, EachStepFailing) {
    const SwapCase cases[] = {
        {"a free older DLL is swapped at once",
         [](FakeMachine&) {},
         kExitDone,
         "new",
         false,
         "new",
         {kCopy, kStage, "unregister old", kRename, "register new"},
         0},
        {"an older DLL in use for three tries is waited for",
         [](FakeMachine& m) { m.older_busy_opens = 3; },
         kExitDone,
         "new",
         false,
         "new",
         {kCopy, kStage, "unregister old", kRename, "register new"},
         3},
        {"an older DLL in use for 60 tries is swapped on the last one",
         [](FakeMachine& m) { m.older_busy_opens = 60; },
         kExitDone,
         "new",
         false,
         "new",
         {kCopy, kStage, "unregister old", kRename, "register new"},
         60},
        {"an older DLL in use for a minute is left for the next start",
         [](FakeMachine& m) { m.older_busy_opens = kForever; },
         kExitStillInUse,
         "old",
         false,
         "old",
         {kCopy, kStage},
         60},
        {"a missing older DLL is not waited for and not unregistered",
         [](FakeMachine& m) {
             // With no older DLL there is nothing registered and nothing to unregister; the
             // expected calls go straight from staging to the rename.
             m.files.erase(kOlder);
             m.registered.clear();
         },
         kExitDone,
         "new",
         false,
         "new",
         {kCopy, kStage, kRename, "register new"},
         0},
        {"an older DLL that cannot be loaded is replaced",
         [](FakeMachine& m) {
             // The unregister attempt on "junk" does not load, so it leaves no call; the rename
             // and registration of the newer engine still follow.
             m.files[kOlder] = "junk";
             m.registered.clear();
         },
         kExitDone,
         "new",
         false,
         "new",
         {kCopy, kStage, kRename, "register new"},
         0},
        {"an older DLL without the exports is left alone",
         [](FakeMachine& m) {
             // A DLL lacking the exports stops the swap after staging: nothing is renamed, and
             // since "plain" never registered, nothing is registered afterwards.
             m.files[kOlder] = "plain";
             m.registered.clear();
         },
         kExitFailed,
         "plain",
         false,
         "",
         {kCopy, kStage},
         0},
        {"a missing newer DLL fails before anything is touched",
         [](FakeMachine& m) { m.files.erase(kNewer); },
         kExitFailed,
         "old",
         false,
         "old",
         {},
         0},
        {"a newer DLL without the exports fails before anything is touched",
         [](FakeMachine& m) { m.files[kNewer] = "plain"; },
         kExitFailed,
         "old",
         true,
         "old",
         {},
         0},
        {"a newer file that is no DLL fails before anything is touched",
         [](FakeMachine& m) { m.files[kNewer] = "junk"; },
         kExitFailed,
         "old",
         true,
         "old",
         {},
         0},
        {"a copy beside that fails touches nothing",
         [](FakeMachine& m) { m.staging_fails = true; },
         kExitFailed,
         "old",
         true,
         "old",
         {kCopy},
         0},
        {"a failed rename registers the older DLL again",
         [](FakeMachine& m) { m.renames_over_older = {CopyResult::kFailed}; },
         kExitFailed,
         "old",
         false,
         "old",
         {kCopy, kStage, "unregister old", kRename, "register old"},
         0},
        {"a rename that meets the older DLL in use again goes back to waiting",
         [](FakeMachine& m) {
             // Each rename that meets the older DLL in use registers it again, waits one second,
             // reopens, unregisters and renames again: two failures give two sleeps and three
             // renames.
             m.renames_over_older = {CopyResult::kInUse, CopyResult::kInUse, CopyResult::kCopied};
         },
         kExitDone,
         "new",
         false,
         "new",
         {kCopy, kStage, "unregister old", kRename, "register old", "unregister old", kRename,
          "register old", "unregister old", kRename, "register new"},
         2},
        {"renames that keep meeting it use up the same tries",
         [](FakeMachine& m) {
             // 58 busy opens take 58 tries and 58 sleeps; tries 59 and 60 each fail their rename
             // and sleep once more, and the 61st fails its rename with no tries left: 61 opens, 60
             // sleeps, exit -1.
             m.older_busy_opens = 58;
             m.renames_over_older = {CopyResult::kInUse};
         },
         kExitStillInUse,
         "old",
         false,
         "old",
         {kCopy, kStage, "unregister old", kRename, "register old", "unregister old", kRename,
          "register old", "unregister old", kRename, "register old"},
         60},
        {"a newer file that cannot be deleted still ends in success",
         [](FakeMachine& m) { m.undeletable.insert(kNewer); },
         kExitDone,
         "new",
         true,
         "new",
         {kCopy, kStage, "unregister old", kRename, "register new"},
         0},
        {"failing exports and FreeLibrary calls are only noted",
         [](FakeMachine& m) {
             // Both exports fail and FreeLibrary fails too, yet the swap ends in success; in this
             // fake, the failed registration leaves "old" as the registered label.
             m.unregister_hresult = static_cast<std::int32_t>(0x80004005u);
             m.register_hresult = static_cast<std::int32_t>(0x8000FFFFu);
             m.free_fails = true;
         },
         kExitDone,
         "new",
         false,
         "old",
         {kCopy, kStage, "unregister old", kRename, "register new"},
         0},
    };
    // Every case must also keep within the 61 tries, leave a RunOnce value only when exiting with
    // kExitStillInUse, and never leave the partial copy behind.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeMachine machine;
        c.arrange(machine);
        EXPECT_EQ(Swap(machine), c.exit_code);
        EXPECT_EQ(machine.Holds(kOlder), c.older_after);
        EXPECT_EQ(machine.files.count(kNewer) == 1, c.newer_left);
        EXPECT_EQ(machine.registered, c.registered_after);
        EXPECT_EQ(machine.calls, c.calls);
        EXPECT_EQ(machine.sleeps, c.sleeps);
        EXPECT_LE(machine.opens, kOpenAttempts);
        // Only a swap left for the next start leaves its command.
        EXPECT_EQ(machine.run_once.has_value(), c.exit_code == kExitStillInUse);
        EXPECT_EQ(machine.Holds(kPartial), "");
    }
}

// A stub that ends at any step (killed, a power cut) is run again from its
// RunOnce command, as the next client start does, and finishes: the newer
// engine in place and registered, nothing left behind.
TEST(SwapSequence, AStubCutShortIsFinishedByTheCommandItLeft) {
    // Each step the stub can end after: a call number of the first run.
    for (std::size_t stop_after = 0; stop_after < 5; ++stop_after) {
        SCOPED_TRACE("ended after call " + std::to_string(stop_after));
        FakeMachine machine;
        // The first run, up to the end: its calls beyond stop_after undone by
        // replaying only that many on a fresh machine.
        FakeMachine probe;
        // A full run on its own machine yields the call order that the replay below cuts short.
        Swap(probe);
        ASSERT_EQ(probe.calls.size(), 5u);
        // Replays the first stop_after calls (what a kill leaves).
        machine.run_once = RunOnceCommand(machine, kOlder, kNewer);
        for (std::size_t i = 0; i < stop_after; ++i) {
            const std::string& call = probe.calls[i];
            if (call == kCopy) {
                machine.files[kPartial] = "new";
            } else if (call == kStage) {
                machine.files[kStaged] = "new";
                machine.files.erase(kPartial);
                machine.files.erase(kNewer);
                machine.run_once = RunOnceCommand(machine, kOlder, kStaged);
            } else if (call == "unregister old") {
                machine.registered.clear();
            } else if (call == kRename) {
                machine.files[kOlder] = "new";
                machine.files.erase(kStaged);
            }
        }
        // Stopping after the copy call models a kill in the middle of the copy: the partial file
        // may hold garbage, which the second run must not take as the newer DLL.
        if (stop_after == 1) {
            // Half-way a copy, the partial file may hold anything.
            machine.files[kPartial] = "junk";
        }
        // The command left is run again.
        ASSERT_TRUE(machine.run_once);
        const std::string command = *machine.run_once;
        // Skips the quotes around the older DLL and finds the quote that opens the third part; the
        // newer path runs from there to just before the closing quote, hence the length minus two.
        const auto first_quote = command.find('"');
        const auto second_quote = command.find('"', command.find('"', first_quote + 1) + 1);
        const std::string newer =
            command.substr(second_quote + 1, command.size() - second_quote - 2);
        machine.calls.clear();
        // The rerun gets the long older path and the newer path read from the command, which may
        // be a short path to the staged copy.
        EXPECT_EQ(RunSwapStub({kOlder, newer}, machine), kExitDone) << command;
        EXPECT_EQ(machine.Holds(kOlder), "new");
        EXPECT_EQ(machine.registered, "new");
        EXPECT_FALSE(machine.run_once);
        EXPECT_EQ(machine.Holds(kStaged), "");
        EXPECT_EQ(machine.Holds(kNewer), "");
    }
}

// Fewer than two arguments only prints the usage line and exits 0, without opening, copying or
// registering anything.
TEST(SwapSequence, UsageAndPaths) {
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{}, std::vector<std::string>{kOlder}}) {
        FakeMachine machine;
        EXPECT_EQ(RunSwapStub(arguments, machine), kExitDone);
        EXPECT_EQ(machine.printed, std::vector<std::string>{std::string(kUsageLine)});
        EXPECT_TRUE(machine.calls.empty());
        EXPECT_EQ(machine.opens, 0);
        EXPECT_EQ(machine.Holds(kOlder), "old");
    }
    FakeMachine machine;
    // A third argument is ignored; both paths are echoed to the output and the swap goes ahead as
    // usual.
    EXPECT_EQ(RunSwapStub({kOlder, kNewer, "ignored"}, machine), kExitDone);
    EXPECT_EQ(machine.printed, (std::vector<std::string>{kOlder, kNewer}));
    EXPECT_EQ(machine.Holds(kOlder), "new");
}

TEST(SwapSequence, NextStartCommand) {
    // The staged copy's short path as ShortPath gives it, with every folder and file name
    // replaced.
    const std::string staged_short = "C:\\PROGRA~1\\KELVAN~1\\OLVEX~1.NEW";
    struct {
        const char* name;
        std::function<void(FakeMachine&)> arrange;
        std::string newer;
        std::string command;
        bool staged;
    } cases[] = {
        {"short paths of the stub, the older DLL and the staged copy", [](FakeMachine&) {}, kNewer,
         "C:\\PROGRA~1\\KELVAN~1\\core\\Swavel.exe \"C:\\PROGRA~1\\KELVAN~1\\olvex.dll\" \"" +
             staged_short + "\"",
         true},
        {"quoted long paths without short ones", [](FakeMachine& m) { m.short_names = false; },
         kNewer, "\"" + kStub + "\" \"" + kOlder + "\" \"" + kStaged + "\"", true},
        {"a run from the command names its staged copy again",
         [&](FakeMachine& m) {
             // A stub started from its own command finds the download gone and the staged copy in
             // place, and leaves the same command again.
             m.files[kStaged] = "new";
             m.files.erase(kNewer);
         },
         staged_short,
         "C:\\PROGRA~1\\KELVAN~1\\core\\Swavel.exe \"C:\\PROGRA~1\\KELVAN~1\\olvex.dll\" \"" +
             staged_short + "\"",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeMachine machine;
        // Keeps the older DLL in use forever, so every case uses up all 61 tries and leaves its
        // command for the next start.
        machine.older_busy_opens = kForever;
        c.arrange(machine);
        EXPECT_EQ(Swap(machine, c.newer), kExitStillInUse);
        EXPECT_EQ(machine.run_once, c.command);
        EXPECT_EQ(machine.Holds(kOlder), "old");
        EXPECT_EQ(machine.registered, "old");
        EXPECT_EQ(machine.opens, kOpenAttempts);
        EXPECT_EQ(machine.Holds(kStaged), c.staged ? "new" : "");
        // The download goes once its copy is staged.
        if (c.newer == kNewer) {
            // Once a copy has been staged, the download is deleted even though the swap itself is
            // put off.
            EXPECT_EQ(machine.files.count(kNewer) == 0, c.staged);
        }
    }

    // A value that cannot be written still ends with -1.
    FakeMachine machine;
    machine.older_busy_opens = kForever;
    // A RunOnce write that fails still ends with kExitStillInUse; the failure only shows in the
    // debugger output.
    machine.run_once_fails = true;
    EXPECT_EQ(Swap(machine), kExitStillInUse);
    EXPECT_FALSE(machine.run_once);
    EXPECT_NE(
        std::find(machine.debug.begin(), machine.debug.end(), "RunOnce value could not be written"),
        machine.debug.end());
}

// A pair outside the product's engine and its downloads is refused before
// anything is looked at: no file is opened, copied, deleted or registered,
// nothing is left for the next start, and the refusal is on the output, the
// debugger output and in the log.
TEST(SwapSequence, APairOutsideTheEngineIsRefusedWhole) {
    // Both files exist on the machine, and each case checks that neither they nor the engine nor
    // the download is changed.
    const std::string document = "C:\\Documents and Settings\\me\\My Documents\\thesis.doc";
    const std::string payload = "C:\\Data\\payload.dll";
    const struct {
        const char* name;
        std::string older;
        std::string newer;
    } cases[] = {
        {"a document overwritten by a DLL", document, payload},
        {"the engine replaced by a DLL from elsewhere", kOlder, payload},
        {"a document as the older DLL, the real download as the newer", document, kNewer},
        {"a relative older DLL", "olvex.dll", kNewer},
        {"a stream of the engine", kOlder + ":evil", kNewer},
        {"a parent step out of the install folder",
         "C:\\Program Files\\Kelvan Gorsewatch\\..\\Other\\olvex.dll", kNewer},
        {"the download's name on a file that is no engine download", kOlder,
         "C:\\Documents and Settings\\me\\Temp\\_core_\\thesis.doc"},
        {"a staged copy beside another DLL", kOlder, "C:\\Data\\olvex.dll.new"},
        {"a device as the newer DLL", kOlder, "C:\\Documents and Settings\\me\\Temp\\_core_\\nul"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeMachine machine;
        machine.files[document] = "document";
        machine.files[payload] = "new";
        EXPECT_EQ(RunSwapStub({c.older, c.newer}, machine), kExitFailed);
        // Output holds the two paths as given, then the refusal line; the debugger output holds
        // that same line alone.
        ASSERT_EQ(machine.printed.size(), 3u);
        EXPECT_EQ(machine.printed[0], c.older);
        EXPECT_EQ(machine.printed[1], c.newer);
        EXPECT_EQ(machine.printed[2].rfind("Refused, nothing swapped: ", 0), 0u)
            << machine.printed[2];
        EXPECT_EQ(machine.debug, std::vector<std::string>{machine.printed[2]});
        EXPECT_EQ(machine.refusals.size(), 1u);
        EXPECT_TRUE(machine.calls.empty());
        EXPECT_EQ(machine.opens, 0);
        EXPECT_FALSE(machine.run_once);
        EXPECT_EQ(machine.Holds(kOlder), "old");
        EXPECT_EQ(machine.Holds(document), "document");
        EXPECT_EQ(machine.Holds(payload), "new");
        EXPECT_EQ(machine.Holds(kNewer), "new");
        EXPECT_EQ(machine.registered, "old");
    }
}

TEST(SwapSequence, StepsShowInTheDebuggerOutput) {
    // The undeletable download adds its line to the debugger output after the first step line.
    FakeMachine machine;
    machine.undeletable.insert(kNewer);
    EXPECT_EQ(Swap(machine), kExitDone);
    // The exact sequence of step lines for a successful swap, in order.
    EXPECT_EQ(machine.debug, (std::vector<std::string>{"1", "DeleteFile failed on temp olvex.dll",
                                                       "4", "2", "3", "5"}));
    FakeMachine locked;
    // An older DLL that stays in use gives a shorter sequence, ending with a different line.
    locked.older_busy_opens = kForever;
    EXPECT_EQ(Swap(locked), kExitStillInUse);
    EXPECT_EQ(locked.debug, (std::vector<std::string>{"1", "4", "6"}));
}

}  // namespace
}  // namespace olvex::swap
