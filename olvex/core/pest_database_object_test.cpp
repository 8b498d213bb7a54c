// PestDatabase, PestRecord and the iterators through their interfaces, on
// the sample definitions and on sets made here, each test with a process
// database of its own; loading from a web folder against the test's HTTP
// server; the system's special folders through the OS-version seam.
#include "olvex/core/pest_database_object.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "olvex/com/bstr.h"
#include "olvex/com/com_ptr.h"
#include "olvex/com/engine_class.h"
#include "olvex/core/crc32.h"
#include "olvex/core/dat_test_support.h"
#include "olvex/core/definition_blocks.h"
#include "olvex/core/file_io.h"
#include "olvex/core/little_endian.h"
#include "olvex/core/md5.h"
#include "olvex/core/os_utilities.h"
#include "olvex/core/process_dat_database.h"
#include "olvex/core/scrambler.h"
#include "olvex/core/special_folders.h"
#include "olvex/olvex.h"
#include "testing/http_test_server.h"
#include "testing/windows_test_support.h"

namespace olvex {
namespace {

using com::ComPtr;
using testing::ScratchDir;

// A build path as this Windows program reaches it.
std::string BuildPath(const std::string& path) {
    // Turns a path given by the build into the Windows form this program opens, as narrow text.
    return testing::Narrow(testing::WindowsPath(path));
}

const std::string& SampleFolder() {
    // Computed once and shared by every test in the process.
    static const std::string folder = BuildPath(OLVEX_SAMPLE_DEFINITIONS_DIR);
    return folder;
}

std::string TestData(const std::string& name) {
    return BuildPath(std::string(OLVEX_TEST_DATA_DIR) + "/" + name);
}

// Owns a BSTR made from a narrow (ASCII) text; null stays null.
// A BSTR of the text's bytes widened one by one; null for null.
com::UniqueBstr Bstr(const char* text) {
    if (!text)
        return {};
    const std::wstring wide(text, text + std::strlen(text));
    return com::UniqueBstr(SysAllocString(wide.c_str()));
}
com::UniqueBstr Bstr(const std::string& text) {
    return Bstr(text.c_str());
}

// A BSTR out-parameter read as narrow text; "<null>" for null.
std::string Text(const com::UniqueBstr& text) {
    // Uses SysStringLen rather than stopping at a NUL, so an embedded zero would show in the
    // compared text.
    return text.Get() ? testing::Narrow(std::wstring(text.Get(), SysStringLen(text.Get())))
                      : "<null>";
}

std::string LastError(IPestDatabase* db) {
    com::UniqueBstr text;
    EXPECT_EQ(db->get_bsLastError(text.Put()), S_OK);
    return Text(text);
}

LONG LastCode(IPestDatabase* db) {
    // -2 is a value no member is expected to report, so a call that writes nothing is seen.
    LONG code = -2;
    EXPECT_EQ(db->get_nLastError(&code), S_OK);
    return code;
}

// "<id> <name> <category> <author> <description> <release date> <pvt>"
std::string Describe(IPestRecord* record) {
    if (!record)
        return "<none>";
    LONG id = 0;
    LONG pvt = 0;
    // Return values are ignored. A getter that writes nothing leaves 0 or a null BSTR, and Text
    // shows that as "<null>".
    record->get_nId(&id);
    record->get_nPvt(&pvt);
    com::UniqueBstr name, category, author, description, date;
    record->get_bsName(name.Put());
    record->get_bsCategory(category.Put());
    record->get_bsAuthor(author.Put());
    record->get_bsDescription(description.Put());
    record->get_bsReleaseDate(date.Put());
    return std::to_string(id) + " " + Text(name) + " " + Text(category) + " " + Text(author) + " " +
           Text(description) + " " + Text(date) + " " + std::to_string(pvt);
}

class PestDatabaseObjectTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Every test runs in a single-threaded apartment, and TearDown balances the call.
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    }
    void TearDown() override { CoUninitialize(); }

    static ComPtr<IPestDatabase> Make() {
        ComPtr<IPestDatabase> db;
        // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
        // returning void.
        EXPECT_EQ(com::CreateEngineObject(CLSID_PestDatabase, db.Put()), S_OK);
        return db;
    }
    static bool Initialize(IPestDatabase* db, const std::string& folder) {
        // 7 is neither VARIANT_TRUE nor VARIANT_FALSE, so the next check catches a member that
        // leaves the flag unwritten.
        VARIANT_BOOL success = 7;
        EXPECT_EQ(db->Initialize(Bstr(folder).Get(), &success), S_OK);
        EXPECT_TRUE(success == VARIANT_TRUE || success == VARIANT_FALSE);
        return success == VARIANT_TRUE;
    }
    static bool IsInitialized(IPestDatabase* db) {
        VARIANT_BOOL initialized = 7;
        EXPECT_EQ(db->IsInitialized(&initialized), S_OK);
        return initialized == VARIANT_TRUE;
    }
    static std::vector<std::string> CommonLocations(IPestDatabase* db) {
        std::vector<std::string> seen;
        LONG id = 0;
        com::UniqueBstr location;
        EXPECT_EQ(db->GetFirstCommonLocation(&id, location.Put()), S_OK);
        while (id != -1) {
            seen.push_back(std::to_string(id) + " " + Text(location));
            EXPECT_EQ(db->GetNextCommonLocation(&id, location.Put()), S_OK);
        }
        EXPECT_EQ(Text(location), "<null>");
        return seen;
    }

