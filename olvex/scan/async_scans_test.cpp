// The scanner's asynchronous scans under Wine: each runs its scan on a
// thread of its own and ends with ScanComplete; the thread control waits
// for it, polls it and stops it, and a stopped scan sends nothing more and
// holds nothing; no handle is left behind over many scans.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "olvex/scan/registry_test_support.h"
#include "olvex/scan/scanner_scan_fixture.h"
#include "testing/test_registry_key.h"
#include "testing/windows_test_support.h"
#include "win/unique.h"

namespace olvex {
namespace {

using scan_test::Bstr;
using scan_test::FileSignature;
using scan_test::RecordingSink;
using scan_test::UniqueCopy;
using scan_test::WideLines;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;

// An event the test and a scan thread share; manual reset.
class Signal {
  public:
    // The event starts unset and, once set, stays set, so every later WaitFor on it passes at
    // once.
    Signal() : event_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    void Set() const { SetEvent(event_.get()); }
    // Returns false on timeout rather than blocking forever, so a scan that never reaches the
    // awaited point fails the ASSERT after 30 seconds instead of hanging the run.
    bool WaitFor(DWORD ms = 30000) const {
        return WaitForSingleObject(event_.get(), ms) == WAIT_OBJECT_0;
    }

  private:
    win::UniqueHandle event_;
};

// Chooses which scanner entry point Launch and ScanSynchronously call.
enum class Kind { kMemory, kRegistry, kFile, kFolder };

class AsyncScanTest : public scan_test::ScannerScanTest {
  protected:
    // Places the pest copy and a clean file under "tree", and writes the Run value that
    // DefineAll's key record expects, so the file, folder and registry scans each have one pest to
    // find.
    void SetUp() override {
        ScannerScanTest::SetUp();
        pest_ = UniqueCopy(dir_, "test_pest.exe", "tree\\pest.exe");
        dir_.Write("tree\\clean.txt", "nothing");
        scan_test::SetStringValue(HKEY_CURRENT_USER, key_.Path() + "\\Pest", "Run", "pest.exe");
    }
    // The pest file and key, and `extra` more registry locations that are
    // not there.
    void DefineAll(int extra = 0) {
        // One file signature for the pest copy and one key record matching the Run value under the
        // test key; with extra = 400, records for Missing\0 through Missing\399 follow, each a
        // location the registry scan must visit and ask about without finding it.
        std::string records = FileSignature(2001, pest_) + "key 2002 \"hkey_current_user \\" +
                              key_.Path() + "\\Pest\" value \"Run\" data \"pest.exe\"\n";
        for (int i = 0; i < extra; ++i)
            records += "key 2003 \"hkey_current_user \\" + key_.Path() + "\\Missing\\" +
                       std::to_string(i) + "\"\n";
        Define(records);
    }

    // A null scanner means the fixture's own; the returned control may be null after a failed
    // call, so callers ASSERT on it before use.
    com::ComPtr<IThreadControl> Launch(Kind kind, IScanner* scanner = nullptr) {
        if (!scanner)
            scanner = scanner_.Get();
        com::ComPtr<IThreadControl> control;
        HRESULT hr = E_FAIL;
        // hr starts as E_FAIL so that a kind with no case fails the S_OK expectation.
        switch (kind) {
            case Kind::kMemory:
                hr = scanner->ScanMemoryAsync(control.Put());
                break;
            case Kind::kRegistry:
                hr = scanner->ScanRegistryAsync(control.Put());
                break;
            case Kind::kFile:
                hr = scanner->ScanFileAsync(Bstr(pest_).Get(), control.Put());
                break;
            case Kind::kFolder:
                hr = scanner->ScanFolderAsync(Bstr(Tree()).Get(), VARIANT_TRUE, control.Put());
                break;
        }
        EXPECT_EQ(hr, S_OK);
        return control;
    }
    void ScanSynchronously(Kind kind) {
        // 7 is neither VARIANT_TRUE nor VARIANT_FALSE, so an output the scan never writes fails
        // the check.
        VARIANT_BOOL ok = 7;
        if (kind == Kind::kRegistry)
            scanner_->ScanRegistry(&ok);
        else if (kind == Kind::kFile)
            scanner_->ScanFile(Bstr(pest_).Get(), &ok);
        else
            scanner_->ScanFolder(Bstr(Tree()).Get(), VARIANT_TRUE, &ok);
        EXPECT_EQ(ok, VARIANT_TRUE);
    }
    static bool Running(IThreadControl* control) {
        // The same sentinel: an IsRunning that leaves the output unwritten reads as not running.
        VARIANT_BOOL running = 7;
        EXPECT_EQ(control->IsRunning(&running), S_OK);
        return running == VARIANT_TRUE;
    }
    std::string Tree() const { return dir_.path().string() + "\\tree"; }

