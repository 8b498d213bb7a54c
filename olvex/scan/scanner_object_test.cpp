// The scanner object under Wine, through IScanner: properties and
// initialisation, folder scans of a planted tree with definitions made by
// the publisher (the event sequence against a golden list, the kinds of
// detection, filters, recursion, exclusions, the user's stop), single-file
// scans, and archives written by zipfile and Info-ZIP, hostile ones
// included, with the temporary folder checked empty after each.
#include "olvex/scan/scanner_object.h"

#include <psapi.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <optional>

#include "olvex/com/bstr.h"
#include "olvex/com/com_ptr.h"
#include "olvex/com/engine_class.h"
#include "olvex/core/crc32.h"
#include "olvex/core/dat_test_support.h"
#include "olvex/core/engine_log.h"
#include "olvex/core/file_io.h"
#include "olvex/core/md5.h"
#include "olvex/core/process_dat_database.h"
#include "olvex/core/system_path_name.h"
#include "olvex/scan/scanner_com_test_support.h"
#include "testing/windows_test_support.h"

namespace olvex {
namespace {

using com::ComPtr;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAreArray;
using Lines = std::vector<std::wstring>;

using scan_test::Bstr;
using scan_test::LastErrorCode;
using scan_test::LastErrorText;
using scan_test::TextOf;
using scan_test::Wide;

// The client's callback: every event as one line; ShouldScanContinue
// answers by the question's number.
class Sink final : public IScannerCallback {
  public:
    // Each event becomes one line, appended in the order the scanner sends it, so a test can
    // compare the whole list against an expected sequence or filter it with Only.
    Lines lines;
    // Given the 1-based number of the question being asked; when it answers false the scan is told
    // to stop, and when no function is set go_on is left as the scanner passed it.
    std::function<bool(int)> should_continue;
    // When false, questions are still counted and still answered but leave no line, for walks
    // whose number of questions a test does not want to pin down.
    bool record_questions = true;

    // TearDown expects zero here after the scanner is released, which shows the scanner dropped
    // every reference it took.
    ULONG References() const { return references_; }

    // Answers only for IUnknown and IScannerCallback and adds a reference the caller must release;
    // any other interface gets a null pointer and E_NOINTERFACE.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IScannerCallback)) {
            *object = static_cast<IScannerCallback*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // Owned by the test: counted, never deleted here.
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    // Only the count falls, with no delete, because the sink is a test member or a local whose
    // lifetime the test controls.
    ULONG STDMETHODCALLTYPE Release() override { return --references_; }