    // Gives each test its own process database, so a set loaded in one test is never seen by
    // another.
    ScopedProcessDatDatabase process_database_;
};

// The cookie, then the two keys in bucket order.
const std::vector<std::string> kSampleLocations = {
    R"(1003 Cookie "olvextest-tracker.example")",
    R"(1001 Key "hkey_current_user \Software\OlvexTest\Alpha")",
    R"(1001 Key "hkey_current_user \Software\Microsoft\Windows\CurrentVersion\Run" value "OlvexTestAlpha")",
};

TEST_F(PestDatabaseObjectTest, LoadsTheSampleSetAndAnswers) {
    const auto db = Make();
    // Before Initialize the members say so.
    EXPECT_FALSE(IsInitialized(db.Get()));
    ComPtr<IPestRecord> record;
    // An uninitialized object still returns S_OK. The failure shows as a null record and the
    // last-error text.
    EXPECT_EQ(db->GetPestById(1001, record.Put()), S_OK);
    EXPECT_FALSE(record);
    EXPECT_EQ(LastError(db.Get()), "Pest database is not initialized.");

    ASSERT_TRUE(Initialize(db.Get(), SampleFolder()));
    EXPECT_TRUE(IsInitialized(db.Get()));
    EXPECT_EQ(LastError(db.Get()), "Success.");  // a success leaves no earlier text

    EXPECT_EQ(db->GetPestById(1005, record.Put()), S_OK);
    EXPECT_EQ(Describe(record.Get()),
              "1005 OlvexTest.Dialer.Epsilon Dialer Unknown Unknown Unknown -1");
    EXPECT_EQ(db->GetPestById(4242, record.Put()), S_OK);
    EXPECT_FALSE(record);

    // Every pest once, by bucket and chain, then null.
    std::vector<LONG> ids;
    EXPECT_EQ(db->GetFirstPest(record.Put()), S_OK);
    while (record) {
        LONG id = 0;
        record->get_nId(&id);
        ids.push_back(id);
        EXPECT_EQ(db->GetNextPest(record.Put()), S_OK);
    }
    // Sorted because the walk follows bucket order, so only the set of ids is checked.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<LONG>{1001, 1002, 1003, 1004, 1005}));

    // Cookies, then registry keys, then files and folders; the key that the
    // delta withdrew is gone and the "exclude" entry never was.
    const auto locations = CommonLocations(db.Get());
    // Seven locations: the cookie and two keys checked in order, then four files and folders
    // checked after sorting.
    ASSERT_EQ(locations.size(), 7u);
    EXPECT_EQ(std::vector<std::string>(locations.begin(), locations.begin() + 3), kSampleLocations);
    std::vector<std::string> paths(locations.begin() + 3, locations.end());
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, (std::vector<std::string>{
                         R"(1001 File "%PROGRAM_FILES%\OlvexTest\alpha.exe")",
                         R"(1002 File "%PROGRAM_FILES%\OlvexTest\beta.dll")",
                         R"(1002 Folder "%PROGRAM_FILES%\OlvexTest\Beta")",
                         R"(1005 File "%WINDOWS%\olvextest-epsilon.exe")",
                     }));
    // The walk ended: asking again keeps giving -1 and null.
    LONG id = 0;
    com::UniqueBstr location;
    // A call after the walk ended still returns S_OK.
    EXPECT_EQ(db->GetNextCommonLocation(&id, location.Put()), S_OK);
    EXPECT_EQ(id, -1);
    EXPECT_EQ(Text(location), "<null>");
}

TEST_F(PestDatabaseObjectTest, ObjectsShareOneDatabase) {
    const auto first = Make();
    const auto second = Make();
    ASSERT_TRUE(Initialize(first.Get(), SampleFolder()));
    // Another folder, even one without definitions: the set loaded serves.
    ScratchDir empty;
    EXPECT_TRUE(Initialize(second.Get(), empty.path().string()));
    // The second Initialize did not reload: the process database keeps the first folder.
    EXPECT_EQ(process_database_.database().GetDatFolder(), SampleFolder());
    ComPtr<IPestRecord> record;
    EXPECT_EQ(second->GetPestById(1003, record.Put()), S_OK);
    EXPECT_EQ(Describe(record.Get()),
              "1003 OlvexTest.Cookie.Gamma Tracking Cookie Unknown Unknown Unknown -1");
    // And a third object made by its ProgID's class id through COM.
    ComPtr<IPestDatabase> third;
    ASSERT_EQ(com::CreateEngineObject(CLSID_PestDatabase, third.Put()), S_OK);
    // Even an empty folder argument succeeds once definitions are loaded.
    EXPECT_TRUE(Initialize(third.Get(), ""));
    EXPECT_EQ(CommonLocations(third.Get()).size(), 7u);
}