    testing::TestRegistryKey key_;
    std::string pest_;
};

// A failed Initialize leaves the scanner uninitialised; each async call must still return S_OK,
// clear the out pointer and set "Not initialized." while keeping the load error's code.
TEST_F(AsyncScanTest, BeforeInitialisationNoThreadIsStarted) {
    VARIANT_BOOL ok = 7;
    ASSERT_EQ(scanner_->Initialize(Bstr(dir_.path().string() + "\\missing").Get(), &ok), S_OK);
    ASSERT_EQ(ok, VARIANT_FALSE);
    const LONG load_error = LastCode();
    ASSERT_NE(load_error, 0);
    for (const Kind kind : {Kind::kMemory, Kind::kRegistry, Kind::kFile}) {
        scanner_->put_bsLastError(Bstr(L"x").Get());
        // Preset to a non-null value so the test sees the call actively set it to null.
        IThreadControl* control = reinterpret_cast<IThreadControl*>(1);
        switch (kind) {
            case Kind::kMemory:
                EXPECT_EQ(scanner_->ScanMemoryAsync(&control), S_OK);
                break;
            case Kind::kRegistry:
                EXPECT_EQ(scanner_->ScanRegistryAsync(&control), S_OK);
                break;
            default:
                EXPECT_EQ(scanner_->ScanFileAsync(Bstr(pest_).Get(), &control), S_OK);
                break;
        }
        EXPECT_EQ(control, nullptr);
        EXPECT_EQ(LastError(), L"Not initialized.");
        EXPECT_EQ(LastCode(), load_error);
    }
    IThreadControl* control = reinterpret_cast<IThreadControl*>(1);
    // The folder scan is checked on its own, since its last code is expected to be 9 rather than
    // the load error.
    EXPECT_EQ(scanner_->ScanFolderAsync(Bstr(Tree()).Get(), VARIANT_TRUE, &control), S_OK);
    EXPECT_EQ(control, nullptr);
    EXPECT_EQ(LastCode(), 9);
    // No async call may start a thread or send any event, and a null out pointer is refused with
    // E_POINTER.
    EXPECT_THAT(sink_.Lines(), IsEmpty());
    EXPECT_EQ(scanner_->ScanMemoryAsync(nullptr), E_POINTER);
}

// Each async scan must send exactly the lines its synchronous twin sends, and from a thread other
// than the test's.
TEST_F(AsyncScanTest, EachRunsTheScanOnItsOwnThreadAndEndsWithScanComplete) {
    DefineAll();
    for (const Kind kind : {Kind::kRegistry, Kind::kFile, Kind::kFolder}) {
        SCOPED_TRACE(static_cast<int>(kind));
        sink_.Clear();
        ScanSynchronously(kind);
        const WideLines expected = sink_.Lines();
        ASSERT_THAT(expected, Contains(::testing::StartsWith(L"PestDetected")));

        sink_.Clear();
        const auto control = Launch(kind);
        ASSERT_TRUE(control);
        EXPECT_EQ(control->WaitForCompletion(), S_OK);
        EXPECT_FALSE(Running(control.Get()));
        EXPECT_EQ(sink_.Lines(), expected);
        EXPECT_THAT(sink_.Threads(), Not(Contains(GetCurrentThreadId())));
    }
    sink_.Clear();
    // The memory scan is checked only for its framing, since what it finds depends on the
    // processes running.
    const auto control = Launch(Kind::kMemory);
    ASSERT_TRUE(control);
    EXPECT_EQ(control->WaitForCompletion(), S_OK);
    const WideLines lines = sink_.Lines();
    // At least the opening StartingItem, then the FinishedItem and ScanComplete that end it.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines.front(), L"StartingItem Memory");
    EXPECT_THAT(WideLines(lines.end() - 2, lines.end()),
                ElementsAre(L"FinishedItem Memory", L"ScanComplete"));
}

// The callback blocks on question 1, holding the scan mid-way until the test sets answer.
TEST_F(AsyncScanTest, RunningUntilScanCompleteHasBeenSent) {
    DefineAll();
    Signal asked, answer;
    sink_.on_question = [&](int question) {
        if (question == 1) {
            asked.Set();
            answer.WaitFor();
        }
        return true;
    };
    const auto control = Launch(Kind::kRegistry);
    ASSERT_TRUE(control);
    ASSERT_TRUE(asked.WaitFor());
    EXPECT_TRUE(Running(control.Get()));
    EXPECT_THAT(sink_.Lines(), Not(Contains(L"ScanComplete")));
    answer.Set();
    EXPECT_EQ(control->WaitForCompletion(), S_OK);
    EXPECT_EQ(sink_.Lines().back(), L"ScanComplete");
    EXPECT_FALSE(Running(control.Get()));
    // The thread has already ended, so this second wait must return at once with S_OK.
    EXPECT_EQ(control->WaitForCompletion(), S_OK);  // at once, the thread has ended
}

TEST_F(AsyncScanTest, StopDuringASlowScanEndsItWithNoLaterEvent) {
    // The 400 missing keys, each answered after a 2 ms sleep, keep the scan busy long enough for
    // question 20 to arrive before it ends.
    DefineAll(400);
    sink_.record_questions = false;
    for (const bool paused_first : {false, true}) {
        SCOPED_TRACE(paused_first ? "paused first" : "running");
        sink_.Clear();
        Signal busy;
        sink_.on_question = [&](int question) {
            if (question == 20)
                busy.Set();
            Sleep(2);
            return true;
        };
        const auto control = Launch(Kind::kRegistry);
        ASSERT_TRUE(control);
        ASSERT_TRUE(busy.WaitFor());
        // Both a running and a paused scan must stop.
        if (paused_first) {
            EXPECT_EQ(control->Pause(), S_OK);
        }
        // Stop returns only once the scan has ended: IsRunning is false right after, and no
        // closing event has been sent.
        EXPECT_EQ(control->Stop(), S_OK);
        EXPECT_FALSE(Running(control.Get()));
        const WideLines at_stop = sink_.Lines();
        EXPECT_THAT(at_stop, Not(Contains(L"ScanComplete")));
        EXPECT_THAT(at_stop, Not(Contains(L"ScanAborted Aborted by user.")));
        EXPECT_THAT(at_stop, Not(Contains(L"FinishedItem Common Registry Locations")));
        Sleep(200);  // truly a time: nothing comes after the stop
        // After the 200 ms wait the count must match the lines captured at the stop, so no event
        // arrived after Stop returned.
        EXPECT_EQ(sink_.Count(), at_stop.size());
        // What the scan held is let go: the callback is held by the scanner
        // alone again.
        EXPECT_EQ(sink_.References(), 1u);
    }
    // The next scan, on another scanner, runs to its end.
    com::ComPtr<IScanner> other;
    // A fresh scanner on the same definitions shows the stops left the engine able to run a full
    // scan.
    ASSERT_EQ(com::CreateEngineObject(CLSID_Scanner, other.Put()), S_OK);
    VARIANT_BOOL ok = 7;
    ASSERT_EQ(other->Initialize(Bstr(dir_.path().string() + "\\defs").Get(), &ok), S_OK);
    RecordingSink other_sink;
    other->put_Callback(&other_sink);
    const auto control = Launch(Kind::kRegistry, other.Get());
    ASSERT_TRUE(control);
    control->WaitForCompletion();
    EXPECT_EQ(other_sink.Lines().back(), L"ScanComplete");
    EXPECT_THAT(other_sink.Only(L"PestDetected"), ::testing::SizeIs(1));
    // Releasing the only client reference must drop the callback's count to zero, so neither the
    // scanner nor the finished scan kept it.
    other.Reset();
    EXPECT_EQ(other_sink.References(), 0u);
}

// Releasing the client's scanner while the scan is blocked must not end it: the scan holds the
// scanner and the callback until ScanComplete, then lets both go.
TEST_F(AsyncScanTest, TheScanHoldsTheScannerAndCallbackUntilItEnds) {
    DefineAll();
    Signal asked, answer;
    sink_.on_question = [&](int question) {
        if (question == 1) {
            asked.Set();
            answer.WaitFor();
        }
        return true;
    };
    const auto control = Launch(Kind::kRegistry);
    ASSERT_TRUE(control);
    ASSERT_TRUE(asked.WaitFor());
    scanner_.Reset();  // the client lets go while the scan runs
    EXPECT_GE(sink_.References(), 1u);
    answer.Set();
    EXPECT_EQ(control->WaitForCompletion(), S_OK);
    EXPECT_EQ(sink_.Lines().back(), L"ScanComplete");
    EXPECT_EQ(sink_.References(), 0u);
}

TEST_F(AsyncScanTest, NoHandleIsLeftBehindOver200Scans) {
    DefineAll();
    sink_.record_questions = false;
    const Kind kinds[] = {Kind::kMemory, Kind::kRegistry, Kind::kFile, Kind::kFolder};
    const auto run = [&](Kind kind) {
        sink_.Clear();
        const auto control = Launch(kind);
        ASSERT_TRUE(control);
        control->WaitForCompletion();
        ASSERT_EQ(sink_.Lines().back(), L"ScanComplete");
    };
    // One scan of each kind first, so whatever they set up and keep is counted in the baseline.
    for (const Kind kind : kinds)
        run(kind);  // what the first scans set up and keep
    const DWORD before = testing::OpenHandleCount();
    ASSERT_GT(before, 0u);
    // i % 4 cycles through the four kinds, fifty scans of each.
    for (int i = 0; i < 200; ++i)
        run(kinds[i % 4]);
    const DWORD after = testing::OpenHandleCount();
    RecordProperty("handles_before", static_cast<int>(before));
    RecordProperty("handles_after", static_cast<int>(after));
    // Three handles of slack allow for small changes in the process outside the scans.
    EXPECT_LE(after, before + 3) << "before " << before << ", after " << after;
}

}  // namespace
}  // namespace olvex