    HRESULT STDMETHODCALLTYPE ScanComplete() override {
        lines.push_back(L"ScanComplete");
        return S_OK;
    }
    // The reason is kept after the event name, e.g. "ScanAborted Aborted by user." for a stop
    // asked through ShouldScanContinue.
    HRESULT STDMETHODCALLTYPE ScanAborted(BSTR reason) override {
        lines.push_back(L"ScanAborted " + TextOf(reason));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE FinishedItem(BSTR location) override {
        lines.push_back(L"FinishedItem " + TextOf(location));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE StartingItem(BSTR location) override {
        lines.push_back(L"StartingItem " + TextOf(location));
        return S_OK;
    }
    // The id and the location are separated by single spaces, e.g. "PestDetected 1001 File
    // \"<root>\\tree\\a.exe\"".
    HRESULT STDMETHODCALLTYPE PestDetected(LONG pest_id, BSTR location) override {
        lines.push_back(L"PestDetected " + std::to_wstring(pest_id) + L" " + TextOf(location));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ShouldScanContinue(VARIANT_BOOL* go_on) override {
        // Counted before anything is recorded, so the numbering runs 1, 2, 3 whether or not
        // record_questions keeps the lines.
        ++questions_;
        if (record_questions)
            lines.push_back(L"ShouldScanContinue");
        // Only ever writes VARIANT_FALSE, never VARIANT_TRUE, so a continuing scan depends on the
        // value the scanner preset.
        if (should_continue && !should_continue(questions_))
            *go_on = VARIANT_FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE VerboseInformation(BSTR message) override {
        lines.push_back(L"VerboseInformation " + TextOf(message));
        return S_OK;
    }

    // Keeps every line starting with the prefix in arrival order, e.g. Only(L"PestDetected")
    // leaves just the detections.
    Lines Only(std::wstring_view prefix) const {
        Lines kept;
        for (const auto& line : lines) {
            if (std::wstring_view(line).starts_with(prefix))
                kept.push_back(line);
        }
        return kept;
    }
    // Also resets the question count, so a should_continue function sees numbering start again at
    // 1 in each case of a table-driven test.
    void Clear() {
        lines.clear();
        questions_ = 0;
    }

  private:
    // Atomic, so references taken or dropped on more than one thread are counted without a race.
    std::atomic<ULONG> references_{0};
    int questions_ = 0;
};

// Prints the head CRC from GetFileHeadCrc32 as eight zero-padded lowercase hex digits, the form a
// published "signature ... crc" line carries; if reading fails the test fails and "00000000" comes
// back.
std::string HeadCrcHex(const std::string& path) {
    std::uint32_t crc = 0;
    EXPECT_TRUE(GetFileHeadCrc32(path, crc)) << path;
    char text[16];
    std::snprintf(text, sizeof(text), "%08x", crc);
    return text;
}

// Whole-file MD5 in hex, used by the 1002 signature, which needs both a head CRC and an MD5 to
// match.
std::string Md5Hex(const std::string& path) {
    Md5Digest digest{};
    EXPECT_TRUE(CMD5Hasher().HashFileByName(path, digest)) << path;
    return DigestToHex(digest);
}

// Resolves a fixture under the test data "archives" folder into a Windows path, narrowed for the
// ANSI APIs the tests call.
std::string Fixture(const std::string& name) {
    return testing::Narrow(
        testing::WindowsPath(std::string(OLVEX_TEST_DATA_DIR) + "/archives/" + name));
}

class ScannerObjectTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A single-threaded apartment for the engine objects; TearDown pairs it with
        // CoUninitialize after every COM object is gone.
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        root_ = scratch_.path().string();
        // defs holds the published definitions, tmp the archive scratch files, exclusions the
        // excluder's store, pf\OlvexTest the path-listed pest, and tree\s the nested folder of the
        // planted tree.
        for (const char* folder : {"defs", "tmp", "exclusions", "pf\\OlvexTest", "tree\\s"})
            std::filesystem::create_directories(scratch_.path() / folder);
        // Archive scans put their temporary files here, so a test sees them.
        char previous[MAX_PATH + 1] = {};
        // The old TMP is kept only when it was set, so TearDown can put it back, or remove the
        // variable by passing nullptr.
        if (GetEnvironmentVariableA("TMP", previous, sizeof(previous)) > 0)
            previous_tmp_ = previous;
        // Pointing TMP at the scratch tmp folder is what lets TemporaryFolderEmpty check that an
        // archive scan left no files behind.
        SetEnvironmentVariableA("TMP", Path("tmp").c_str());

        // The fake special folders map the Program Files CSIDL to the scratch pf folder, so
        // "%PROGRAM_FILES%" in the file line of the definitions resolves inside the scratch tree.
        folders_.shell = {{kCsidlProgramFiles, Path("pf")}};
        // The process-wide definitions database, scoped to this test; TearDown resets it only
        // after the scanner has been released.
        database_.emplace(&folders_);
        crc_pest_ = Fixture("crc_pest.exe");
        md5_pest_ = Fixture("md5_pest.exe");
        // Four pests: 1001 matched by head CRC alone, 1002 by head CRC plus MD5, 1003 by a listed
        // path, and 1004 by a cookie domain. The CRC and MD5 are computed from the fixture files
        // themselves, so those fixtures always match.
        testing::PublishSource(Path("defs"),
                               "block 2004-03-15 09:40:00\n"
                               "pest 1001 \"Test.CrcOnly\" \"Adware\"\n"
                               "pest 1002 \"Test.CrcMd5\" \"Spyware\"\n"
                               "pest 1003 \"Test.Listed\" \"Dialer\"\n"
                               "pest 1004 \"Test.Cookie\" \"Tracking Cookie\"\n"
                               "signature 1001 crc " +
                                   HeadCrcHex(crc_pest_) +
                                   "\n"
                                   "signature 1002 crc " +
                                   HeadCrcHex(md5_pest_) + " md5 " + Md5Hex(md5_pest_) +
                                   "\n"
                                   "file 1003 \"%PROGRAM_FILES%\\OlvexTest\\listed.exe\"\n"
                                   "cookie 1004 \"tracker.example\"\n");
        // The scanner starts uninitialised; each test decides whether and how to initialise it.
        ASSERT_EQ(com::CreateEngineObject(CLSID_Scanner, scanner_.Put()), S_OK);
    }

    void TearDown() override {
        // Released first, so the sink's count can be checked at zero before anything the scanner
        // might still use is taken down.
        scanner_.Reset();
        EXPECT_EQ(sink_.References(), 0u);
        SetEnvironmentVariableA("TMP", previous_tmp_ ? previous_tmp_->c_str() : nullptr);
        database_.reset();
        CoUninitialize();
    }

    // Joins with a backslash, e.g. Path("tree\\s") gives "<root>\\tree\\s".
    std::string Path(const std::string& relative) const { return root_ + "\\" + relative; }

    void Copy(const std::string& from, const std::string& relative) {
        // TRUE makes the copy fail if the target exists, so a planted file never quietly replaces
        // another.
        ASSERT_TRUE(CopyFileA(from.c_str(), Path(relative).c_str(), TRUE)) << relative;
    }
    void Write(const std::string& relative, const std::string& text) {
        ASSERT_EQ(WriteWholeFile(Path(relative),
                                 {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}),
                  FileError::kNone);
    }

    bool Initialize(const std::string& exclusions = {}) {
        // Preset to 7, which is neither VARIANT_TRUE nor VARIANT_FALSE, so true comes back only if
        // the scanner itself wrote VARIANT_TRUE.
        VARIANT_BOOL ok = 7;
        if (exclusions.empty())
            EXPECT_EQ(scanner_->Initialize(Bstr(Path("defs")).Get(), &ok), S_OK);
        else
            EXPECT_EQ(scanner_->InitializeEx(Bstr(Path("defs")).Get(), Bstr(exclusions).Get(),
                                             Bstr(exclusions).Get(), &ok),
                      S_OK);
        return ok == VARIANT_TRUE;
    }
    void UseSink() { ASSERT_EQ(scanner_->put_Callback(&sink_), S_OK); }

    bool ScanFolder(const std::string& folder, VARIANT_BOOL recurse) {
        VARIANT_BOOL ok = 7;
        EXPECT_EQ(scanner_->ScanFolder(Bstr(folder).Get(), recurse, &ok), S_OK);
        return ok == VARIANT_TRUE;
    }
    // Returns nullopt when the success flag is not VARIANT_TRUE, otherwise the verdict;
    // EXPECT_FALSE on this optional therefore passes only for a failed scan, since an engaged
    // false converts to true.
    std::optional<bool> ScanFileEx(const std::string& file) {
        VARIANT_BOOL ok = 7, pest = 7;
        EXPECT_EQ(scanner_->ScanFileEx(Bstr(file).Get(), &pest, &ok), S_OK);
        if (ok != VARIANT_TRUE)
            return std::nullopt;
        return pest == VARIANT_TRUE;
    }
    void PutFilters(const std::wstring& filters) {
        ASSERT_EQ(scanner_->put_bsScanFilters(Bstr(filters).Get()), S_OK);
    }
    std::wstring LastError() { return LastErrorText(scanner_.Get()); }
    LONG LastCode() { return LastErrorCode(scanner_.Get()); }
    // Archive scans extract into this folder, and every archive test expects it to be empty again
    // afterwards.
    bool TemporaryFolderEmpty() const { return std::filesystem::is_empty(scratch_.path() / "tmp"); }

    // The location text as the scanner reports it, e.g. File "<root>\\tree\\a.exe", quotes
    // included.
    std::wstring FileAt(const std::string& relative) const {
        return L"File \"" + Wide(Path(relative)) + L"\"";
    }
    std::wstring FolderAt(const std::string& relative) const {
        return L"Folder \"" + Wide(Path(relative)) + L"\"";
    }

    testing::ScratchDir scratch_;
    std::string root_;
    std::optional<std::string> previous_tmp_;
    testing::FakeSpecialFolders folders_;
    // Optional, so TearDown can destroy it at a chosen point rather than in member order.
    std::optional<ScopedProcessDatDatabase> database_;
    std::string crc_pest_, md5_pest_;
    // Declared before scanner_, so members are destroyed with the scanner first and the sink still
    // alive while its references are dropped.
    Sink sink_;
    ComPtr<IScanner> scanner_;
};

TEST_F(ScannerObjectTest, BeforeInitialisationScansAreRefusedWithoutEvents) {
    UseSink();
    VARIANT_BOOL flag = 7;
    // A new scanner reports not initialised.
    EXPECT_EQ(scanner_->IsInitialized(&flag), S_OK);
    EXPECT_EQ(flag, VARIANT_FALSE);
    // A refused scan sets "Not initialized." with code 9 and, as the empty line list below shows,
    // sends no event, not even ScanComplete.
    EXPECT_FALSE(ScanFolder(Path("tree"), VARIANT_TRUE));
    EXPECT_EQ(LastError(), L"Not initialized.");
    EXPECT_EQ(LastCode(), 9);
    // Passes only on nullopt, i.e. the success flag was not set.
    EXPECT_FALSE(ScanFileEx(crc_pest_));
    EXPECT_THAT(sink_.lines, IsEmpty());
    LONG id = 7;
    // A non-null value that is never dereferenced, so the check below proves the scanner wrote
    // nullptr.
    BSTR location = reinterpret_cast<BSTR>(1);
    EXPECT_EQ(scanner_->GetNextDetectedItem(&id, &location), S_OK);
    EXPECT_EQ(id, 0);
    EXPECT_EQ(location, nullptr);
}

TEST_F(ScannerObjectTest, PropertiesAndTheirResetByInitialisation) {
    VARIANT_BOOL flag = 7;
    // Only VARIANT_TRUE puts true.
    EXPECT_EQ(scanner_->put_vbScanAllUsers(1), S_OK);
    scanner_->get_vbScanAllUsers(&flag);
    EXPECT_EQ(flag, VARIANT_FALSE);
    scanner_->put_vbScanAllUsers(VARIANT_TRUE);
    scanner_->get_vbScanAllUsers(&flag);
    EXPECT_EQ(flag, VARIANT_TRUE);
    // Two names, one flag.
    scanner_->put_bMemScanModules(VARIANT_TRUE);
    scanner_->get_vbMemScanModules(&flag);
    EXPECT_EQ(flag, VARIANT_TRUE);
    scanner_->put_vbDeepScan(VARIANT_TRUE);
    scanner_->get_bDeepScan(&flag);
    EXPECT_EQ(flag, VARIANT_TRUE);
    // The log value is kept as put.
    scanner_->put_vbLogEnabled(5);
    scanner_->get_vbLogEnabled(&flag);
    EXPECT_EQ(flag, 5);
    scanner_->put_bsLanguage(Bstr(L"Deutsch").Get());
    BSTR text = nullptr;
    scanner_->get_bsLanguage(&text);
    EXPECT_EQ(TextOf(text), L"Deutsch");
    SysFreeString(text);
    // A filter piece over 259 characters fails and leaves "*.*" in its place.
    EXPECT_EQ(scanner_->put_bsScanFilters(Bstr(L"*.exe;" + std::wstring(260, L'a')).Get()), E_FAIL);
    PutFilters(L"*.exe");

    ASSERT_TRUE(Initialize());
    // Initialisation discards the "*.exe" put before it and goes back to "*.*"; deep scan returns
    // to false and logging to VARIANT_TRUE.
    scanner_->get_bsScanFilters(&text);
    EXPECT_EQ(TextOf(text), L"*.*");
    SysFreeString(text);
    scanner_->get_vbDeepScan(&flag);
    EXPECT_EQ(flag, VARIANT_FALSE);
    scanner_->get_vbLogEnabled(&flag);
    EXPECT_EQ(flag, VARIANT_TRUE);
    // A successful initialisation also resets the last error to "Success." with code 0.
    EXPECT_EQ(LastError(), L"Success.");
    EXPECT_EQ(LastCode(), 0);
}

TEST_F(ScannerObjectTest, DefinitionsLoadOncePerProcess) {
    VARIANT_BOOL ok = 7;
    // A folder with no definitions fails with a nonzero code and leaves the scanner uninitialised,
    // so the folder scan below is refused with 9.
    EXPECT_EQ(scanner_->Initialize(Bstr(Path("missing")).Get(), &ok), S_OK);
    EXPECT_EQ(ok, VARIANT_FALSE);
    EXPECT_NE(LastCode(), 0);
    EXPECT_NE(LastError(), L"Success.");
    scanner_->IsInitialized(&ok);
    EXPECT_EQ(ok, VARIANT_FALSE);
    EXPECT_FALSE(ScanFolder(Path("tree"), VARIANT_TRUE));
    EXPECT_EQ(LastCode(), 9);

    ASSERT_TRUE(Initialize());
    // A second scanner naming another folder uses what is loaded.
    ComPtr<IScanner> second;
    ASSERT_EQ(com::CreateEngineObject(CLSID_Scanner, second.Put()), S_OK);
    // The second scanner is given a folder that does not exist and still succeeds, because the
    // definitions loaded by the first are reused.
    EXPECT_EQ(second->Initialize(Bstr(Path("missing")).Get(), &ok), S_OK);
    EXPECT_EQ(ok, VARIANT_TRUE);
}

TEST_F(ScannerObjectTest, CallbackIsHeldByACountedReference) {
    EXPECT_EQ(scanner_->put_Callback(&sink_), S_OK);
    // put_Callback takes one reference.
    EXPECT_EQ(sink_.References(), 1u);
    IScannerCallback* got = nullptr;
    EXPECT_EQ(scanner_->get_Callback(&got), S_OK);
    EXPECT_EQ(got, &sink_);
    // get_Callback adds one for the caller, released just below.
    EXPECT_EQ(sink_.References(), 2u);
    got->Release();
    Sink other;
    scanner_->put_Callback(&other);
    // Replacing the callback drops the old one's reference and takes one on the new one; putting
    // nullptr drops that too.
    EXPECT_EQ(sink_.References(), 0u);
    EXPECT_EQ(other.References(), 1u);
    scanner_->put_Callback(nullptr);
    EXPECT_EQ(other.References(), 0u);
    scanner_->get_Callback(&got);
    EXPECT_EQ(got, nullptr);
    // Held to the end of the scanner.
    scanner_->put_Callback(&sink_);
    // Releasing the scanner releases the callback it still holds.
    scanner_.Reset();
    EXPECT_EQ(sink_.References(), 0u);
}

TEST_F(ScannerObjectTest, EventSequenceOfASmallTreeMatchesTheGoldenList) {
    Copy(crc_pest_, "tree\\a.exe");
    Copy(md5_pest_, "tree\\s\\c.exe");
    ASSERT_TRUE(Initialize());
    UseSink();
    EXPECT_TRUE(ScanFolder(Path("tree"), VARIANT_TRUE));
    // The verbose notice sent before each detection that goes through the exclusion check.
    const std::wstring check = L"VerboseInformation IScanner::DetectWithExclusionCheck invoked.";
    // Every entry of a folder, "." and ".." included, gets a ShouldScanContinue question; a
    // subfolder is finished before its parent, and ScanComplete comes last.
    EXPECT_THAT(sink_.lines, ElementsAreArray(Lines{
                                 L"StartingItem " + FolderAt("tree"),
                                 L"ShouldScanContinue",  // .
                                 L"ShouldScanContinue",  // ..
                                 L"ShouldScanContinue",  // a.exe
                                 L"StartingItem " + FileAt("tree\\a.exe"),
                                 check,
                                 L"PestDetected 1001 " + FileAt("tree\\a.exe"),
                                 L"FinishedItem " + FileAt("tree\\a.exe"),
                                 L"ShouldScanContinue",  // s
                                 L"StartingItem " + FolderAt("tree\\s"),
                                 L"ShouldScanContinue",
                                 L"ShouldScanContinue",
                                 L"ShouldScanContinue",
                                 L"StartingItem " + FileAt("tree\\s\\c.exe"),
                                 check,
                                 L"PestDetected 1002 " + FileAt("tree\\s\\c.exe"),
                                 L"FinishedItem " + FileAt("tree\\s\\c.exe"),
                                 L"FinishedItem " + FolderAt("tree\\s"),
                                 L"FinishedItem " + FolderAt("tree"),
                                 L"ScanComplete",
                             }));
}

// The planted tree: a.exe is the CRC pest; b.txt, README and s\\c.exe are copies of the MD5 pest;
// lookalike.exe shares that head but not its MD5; clean.dll and listed.exe are plain text.
class PlantedTreeTest : public ScannerObjectTest {
  protected:
    void SetUp() override {
        ScannerObjectTest::SetUp();
        Copy(crc_pest_, "tree\\a.exe");
        Copy(md5_pest_, "tree\\b.txt");
        Copy(md5_pest_, "tree\\README");
        Copy(md5_pest_, "tree\\s\\c.exe");
        auto bytes = ReadWholeFile(md5_pest_).bytes;
        // Its head CRC still matches 1002's, so only the MD5 step rejects it: the detection test
        // expects three 1002 findings, not four.
        bytes[4000] ^= 0xFF;  // the same head, another MD5
        ASSERT_EQ(WriteWholeFile(Path("tree\\s\\lookalike.exe"), bytes), FileError::kNone);
        Write("tree\\s\\clean.dll", "nothing to see");
        Write("pf\\OlvexTest\\listed.exe", "listed by its path only");
    }

    // The files that got a StartingItem, by path below the root.
    Lines Scanned() const {
        // Only file StartingItems are collected, because the prefix includes "File".
        Lines files;
        const std::wstring prefix = L"StartingItem File \"" + Wide(root_) + L"\\";
        for (const auto& line : sink_.lines) {
            if (line.starts_with(prefix))
                files.push_back(line.substr(prefix.size(), line.size() - prefix.size() - 1));
        }
        // Sorted ordinally, so walk order does not matter and "tree\\README" comes before
        // "tree\\a.exe" ('R' precedes 'a').
        std::sort(files.begin(), files.end());
        return files;
    }
};

TEST_F(PlantedTreeTest, FindsPestsByCrcByMd5AndByListedPath) {
    ASSERT_TRUE(Initialize());
    UseSink();
    EXPECT_TRUE(ScanFolder(Path("tree"), VARIANT_TRUE));
    EXPECT_TRUE(ScanFolder(Path("pf"), VARIANT_TRUE));
    // Detection is by content, so b.txt and README are found despite their names, and listed.exe
    // is found by its path alone; each of the two scans ends with its own ScanComplete.
    EXPECT_THAT(sink_.Only(L"PestDetected"),
                UnorderedElementsAreArray(Lines{
                    L"PestDetected 1001 " + FileAt("tree\\a.exe"),
                    L"PestDetected 1002 " + FileAt("tree\\b.txt"),
                    L"PestDetected 1002 " + FileAt("tree\\README"),
                    L"PestDetected 1002 " + FileAt("tree\\s\\c.exe"),
                    L"PestDetected 1003 " + FileAt("pf\\OlvexTest\\listed.exe"),
                }));
    EXPECT_EQ(sink_.Only(L"ScanComplete").size(), 2u);
}

TEST_F(PlantedTreeTest, FiltersRecursionAndTrailingBackslash) {
    struct Case {
        const wchar_t* filters;
        const char* folder;
        VARIANT_BOOL recurse;
        Lines scanned;
    };
    // Cases: "*.EXE" matches lowercase names; only VARIANT_TRUE (-1) recurses, so 1 stays at the
    // top; "!*.TXT" removes b.txt; a trailing backslash is accepted; and a pattern in the folder
    // argument limits the scan to matching files.
    const Case cases[] = {
        {L"*.EXE", "tree", 0, {L"tree\\a.exe"}},
        {L"*.EXE",
         "tree",
         VARIANT_TRUE,
         {L"tree\\a.exe", L"tree\\s\\c.exe", L"tree\\s\\lookalike.exe"}},
        {L"*.EXE", "tree", 1, {L"tree\\a.exe"}},  // only -1 recurses
        {L"*.*;!*.TXT", "tree", 0, {L"tree\\README", L"tree\\a.exe"}},
        {L"*.*",
         "tree\\",
         VARIANT_TRUE,
         {L"tree\\README", L"tree\\a.exe", L"tree\\b.txt", L"tree\\s\\c.exe", L"tree\\s\\clean.dll",
          L"tree\\s\\lookalike.exe"}},
        {L"*.*", "tree\\s\\*.dll", VARIANT_TRUE, {L"tree\\s\\clean.dll"}},
    };
    ASSERT_TRUE(Initialize());
    UseSink();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Narrow(c.filters) + " " + c.folder + " " + std::to_string(c.recurse));
        // Cleared for each case, so Scanned sees only this case's events.
        sink_.Clear();
        PutFilters(c.filters);
        EXPECT_TRUE(ScanFolder(Path(c.folder), c.recurse));
        EXPECT_EQ(Scanned(), c.scanned);
    }
}

TEST_F(PlantedTreeTest, ExclusionsGiveTheirNoticesAndExcludedFoldersNoEvents) {
    {
        // Exclusions are stored through a separate excluder in the exclusions folder; its scope
        // ends here, releasing it before the scanner reads the same folder.
        ComPtr<IExcluder> excluder;
        ASSERT_EQ(com::CreateEngineObject(CLSID_Excluder, excluder.Put()), S_OK);
        VARIANT_BOOL ok = 7;
        ASSERT_EQ(excluder->Initialize(Bstr(Path("exclusions") + "\\").Get(), &ok), S_OK);
        ASSERT_EQ(ok, VARIANT_TRUE);
        for (const std::string& text :
             std::vector<std::string>{"PestId \"1001\"", "Path \"" + Path("tree\\s") + "\""}) {
            ComPtr<IExcludedItem> item;
            ASSERT_EQ(com::CreateEngineObject(CLSID_ExcludedItem, item.Put()), S_OK);
            item->SetString(Bstr(text).Get());
            ASSERT_EQ(excluder->AddExclusion(item.Get(), &ok), S_OK);
            ASSERT_EQ(ok, VARIANT_TRUE) << text;
        }
    }
    // Initialising with a path uses InitializeEx.
    ASSERT_TRUE(Initialize(Path("exclusions")));
    UseSink();
    EXPECT_TRUE(ScanFolder(Path("tree"), VARIANT_TRUE));
    // The excluded pest 1001 in a.exe is reported by this notice instead of a detection.
    EXPECT_THAT(sink_.Only(L"VerboseInformation Pest at"),
                ElementsAre(L"VerboseInformation Pest at " + FileAt("tree\\a.exe") +
                            L" was excluded from detection."));
    EXPECT_THAT(sink_.Only(L"PestDetected"),
                UnorderedElementsAreArray(Lines{L"PestDetected 1002 " + FileAt("tree\\b.txt"),
                                                L"PestDetected 1002 " + FileAt("tree\\README")}));
    // An excluded folder gets no event at all, not even a StartingItem, so c.exe's 1002 goes
    // unreported.
    for (const auto& line : sink_.lines)
        EXPECT_EQ(line.find(Wide(Path("tree\\s"))), std::wstring::npos) << testing::Narrow(line);
}

TEST_F(PlantedTreeTest, ShouldScanContinueStopsTheScan) {
    ASSERT_TRUE(Initialize());
    UseSink();
    // Stopping at the first question still ends with a successful flag, a FinishedItem for the
    // open folder, ScanAborted, and ScanComplete.
    sink_.should_continue = [](int) { return false; };
    EXPECT_TRUE(ScanFolder(Path("tree"), VARIANT_TRUE));
    EXPECT_THAT(sink_.lines, ElementsAre(L"StartingItem " + FolderAt("tree"), L"ShouldScanContinue",
                                         L"FinishedItem " + FolderAt("tree"),
                                         L"ScanAborted Aborted by user.", L"ScanComplete"));
}

TEST_F(PlantedTreeTest, WithoutCallbackFindingsWaitInTheList) {
    ASSERT_TRUE(Initialize());
    EXPECT_TRUE(ScanFolder(Path("tree"), VARIANT_TRUE));
    Lines found;
    LONG id = 0;
    BSTR location = nullptr;
    // Without a callback, the test expects each call to hand out another listed finding: four in
    // all (a.exe, b.txt, README, c.exe), then a null location with id 0.
    while (scanner_->GetFirstDetectedItem(&id, &location) == S_OK && location) {
        found.push_back(std::to_wstring(id) + L" " + TextOf(location));
        SysFreeString(location);
    }
    EXPECT_EQ(id, 0);
    EXPECT_EQ(found.size(), 4u);
    // A callback set afterwards gets nothing of them; a new initialisation
    // empties the list.
    EXPECT_TRUE(ScanFolder(Path("tree"), VARIANT_FALSE));
    ASSERT_TRUE(Initialize());
    EXPECT_EQ(scanner_->GetNextDetectedItem(&id, &location), S_OK);
    EXPECT_EQ(location, nullptr);
}

TEST_F(PlantedTreeTest, SingleFilesAndTheirVerdicts) {
    const std::string zip = Fixture("py_stored.zip");
    // A copy of the CRC pest under a cookie-style name, user@domain[1].txt.
    Copy(crc_pest_, "tree\\user@tracker.example[1].txt");
    ASSERT_TRUE(Initialize());
    UseSink();
    EXPECT_EQ(ScanFileEx(Path("tree\\a.exe")), true);
    // The stored zip holds the CRC pest as x.exe: the finding is reported with an "|x.exe"
    // location and a Confirmed certainty, yet the verdict for the archive itself is false.
    EXPECT_EQ(ScanFileEx(zip), false);
    EXPECT_THAT(sink_.Only(L"PestDetected"),
                ElementsAre(L"PestDetected 1001 " + FileAt("tree\\a.exe"),
                            L"PestDetected 1001 File \"" + Wide(zip) +
                                L"|x.exe\" Certainty \"Confirmed\""));
    // A cookie file is a cookie, checked as one only when asked to.
    sink_.Clear();
    const std::string cookie = Path("tree\\user@tracker.example[1].txt");
    // Left to the default, the cookie-named file yields no detection at all, not even by its
    // content's CRC.
    EXPECT_EQ(ScanFileEx(cookie), false);
    EXPECT_THAT(sink_.Only(L"PestDetected"), IsEmpty());
    scanner_->put_vbDetectCookiesAsFiles(VARIANT_TRUE);
    // With cookies checked as files, the domain matches pest 1004 and the verdict is true.
    EXPECT_EQ(ScanFileEx(cookie), true);
    EXPECT_THAT(sink_.Only(L"PestDetected"),
                ElementsAre(L"PestDetected 1004 Cookie \"tracker.example\" File \"" + Wide(cookie) +
                            L"\""));
    // A file the filters keep out still ends with ScanComplete.
    sink_.Clear();
    PutFilters(L"*.dll");
    // A file the filters exclude gets a false verdict while the scan still succeeds, as ScanFile
    // confirms below.
    EXPECT_EQ(ScanFileEx(Path("tree\\a.exe")), false);
    EXPECT_THAT(sink_.lines, ElementsAre(L"ScanComplete"));
    VARIANT_BOOL ok = 7;
    EXPECT_EQ(scanner_->ScanFile(Bstr(Path("tree\\a.exe")).Get(), &ok), S_OK);
    EXPECT_EQ(ok, VARIANT_TRUE);
}

TEST_F(ScannerObjectTest, TheWalkDoesNotFollowALinkOutOfItsFolder) {
    // Made by the test run around this program (reparse_tree.sh).
    const std::string tree =
        testing::Narrow(testing::WindowsPath(std::string(OLVEX_REPARSE_TREE_DIR) + "/tree"));
    // Checks that the link really leads somewhere, so the scan's silence about it proves it was
    // not followed.
    ASSERT_NE(GetFileAttributesA((tree + "\\link\\p.exe").c_str()), INVALID_FILE_ATTRIBUTES);
    ASSERT_TRUE(Initialize());
    UseSink();
    EXPECT_TRUE(ScanFolder(tree, VARIANT_TRUE));
    // Only real.exe is found, and the loop below checks that no event names anything under "link".
    EXPECT_THAT(sink_.Only(L"PestDetected"),
                ElementsAre(L"PestDetected 1001 File \"" + Wide(tree) + L"\\real.exe\""));
    for (const auto& line : sink_.lines)
        EXPECT_EQ(line.find(L"link"), std::wstring::npos) << testing::Narrow(line);
}

// Folders and files named with every kind of letter Windows allows, on the
// code page 1252 of the tests: letters it has (ü, é), a whole name outside
// it, one such letter in a longer name, and names whose code-page form
// ("Dat?") is a pattern matching a neighbour ("Datx") and each other. The
// scan ends, finds the pest in each and the one after them all ("zz"), and
// names each by a path that opens the file and whose real name is the
// file's.
TEST_F(ScannerObjectTest, FoldersOfEveryNameAreWalkedAndTheirPestsNamedByPathsThatOpen) {
    const std::wstring root = Wide(Path("names"));
    const std::wstring folders[] = {
        L"caf\u00e9 \u00fcber",             // inside the code page: named exactly
        L"\u4e2d\u6587\u6587\u4ef6\u5939",  // a whole name outside it
        L"abc\u4e2ddef",                    // one letter outside it
        L"Dat\u4e2d",                       // "Dat?": would match Datx and Dat<letter>1
        L"Dat\u4e2d1",
        L"Datx",
        L"zz",  // after them all
    };
    ASSERT_TRUE(CreateDirectoryW(root.c_str(), nullptr));
    std::vector<std::wstring> pests;
    for (const std::wstring& folder : folders) {
        const std::wstring path = root + L"\\" + folder;
        ASSERT_TRUE(CreateDirectoryW(path.c_str(), nullptr)) << testing::Narrow(folder);
        pests.push_back(path + L"\\p.exe");
        // Each folder gets two pests: a plain p.exe, and a name mixing é with a letter outside the
        // code page; with the deeper one that makes fifteen.
        pests.push_back(path + L"\\\u00e9\u4e2d.exe");
    }
    // A file of such a name in a folder of such a name, one level down.
    const std::wstring deep = root + L"\\" + folders[1] + L"\\\u6587";
    ASSERT_TRUE(CreateDirectoryW(deep.c_str(), nullptr));
    pests.push_back(deep + L"\\\u6587.exe");
    for (const std::wstring& pest : pests)
        ASSERT_TRUE(CopyFileW(Wide(crc_pest_).c_str(), pest.c_str(), TRUE))
            << testing::Narrow(pest);

    ASSERT_TRUE(Initialize());
    UseSink();
    // The number of questions depends on the names, so they are not recorded.
    sink_.record_questions = false;
    // A walk that went round a folder for ever is stopped, and fails below.
    sink_.should_continue = [](int question) { return question < 10000; };
    EXPECT_TRUE(ScanFolder(Path("names"), VARIANT_TRUE));
    EXPECT_THAT(sink_.Only(L"ScanAborted"), IsEmpty());
    EXPECT_EQ(sink_.lines.back(), L"ScanComplete");

    Lines expected;
    for (const std::wstring& pest : pests) {
        // The narrow name the engine would report for this wide path.
        const SystemName named = EngineSystemPath(pest);
        ASSERT_TRUE(named) << testing::Narrow(pest);
        expected.push_back(L"PestDetected 1001 File \"" + Wide(*named) + L"\"");
        // The name the engine reports opens the file, and its real name is
        // the file's own.
        EXPECT_NE(GetFileAttributesA(named->c_str()), INVALID_FILE_ATTRIBUTES) << *named;
        // No '?' means no letter was lost in conversion, and RealPathName maps the name back to
        // the original wide path.
        EXPECT_EQ(named->find('?'), std::string::npos) << *named;
        EXPECT_EQ(RealPathName(*named), pest) << *named;
    }
    EXPECT_THAT(sink_.Only(L"PestDetected"), UnorderedElementsAreArray(expected));
    // A name the code page holds is reported as it is.
    EXPECT_THAT(sink_.Only(L"PestDetected"),
                ::testing::Contains(L"PestDetected 1001 File \"" + root +
                                    L"\\caf\u00e9 \u00fcber\\p.exe\""));
    // Every place had a name: no problem was logged.
    EXPECT_FALSE(ReadWholeFile(Path("defs") + "\\Logs\\qzv5log.log")) << "a scan problem logged";
}

TEST_F(ScannerObjectTest, ArchivesFromZipfileAndInfoZip) {
    struct Case {
        const char* archive;
        bool deep;
        std::vector<std::pair<std::wstring, LONG>> found;  // inside the archive, pest id
    };
    const Case cases[] = {
        {"py_stored.zip", false, {{L"x.exe", 1001}}},
        {"py_deflate.zip", false, {{L"dir/y.dll", 1002}}},  // z.dll has another MD5
        {"py_zip64.zip", false, {{L"x.exe", 1001}}},
        {"py_utf8.zip", false, {{L"p\u00e9st.exe", 1001}}},
        {"py_descriptor.zip", false, {{L"x.exe", 1001}}},
        {"iz_deflate.zip", false, {{L"x.exe", 1001}}},
        {"iz_stored.zip", false, {{L"x.exe", 1001}}},
        {"iz_zip64.zip", false, {{L"x.exe", 1001}}},
        {"entries600.zip", false, {{L"e500.exe", 1001}}},  // e501.exe is past the limit
        {"inner.zip", false, {}},
        {"inner.zip", true, {{L"in.zip|x.exe", 1001}}},
        {"myzipfile.zip", true, {{L"MYZIPFILE.DAT|x.exe", 1001}}},
        {"nested12.zip", true, {}},
        {"nested11.zip",
         true,
         {{L"l2.zip|l3.zip|l4.zip|l5.zip|l6.zip|l7.zip|l8.zip|l9.zip|l10.zip|l11.zip|x.exe",
           1001}}},
    };
    ASSERT_TRUE(Initialize());
    UseSink();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.archive) + (c.deep ? " deep" : ""));
        sink_.Clear();
        // Set in every case, because the property carries over from one case to the next.
        scanner_->put_vbDeepScan(c.deep ? VARIANT_TRUE : VARIANT_FALSE);
        VARIANT_BOOL ok = 7;
        const std::string path = Fixture(c.archive);
        EXPECT_EQ(scanner_->ScanFile(Bstr(path).Get(), &ok), S_OK);
        Lines expected;
        for (const auto& [inside, id] : c.found)
            expected.push_back(L"PestDetected " + std::to_wstring(id) + L" File \"" + Wide(path) +
                               L"|" + inside + L"\" Certainty \"Confirmed\"");
        EXPECT_EQ(sink_.Only(L"PestDetected"), expected);
        // Checked after each archive, so a leftover extraction is tied to the case that made it.
        EXPECT_TRUE(TemporaryFolderEmpty());
    }
}