// The sample definitions copied into folder, the first block of "qzinfo.dat"
// declaring one byte more than its stream decodes to (its check value made
// to fit again).
void WriteShortPayloadSet(const std::filesystem::path& folder) {
    for (const char* name : {"qzinfo.dat", "qzfile.dat", "qzloc.dat"})
        std::filesystem::copy_file(std::filesystem::path(SampleFolder()) / name, folder / name);
    const std::string path = (folder / "qzinfo.dat").string();
    auto bytes = ReadWholeFile(path).bytes;
    // The payload length declared in the file header bounds the first block's scrambled bytes.
    const std::uint32_t length = *LoadLe32(bytes, kHeaderLengthOffset);
    const auto payload = std::span(bytes).subspan(kDefinitionHeaderBytes, length);
    // Descrambled so the declared decoded size can be edited, then scrambled back.
    DescrambleBuffer(payload);
    // The 32-bit value at payload offset 2 grows by one, so the stream ends one byte short of it.
    StoreLe(payload, 2, *LoadLe32(payload, 2) + 1);
    ScrambleBuffer(payload);
    // The check value is recomputed over the changed payload. Without it the load would fail as
    // corrupt (code 2) instead of failing decompression (code 19).
    StoreLe(std::span(bytes), kHeaderCheckOffset, DefinitionCheckValue(payload));
    ASSERT_EQ(WriteWholeFile(path, bytes), FileError::kNone);
}

TEST_F(PestDatabaseObjectTest, LoadFailuresGiveTheReadersTextAndCode) {
    ScratchDir empty;
    ScratchDir short_payload;
    WriteShortPayloadSet(short_payload.path());
    const std::string short_folder = short_payload.path().string();
    struct Case {
        std::string folder;
        std::string text;
        LONG code;
    } const cases[] = {
        {empty.path().string(), empty.path().string() + "\\qzinfo.dat does not exist.", 1},
        {TestData("flip-bit"), TestData("flip-bit") + "\\qzinfo.dat is corrupt.", 2},
        {TestData("other-date"), TestData("other-date") + "\\qzinfo.dat is not compatible.", 3},
        {TestData("bad-magic"), TestData("bad-magic") + "\\qzinfo.dat format not recognized.", 6},
        {TestData("bad-jc"), TestData("bad-jc") + "\\qzinfo.dat could not be decompressed.", 19},
        {TestData("no-jc-tag"),
         TestData("no-jc-tag") + "\\qzinfo.dat holds a block that is not JC-compressed.", 18},
        // A stream that ends short of the size its header declares.
        {short_folder, short_folder + "\\qzinfo.dat could not be decompressed.", 19},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        // Replaces the process database for this case, so each failure happens with nothing loaded
        // and the later success really loads.
        ScopedProcessDatDatabase fresh;  // nothing loaded yet
        const auto db = Make();
        EXPECT_FALSE(Initialize(db.Get(), c.folder));
        EXPECT_EQ(LastError(db.Get()), c.text);
        EXPECT_EQ(LastCode(db.Get()), c.code);
        EXPECT_FALSE(IsInitialized(db.Get()));
        EXPECT_FALSE(fresh.database().IsLoaded());
        // The enumeration members keep refusing.
        ComPtr<IPestRecord> record;
        EXPECT_EQ(db->GetFirstPest(record.Put()), S_OK);
        EXPECT_FALSE(record);
        EXPECT_EQ(LastError(db.Get()), "Pest database is not initialized.");
        // A later Initialize tries again, and its success clears the text
        // and the code the failure left.
        EXPECT_TRUE(Initialize(db.Get(), SampleFolder()));
        EXPECT_TRUE(fresh.database().IsLoaded());
        EXPECT_EQ(LastError(db.Get()), "Success.");
        EXPECT_EQ(LastCode(db.Get()), 0);
        // So does one that finds the definitions already loaded.
        const auto other = Make();
        EXPECT_EQ(other->put_bsLastError(Bstr("left over").Get()), S_OK);
        // Succeeds even with the failing folder, because the definitions are already loaded and
        // the folder is not read again. The left-over text is replaced.
        EXPECT_TRUE(Initialize(other.Get(), c.folder));
        EXPECT_EQ(LastError(other.Get()), "Success.");
    }
}

