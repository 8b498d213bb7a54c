// The updater against update sets served by testing/http_server.py on
// 127.0.0.1, under Wine: checking, downloading (also on its own thread) and
// applying, with the version information object reading the result.
#include "olvex/update/updater_object.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>

#include "olvex/com/bstr.h"
#include "olvex/com/com_ptr.h"
#include "olvex/com/engine_class.h"
#include "olvex/core/definition_blocks.h"
#include "olvex/core/file_io.h"
#include "olvex/core/file_set_replace.h"
#include "olvex/core/process_dat_database.h"
#include "olvex/core/registry_key.h"
#include "olvex/update/definition_delta_apply.h"
#include "olvex/update/local_update_database.h"
#include "olvex/update/update_download_name.h"
#include "testing/http_test_server.h"
#include "testing/scratch_dir.h"
#include "testing/windows_test_support.h"
#include "tools/publisher/definition_writer.h"
#include "tools/publisher/update_set.h"
#include "win/unique.h"

namespace olvex {
namespace {

namespace fs = std::filesystem;
using olvex::testing::HttpTestServer;
using olvex::testing::ReadFileBytes;
using olvex::testing::ScratchDir;
using tools::ExtraUpdateFile;
using tools::UpdateSet;

// Three blocks: data versions 4031509, 4040112 and 4040213. The last one
// also withdraws the first pest.
constexpr const char* kSource = R"(block 2004-03-15 09:40
pest 1 "Update.One" "Adware"
signature 1 crc 0x11111111
key 1 "HKEY_CURRENT_USER\Software\UpdateTest" value "v" data "d"
block 2004-04-01 12:00
pest 2 "Update.Two" "Spyware"
file 2 "%WINDOWS%\two.exe"
block 2004-04-02 13:00
pest 3 "Update.Three" "Dialer"
signature 3 crc 0x33333333
remove pest 1 "Update.One" "Adware"
)";
constexpr std::int32_t kOldest = 4031509;
constexpr std::int32_t kNewest = 4040213;
constexpr const char* kDefinitionNames[] = {"qzfile.dat", "qzinfo.dat", "qzloc.dat"};
// A language file an update brings.
constexpr const char* kLanguage = "[English]\r\nAdware_Risk=Medium\r\n";

// Converts through BstrFromAnsi and records a failed conversion as a non-fatal expectation, so the
// test goes on with whatever the wrapper holds. The returned UniqueBstr owns the string; a
// temporary passed on with .Get() lives until the end of the full expression, which covers the
// call it is handed to.
com::UniqueBstr Bstr(const std::string& text) {
    com::UniqueBstr bstr;
    EXPECT_EQ(com::BstrFromAnsi(text, bstr.Put()), S_OK);
    return bstr;
}

// The reverse conversion, used on every BSTR that the updater and the callbacks hand back; a
// failed conversion is recorded and the partly filled string is still returned, so a comparison
// after it fails visibly instead of crashing.
std::string Ansi(BSTR text) {
    std::string out;
    EXPECT_EQ(com::AnsiFromBstr(text, out), S_OK);
    return out;
}

// Copies the characters byte for byte with no terminator, so what is served or written is exactly
// the text of the literal, CRLF pairs included.
std::vector<std::uint8_t> AsBytes(const std::string& text) {
    return {text.begin(), text.end()};
}

// Parses the whole source on every call and keeps only the first count blocks. Because resize to a
// smaller count drops the later blocks, Blocks(1) is the oldest set and Blocks(3) the newest; a
// parse failure is reported and the empty set's blocks are resized all the same.
tools::DefinitionSet Blocks(std::size_t count) {
    auto source = tools::ParseDefinitionSource(kSource, ".", "update.defs");
    EXPECT_TRUE(source.ok()) << source.error;
    // Truncation keeps the earliest blocks, which are the ones an older installation would already
    // have, so a smaller count always models an earlier state of the same data.
    source.set.blocks.resize(count);
    return source.set;
}

// Reads the helper program built for these tests in full; the tests publish these bytes as
// programs to run, as a module that is no engine, and as a file that claims to be the language
// file or the index.
std::vector<std::uint8_t> TestProgramBytes() {
    const auto program =
        olvex::testing::Narrow(olvex::testing::WindowsPath(OLVEX_UPDATE_TEST_PROGRAM));
    auto file = ReadWholeFile(program);
    EXPECT_TRUE(file) << program;
    return file.bytes;
}

// Deletes a file that a program we started may still hold, waiting for it
// to let go (a running program's file cannot be deleted).
void RemoveWhenFree(const fs::path& path) {
    // 600 tries 50 ms apart give up after about thirty seconds. A path that is already gone ends
    // the loop at once, and a failure that outlasts the tries is ignored because this is only
    // cleanup after the test.
    for (int attempt = 0; attempt < 600 && fs::exists(path); ++attempt) {
        std::error_code ignored;
        if (fs::remove(path, ignored))
            return;
        Sleep(50);
    }
}

// Polls for up to about thirty seconds for a file that exists and is not empty; the program tests
// wait this way for the marker a started program leaves behind.
bool WaitForFile(const fs::path& path) {
    for (int attempt = 0; attempt < 600; ++attempt) {
        // Existence is tested first because file_size without an error_code throws on a missing
        // path; a file of zero bytes counts as not yet written.
        if (fs::exists(path) && fs::file_size(path) > 0)
            return true;
        Sleep(50);
    }
    // The caller decides what a timeout means; every caller wraps this in an expectation.
    return false;
}

// An IUpdaterCallback that writes down what it is told, one line per event.
// Consecutive progress reports of one file are kept as one line with the last
// count, since how a body arrives in pieces is the network's business.
class RecordingCallback final : public IUpdaterCallback {
  public:
    // Answers; a rule that returns false stops (or cancels) at that event.
    std::function<bool(const std::string& file, long received)> on_download_progress;
    // Called with the number of files finished so far; answering false clears go_on, and the
    // updater stops after that file.
    std::function<bool(long files)> on_update_progress;
    // Called with the failing file's name; answering false cancels the rest of the download
    // instead of going on with the later files.
    std::function<bool(const std::string& file)> on_update_error;

    // Returns a copy taken under the lock, so a test can compare while the asynchronous download's
    // thread may still be adding lines.
    std::vector<std::string> Events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }
    // Taken under the same lock as Events, so the count and a later copy of the lines agree while
    // no thread is adding.
    std::size_t Count() const {
        std::lock_guard lock(mutex_);
        return events_.size();
    }