// The archive budget keeps a deep scan from reaching the pest in x.zip, and
// the scan says so: a notice to the client and a line in the engine log of
// the scanner's log folder, once.
TEST_F(ScannerObjectTest, AnArchiveScanCutShortByItsBudgetSaysSo) {
    ASSERT_TRUE(Initialize());
    UseSink();
    sink_.record_questions = false;
    scanner_->put_vbDeepScan(VARIANT_TRUE);
    const std::string path = Fixture("pest_past_budget.zip");
    VARIANT_BOOL ok = 7;
    EXPECT_EQ(scanner_->ScanFile(Bstr(path).Get(), &ok), S_OK);
    EXPECT_EQ(ok, VARIANT_TRUE);
    EXPECT_THAT(sink_.Only(L"PestDetected"), IsEmpty());
    // The 256th archive is the 254th leaf of b0.zip; the next is refused.
    const std::string cut = path + "|b0.zip|l254.zip";
    EXPECT_THAT(sink_.Only(L"VerboseInformation The scan"),
                ElementsAre(L"VerboseInformation The scan of Zip \"" + Wide(cut) +
                            L"\" was cut short: it reached the limit of 256 archives per scan."));
    EXPECT_TRUE(TemporaryFolderEmpty());

    // The log goes to defs\\Logs, the folder given to Initialize; exactly one line is expected,
    // naming the event, the cut path and the limit.
    const auto log = ReadWholeFile(Path("defs") + "\\Logs\\qzv5log.log");
    ASSERT_TRUE(log) << "no engine log";
    const std::string text(log.bytes.begin(), log.bytes.end());
    const auto lines = ReadLogLines(text);
    ASSERT_EQ(lines.size(), 1u) << text;
    EXPECT_NE(lines[0].find("Event \"Zip scan cut short\""), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("File \"" + cut + "\""), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("Limit \"256 archives per scan\""), std::string::npos) << lines[0];
}