TEST_F(PestDatabaseObjectTest, CommonLocationsNeedTheirFirstCall) {
    const auto db = Make();
    ASSERT_TRUE(Initialize(db.Get(), SampleFolder()));
    LONG id = 7;
    com::UniqueBstr location;
    // The walk was never begun, so id is overwritten from 7 to -1.
    EXPECT_EQ(db->GetNextCommonLocation(&id, location.Put()), S_OK);
    EXPECT_EQ(id, -1);
    EXPECT_EQ(Text(location), "<null>");
    EXPECT_EQ(LastError(db.Get()), "GetFirstCommonLocation() not called prior to this call.");
    // A new Initialize forgets a walk begun before.
    EXPECT_EQ(db->GetFirstCommonLocation(&id, location.Put()), S_OK);
    ASSERT_TRUE(Initialize(db.Get(), SampleFolder()));
    // Sets a known text, so the message checked next comes from this call.
    db->put_bsLastError(Bstr("x").Get());
    EXPECT_EQ(db->GetNextCommonLocation(&id, location.Put()), S_OK);
    EXPECT_EQ(LastError(db.Get()), "GetFirstCommonLocation() not called prior to this call.");
}

TEST_F(PestDatabaseObjectTest, IteratorsWalkAndCompare) {
    const auto db = Make();
    ASSERT_TRUE(Initialize(db.Get(), SampleFolder()));

    ComPtr<IPestDatabasePestIterator> pests, pests_end;
    ASSERT_EQ(db->GetFirstPestIterator(pests.Put()), S_OK);
    ASSERT_EQ(db->GetEndPestIterator(pests_end.Put()), S_OK);
    int count = 0;
    // Compares with the end iterator before each value is read. count counts the pests reached.
    for (VARIANT_BOOL at_end = VARIANT_FALSE;; ++count) {
        ASSERT_EQ(pests->Equals(pests_end.Get(), &at_end), S_OK);
        if (at_end == VARIANT_TRUE)
            break;
        ComPtr<IPestRecord> record;
        ASSERT_EQ(pests->GetValue(record.Put()), S_OK);
        ASSERT_TRUE(record);
        ComPtr<IPestDatabasePestIterator> same;
        ASSERT_EQ(pests->Next(same.Put()), S_OK);
        // Next advances in place and returns the same object, as the pointer comparison shows.
        EXPECT_EQ(same.Get(), pests.Get());
    }
    EXPECT_EQ(count, 5);
    ComPtr<IPestRecord> none;
    // At the end the iterator answers E_FAIL, unlike the database members, which return S_OK with
    // null.
    EXPECT_EQ(pests->GetValue(none.Put()), E_FAIL);
    // Two iterators on the first pest are equal; one that moved is not.
    ComPtr<IPestDatabasePestIterator> a, b;
    db->GetFirstPestIterator(a.Put());
    db->GetFirstPestIterator(b.Put());
    VARIANT_BOOL equal = VARIANT_FALSE;
    EXPECT_EQ(a->Equals(b.Get(), &equal), S_OK);
    EXPECT_EQ(equal, VARIANT_TRUE);
    // Next accepts a null out-parameter and still advances.
    EXPECT_EQ(a->Next(nullptr), S_OK);
    EXPECT_EQ(a->Equals(b.Get(), &equal), S_OK);
    EXPECT_EQ(equal, VARIANT_FALSE);
    // Comparing with null gives false, not an error.
    EXPECT_EQ(a->Equals(nullptr, &equal), S_OK);
    EXPECT_EQ(equal, VARIANT_FALSE);

    ComPtr<IPestDatabaseLocationIterator> walk, walk_end;
    ASSERT_EQ(db->GetFirstLocationIterator(walk.Put()), S_OK);
    ASSERT_EQ(db->GetEndLocationIterator(walk_end.Put()), S_OK);
    std::vector<std::string> seen;
    for (VARIANT_BOOL at_end = VARIANT_FALSE;;) {
        ASSERT_EQ(walk->Equals(walk_end.Get(), &at_end), S_OK);
        if (at_end == VARIANT_TRUE)
            break;
        LONG id = 0;
        com::UniqueBstr location;
        ASSERT_EQ(walk->GetValue(&id, location.Put()), S_OK);
        seen.push_back(std::to_string(id) + " " + Text(location));
        ASSERT_EQ(walk->Next(nullptr), S_OK);
        // Guards against an iterator that never reaches the end. The sample has seven locations,
        // so an eighth means the walk is wrong.
        ASSERT_LT(seen.size(), 8u);
    }
    // The iterator gives the same entries, in the same order, as the common-location members.
    EXPECT_EQ(seen, CommonLocations(db.Get()));
    LONG id = 0;
    com::UniqueBstr location;
    EXPECT_EQ(walk->GetValue(&id, location.Put()), E_FAIL);
    EXPECT_EQ(walk->Next(nullptr), E_FAIL);
    // The end iterator has no value of its own.
    EXPECT_EQ(walk_end->GetValue(&id, location.Put()), E_FAIL);

    // The cookie-exclusion iterator has nothing to walk.
    ComPtr<IPestDatabaseCookieExclusionIterator> exclusions;
    ASSERT_EQ(com::CreateEngineObject(CLSID_PestDatabaseCookieExclusionIterator, exclusions.Put()),
              S_OK);
    id = 5;
    // GetValue on the exclusion iterator writes id 0.
    EXPECT_EQ(exclusions->GetValue(&id, location.Put()), S_OK);
    EXPECT_EQ(id, 0);
    equal = VARIANT_TRUE;
    // Even compared with itself it answers false.
    EXPECT_EQ(exclusions->Equals(exclusions.Get(), &equal), S_OK);
    EXPECT_EQ(equal, VARIANT_FALSE);
}