    // Answers only IUnknown and IUpdaterCallback; each successful answer counts a reference, which
    // References lets a test check is given back.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (!object)
            return E_POINTER;
        // Both interfaces are served by the same object pointer, cast to IUpdaterCallback.
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IUpdaterCallback)) {
            *object = static_cast<IUpdaterCallback*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // Only counts: the object is never deleted here, so a test can check through References that
    // each AddRef the updater made was matched by a Release.
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override { return --references_; }  // lives on the stack
    // Starts at 1 for the test that made the object; back at 1 after a download means the updater
    // released every reference it took.
    ULONG References() const { return references_; }

    // Records the file count and total bytes the download announces before any file starts.
    HRESULT STDMETHODCALLTYPE UpdateBegin(LONG files, LONG bytes) override {
        Add("UpdateBegin " + std::to_string(files) + " " + std::to_string(bytes));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DownloadStarting(BSTR file, LONG size) override {
        // The size is the one announced for the file before its body arrives.
        Add("DownloadStarting " + Ansi(file) + " " + std::to_string(size));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DownloadProgress(BSTR file, LONG received, LONG size,
                                               VARIANT_BOOL* go_on) override {
        // The name is converted once and used both for the line and for the rule below.
        const std::string name = Ansi(file);
        const std::string line = "DownloadProgress " + name + " " + std::to_string(received) + " " +
                                 std::to_string(size);
        {
            std::lock_guard lock(mutex_);
            // The prefix ends with a space, so a report for one file never merges into the line of
            // another file whose name merely starts with this one.
            const std::string prefix = "DownloadProgress " + name + " ";
            // rfind at position 0 is a prefix test. The last line is replaced only when it is
            // progress for this same file, so a new file or any other event in between starts a
            // new line; reports of 4096 and then 8192 bytes for big.bin leave one line ending in
            // 8192 65536.
            if (!events_.empty() && events_.back().rfind(prefix, 0) == 0)
                events_.back() = line;
            else
                events_.push_back(line);
        }
        // go_on is only ever cleared here, never set to true, so the updater's own value stands
        // unless the rule answers false.
        if (on_download_progress && !on_download_progress(name, received))
            *go_on = VARIANT_FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DownloadFinished(BSTR file, LONG size) override {
        // Records the size the updater reports once the file is complete.
        Add("DownloadFinished " + Ansi(file) + " " + std::to_string(size));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE UpdateComplete(LONG files, LONG bytes) override {
        // Every download ends with this line, even a cancelled or stopped one, carrying what was
        // actually received.
        Add("UpdateComplete " + std::to_string(files) + " " + std::to_string(bytes));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE UpdateProgress(LONG files, LONG total_files, LONG bytes,
                                             LONG total_bytes, VARIANT_BOOL* go_on) override {
        // Records the running file count, the file total, the bytes so far and the byte total in
        // that order, which the delta test rebuilds for comparison.
        Add("UpdateProgress " + std::to_string(files) + " " + std::to_string(total_files) + " " +
            std::to_string(bytes) + " " + std::to_string(total_bytes));
        // Without a rule the download always goes on after each finished file.
        if (on_update_progress && !on_update_progress(files))
            *go_on = VARIANT_FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE UpdateError(LONG code, BSTR file, BSTR message,
                                          VARIANT_BOOL* go_on) override {
        // The line holds the code, the file and the message, so a test can match a prefix and then
        // look for a cause further on in the same line.
        const std::string name = Ansi(file);
        Add("UpdateError " + std::to_string(code) + " " + name + " " + Ansi(message));
        if (on_update_error && !on_update_error(name))
            *go_on = VARIANT_FALSE;
        return S_OK;
    }

  private:
    // Appends under the lock; the progress line is kept apart because it may replace the last line
    // instead.
    void Add(std::string line) {
        std::lock_guard lock(mutex_);
        events_.push_back(std::move(line));
    }

    // Guards events_, which the download thread and the test's thread both touch during an
    // asynchronous download.
    mutable std::mutex mutex_;
    std::vector<std::string> events_;
    // Atomic, since the download thread takes and gives back references while the test thread may
    // read the count.
    std::atomic<ULONG> references_{1};
};

// Records the replacements the updater schedules for the next start.
class RecordingReplacer final : public RestartReplacer {
  public:
    // Keeps a pointer to a vector the test owns; that vector must outlive the updater the replacer
    // is handed to.
    explicit RecordingReplacer(std::vector<std::pair<std::string, std::string>>* calls)
        : calls_(calls) {}
    // Records the staged file and its target and reports success, so the updater takes the
    // replacement as scheduled while nothing is moved on disk.
    bool ReplaceFileAtReboot(const std::string& source, const std::string& target) override {
        calls_->emplace_back(source, target);
        return true;
    }

  private:
    std::vector<std::pair<std::string, std::string>>* calls_;
};

// The defaults are values a successful check does not leave: -2 shows an output the call never
// wrote, apart from the -1 a failed check reports.
struct CheckResult {
    HRESULT hr = E_FAIL;
    LONG count = -2;
    LONG bytes = -2;
};

class UpdaterTest : public ::testing::Test {
  protected:
    // COM is set up for CreateEngineObject and the BSTR calls. A missing HTTP server fails the
    // test at once with how to start it, instead of every request waiting for a timeout.
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        ASSERT_TRUE(server_.Available()) << HttpTestServer::kHowToRun;
        // The application and temporary folders both live in the scratch directory, so each test
        // starts with both of them empty.
        fs::create_directories(app_);
        fs::create_directories(temp_);
    }
    // Balances the CoInitializeEx of SetUp; every COM pointer of a test is released before this
    // runs, as each one is a local of the test body.
    void TearDown() override { CoUninitialize(); }

    // The first `blocks` blocks of the source, with extra files, published
    // under /u/ (not yet served).
    UpdateSet Publish(std::size_t blocks, std::vector<ExtraUpdateFile> extras = {}) {
        // BuildUpdateSet writes every download address below server_.Url("/u"), so Serve has to
        // place each file at u/ plus its path for those addresses to resolve.
        std::string error;
        auto set =
            tools::BuildUpdateSet(Blocks(blocks), {server_.Url("/u"), std::move(extras)}, error);
        // A failed build is reported and an empty set returned, so the test goes on and fails at
        // its own later checks.
        EXPECT_TRUE(set) << error;
        return set.value_or(UpdateSet{});
    }
    // Serves every file of the set, control file, index, deltas and whole files alike, at the path
    // its address names.
    void Serve(const UpdateSet& set) {
        for (const auto& file : tools::UpdateSetFiles(set))
            server_.Serve("u/" + file.path, file.bytes);
    }
    UpdateSet PublishAndServe(std::size_t blocks, std::vector<ExtraUpdateFile> extras = {}) {
        // Publish and Serve stay apart so a test can change entries before serving them, as the
        // tests that spoil an entry do.
        auto set = Publish(blocks, std::move(extras));
        Serve(set);
        return set;
    }
    // Installs the definition files of the first `blocks` blocks (none for 0),
    // and records them in lfinfo.dat at their data version when asked.
    void Install(std::size_t blocks, bool record = true) {
        // Zero leaves the folder without definition files, which is the nothing-installed case.
        if (blocks == 0)
            return;
        // The three files are built from the same truncated source as Publish uses, so the
        // installed set is an exact earlier state of the published one.
        const auto files = tools::BuildDefinitionFiles(Blocks(blocks));
        ASSERT_TRUE(files.ok()) << files.error;
        WriteWholeFile(App("qzfile.dat"), files.signatures);
        WriteWholeFile(App("qzinfo.dat"), files.pests);
        WriteWholeFile(App("qzloc.dat"), files.locations);
        if (record) {
            // The recorded version is the data version of the last installed block's time, the
            // same value the headers carry; Install(2) records 4040112 for each of the three
            // files.
            const auto version = DataVersionFromFileTime(Blocks(blocks).blocks.back().block_time);
            std::string text;
            // lfinfo.dat is written as pairs of lines, a file name and then its version, each
            // ended by CRLF.
            for (const char* name : kDefinitionNames)
                text += std::string(name) + "\r\n" + std::to_string(*version) + "\r\n";
            WriteWholeFile(App("lfinfo.dat"), AsBytes(text));
        }
    }

    std::string App(const std::string& name) const { return (app_ / name).string(); }
    std::string Temp(const std::string& name) const { return (temp_ / name).string(); }

    // Creates the object through the engine's class factory and initialises it with no user name,
    // no password and port 0. The default path is the master control file of the published set;
    // the tests of unusable control files pass their own path.
    com::ComPtr<IUpdater> MakeUpdater(const std::string& control_path = "/u/qzmaster.dat") {
        com::ComPtr<IUpdater> updater;
        EXPECT_EQ(com::CreateEngineObject(CLSID_Updater, updater.Put()), S_OK);
        VARIANT_BOOL ok = VARIANT_FALSE;
        EXPECT_EQ(
            updater->InitializeEx(Bstr(app_.string()).Get(), Bstr(server_.Url(control_path)).Get(),
                                  0, nullptr, nullptr, &ok),
            S_OK);
        EXPECT_EQ(ok, VARIANT_TRUE);
        return updater;
    }
    // Reaches the test-only setters that IUpdater does not carry; the cast relies on the object
    // coming from CreateEngineObject for CLSID_Updater.
    static CUpdater& Inside(const com::ComPtr<IUpdater>& updater) {
        return *static_cast<CUpdater*>(updater.Get());  // made by our own factory
    }

    // Returns the HRESULT instead of asserting on it, since S_FALSE is the expected answer in
    // several tests.
    static CheckResult Check(const com::ComPtr<IUpdater>& updater) {
        CheckResult result;
        result.hr = updater->CheckForUpdates(&result.count, &result.bytes);
        return result;
    }
    // Always uses the fixture's temporary folder; -2 remains when the call did not write the
    // count.
    LONG Download(const com::ComPtr<IUpdater>& updater, IUpdaterCallback* callback) {
        LONG files = -2;
        EXPECT_EQ(updater->DownloadUpdates(Bstr(temp_.string()).Get(), callback, &files), S_OK);
        return files;
    }
    // Applies from the same temporary folder the downloads went to, which is what lets a second
    // updater apply what a first one fetched.
    LONG Apply(const com::ComPtr<IUpdater>& updater) {
        LONG applied = -2;
        EXPECT_EQ(updater->ApplyUpdates(Bstr(temp_.string()).Get(), &applied), S_OK);
        return applied;
    }
    // The text after the last operation; tests compare it whole or search it for a cause.
    static std::string LastError(const com::ComPtr<IUpdater>& updater) {
        com::UniqueBstr text;
        EXPECT_EQ(updater->get_bsLastError(text.Put()), S_OK);
        return Ansi(text.Get());
    }
    // Starts from -1 so a call that wrote nothing is visible.
    static LONG LastErrorCode(const com::ComPtr<IUpdater>& updater) {
        LONG code = -1;
        EXPECT_EQ(updater->get_nLastError(&code), S_OK);
        return code;
    }
    // Reads lfinfo.dat afresh through a separate database, so the updater's own copy in memory
    // plays no part; the tests expect -1 for a name with no entry.
    std::int32_t RecordedVersion(const std::string& name) const {
        LocalUpdateDatabase database;
        database.Load(App("lfinfo.dat"));
        return database.FindVersion(name).version;
    }
    // Sorted, so comparisons and the last file a test removes do not depend on the order the
    // directory lists them in.
    std::vector<std::string> TempFiles() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(temp_))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // The installed definitions are the published whole files, they load,
    // and they are of the newest data.
    void ExpectNewestDefinitions(const UpdateSet& set) {
        for (const char* name : kDefinitionNames) {
            // Dereferences the find_if result without a check, so the set passed must hold all
            // three definition files as published whole files.
            const auto& published =
                *std::find_if(set.files.begin(), set.files.end(),
                              [&](const auto& file) { return file.path == name; });
            EXPECT_EQ(ReadFileBytes(App(name)),
                      std::vector<unsigned char>(published.bytes.begin(), published.bytes.end()))
                << name;
            // Beyond equal bytes, each file must still read as a block file on its own.
            EXPECT_TRUE(ReadBlockFile(App(name)).ok()) << name;
        }
        // ReadHeaderTotals reads the data version from the installed files' headers, which is
        // independent of what lfinfo.dat records.
        EXPECT_EQ(ReadHeaderTotals(app_.string()).data_version, kNewest);
        // Pest 1 must be absent because the third block withdraws it.
        ExpectPestDatabaseLoads(kNewest, {{2, "Update.Two"}, {3, "Update.Three"}}, {1});
    }
    // A new pest database on the data folder loads the set there: it finds
    // the pests present and not the ones absent, and its data version is the
    // one expected, as is the version information object's. The engine loads
    // one set per process, so this one gets a process-wide database of its own.
    void ExpectPestDatabaseLoads(std::int32_t version, const std::map<LONG, std::string>& present,
                                 const std::vector<LONG>& absent) {
        // This object is the process-wide database for the checks below; it is read again after
        // the inner block has released the COM database.
        ScopedProcessDatDatabase process_database;
        {
            com::ComPtr<IPestDatabase> database;
            ASSERT_EQ(com::CreateEngineObject(CLSID_PestDatabase, database.Put()), S_OK);
            VARIANT_BOOL ok = VARIANT_FALSE;
            ASSERT_EQ(database->Initialize(Bstr(app_.string()).Get(), &ok), S_OK);
            // A set that fails to load stops the helper here, naming the data version the caller
            // expected.
            ASSERT_EQ(ok, VARIANT_TRUE) << "data version " << version;
            for (const auto& [id, name] : present) {
                com::ComPtr<IPestRecord> record;
                EXPECT_EQ(database->GetPestById(id, record.Put()), S_OK);
                ASSERT_TRUE(record) << "pest " << id << ", data version " << version;
                com::UniqueBstr found;
                EXPECT_EQ(record->get_bsName(found.Put()), S_OK);
                EXPECT_EQ(Ansi(found.Get()), name);
            }
            for (const LONG id : absent) {
                com::ComPtr<IPestRecord> record;
                EXPECT_EQ(database->GetPestById(id, record.Put()), S_OK);
                EXPECT_FALSE(record) << "pest " << id << ", data version " << version;
            }
        }
        // The version the engine took from the set must be the one the caller expects, not merely
        // a loadable one.
        EXPECT_EQ(process_database.database().GetDatVersion(), version);

        com::ComPtr<IVersionInfo> info;
        ASSERT_EQ(com::CreateEngineObject(CLSID_VersionInfo, info.Put()), S_OK);
        FILETIME time{};
        VARIANT_BOOL ok = VARIANT_FALSE;
        ASSERT_EQ(info->GetDATTimeStamp(Bstr(app_.string()).Get(), &time, &ok), S_OK);
        EXPECT_EQ(ok, VARIANT_TRUE);
        // The FILETIME is joined high half then low half into one 64-bit count before it is turned
        // into a data version.
        const std::uint64_t stamp =
            (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
        EXPECT_EQ(DataVersionFromFileTime(stamp), version);
    }
    // Sums the sizes of the first groups delta groups. Group 0 leads to kNewest, as its qzinfo
    // delta lies under deltas/4040213, so one group brings a two-block installation up to date and
    // two groups a one-block one.
    static std::uint64_t GroupBytes(const UpdateSet& set, std::size_t groups) {
        std::uint64_t bytes = 0;
        for (std::size_t g = 0; g < groups; ++g)
            bytes += set.delta_groups[g].size;
        return bytes;
    }
    // Takes the first three control entries to be the three definition files; their sum is what a
    // check reports when it chooses the whole-file route.
    static std::uint64_t WholeBytes(const UpdateSet& set) {
        return set.control_entries[0].size + set.control_entries[1].size +
               set.control_entries[2].size;
    }

    // Declared before scratch_ and the folder paths, so it is built first and destroyed last.
    HttpTestServer server_;
    ScratchDir scratch_;
    // These initialisers use scratch_, which works because members are built in declaration order
    // and scratch_ comes first.
    fs::path app_ = scratch_.path() / "app";
    fs::path temp_ = scratch_.path() / "temp";
};

TEST_F(UpdaterTest, CheckRoutes) {
    const UpdateSet set = PublishAndServe(3);
    // Each row builds the folder from nothing and compares what the updater would fetch. Six files
    // are two groups of three deltas; three files are either one group or the three whole files,
    // which the bytes tell apart.
    const struct {
        const char* name;
        std::size_t installed_blocks;
        bool record;
        ULONG max_delta_bytes;
        const char* missing;
        LONG count;
        std::uint64_t bytes;
    } cases[] = {
        {"nothing newer", 3, true, kDefaultMaxDeltaBytes, nullptr, 0, 0},
        {"two delta groups", 1, true, kDefaultMaxDeltaBytes, nullptr, 6, GroupBytes(set, 2)},
        {"one delta group", 2, true, kDefaultMaxDeltaBytes, nullptr, 3, GroupBytes(set, 1)},
        {"never recorded: deltas all the same", 1, false, kDefaultMaxDeltaBytes, nullptr, 6,
         GroupBytes(set, 2)},
        {"deltas over MaxDeltaBytes", 1, true, 10, nullptr, 3, WholeBytes(set)},
        {"a definition file missing", 2, true, kDefaultMaxDeltaBytes, "qzloc.dat", 3,
         WholeBytes(set)},
        {"nothing installed", 0, false, kDefaultMaxDeltaBytes, nullptr, 3, WholeBytes(set)},
    };
    // The four files are removed first so one row's installation cannot leak into the next;
    // removing a missing file just returns false.
    for (const auto& c : cases) {
        for (const char* name : {"qzfile.dat", "qzinfo.dat", "qzloc.dat", "lfinfo.dat"})
            fs::remove(App(name));
        Install(c.installed_blocks, c.record);
        // A missing member of the set makes the check fetch the whole files even though deltas
        // would otherwise apply.
        if (c.missing)
            fs::remove(App(c.missing));
        // A new updater per row, since Initialize is where it reads lfinfo.dat.
        const auto updater = MakeUpdater();
        // A limit of 10 bytes is below any delta chain here, which forces the whole-file route
        // with three files.
        ASSERT_EQ(updater->put_MaxDeltaBytes(c.max_delta_bytes), S_OK);
        const CheckResult result = Check(updater);
        EXPECT_EQ(result.hr, S_OK) << c.name;
        EXPECT_EQ(result.count, c.count) << c.name;
        // The expected bytes are cast to LONG to match the width of the output parameter.
        EXPECT_EQ(result.bytes, static_cast<LONG>(c.bytes)) << c.name;
    }
}

TEST_F(UpdaterTest, DefaultsForAClientThatSetsNothing) {
    com::ComPtr<IUpdater> updater;
    ASSERT_EQ(com::CreateEngineObject(CLSID_Updater, updater.Put()), S_OK);
    ULONG max = 0;
    VARIANT_BOOL at_reboot = VARIANT_TRUE, initialized = VARIANT_TRUE;
    EXPECT_EQ(updater->get_MaxDeltaBytes(&max), S_OK);
    EXPECT_EQ(max, 0xFFFFFFFFu);
    EXPECT_EQ(updater->get_vbExecuteAtReboot(&at_reboot), S_OK);
    EXPECT_EQ(at_reboot, VARIANT_FALSE);
    EXPECT_EQ(updater->IsInitialized(&initialized), S_OK);
    EXPECT_EQ(initialized, VARIANT_FALSE);
    // Before Initialize a check fails softly: S_FALSE and a last-error text rather than an error
    // HRESULT.
    const CheckResult result = Check(updater);
    EXPECT_EQ(result.hr, S_FALSE);
    EXPECT_EQ(LastError(updater), "Not initialized.");
    LONG applied = -2;
    // An uninitialised object given no folder still answers S_OK and applies nothing.
    EXPECT_EQ(updater->ApplyUpdates(nullptr, &applied), S_OK);
    EXPECT_EQ(applied, 0);

    // Initialised without an address: the default server; a missing
    // lfinfo.dat is reported and initialisation goes on.
    VARIANT_BOOL ok = VARIANT_FALSE;
    // A null address selects the built-in server address. The fixture wrote no lfinfo.dat, so the
    // load error is left as the last error while initialisation still reports success.
    ASSERT_EQ(updater->Initialize(Bstr(app_.string()).Get(), nullptr, 0, &ok), S_OK);
    EXPECT_EQ(ok, VARIANT_TRUE);
    com::UniqueBstr server;
    ASSERT_EQ(updater->get_bsUpdateServer(server.Put()), S_OK);
    EXPECT_EQ(Ansi(server.Get()),
              "http://update.vorandel.example/Downloads/Components/qzmaster.dat");
    EXPECT_EQ(LastError(updater), "Error loading local file update info.");
    // The server property is the control file's address itself and reads back exactly as it was
    // put.
    ASSERT_EQ(updater->put_bsUpdateServer(Bstr(server_.Url("/elsewhere")).Get()), S_OK);
    ASSERT_EQ(updater->get_bsUpdateServer(server.Put()), S_OK);
    EXPECT_EQ(Ansi(server.Get()), server_.Url("/elsewhere"));
}

TEST_F(UpdaterTest, ControlFileThatCannotBeUsed) {
    // The marker line plus kMaxControlFileBytes of padding, so the file is larger than the limit
    // however the limit is counted.
    std::string oversized = "QZUPDATE_CONTROL\r\n";
    oversized.append(kMaxControlFileBytes, 'x');
    oversized += "\r\n";
    server_.Serve("bad/oversized.dat", oversized);
    // A header line that is not the marker, followed by forty digits.
    server_.Serve("bad/unmarked.dat", std::string("header\r\n").append(40, '1'));
    // Entries that all name something other than a plain file in the folder.
    UpdateControlRecord evil;
    // A copy entry whose other fields are ordinary, so the file name alone decides the refusal.
    evil.type = kUpdateCopyFile;
    evil.version = 2;
    evil.size = 4;
    evil.url = server_.Url("/bad/evil.txt");
    std::vector<UpdateControlRecord> refused;
    // A name that climbs out of the folder, a device, an alternate stream and an absolute path.
    for (const char* name : {"..\\evil.txt", "nul", "evil.txt:stream", "C:\\evil.txt"}) {
        evil.file_name = name;
        refused.push_back(evil);
    }
    // Every entry of this control file is refused, which the updater treats as a control file it
    // cannot use.
    server_.Serve("bad/refused.dat", tools::RenderControlFile(refused));
    // The published lead, then the cause.
    const struct {
        const char* path;
        const char* cause;
    } cases[] = {
        {"/bad/oversized.dat", "too large to be an update control file"},
        {"/bad/unmarked.dat", "is not an update control file"},
        {"/bad/missing.dat", "answered with HTTP status 404 instead of the control file"},
        {"/@status=500/bad/unmarked.dat", "answered with HTTP status 500"},
        {"/bad/refused.dat", "Every one of the 4 files the control file offers is refused"},
    };
    // The @status prefix asks the test server for that status on an otherwise existing file.
    for (const auto& [path, cause] : cases) {
        const auto updater = MakeUpdater(path);
        const CheckResult result = Check(updater);
        // -1 marks a check that could not use the control file, apart from the 0 that means
        // nothing newer.
        EXPECT_EQ(result.hr, S_FALSE) << path;
        EXPECT_EQ(result.count, -1) << path;
        EXPECT_EQ(LastError(updater).rfind("Error retrieving remote update database. ", 0), 0u)
            << LastError(updater);
        EXPECT_NE(LastError(updater).find(cause), std::string::npos) << LastError(updater);
        // Downloading fails the same way, without events.
        RecordingCallback callback;
        // The download reports -1 as well and sends not even UpdateBegin, since the control file
        // fails before any event.
        EXPECT_EQ(Download(updater, &callback), -1) << path;
        EXPECT_TRUE(callback.Events().empty()) << path;
    }
    // The oversized file was never read whole.
    for (const auto& request : server_.Requests()) {
        if (request.target == "/bad/oversized.dat") {
            EXPECT_EQ(request.Header("Range"), "bytes=0-" + std::to_string(kMaxControlFileBytes));
        }
    }
}

TEST_F(UpdaterTest, NamesThatAreNotPlainFileNames) {
    // One block published and one installed, so the definitions are current and good.txt is the
    // only thing due.
    UpdateSet set = Publish(1, {{"good.txt", kUpdateCopyFile, 1, AsBytes("good")}});
    // Each copy keeps the good entry's address, size and check value, so it would download valid
    // bytes and only its name is at fault.
    const UpdateControlRecord good = set.control_entries.back();
    for (const char* name :
         {"..\\evil.txt", "..", "sub\\evil.txt", "sub/evil.txt", "C:evil.txt", "C:\\evil.txt",
          "\\\\host\\share\\evil.txt", "nul", "CON.txt", "evil.txt:stream", "evil.txt."}) {
        UpdateControlRecord evil = good;
        evil.file_name = name;
        set.control_entries.push_back(evil);
    }
    Serve(set);
    Install(1);
    const auto updater = MakeUpdater();
    // Only good.txt counts; the eleven renamed copies are dropped by the check.
    EXPECT_EQ(Check(updater).count, 1);
    // No callback is given; the updater must cope with a null callback.
    EXPECT_EQ(Download(updater, nullptr), 1);
    EXPECT_EQ(Apply(updater), 1);
    EXPECT_EQ(ReadFileBytes(App("good.txt")), std::vector<unsigned char>({'g', 'o', 'o', 'd'}));
    // Nothing beside or above the two folders.
    for (const auto& folder : {scratch_.path(), app_, temp_, app_ / "sub"}) {
        EXPECT_FALSE(fs::exists(folder / "evil.txt")) << folder;
    }
    // The applied download is consumed, and no refused name left a file in the temporary folder.
    EXPECT_EQ(TempFiles(), std::vector<std::string>{});
}

TEST_F(UpdaterTest, DeltaRouteEndToEnd) {
    const UpdateSet set = PublishAndServe(3);
    Install(1);
    const auto updater = MakeUpdater();
    // One block installed out of three: two groups of three deltas.
    ASSERT_EQ(Check(updater).count, 6);
    RecordingCallback callback;
    EXPECT_EQ(Download(updater, &callback), 6);
    const std::uint64_t total = GroupBytes(set, 2);
    std::vector<std::string> expected = {"UpdateBegin 6 " + std::to_string(total)};
    std::uint64_t received = 0;
    int files = 0;
    // Builds the expected event list: for each delta, its start, one merged progress line at full
    // size, its finish, then UpdateProgress with the running file count and byte sum out of six
    // files and the total.
    for (const auto& group : set.delta_groups) {
        for (std::size_t f = 0; f < 3; ++f) {
            // The callback names are the fixed stems with a .qzu extension, the same in both
            // groups, even though six separate files end up in the temporary folder.
            const std::string name = std::string(kDeltaStems[f]) + ".qzu";
            const std::string size = std::to_string(group.files[f].size);
            received += group.files[f].size;
            expected.push_back("DownloadStarting " + name + " " + size);
            expected.push_back("DownloadProgress " + name + " " + size + " " + size);
            expected.push_back("DownloadFinished " + name + " " + size);
            expected.push_back("UpdateProgress " + std::to_string(++files) + " 6 " +
                               std::to_string(received) + " " + std::to_string(total));
        }
    }
    expected.push_back("UpdateComplete 6 " + std::to_string(total));
    EXPECT_EQ(callback.Events(), expected);
    EXPECT_EQ(TempFiles().size(), 6u);

    // Each delta file counts as one applied update, so six deltas bring back six.
    EXPECT_EQ(Apply(updater), 6);
    EXPECT_EQ(LastError(updater), "Success.");
    ExpectNewestDefinitions(set);
    EXPECT_EQ(TempFiles(), std::vector<std::string>{});  // the deltas are consumed
    // Each definition file is recorded at the newest data version, not at the version of the group
    // it came from.
    for (const char* name : kDefinitionNames)
        EXPECT_EQ(RecordedVersion(name), kNewest) << name;
    VARIANT_BOOL reboot = VARIANT_TRUE;
    EXPECT_EQ(updater->IsRebootRequired(&reboot), S_OK);
    // Definition files replaced directly need no restart.
    EXPECT_EQ(reboot, VARIANT_FALSE);

    // The version information object reads the new definitions.
    com::ComPtr<IVersionInfo> info;
    ASSERT_EQ(com::CreateEngineObject(CLSID_VersionInfo, info.Put()), S_OK);
    FILETIME time{};
    VARIANT_BOOL ok = VARIANT_FALSE;
    ASSERT_EQ(info->GetDATTimeStamp(Bstr(app_.string()).Get(), &time, &ok), S_OK);
    EXPECT_EQ(ok, VARIANT_TRUE);
    const std::uint64_t stamp =
        (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    EXPECT_EQ(DataVersionFromFileTime(stamp), kNewest);
    com::UniqueBstr composite;
    ASSERT_EQ(info->GetCompositeVersion(Bstr(app_.string()).Get(), composite.Put()), S_OK);
    EXPECT_EQ(Ansi(composite.Get()), "2009.10.9.17");  // 5.6.7.4 + 2004-04-02 13h

    // And there is nothing newer now.
    const auto again = MakeUpdater();
    EXPECT_EQ(Check(again).count, 0);
}

TEST_F(UpdaterTest, ANewPestDatabaseLoadsWhatAnUpdateApplied) {
    // From the oldest set, by either route: the update adds pests 2 and 3
    // and withdraws pest 1.
    const UpdateSet set = PublishAndServe(3);
    const struct {
        const char* name;
        ULONG max_delta_bytes;
        LONG files;
    } routes[] = {
        {"deltas", kDefaultMaxDeltaBytes, 6},
        {"whole files", 10, 3},
    };
    // Each route starts from the same oldest installation, so the only difference between them is
    // deltas against whole files.
    for (const auto& route : routes) {
        SCOPED_TRACE(route.name);
        for (const char* name : {"qzfile.dat", "qzinfo.dat", "qzloc.dat", "lfinfo.dat"})
            fs::remove(App(name));
        Install(1);
        // The starting point is proved to load first, so the later check shows a change and not a
        // set that was already new.
        ExpectPestDatabaseLoads(kOldest, {{1, "Update.One"}}, {2, 3});
        const auto updater = MakeUpdater();
        ASSERT_EQ(updater->put_MaxDeltaBytes(route.max_delta_bytes), S_OK);
        // The route sets how many files are fetched: six deltas, or the three whole files when 10
        // bytes rules deltas out.
        ASSERT_EQ(Check(updater).count, route.files);
        ASSERT_EQ(Download(updater, nullptr), route.files);
        EXPECT_EQ(Apply(updater), route.files);
        EXPECT_EQ(LastError(updater), "Success.");
        ExpectNewestDefinitions(set);
    }
}

TEST_F(UpdaterTest, WholeFilesEndToEndAndApplyingFromTheFolder) {
    // Downloaded by one updater, applied by another that only has the folder.
    const UpdateSet set =
        PublishAndServe(3, {{"langv5.dat", kUpdateCopyFile, 3, AsBytes(kLanguage)},
                            {"notes.txt", kUpdateRecordOnly4, 2, AsBytes("n")}});
    const auto downloader = MakeUpdater();
    // Nothing is installed, so three whole definition files plus the language file and the
    // record-only entry make five.
    EXPECT_EQ(Check(downloader).count, 5);
    EXPECT_EQ(Download(downloader, nullptr), 5);
    EXPECT_EQ(TempFiles().size(), 5u);

    // The second updater never checked, so it has no pending list and builds one from the
    // downloads in the temporary folder.
    const auto applier = MakeUpdater();
    EXPECT_EQ(Apply(applier), 5);
    EXPECT_EQ(LastError(applier), "Success.");
    ExpectNewestDefinitions(set);
    EXPECT_EQ(ReadFileBytes(App("langv5.dat")), AsBytes(kLanguage));
    EXPECT_FALSE(fs::exists(App("notes.txt")));  // only recorded
    // Both extra entries are recorded at the versions they were published with.
    EXPECT_EQ(RecordedVersion("langv5.dat"), 3);
    EXPECT_EQ(RecordedVersion("notes.txt"), 2);
    EXPECT_EQ(RecordedVersion("qzinfo.dat"), kNewest);
    EXPECT_EQ(Check(MakeUpdater()).count, 0);
}

TEST_F(UpdaterTest, DownloadsThatFail) {
    // Whole files; one of them spoilt in each case. The callback answers
    // "go on" unless the case says otherwise.
    const struct {
        const char* name;
        std::function<void(UpdateSet&)> spoil;
        std::function<void(RecordingCallback&)> answer;
        const char* error;  // how UpdateError's text begins
        LONG received;
        bool complete;           // UpdateProgress and UpdateError for the later files too
        const char* cause = "";  // what the text says further on
    } cases[] = {
        {"a wrong check value",
         [](UpdateSet& s) { s.control_entries[1].check_value ^= 1; },
         {},
         "Checksum of downloaded file is incorrect.",
         2,
         true},
        {"a 404",
         [](UpdateSet& s) { s.control_entries[1].url += ".missing"; },
         {},
         "Error downloading file from server. The update server 127.0.0.1:",
         2,
         true,
         "answered with HTTP status 404 instead of the file."},
        {"a body longer than announced",
         [](UpdateSet& s) { s.control_entries[1].size -= 1; },
         {},
         "Error downloading file from server. The update server 127.0.0.1:",
         2,
         true,
         "answered with something that is not the file it was asked for."},
        {"a page that is no definition file",
         [this](UpdateSet& s) {
             // The page is served beside the set, and the entry's size is set to the page's 18
             // bytes, so its length alone cannot reject it.
             server_.Serve("u/page.html", std::string("<html>sorry</html>"));
             s.control_entries[1].url = server_.Url("/u/page.html");
             s.control_entries[1].size = 18;
         },
         {},
         "Could not obtain valid version of file.",
         2,
         true},
        {"a cancel from the callback",
         {},
         [](RecordingCallback& c) {
             // Going on only while nothing has arrived, so the first report with data cancels the
             // first file; the error rule then stops the rest.
             c.on_download_progress = [](const std::string&, long received) {
                 return received < 1;
             };
             c.on_update_error = [](const std::string&) { return false; };
         },
         "Error downloading file from server.",
         0,
         false},
        {"the client stops after the first file",
         {},
         [](RecordingCallback& c) { c.on_update_progress = [](long files) { return files < 1; }; },
         nullptr,
         1,
         false},
    };
    // The previous case's downloads are cleared first, so the count below covers only this case's
    // survivors.
    for (const auto& c : cases) {
        for (const auto& name : TempFiles())
            fs::remove(temp_ / name);
        // Published afresh each case, so a spoilt entry never carries over; with nothing installed
        // these are three whole-file downloads.
        UpdateSet set = Publish(3);
        if (c.spoil)
            c.spoil(set);
        Serve(set);
        const auto updater = MakeUpdater();
        RecordingCallback callback;
        if (c.answer)
            c.answer(callback);
        EXPECT_EQ(Download(updater, &callback), c.received) << c.name;
        const auto events = callback.Events();
        // The spoilt entry is the second control entry, qzinfo.dat; its download name is built
        // from the name, the version and the type.
        const std::string spoilt = DownloadFileName("qzinfo.dat", kNewest, kUpdateCopyFile);
        if (c.error) {
            const std::string error_line =
                std::string("UpdateError 1 ") +
                (c.received == 0 ? DownloadFileName("qzfile.dat", kNewest, 2) : spoilt) + " " +
                c.error;
            EXPECT_NE(std::find_if(events.begin(), events.end(),
                                   [&](const std::string& event) {
                                       // The prefix holds the code, the file and how the message
                                       // begins; the cause may sit anywhere after it, and an empty
                                       // cause always matches.
                                       return event.rfind(error_line, 0) == 0 &&
                                              event.find(c.cause) != std::string::npos;
                                   }),
                      events.end())
                << c.name << "\n"
                << ::testing::PrintToString(events);
        }
        // Each case ends with UpdateComplete carrying the received count, whether the download
        // went on, was cancelled or was stopped.
        EXPECT_EQ(events.back().rfind("UpdateComplete " + std::to_string(c.received) + " ", 0), 0u)
            << c.name << ": " << events.back();
        const auto progress = std::count_if(events.begin(), events.end(), [](const std::string& e) {
            return e.rfind("UpdateProgress ", 0) == 0;
        });
        // Three progress events when the failure lets the later files go on, only one when the
        // callback stopped the download.
        EXPECT_EQ(progress, c.complete ? 3 : 1) << c.name;
        // What failed is gone: no spoilt download, no half-written file.
        const auto files = TempFiles();
        // The temporary folder holds exactly the files received: a failed file leaves neither
        // itself nor a partial copy.
        EXPECT_EQ(files.size(), static_cast<std::size_t>(c.received)) << c.name;
        EXPECT_EQ(std::find(files.begin(), files.end(), spoilt), files.end()) << c.name;
    }
}

TEST_F(UpdaterTest, NothingNewerStillReportsBeginAndComplete) {
    PublishAndServe(3);
    Install(3);
    const auto updater = MakeUpdater();
    RecordingCallback callback;
    EXPECT_EQ(Download(updater, &callback), 0);
    // Even with nothing to fetch, the client sees a begin and a complete, both with zero files and
    // zero bytes.
    EXPECT_EQ(callback.Events(),
              (std::vector<std::string>{"UpdateBegin 0 0", "UpdateComplete 0 0"}));
    EXPECT_EQ(Apply(updater), 0);
}

TEST_F(UpdaterTest, ADeltaThatDoesNotApplyChangesNothing) {
    // A delta package whose blocks are spoilt but whose check value is right
    // downloads, and then fails before any definition file is touched.
    UpdateSet set = Publish(3);
    for (auto& file : set.files) {
        if (file.path == "deltas/4040213/qzinfo.qzu") {
            // Flips a bit three bytes from the end of the newest group's qzinfo delta, then
            // recomputes that file's check value so the download itself passes.
            file.bytes[file.bytes.size() - 3] ^= 0x10;
            set.delta_groups[0].files[1].check_value = UpdateCheckValue(file.bytes);
        }
    }
    // The index then lists the new check value, and the control file the
    // index's own.
    const std::string index = tools::RenderDeltaIndex(set.delta_groups);
    for (auto& entry : set.control_entries) {
        if (entry.file_name == kDeltaIndexEntryName)
            entry.check_value = UpdateCheckValue(
                {reinterpret_cast<const std::uint8_t*>(index.data()), index.size()});
    }
    Serve(set);
    // Two blocks installed: the newest group's three deltas are due.
    Install(2);
    const auto before = ReadFileBytes(App("qzinfo.dat"));
    const auto updater = MakeUpdater();
    ASSERT_EQ(Check(updater).count, 3);
    EXPECT_EQ(Download(updater, nullptr), 3);
    // Nothing is counted as applied, and the code below is the delta-apply code rather than a
    // general one.
    EXPECT_EQ(Apply(updater), 0);
    EXPECT_NE(LastError(updater).find(" is corrupt."), std::string::npos) << LastError(updater);
    EXPECT_EQ(LastErrorCode(updater), kDeltaApplyErrorCode);
    EXPECT_EQ(ReadFileBytes(App("qzinfo.dat")), before);
    // The headers and the record both stay at the second block's version.
    EXPECT_EQ(ReadHeaderTotals(app_.string()).data_version, 4040112);
    EXPECT_EQ(RecordedVersion("qzinfo.dat"), 4040112);
    EXPECT_EQ(TempFiles().size(), 3u);  // kept for another try
}

TEST_F(UpdaterTest, DeltasFromTheFolderNeedTheWholeSet) {
    // Five of six downloaded deltas: nothing changes and nothing is recorded.
    PublishAndServe(3);
    Install(1);
    const auto downloader = MakeUpdater();
    ASSERT_EQ(Download(downloader, nullptr), 6);
    const auto files = TempFiles();
    // With sorted names the last one is removed, leaving five of the six deltas.
    fs::remove(temp_ / files.back());
    const auto before = ReadFileBytes(App("qzloc.dat"));
    const auto applier = MakeUpdater();
    // A second updater builds its list from the folder and finds a group incomplete before
    // touching anything.
    EXPECT_EQ(Apply(applier), 0);
    EXPECT_EQ(LastError(applier), "Missing delta files.");
    EXPECT_EQ(LastErrorCode(applier), kDeltaApplyErrorCode);
    EXPECT_EQ(ReadFileBytes(App("qzloc.dat")), before);
    // Still the oldest version, the one Install(1) recorded.
    EXPECT_EQ(RecordedVersion("qzloc.dat"), 4031509);
}

TEST_F(UpdaterTest, ACopyOverAFileInUseWaitsForTheRestart) {
    PublishAndServe(1, {{"notes.txt", kUpdateCopyFile, 2, AsBytes("new")}});
    Install(1);
    WriteWholeFile(App("notes.txt"), AsBytes("old"));
    // Opened with no sharing, so the updater cannot replace the file now and must schedule it for
    // the next start.
    const win::UniqueHandle in_use(CreateFileA(App("notes.txt").c_str(), GENERIC_READ, 0, nullptr,
                                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(in_use);
    const auto updater = MakeUpdater();
    std::vector<std::pair<std::string, std::string>> scheduled;
    // Set before Download and Apply, so the scheduling lands in the vector instead of the system's
    // replace-at-reboot.
    Inside(updater).SetRestartReplacer(std::make_unique<RecordingReplacer>(&scheduled));
    ASSERT_EQ(Download(updater, nullptr), 1);
    EXPECT_EQ(Apply(updater), 1);
    // The new file waits beside the old one and takes its place at the
    // restart.
    const std::string staged = App("notes.txt") + std::string(kStagedFileSuffix);
    // One scheduled replacement: the staged file onto notes.txt.
    ASSERT_EQ(scheduled.size(), 1u);
    EXPECT_EQ(scheduled[0], std::make_pair(staged, App("notes.txt")));
    VARIANT_BOOL reboot = VARIANT_FALSE;
    EXPECT_EQ(updater->IsRebootRequired(&reboot), S_OK);
    EXPECT_EQ(reboot, VARIANT_TRUE);
    EXPECT_EQ(ReadFileBytes(staged), AsBytes("new"));
    // The version is recorded when the replacement is scheduled, not when it later happens.
    EXPECT_EQ(RecordedVersion("notes.txt"), 2);
}

// lfinfo.dat is a file on disk like any other: the paths it names are used
// only inside the channel's folder. Each hostile line is refused with a line
// in the engine log, and its version counts for the file of that name in the
// channel's folder, so the set stays whole. Nothing outside the folder
// changes, not even a journal planted beside a named file, and the new set
// loads.
TEST_F(UpdaterTest, RecordPathsOutsideTheChannelsFolderAreRefused) {
    const UpdateSet set =
        PublishAndServe(3, {{"langv5.dat", kUpdateCopyFile, 3, AsBytes(kLanguage)},
                            {"notes.txt", kUpdateCopyFile, 2, AsBytes("n")}});
    Install(1);
    // A user's folder holding definition files of its own, a journal that
    // would replace one of them by a planted copy, and a subfolder.
    const fs::path documents = scratch_.path() / "Documents";
    fs::create_directories(documents);
    fs::create_directories(app_ / "sub");
    const std::vector<std::uint8_t> mine = AsBytes("the user's own file");
    for (const char* name : {"qzfile.dat", "qzinfo.dat", "qzloc.dat", "langv5.dat", "notes.txt"}) {
        WriteWholeFile((documents / name).string(), mine);
        WriteWholeFile((app_ / "sub" / name).string(), mine);
    }
    // A journal beside the user's files that would move the planted copy over the user's
    // qzfile.dat if it were obeyed.
    WriteWholeFile((documents / "qzfile.dat.olxnew").string(), AsBytes("planted"));
    WriteWholeFile((documents / std::string(kReplaceJournalName)).string(),
                   AsBytes("commit\nqzfile.dat.olxnew\nqzfile.dat\n"));
    std::array<char, MAX_PATH> windows{};
    ASSERT_GT(GetWindowsDirectoryA(windows.data(), MAX_PATH), 0u);
    std::array<char, MAX_PATH> short_documents{};
    // The short alias of Documents lets one record line reach the same folder by another spelling.
    ASSERT_GT(GetShortPathNameA(documents.string().c_str(), short_documents.data(), MAX_PATH), 0u);
    const std::string docs = documents.string();
    const std::string lines[] = {
        docs + "\\qzfile.dat",                                 // the user's Documents
        "%WINDIR%\\qzinfo.dat",                                // the Windows folder
        "..\\..\\..\\..\\..\\..\\..\\..\\qzloc.dat",           // the drive's root
        std::string(short_documents.data()) + "\\langv5.dat",  // a short alias
        "\\\\?\\" + docs + "\\notes.txt",                      // no parsing at all
        (app_ / "sub").string() + "\\qzfile.dat",              // below the folder
        app_.string() + "\\..\\Documents\\qzinfo.dat",         // out and in again
        app_.string() + "\\qzloc.dat:hidden",                  // a stream
    };
    std::string record;
    // Each line carries the oldest version, so every refused path's version counts for the
    // same-named file in the folder, and the check still sees an out-of-date set.
    for (const std::string& line : lines)
        record += line + "\r\n" + std::to_string(kOldest) + "\r\n";
    WriteWholeFile(App("lfinfo.dat"), AsBytes(record));

    // Every file outside the folder, as it is before the update.
    const auto snapshot = [&] {
        std::map<std::string, std::vector<unsigned char>> files;
        for (const auto& entry : fs::recursive_directory_iterator(scratch_.path())) {
            const fs::path& path = entry.path();
            if (entry.is_regular_file() && path.parent_path() != app_ &&
                path.parent_path() != app_ / "Logs" && path.parent_path() != temp_)
                files[path.string()] = ReadFileBytes(path.string());
        }
        return files;
    };
    const auto before = snapshot();
    // Only whether each definition name exists in the Windows folder and at the drive root, so the
    // comparison is that their presence is unchanged.
    const auto system_before = [&] {
        std::vector<bool> there;
        for (const char* name : {"qzfile.dat", "qzinfo.dat", "qzloc.dat"}) {
            there.push_back(fs::exists(fs::path(windows.data()) / name));
            there.push_back(fs::exists(fs::path("C:\\") / name));
        }
        return there;
    };
    const auto system = system_before();

    const auto updater = MakeUpdater();
    ASSERT_EQ(updater->put_MaxDeltaBytes(10), S_OK);  // whole files: each one a copy
    // Three whole definition files plus langv5.dat and notes.txt.
    EXPECT_EQ(Check(updater).count, 5);
    EXPECT_EQ(Download(updater, nullptr), 5);
    EXPECT_EQ(Apply(updater), 5);
    EXPECT_EQ(LastError(updater), "Success.");

    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(system_before(), system);
    ExpectNewestDefinitions(set);
    EXPECT_EQ(ReadFileBytes(App("langv5.dat")), AsBytes(kLanguage));
    EXPECT_EQ(ReadFileBytes(App("notes.txt")), AsBytes("n"));
    EXPECT_FALSE(fs::exists(App(std::string(kReplaceJournalName))));

    const auto log_bytes = ReadFileBytes((app_ / "Logs" / "qzv5log.log").string());
    const std::string log(log_bytes.begin(), log_bytes.end());
    // Counts occurrences by moving one past each match; every hostile record line gives one
    // refusal, eight in all.
    std::size_t refusals = 0;
    for (std::size_t at = 0;
         (at = log.find("\"Update record path refused\"", at)) != std::string::npos; ++at)
        ++refusals;
    EXPECT_EQ(refusals, std::size(lines)) << log;
    // Each reason and the expansion of %WINDIR% must appear somewhere in the log.
    for (const std::string& rule :
         {std::string("lies outside"), std::string("is not a full path"),
          std::string("is a network or device path"), std::string("names a drive or a stream"),
          std::string("is used instead"), std::string("the entry is dropped"),
          std::string("Path \"%windir%\\qzinfo.dat\""),
          "Expanded \"" + std::string(windows.data()) + "\\qzinfo.dat\""}) {
        EXPECT_NE(log.find(rule), std::string::npos) << rule << "\n" << log;
    }
    // What is recorded now names the channel's own files only.
    LocalUpdateDatabase database;
    database.Load(App("lfinfo.dat"));
    // No entry keeps a backslash: the rewritten record names the folder's own files only.
    for (const auto& entry : database.entries())
        EXPECT_EQ(entry.path.find('\\'), std::string::npos) << entry.path;
    EXPECT_EQ(RecordedVersion("langv5.dat"), 3);
    EXPECT_EQ(RecordedVersion("qzfile.dat"), kNewest);
}

// A check and an apply obey the application folder's journal first: one
// that names anything but the folder's own files is removed unobeyed, and
// the engine log of the folder says why.
TEST_F(UpdaterTest, AJournalNamingAnotherFolderIsRefusedByACheckAndAnApply) {
    PublishAndServe(1);
    Install(1);
    const std::string victim = (scratch_.path() / "thesis.doc").string();
    WriteWholeFile(victim, AsBytes("keep"));
    WriteWholeFile(victim + ".olxnew", AsBytes("not this"));
    const std::string journal = App(std::string(kReplaceJournalName));
    // After commit, the staged file and then its target, both one folder up.
    const std::string text = "commit\n..\\thesis.doc.olxnew\n..\\thesis.doc\n";
    const auto log = [&] {
        const auto bytes = ReadFileBytes((app_ / "Logs" / "qzv5log.log").string());
        return std::string(bytes.begin(), bytes.end());
    };
    // Runs once through a check and once through an apply, writing the journal again each time
    // because the first run removes it.
    for (const bool check : {true, false}) {
        SCOPED_TRACE(check ? "check" : "apply");
        WriteWholeFile(journal, AsBytes(text));
        const auto updater = MakeUpdater();
        if (check)
            EXPECT_EQ(Check(updater).hr, S_OK);
        else
            Apply(updater);
        EXPECT_FALSE(fs::exists(journal));
        EXPECT_EQ(ReadFileBytes(victim), AsBytes("keep"));
        EXPECT_EQ(ReadFileBytes(victim + ".olxnew"), AsBytes("not this"));
        EXPECT_NE(log().find("\"Replacement journal refused\""), std::string::npos) << log();
        EXPECT_NE(log().find("line 3 '..\\thesis.doc' holds a folder part"), std::string::npos)
            << log();
        // The log is removed so the next pass finds only its own refusal.
        fs::remove(app_ / "Logs" / "qzv5log.log");
    }
}

// A journal in the application folder obeys only the definition set's own
// files by their long names: one naming the update record, any other file
// of the folder, or the short alias of the scripted remover's index is
// removed unobeyed and its reason logged; every file stays as it was and
// the old set loads.
TEST_F(UpdaterTest, AJournalNamingFilesOutsideTheSetIsRefused) {
    PublishAndServe(1);
    Install(1);
    WriteWholeFile(App("qzsrindex.dat"), AsBytes("index"));
    WriteWholeFile(App("victim.txt"), AsBytes("keep"));
    std::array<char, MAX_PATH> alias{};
    ASSERT_GT(GetShortPathNameA(App("qzsrindex.dat").c_str(), alias.data(), MAX_PATH), 0u);
    const std::string short_name = fs::path(alias.data()).filename().string();
    // The test needs a short alias that differs from the long name; otherwise the alias case would
    // repeat the long one.
    ASSERT_NE(short_name, "qzsrindex.dat");
    // The record, another file of the folder, the index's short alias and the stub's name.
    for (const std::string& name : {std::string("lfinfo.dat"), std::string("victim.txt"),
                                    short_name, std::string("Swavel.exe")}) {
        SCOPED_TRACE(name);
        // The first pair is a set member and sound; the second pair is the refused one, so a
        // journal with any bad pair is refused as a whole.
        const std::string text =
            "commit\nqzinfo.dat.olxnew\nqzinfo.dat\n" + name + ".olxnew\n" + name + "\n";
        WriteWholeFile(App(std::string(kReplaceJournalName)), AsBytes(text));
        WriteWholeFile(App(name + ".olxnew"), AsBytes("planted"));
        // The staged qzinfo.dat is a copy of the current one, so the first pair gives no reason of
        // its own to refuse the journal.
        WriteWholeFile(App("qzinfo.dat.olxnew"), ReadFileBytes(App("qzinfo.dat")));
        std::map<std::string, std::vector<unsigned char>> before;
        for (const auto& entry : fs::directory_iterator(app_)) {
            if (entry.is_regular_file())
                before[entry.path().filename().string()] = ReadFileBytes(entry.path().string());
        }
        Check(MakeUpdater());
        EXPECT_FALSE(fs::exists(App(std::string(kReplaceJournalName))));
        // Every file but the journal keeps its bytes, the planted staged files included.
        for (const auto& [file, bytes] : before) {
            if (file != kReplaceJournalName)
                EXPECT_EQ(ReadFileBytes(App(file)), bytes) << file;
        }
        const auto log_bytes = ReadFileBytes((app_ / "Logs" / "qzv5log.log").string());
        const std::string log(log_bytes.begin(), log_bytes.end());
        EXPECT_NE(log.find("\"Replacement journal refused\""), std::string::npos) << log;
        EXPECT_NE(log.find("line 5 '" + name + "' is not a file of the definition set"),
                  std::string::npos)
            << log;
        fs::remove(app_ / "Logs" / "qzv5log.log");
        fs::remove(App(name + ".olxnew"));
        fs::remove(App("qzinfo.dat.olxnew"));
    }
    // After all four passes the oldest set still loads as installed.
    ExpectPestDatabaseLoads(kOldest, {{1, "Update.One"}}, {2, 3});
    // The short name itself is known as another file's.
    EXPECT_NE(AliasFault(app_.string(), short_name).value_or("").find("'qzsrindex.dat'"),
              std::string::npos);
}

// A committed journal whose staged qzfile.dat is a sound block file of
// another kind (a copy of the new qzinfo.dat) is refused, not renamed in:
// the old set stays and loads.
TEST_F(UpdaterTest, AStagedFileOfAnotherKindIsNotInstalled) {
    PublishAndServe(1);
    Install(1);
    const auto newer = tools::BuildDefinitionFiles(Blocks(3));
    ASSERT_TRUE(newer.ok()) << newer.error;
    // qzinfo and qzfile are both staged from the pests bytes, so qzfile.dat.olxnew is a sound
    // block file of the wrong kind.
    WriteWholeFile(App("qzinfo.dat.olxnew"), newer.pests);
    WriteWholeFile(App("qzfile.dat.olxnew"), newer.pests);
    WriteWholeFile(App("qzloc.dat.olxnew"), newer.locations);
    WriteWholeFile(
        App(std::string(kReplaceJournalName)),
        AsBytes(FormatReplaceJournal({true, {"qzinfo.dat", "qzfile.dat", "qzloc.dat"}})));
    const auto signatures = ReadFileBytes(App("qzfile.dat"));
    // The apply's own count is not checked; what matters is that the journal is not obeyed.
    Apply(MakeUpdater());
    EXPECT_EQ(ReadFileBytes(App("qzfile.dat")), signatures);
    // All staged files are removed, the sound two as well, since the journal is refused as a
    // whole.
    for (const char* name : kDefinitionNames)
        EXPECT_FALSE(fs::exists(App(std::string(name) + ".olxnew"))) << name;
    const auto log_bytes = ReadFileBytes((app_ / "Logs" / "qzv5log.log").string());
    const std::string log(log_bytes.begin(), log_bytes.end());
    EXPECT_NE(log.find("qzfile.dat.olxnew is corrupt."), std::string::npos) << log;
    ExpectPestDatabaseLoads(kOldest, {{1, "Update.One"}}, {2, 3});
}

// The language file and the scripted remover's index are held to their
// kinds as the definition files are: a program that the update server
// offers as either is dropped as it arrives and not installed, and one that
// a committed journal stages as either is not taken; the engine log says
// why.
TEST_F(UpdaterTest, AProgramIsTakenNeitherAsTheLanguageFileNorAsTheIndex) {
    const auto program = TestProgramBytes();
    const std::string index = "1=/clean\r\n";
    for (const char* name : {"langv5.dat", "qzsrindex.dat"}) {
        SCOPED_TRACE(name);
        // Each kind starts with a valid file of its own in the folder, which must survive both
        // attempts.
        const std::string own = std::string(name) == "langv5.dat" ? kLanguage : index;
        std::error_code ignored;
        // Clears downloads left by the other name's pass, ignoring errors.
        for (const auto& entry : fs::directory_iterator(temp_))
            fs::remove(entry.path(), ignored);
        PublishAndServe(1, {{name, kUpdateCopyFile, 3, program}});
        Install(1);
        WriteWholeFile(App(name), AsBytes(own));
        const auto updater = MakeUpdater();
        EXPECT_EQ(Check(updater).count, 1);
        // The check counts the offered file, but the download drops it as it arrives, so none is
        // received.
        EXPECT_EQ(Download(updater, nullptr), 0);
        const std::string kind = std::string(name) == "langv5.dat"
                                     ? " is not a language file: "
                                     : " is not the scripted remover's index: ";
        // The message gives the offset and value of the first byte that no text would hold.
        EXPECT_NE(LastError(updater).find(kind + "byte 3 is 0x00, which no text holds."),
                  std::string::npos)
            << LastError(updater);
        EXPECT_EQ(Apply(updater), 0);
        EXPECT_EQ(ReadFileBytes(App(name)), AsBytes(own));
        // -1 means no entry: the refused file was never recorded.
        EXPECT_EQ(RecordedVersion(name), -1);
        EXPECT_TRUE(TempFiles().empty());

        // The same program staged by a committed journal is not taken by the
        // next updater either.
        WriteWholeFile(App(std::string(name) + ".olxnew"), program);
        WriteWholeFile(App(std::string(kReplaceJournalName)),
                       AsBytes(FormatReplaceJournal({true, {name}})));
        // The old log is removed so the search below finds this refusal and not the download's.
        fs::remove(app_ / "Logs" / "qzv5log.log", ignored);
        Check(MakeUpdater());
        EXPECT_EQ(ReadFileBytes(App(name)), AsBytes(own));
        EXPECT_FALSE(fs::exists(App(std::string(name) + ".olxnew")));
        EXPECT_FALSE(fs::exists(App(std::string(kReplaceJournalName))));
        const auto log_bytes = ReadFileBytes((app_ / "Logs" / "qzv5log.log").string());
        const std::string log(log_bytes.begin(), log_bytes.end());
        EXPECT_NE(log.find("\"Replacement journal refused\""), std::string::npos) << log;
        EXPECT_NE(log.find(App(name) + ".olxnew" + kind + "byte 3 is 0x00"), std::string::npos)
            << log;
    }
}

// A set on disk that does not load together (here an older engine let a
// copy of qzinfo.dat in as qzfile.dat; each file alone is a sound block
// file) is not patched by deltas: the next update fetches the whole set,
// and then it loads.
TEST_F(UpdaterTest, ASetThatDoesNotLoadIsFetchedWhole) {
    const UpdateSet set = PublishAndServe(3);
    Install(1);
    // Copies qzinfo.dat over qzfile.dat: each file passes ReadBlockFile alone, but the set does
    // not load together.
    WriteWholeFile(App("qzfile.dat"), ReadFileBytes(App("qzinfo.dat")));
    ASSERT_TRUE(ReadBlockFile(App("qzfile.dat")).ok());
    const auto updater = MakeUpdater();
    const CheckResult check = Check(updater);
    // The check falls back to the three whole files and leaves the load failure as the last error.
    EXPECT_EQ(check.count, 3);
    EXPECT_EQ(check.bytes, static_cast<LONG>(WholeBytes(set)));
    EXPECT_NE(LastError(updater).find("qzfile.dat is corrupt."), std::string::npos)
        << LastError(updater);
    EXPECT_EQ(Download(updater, nullptr), 3);
    EXPECT_EQ(Apply(updater), 3);
    EXPECT_EQ(LastError(updater), "Success.");
    ExpectNewestDefinitions(set);
    // Once the whole set is installed, a new check finds nothing more.
    EXPECT_EQ(Check(MakeUpdater()).count, 0);
}

// An apply that records nothing leaves no empty lfinfo.dat where there was
// none; one that was there stays, and one with entries keeps them.
TEST_F(UpdaterTest, NoEmptyRecordIsLeftWhereThereWasNone) {
    PublishAndServe(1);
    const fs::path suite = scratch_.path() / "suite";
    fs::create_directories(suite);
    // Uses Initialize, not InitializeEx. Nothing was downloaded in this test, so the temporary
    // folder holds nothing and each apply applies nothing.
    const auto apply_in = [&](const fs::path& folder) {
        com::ComPtr<IUpdater> updater;
        EXPECT_EQ(com::CreateEngineObject(CLSID_Updater, updater.Put()), S_OK);
        VARIANT_BOOL ok = VARIANT_FALSE;
        EXPECT_EQ(updater->Initialize(Bstr(folder.string()).Get(),
                                      Bstr(server_.Url("/u/qzmaster.dat")).Get(), 0, &ok),
                  S_OK);
        LONG applied = -2;
        EXPECT_EQ(updater->ApplyUpdates(Bstr(temp_.string()).Get(), &applied), S_OK);
        EXPECT_EQ(applied, 0);
    };
    apply_in(suite);
    EXPECT_FALSE(fs::exists(suite / "lfinfo.dat"));
    // The folder is still empty: no record, no log folder and no journal were created.
    EXPECT_TRUE(fs::is_empty(suite));

    // An empty record that was there before the apply is kept at zero bytes.
    WriteWholeFile((suite / "lfinfo.dat").string(), {});
    apply_in(suite);
    EXPECT_TRUE(fs::exists(suite / "lfinfo.dat"));
    EXPECT_EQ(fs::file_size(suite / "lfinfo.dat"), 0u);

    // A record with an entry is left byte for byte as it was.
    WriteWholeFile((suite / "lfinfo.dat").string(), AsBytes("langv5.dat\r\n3\r\n"));
    apply_in(suite);
    EXPECT_EQ(ReadFileBytes((suite / "lfinfo.dat").string()), AsBytes("langv5.dat\r\n3\r\n"));
}

TEST_F(UpdaterTest, ProgramsRunOnceAndAreNotRunAgain) {
    const auto program = TestProgramBytes();
    // The type of odd.bin is one the apply rejects, as the error checked below shows.
    PublishAndServe(1, {{"tool.exe", kUpdateExecutable, 3, program},
                        {"slow.exe", kUpdateExecutable, 4, program},
                        {"odd.bin", 9, 1, AsBytes("?")}});
    Install(1);
    // The slow one sleeps for ten seconds; the updater waits a tenth of one.
    std::ofstream(temp_ / "slow.exe.sleep") << 10000;
    const auto updater = MakeUpdater();
    // 100 ms instead of the 60-second default.
    Inside(updater).SetProgramWait(100);
    ASSERT_EQ(Check(updater).count, 3);
    ASSERT_EQ(Download(updater, nullptr), 3);
    // Two of three are applied; the unknown kind is not, and its error stays the last error even
    // though both programs succeeded.
    EXPECT_EQ(Apply(updater), 2);
    EXPECT_EQ(LastError(updater), "Error applying update, type not recognized!");
    // Both programs ran: each leaves a .ran marker in the folder it ran from.
    EXPECT_TRUE(WaitForFile(temp_ / "tool.exe.ran"));
    EXPECT_TRUE(WaitForFile(temp_ / "slow.exe.ran"));
    EXPECT_EQ(RecordedVersion("tool.exe"), 3);
    EXPECT_EQ(RecordedVersion("slow.exe"), 4);  // it ran, though it did not finish in time
    EXPECT_EQ(RecordedVersion("odd.bin"), -1);

    const auto next = MakeUpdater();
    EXPECT_EQ(Check(next).count, 1);  // only the unknown kind again
    // The programs may still be running, so their removal waits for them to let go.
    RemoveWhenFree(temp_ / "slow.exe");
    RemoveWhenFree(temp_ / "tool.exe");
}

TEST_F(UpdaterTest, ASlowProgramIsReported) {
    PublishAndServe(1, {{"slow.exe", kUpdateExecutable, 4, TestProgramBytes()}});
    Install(1);
    std::ofstream(temp_ / "slow.exe.sleep") << 10000;
    const auto updater = MakeUpdater();
    // The program sleeps far longer than the wait, so the wait always runs out.
    Inside(updater).SetProgramWait(100);
    ASSERT_EQ(Download(updater, nullptr), 1);
    // The program still counts as applied; the slow finish is only reported.
    EXPECT_EQ(Apply(updater), 1);
    EXPECT_EQ(LastError(updater),
              "Executable " + Temp("slow.exe") + " did not complete during ApplyUpdates()!");
    RemoveWhenFree(temp_ / "slow.exe");
}

TEST_F(UpdaterTest, ProgramsScheduledForTheNextStart) {
    const auto program = TestProgramBytes();
    PublishAndServe(1, {{"first.exe", kUpdateExecutable, 1, program},
                        {"second.exe", kUpdateExecutable, 1, program}});
    Install(1);
    // SetRunOnceKey moves the scheduling to a key under the current user, named per process, so
    // the test needs no machine-wide access and two runs cannot collide.
    const std::string key = "Software\\OlvexUpdaterTest" + std::to_string(GetCurrentProcessId());
    const auto updater = MakeUpdater();
    Inside(updater).SetRunOnceKey(HKEY_CURRENT_USER, key);
    // Programs are scheduled for the next start instead of run now.
    ASSERT_EQ(updater->put_vbExecuteAtReboot(VARIANT_TRUE), S_OK);
    ASSERT_EQ(Download(updater, nullptr), 2);
    EXPECT_EQ(Apply(updater), 2);
    VARIANT_BOOL reboot = VARIANT_FALSE;
    EXPECT_EQ(updater->IsRebootRequired(&reboot), S_OK);
    EXPECT_EQ(reboot, VARIANT_TRUE);

    RegistryKey run_once;
    ASSERT_EQ(RegistryKey::Open(HKEY_CURRENT_USER, std::wstring(key.begin(), key.end()), KEY_READ,
                                run_once),
              ERROR_SUCCESS);
    // The first program takes the value qzupdate and the second qzupdate2.
    const auto first = run_once.GetString(L"qzupdate");
    const auto second = run_once.GetString(L"qzupdate2");
    run_once.Close();
    // The key is deleted before the assertions, so a failed assertion does not leave it behind.
    DeleteKeyTree(HKEY_CURRENT_USER, std::wstring(key.begin(), key.end()));
    ASSERT_TRUE(first && second);
    // Each value names its own program (as a short path).
    std::array<char, MAX_PATH> long_path{};
    // Each value is expanded from its short path before the file names are compared.
    ASSERT_GT(GetLongPathNameA(olvex::testing::Narrow(*first).c_str(), long_path.data(), MAX_PATH),
              0u);
    EXPECT_EQ(fs::path(long_path.data()).filename(), "first.exe");
    ASSERT_GT(GetLongPathNameA(olvex::testing::Narrow(*second).c_str(), long_path.data(), MAX_PATH),
              0u);
    EXPECT_EQ(fs::path(long_path.data()).filename(), "second.exe");
    EXPECT_FALSE(fs::exists(temp_ / "first.exe.ran"));  // not run now
}

// The stub itself is started by the engine tests that run the real DLL
// (engine_swap_test.cpp): here it would wait for this very program.
// A new engine: a real engine DLL (the one built with this test).
std::vector<std::uint8_t> EngineBytes() {
    // Read from the path of the engine DLL that this test build produced.
    const auto bytes = ReadFileBytes(olvex::testing::WindowsPath(OLVEX_DLL_PATH));
    return {bytes.begin(), bytes.end()};
}

TEST_F(UpdaterTest, EngineUpdateIsRecordedBeforeTheSwapStubStarts) {
    const std::vector<std::uint8_t> new_engine = EngineBytes();
    PublishAndServe(1, {{"olvex.dll", kUpdateEngineDll, 7, new_engine}});
    Install(1);
    const auto updater = MakeUpdater();
    std::vector<std::string> starts;
    std::int32_t recorded_at_start = -2;
    // Records its call and reads lfinfo.dat at that moment; 42 is above 32, so the updater takes
    // the stub as started.
    Inside(updater).SetSwapStubStarter(
        [&](const std::string& stub, const std::string& parameters) -> INT_PTR {
            starts.push_back(stub + "|" + parameters);
            recorded_at_start = RecordedVersion("olvex.dll");
            return 42;
        });
    ASSERT_EQ(Download(updater, nullptr), 1);
    EXPECT_EQ(Apply(updater), 1);
    EXPECT_EQ(LastError(updater), "Success.");
    EXPECT_EQ(RecordedVersion("olvex.dll"), 7);
    // lfinfo.dat held the record when the stub started.
    EXPECT_EQ(recorded_at_start, 7);
    // The stub the engine carries, started with the running engine (this
    // program links it) and the new one.
    std::array<char, MAX_PATH> self{};
    GetModuleFileNameA(nullptr, self.data(), MAX_PATH);
    // The downloaded engine stays in the temporary folder under its download name, for the stub to
    // take from there.
    const std::string download = Temp(DownloadFileName("olvex.dll", 7, kUpdateEngineDll));
    // The parameters are the running module's path and the downloaded engine's path, each in
    // double quotes, with one space between.
    EXPECT_EQ(starts, std::vector<std::string>{App("Swavel.exe") + "|\"" + self.data() + "\" \"" +
                                               download + "\""});
    // The stub written into the application folder has the built stub's bytes.
    EXPECT_EQ(ReadFileBytes(app_ / "Swavel.exe"),
              ReadFileBytes(olvex::testing::WindowsPath(OLVEX_SWAP_STUB_PATH)));
    EXPECT_EQ(ReadFileBytes(download),
              std::vector<unsigned char>(new_engine.begin(), new_engine.end()));
}

TEST_F(UpdaterTest, EngineUpdateThatCannotStartIsNotRecorded) {
    PublishAndServe(1, {{"olvex.dll", kUpdateEngineDll, 7, EngineBytes()}});
    Install(1);
    // An engine update of an earlier run is on record.
    {
        // Version 5 goes on record, so the test can see a failed update give back the earlier
        // value rather than clear it.
        LocalUpdateDatabase database;
        database.Load(App("lfinfo.dat"));
        ASSERT_TRUE(database.SetVersion("olvex.dll", 5));
        ASSERT_GE(database.Save(App("lfinfo.dat")), 0);
    }
    // hInstApp values of 32 or less, each with the last-error text the updater gives for it.
    const struct {
        INT_PTR code;
        const char* error;
    } failures[] = {
        {0, "The system is out of resources."},
        {ERROR_FILE_NOT_FOUND, "The olvex update stub could not be found."},
        {ERROR_PATH_NOT_FOUND, "The olvex update stub path is invalid."},
        {ERROR_NOT_ENOUGH_MEMORY, "The system is out of memory."},
        {ERROR_BAD_FORMAT, "The olvex update stub is corrupt."},
        {ERROR_ACCESS_DENIED, "The olvex update stub failed to execute."},
    };
    for (const auto& failure : failures) {
        SCOPED_TRACE(failure.error);
        const auto updater = MakeUpdater();
        int starts = 0;
        Inside(updater).SetSwapStubStarter([&](const std::string&, const std::string&) {
            ++starts;
            // Inside the starter the new version is already recorded; it is taken back after the
            // starter answers a failure.
            EXPECT_EQ(RecordedVersion("olvex.dll"), 7);
            return failure.code;
        });
        ASSERT_EQ(Download(updater, nullptr), 1);
        // A stub that did not start applies nothing.
        EXPECT_EQ(Apply(updater), 0);
        EXPECT_EQ(starts, 1);
        EXPECT_EQ(LastError(updater), failure.error);
        // Taken back: the earlier record and the definitions' are as they were.
        EXPECT_EQ(RecordedVersion("olvex.dll"), 5);
        EXPECT_EQ(RecordedVersion("qzinfo.dat"), kOldest);
        EXPECT_EQ(Check(MakeUpdater()).count, 1);  // still due
    }

    // A folder where the stub would go: it cannot be written, and nothing
    // is started.
    fs::remove(app_ / "Swavel.exe");
    fs::create_directories(app_ / "Swavel.exe");
    const auto updater = MakeUpdater();
    Inside(updater).SetSwapStubStarter([](const std::string&, const std::string&) -> INT_PTR {
        ADD_FAILURE() << "started a stub that was not written";
        return 42;
    });
    ASSERT_EQ(Download(updater, nullptr), 1);
    EXPECT_EQ(Apply(updater), 0);
    EXPECT_EQ(LastError(updater), "The olvex update stub could not be written.");
    EXPECT_EQ(RecordedVersion("olvex.dll"), 5);
}

// A download that is no engine the stub would install (not a DLL, or a DLL
// that cannot register itself) is refused before anything is written or
// started: not recorded, not counted, and not left behind.
TEST_F(UpdaterTest, EngineDownloadTheStubWouldRefuseIsNotRecorded) {
    const auto empty_module = ReadFileBytes(olvex::testing::WindowsPath(OLVEX_UPDATE_TEST_PROGRAM));
    // Two kinds: five bytes that begin like an executable and hold nothing more, and a real module
    // that is no engine.
    for (const auto& bytes :
         {std::vector<std::uint8_t>{'M', 'Z', 'n', 'e', 'w'},
          std::vector<std::uint8_t>(empty_module.begin(), empty_module.end())}) {
        PublishAndServe(1, {{"olvex.dll", kUpdateEngineDll, 7, bytes}});
        Install(1);
        const auto updater = MakeUpdater();
        Inside(updater).SetSwapStubStarter([](const std::string&, const std::string&) -> INT_PTR {
            ADD_FAILURE() << "started the stub for a refused engine";
            return 42;
        });
        ASSERT_EQ(Download(updater, nullptr), 1);
        const std::string download = Temp(DownloadFileName("olvex.dll", 7, kUpdateEngineDll));
        EXPECT_EQ(Apply(updater), 0);
        // The refusal names the downloaded file by its full path.
        EXPECT_EQ(LastError(updater),
                  "Error applying update, " + download + " is not a usable engine.");
        EXPECT_EQ(RecordedVersion("olvex.dll"), -1);
        // The refused download is removed, and no stub was written.
        EXPECT_FALSE(fs::exists(download));
        EXPECT_FALSE(fs::exists(app_ / "Swavel.exe"));
        EXPECT_EQ(Check(MakeUpdater()).count, 1);  // still due
    }
}

// The asynchronous download: the same events as the synchronous call, a
// cooperative stop, and no handle left behind.
TEST_F(UpdaterTest, AsynchronousDownloadSendsTheSameEvents) {
    PublishAndServe(3, {{"langv5.dat", kUpdateCopyFile, 3, AsBytes(kLanguage)}});
    Install(1);
    RecordingCallback sync_events;
    // Seven: two delta groups of three and the language file.
    EXPECT_EQ(Download(MakeUpdater(), &sync_events), 7);
    // Cleared so the asynchronous download fetches everything again and sends the full set of
    // events.
    for (const auto& name : TempFiles())
        fs::remove(temp_ / name);

    RecordingCallback async_events;
    {
        const auto updater = MakeUpdater();
        com::ComPtr<IThreadControl> control;
        ASSERT_EQ(
            updater->DownloadUpdatesAsync(Bstr(temp_.string()).Get(), &async_events, control.Put()),
            S_OK);
        ASSERT_TRUE(control) << LastError(updater);
        // Blocks until the download thread ends, so the events are complete for the comparison.
        EXPECT_EQ(control->WaitForCompletion(), S_OK);
        VARIANT_BOOL running = VARIANT_TRUE;
        EXPECT_EQ(control->IsRunning(&running), S_OK);
        EXPECT_EQ(running, VARIANT_FALSE);
        EXPECT_EQ(Apply(updater), 7);
    }
    EXPECT_EQ(async_events.Events(), sync_events.Events());
    EXPECT_EQ(async_events.References(), 1u);  // the thread let go of the callback
    // The set is built again only to get the published whole files that ExpectNewestDefinitions
    // compares against.
    ExpectNewestDefinitions(Publish(3));
}

TEST_F(UpdaterTest, StopEndsAnAsynchronousDownloadWithNoLaterEvent) {
    // The first file is large and arrives slowly, a piece at a time.
    PublishAndServe(3, {{"big.bin", kUpdateCopyFile, 1, olvex::testing::PatternBytes(64 * 1024)}});
    // The test server answers big.bin slowly in 4096-byte pieces, so Stop lands in the middle of
    // the file.
    server_.SetRules("/u/big.bin slow=100 chunk=4096\n");
    RecordingCallback callback;
    // Shared and atomic, because the callback runs on the download thread while the test polls it.
    const auto arriving = std::make_shared<std::atomic<bool>>(false);
    callback.on_download_progress = [arriving](const std::string& file, long) {
        if (file == "big.bin")
            *arriving = true;
        return true;
    };
    const auto updater = MakeUpdater();
    com::ComPtr<IThreadControl> control;
    ASSERT_EQ(updater->DownloadUpdatesAsync(Bstr(temp_.string()).Get(), &callback, control.Put()),
              S_OK);
    ASSERT_TRUE(control);
    // Waits up to about six seconds for the first progress report on big.bin.
    for (int i = 0; i < 600 && !*arriving; ++i)
        Sleep(10);
    ASSERT_TRUE(*arriving);
    // Stop returns with the thread ended, which IsRunning confirms.
    EXPECT_EQ(control->Stop(), S_OK);
    const auto at_stop = callback.Events();
    VARIANT_BOOL running = VARIANT_TRUE;
    EXPECT_EQ(control->IsRunning(&running), S_OK);
    EXPECT_EQ(running, VARIANT_FALSE);
    Sleep(300);  // truly a time: nothing comes after the stop
    EXPECT_EQ(callback.Events(), at_stop);
    // UpdateBegin, DownloadStarting and one merged progress line, and nothing after them.
    ASSERT_EQ(at_stop.size(), 3u) << ::testing::PrintToString(at_stop);
    EXPECT_EQ(at_stop[1], "DownloadStarting big.bin 65536");
    EXPECT_EQ(at_stop[2].rfind("DownloadProgress big.bin ", 0), 0u) << at_stop[2];
    // The file had not arrived whole when the stop came.
    EXPECT_NE(at_stop[2], "DownloadProgress big.bin 65536 65536");
    // Nothing is left of the file cut short.
    EXPECT_EQ(TempFiles(), std::vector<std::string>{});
    EXPECT_EQ(callback.References(), 1u);

    // The updater is free again.
    server_.SetRules("");
    // Four: the three whole files and big.bin, since nothing is installed in this test.
    EXPECT_EQ(Download(updater, nullptr), 4);
}

TEST_F(UpdaterTest, NoHandleLeftBehindOverFiftyAsynchronousDownloads) {
    PublishAndServe(1, {{"notes.txt", kUpdateCopyFile, 2, AsBytes("notes")}});
    Install(1);
    const auto updater = MakeUpdater();
    const auto run = [&] {
        RecordingCallback callback;
        com::ComPtr<IThreadControl> control;
        ASSERT_EQ(
            updater->DownloadUpdatesAsync(Bstr(temp_.string()).Get(), &callback, control.Put()),
            S_OK);
        ASSERT_TRUE(control);
        control->WaitForCompletion();
        control.Reset();
        // Five bytes, the size of the notes text.
        ASSERT_EQ(callback.Events().back(), "UpdateComplete 1 5");
    };
    run();
    // Two runs first, so what the libraries set up once is already counted in the baseline.
    run();  // WinINet and COM have set up what they keep
    // Handles are counted only after the warm-up, so a leak of one per download would show as
    // about fifty more.
    const DWORD before = olvex::testing::OpenHandleCount();
    ASSERT_GT(before, 0u);
    for (int i = 0; i < 50; ++i)
        run();
    const DWORD after = olvex::testing::OpenHandleCount();
    RecordProperty("handles_before", static_cast<int>(before));
    RecordProperty("handles_after", static_cast<int>(after));
    // Three handles of margin for counts that move on their own.
    EXPECT_LE(after, before + 3) << "before " << before << ", after " << after;
}

}  // namespace
}  // namespace olvex