TEST_F(ScannerObjectTest, HostileArchivesEndInBoundedMemoryWithNoResidue) {
    ASSERT_TRUE(Initialize());
    UseSink();
    sink_.record_questions = false;
    scanner_->put_vbDeepScan(VARIANT_TRUE);
    PROCESS_MEMORY_COUNTERS before{};
    // The psapi call needs cb set to the structure's size.
    before.cb = sizeof(before);
    ASSERT_TRUE(GetProcessMemoryInfo(GetCurrentProcess(), &before, sizeof(before)));
    for (const char* archive : {"bomb_honest.zip", "bomb_lying.zip", "bomb_md5.zip",
                                "bomb_nested.zip", "overlap.zip", "truncated.zip", "garbage.zip"}) {
        SCOPED_TRACE(archive);
        sink_.Clear();
        VARIANT_BOOL ok = 7;
        EXPECT_EQ(scanner_->ScanFile(Bstr(Fixture(archive)).Get(), &ok), S_OK);
        EXPECT_EQ(ok, VARIANT_TRUE);
        EXPECT_THAT(sink_.Only(L"PestDetected"), IsEmpty());
        // Every hostile archive still succeeds and ends with ScanComplete, with no detection and
        // nothing left in the temporary folder.
        EXPECT_EQ(sink_.lines.back(), L"ScanComplete");
        EXPECT_TRUE(TemporaryFolderEmpty());
    }
    PROCESS_MEMORY_COUNTERS after{};
    after.cb = sizeof(after);
    ASSERT_TRUE(GetProcessMemoryInfo(GetCurrentProcess(), &after, sizeof(after)));
    // The 100 MiB bomb is never inflated whole, and MD5s are streamed.
    EXPECT_LT(after.PeakWorkingSetSize, before.PeakWorkingSetSize + (64u << 20));
}

}  // namespace
}  // namespace olvex