TEST_F(PestDatabaseObjectTest, SetsWithoutPestsOrLocations) {
    ScratchDir files_only;
    // A set with a block line and one file entry but no pest.
    testing::PublishSource(files_only.path().string(),
                           "block 2004-03-15 09:40:00\nfile 1 \"%WINDOWS%\\a.exe\"\n");
    const auto db = Make();
    ASSERT_TRUE(Initialize(db.Get(), files_only.path().string()));
    ComPtr<IPestRecord> record;
    // The last error is preset to "Success." and checked after the call, showing that an empty
    // pest walk writes no error text.
    db->put_bsLastError(Bstr("Success.").Get());
    EXPECT_EQ(db->GetFirstPest(record.Put()), S_OK);
    EXPECT_FALSE(record);
    EXPECT_EQ(LastError(db.Get()), "Success.");
    // An orphan entry reports the pest id it was defined for.
    EXPECT_EQ(CommonLocations(db.Get()), (std::vector<std::string>{R"(1 File "%WINDOWS%\a.exe")"}));
}

TEST_F(PestDatabaseObjectTest, NoLocationsAtAll) {
    ScratchDir pests_only;
    testing::PublishSource(pests_only.path().string(),
                           "block 2004-03-15 09:40:00\npest 1 \"One\" \"Adware\"\n");
    const auto db = Make();
    ASSERT_TRUE(Initialize(db.Get(), pests_only.path().string()));
    ComPtr<IPestDatabaseLocationIterator> first, end;
    db->GetFirstLocationIterator(first.Put());
    db->GetEndLocationIterator(end.Put());
    VARIANT_BOOL equal = VARIANT_FALSE;
    EXPECT_EQ(first->Equals(end.Get(), &equal), S_OK);
    EXPECT_EQ(equal, VARIANT_TRUE);
    EXPECT_TRUE(CommonLocations(db.Get()).empty());
}

TEST_F(PestDatabaseObjectTest, LanguageTexts) {
    ScratchDir folder;
    // Copied into a private folder, so langv5.dat can be written next to the definitions.
    for (const char* name : {"qzinfo.dat", "qzfile.dat", "qzloc.dat"})
        std::filesystem::copy_file(SampleFolder() + "\\" + name, folder.path() / name);
    const auto db = Make();
    ASSERT_TRUE(Initialize(db.Get(), folder.path().string()));
    com::UniqueBstr text;

    // No file yet.
    EXPECT_EQ(db->GetPestRisk(1001, text.Put()), S_OK);
    // With no langv5.dat the text is "Unknown" and the member still returns S_OK.
    EXPECT_EQ(Text(text), "Unknown");
    EXPECT_EQ(LastError(db.Get()), "Error opening pest extended information database.");

    // CRLF lines in per-language sections, with or without spaces around '='. The expected texts
    // show values come back lowercased.
    folder.Write("langv5.dat",
                 "[English]\r\nAdware_Risk = Medium Risk\r\nAdware_Advice=Remove It\r\n"
                 "[Deutsch]\r\nAdware_Threat=Mittel\r\n");
    // Reset so every case's expected error comes from that case's own call.
    db->put_bsLastError(Bstr("Success.").Get());
    struct Case {
        // Member pointer, so one table drives the three getters.
        HRESULT (STDMETHODCALLTYPE IPestDatabase::*member)(LONG, BSTR*);
        LONG id;
        const char* text;
        const char* error;
    } const cases[] = {
        {&IPestDatabase::GetPestRisk, 1001, "medium risk", "Success."},
        {&IPestDatabase::GetPestAdvice, 1001, "remove it", "Success."},
        {&IPestDatabase::GetPestThreat, 1001, "Unknown", "Success."},  // another section's
        {&IPestDatabase::GetPestRisk, 1002, "Unknown", "Success."},    // no Spyware line
        {&IPestDatabase::GetPestRisk, 4242, "Unknown", "Error looking up pest by id."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ((db.Get()->*c.member)(c.id, text.Put()), S_OK);
        EXPECT_EQ(Text(text), c.text) << c.id;
        EXPECT_EQ(LastError(db.Get()), c.error) << c.id;
    }

    com::UniqueBstr language;
    EXPECT_EQ(db->get_bsLanguage(language.Put()), S_OK);
    EXPECT_EQ(Text(language), "English");
    // The section is found whatever the case of the language name: "DEUTSCH" reaches [Deutsch].
    EXPECT_EQ(db->put_bsLanguage(Bstr("DEUTSCH").Get()), S_OK);
    EXPECT_EQ(db->GetPestThreat(1001, text.Put()), S_OK);
    EXPECT_EQ(Text(text), "mittel");
    // A language with no section gives "Unknown" and its own error text.
    EXPECT_EQ(db->put_bsLanguage(Bstr("Klingon").Get()), S_OK);
    EXPECT_EQ(db->GetPestThreat(1001, text.Put()), S_OK);
    EXPECT_EQ(Text(text), "Unknown");
    EXPECT_EQ(LastError(db.Get()), "Error finding language in langv5.dat.");
    // Initialize puts English back.
    ASSERT_TRUE(Initialize(db.Get(), folder.path().string()));
    EXPECT_EQ(db->get_bsLanguage(language.Put()), S_OK);
    EXPECT_EQ(Text(language), "English");
}

TEST_F(PestDatabaseObjectTest, FileChecksumsByLocation) {
    ScratchDir folder;
    // 3000 bytes of 'z' as the probe file.
    const std::string file = folder.Write("probe.bin", std::string(3000, 'z'));
    const auto db = Make();  // works without Initialize
    std::uint32_t crc = 0;
    // The expected PVT is this head CRC, reinterpreted as a LONG.
    ASSERT_TRUE(GetFileHeadCrc32(file, crc));
    Md5Digest digest{};
    ASSERT_TRUE(CMD5Hasher().HashFileByName(file, digest));

    LONG pvt = 0;
    // A location text names its file as File followed by the quoted path.
    EXPECT_EQ(db->GetPVTByLocation(Bstr("File \"" + file + "\"").Get(), &pvt), S_OK);
    EXPECT_EQ(pvt, static_cast<LONG>(crc));
    com::UniqueBstr md5;
    // A File part that follows another kind of entry in the same text is still found.
    EXPECT_EQ(db->GetMD5ByLocation(Bstr("Cookie \"x\" File \"" + file + "\"").Get(), md5.Put()),
              S_OK);
    EXPECT_EQ(Text(md5), DigestToHex(digest));

    // A folder, a missing file, an empty text and a null BSTR each give PVT -1 and a null MD5.
    const char* const no_file[] = {"Folder \"C:\\windows\"", "File \"C:\\no\\such.file\"", "",
                                   nullptr};
    for (const char* location : no_file) {
        SCOPED_TRACE(location ? location : "null");
        EXPECT_EQ(db->GetPVTByLocation(Bstr(location).Get(), &pvt), S_OK);
        EXPECT_EQ(pvt, -1);
        EXPECT_EQ(db->GetMD5ByLocation(Bstr(location).Get(), md5.Put()), S_OK);
        EXPECT_EQ(Text(md5), "<null>");
    }
}

TEST_F(PestDatabaseObjectTest, RecordPropertiesKeepWhatIsPut) {
    ComPtr<IPestRecord> record;
    ASSERT_EQ(com::CreateEngineObject(CLSID_PestRecord, record.Put()), S_OK);
    // A fresh record gives id -1, five empty but non-null strings (not "<null>") and PVT -1, so
    // the fields are separated by single spaces.
    EXPECT_EQ(Describe(record.Get()), "-1      -1");
    record->put_nPvt(77);
    record->put_nId(12);
    record->put_bsName(Bstr("Name").Get());
    // Putting null keeps null, unlike the empty text of a fresh record.
    record->put_bsAuthor(nullptr);
    record->put_bsDescription(Bstr("Text").Get());
    record->put_bsCategory(Bstr("Cat").Get());
    record->put_bsReleaseDate(Bstr("2004").Get());
    EXPECT_EQ(Describe(record.Get()), "12 Name Cat <null> Text 2004 77");
    LONG* no_place = nullptr;
    // A null out-pointer is refused with E_POINTER.
    EXPECT_EQ(record->get_nId(no_place), E_POINTER);
}

// Loading from a web folder: the test's HTTP server serves the sample set.
TEST_F(PestDatabaseObjectTest, LoadsFromAWebFolder) {
    testing::HttpTestServer server;
    // Fails with instructions when the test's HTTP server cannot run.
    ASSERT_TRUE(server.Available()) << testing::HttpTestServer::kHowToRun;
    for (const char* name : {"qzinfo.dat", "qzfile.dat", "qzloc.dat"})
        server.Serve(std::string("defs/") + name,
                     ReadWholeFile(SampleFolder() + "\\" + name).bytes);
    ScratchDir downloads;
    WebDefinitionFetcher fetcher;
    const RemoteSource remote{&fetcher, downloads.path().string()};
    const std::string url = server.Url("/defs");
    CDatDatabase& db = process_database_.database();

    // 0 means the load succeeded. The last-error text explains any other result.
    ASSERT_EQ(db.LoadFrom(url, remote), 0) << db.GetLastErrorText();
    EXPECT_EQ(db.FindPest(1005)->name, "OlvexTest.Dialer.Epsilon");
    // The loaded folder is the downloads folder, not the address.
    EXPECT_EQ(db.GetDatFolder(), downloads.path().string());
    const auto first = server.Requests();
    ASSERT_EQ(first.size(), 4u);  // the block time, then the three files
    // The first request asks only for bytes 0 to 511 of qzinfo.dat.
    EXPECT_EQ(first[0].Header("Range"), "bytes=0-511");

    // The remote block time has not moved: nothing is downloaded again.
    const auto before = first.size();
    ASSERT_EQ(db.LoadFrom(url, remote), 0);
    const auto second = server.Requests();
    // Exactly one more request: the ranged read of qzinfo.dat, which shows the set is unchanged.
    ASSERT_EQ(second.size(), before + 1);
    EXPECT_EQ(second.back().target, "/defs/qzinfo.dat");
    EXPECT_EQ(second.back().Header("Range"), "bytes=0-511");

    // A newer set whose second file fails: the loaded set stays.
    ScratchDir newer;
    testing::PublishSource(newer.path().string(),
                           "block 2005-01-01 00:00:00\npest 7 \"Seven\" \"Trojan\"\n");
    for (const char* name : {"qzinfo.dat", "qzfile.dat", "qzloc.dat"})
        server.Serve(std::string("defs/") + name, ReadWholeFile(newer.File(name)).bytes);
    // The server now answers qzfile.dat with status 500.
    server.SetRules("/defs/qzfile.dat status=500\n");
    // 1 reports the failed load; the earlier set stays in use.
    EXPECT_EQ(db.LoadFrom(url, remote), 1);
    EXPECT_FALSE(db.GetLastErrorText().empty());
    EXPECT_EQ(db.FindPest(1005)->name, "OlvexTest.Dialer.Epsilon");
    EXPECT_FALSE(db.FindPest(7));

    // Once the server is well again, the new set arrives whole.
    server.SetRules("");
    ASSERT_EQ(db.LoadFrom(url, remote), 0) << db.GetLastErrorText();
    EXPECT_EQ(db.FindPest(7)->name, "Seven");
    // The new set replaces the old one rather than merging with it: pest 1005 is gone.
    EXPECT_FALSE(db.FindPest(1005));
}

// Initialize with a web folder downloads into the temporary folder.
TEST_F(PestDatabaseObjectTest, InitializeFromAWebFolder) {
    testing::HttpTestServer server;
    ASSERT_TRUE(server.Available()) << testing::HttpTestServer::kHowToRun;
    for (const char* name : {"qzinfo.dat", "qzfile.dat", "qzloc.dat"})
        server.Serve(std::string("web/") + name, ReadWholeFile(SampleFolder() + "\\" + name).bytes);
    ScratchDir temp;
    char previous[4096] = {};
    // Saves TMP. If it was unset (had is 0), it is later restored by deleting the variable.
    const DWORD had = GetEnvironmentVariableA("TMP", previous, sizeof(previous));
    SetEnvironmentVariableA("TMP", temp.path().string().c_str());
    const auto db = Make();
    const bool loaded = Initialize(db.Get(), server.Url("/web"));
    // TMP is restored before any ASSERT, so a failure does not leave it pointing at a scratch
    // folder that is about to be removed.
    SetEnvironmentVariableA("TMP", had ? previous : nullptr);
    ASSERT_TRUE(loaded) << LastError(db.Get());
    EXPECT_TRUE(std::filesystem::exists(temp.path() / "qzloc.dat"));
    ComPtr<IPestRecord> record;
    EXPECT_EQ(db->GetPestById(1002, record.Put()), S_OK);
    EXPECT_TRUE(record);

    // A web folder that fails leaves the object uninitialised, with the
    // download's text and no code.
    ScratchDir other;
    // Fresh database, so the failing address cannot be covered by the set loaded above.
    ScopedProcessDatDatabase fresh;
    const auto failing = Make();
    SetEnvironmentVariableA("TMP", other.path().string().c_str());
    EXPECT_FALSE(Initialize(failing.Get(), server.Url("/missing")));
    SetEnvironmentVariableA("TMP", had ? previous : nullptr);
    EXPECT_NE(LastError(failing.Get()), "Success.");
    EXPECT_EQ(LastCode(failing.Get()), 0);
}

// "HTTP://" is an address as much as "http://": the pest database and the
// scanner load the same definitions from either, each into a process
// database of its own.
TEST_F(PestDatabaseObjectTest, AnAddressInCapitalsLoadsTheSameDefinitions) {
    testing::HttpTestServer server;
    ASSERT_TRUE(server.Available()) << testing::HttpTestServer::kHowToRun;
    for (const char* name : {"qzinfo.dat", "qzfile.dat", "qzloc.dat"})
        server.Serve(std::string("web/") + name, ReadWholeFile(SampleFolder() + "\\" + name).bytes);
    const std::string url = server.Url("/web");
    // The URL must begin with lowercase "http". substr(4) then keeps everything after the scheme
    // letters, for the other spellings to be prefixed.
    ASSERT_EQ(url.rfind("http://", 0), 0u) << url;
    char previous[4096] = {};
    const DWORD had = GetEnvironmentVariableA("TMP", previous, sizeof(previous));

    // What a database object sees once the definitions are in.
    const auto contents = [](IPestDatabase* db) {
        std::vector<std::string> seen = CommonLocations(db);
        ComPtr<IPestRecord> record;
        EXPECT_EQ(db->GetFirstPest(record.Put()), S_OK);
        while (record) {
            seen.push_back(Describe(record.Get()));
            EXPECT_EQ(db->GetNextPest(record.Put()), S_OK);
        }
        return seen;
    };
    std::vector<std::string> expected;
    // Three spellings, each loaded both directly and after a scanner's InitializeEx: six loads,
    // each into a fresh database and temporary folder.
    for (const std::string scheme : {"http", "HTTP", "Http"}) {
        for (const bool through_scanner : {false, true}) {
            const std::string address = scheme + url.substr(4);
            SCOPED_TRACE(address + (through_scanner ? " through the scanner" : ""));
            ScopedProcessDatDatabase fresh;
            ScratchDir temp;
            SetEnvironmentVariableA("TMP", temp.path().string().c_str());
            VARIANT_BOOL ok = VARIANT_FALSE;
            std::string error;
            if (through_scanner) {
                ComPtr<IScanner> scanner;
                ASSERT_EQ(com::CreateEngineObject(CLSID_Scanner, scanner.Put()), S_OK);
                EXPECT_EQ(scanner->InitializeEx(Bstr(address).Get(), Bstr(address).Get(),
                                                Bstr(address).Get(), &ok),
                          S_OK);
                com::UniqueBstr text;
                scanner->get_bsLastError(text.Put());
                error = Text(text);
            }
            const auto db = Make();
            const bool loaded = Initialize(db.Get(), address);
            // TMP is restored before the checks that can stop the test.
            SetEnvironmentVariableA("TMP", had ? previous : nullptr);
            if (through_scanner) {
                EXPECT_EQ(ok, VARIANT_TRUE) << error;
            }
            ASSERT_TRUE(loaded) << LastError(db.Get());
            EXPECT_TRUE(std::filesystem::exists(temp.path() / "qzinfo.dat"));
            const auto seen = contents(db.Get());
            // The first run's contents become the expectation for all later runs.
            if (expected.empty())
                expected = seen;
            EXPECT_EQ(seen, expected);
        }
    }
    // Seven common locations plus five pest descriptions.
    EXPECT_EQ(expected.size(), 7u + 5u);
}

// The system's folders, and the platform through the OS-version seam.
class FixedVersion : public OsVersionSource {
  public:
    explicit FixedVersion(OsVersion version) : version_(version) {}
    // Always reports the fixed version, whatever the real system is.
    std::optional<OsVersion> Query() const override { return version_; }

  private:
    OsVersion version_;
};

// The system, but with a shell that answers nothing: every folder comes
// from the fallback rules.
class NoShell : public SystemSpecialFolders {
  public:
    std::optional<std::string> ShellFolder(int) const override { return std::nullopt; }
};

TEST(SpecialFolders, TheSystemsAnswersAndItsPlatform) {
    const SpecialFolderSource& system = TheSpecialFolders();
    char buffer[MAX_PATH] = {};
    GetSystemDirectoryA(buffer, MAX_PATH);
    // The shell's System folder matches GetSystemDirectoryA.
    EXPECT_EQ(system.ShellFolder(kCsidlSystem), std::string(buffer));
    EXPECT_EQ(system.SystemFolder(), std::string(buffer));
    EXPECT_TRUE(system.UserName().has_value());

    // The macro table built from it puts real paths into macro form.
    const CDatDatabase db(&system);
    // The system folder is replaced by its macro and the rest is lowercased: "\X.EXE" becomes
    // "\x.exe".
    EXPECT_EQ(db.ToMacroForm(std::string(buffer) + "\\X.EXE"), "%SYSTEM%\\x.exe");

    // The fallback of the profile folder follows the platform the seam gives.
    const NoShell no_shell;
    const std::string user = *system.UserName();
    const struct {
        OsVersion version;
        std::string profile;
    } platforms[] = {
        {{VER_PLATFORM_WIN32_WINDOWS, 4, 10}, "C:\\Windows"},
        {{VER_PLATFORM_WIN32_NT, 4, 0}, "c:\\Winnt\\Profiles\\" + user},
        {{VER_PLATFORM_WIN32_NT, 5, 1}, "C:\\Documents and Settings\\" + user},
    };
    for (const auto& platform : platforms) {
        const FixedVersion version(platform.version);
        // Installs the fixed version for this scope, so IsWin9x and GetFolderFromRegistry see that
        // platform.
        const ScopedOsVersionSource scoped(version);
        EXPECT_EQ(no_shell.IsWin9x(), platform.version.platform_id == VER_PLATFORM_WIN32_WINDOWS);
        // Follows the kCsidlProfile case. Win9x gives "C:\Windows", NT 4 gives the lowercase
        // "c:\Winnt\Profiles\" + user, and NT 5.1 gives "C:\Documents and Settings\" + user.
        EXPECT_EQ(GetFolderFromRegistry(kCsidlProfile, no_shell), platform.profile);
    }
}

}  // namespace
}  // namespace olvex
