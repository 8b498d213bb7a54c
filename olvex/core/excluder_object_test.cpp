// The Excluder through its interface: the exclusion file on disk, the
// criteria with pest facts from a pest database, a second process changing
// the file, and a folder that cannot be written.
#include "olvex/core/excluder_object.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "olvex/com/bstr.h"
#include "olvex/com/com_ptr.h"
#include "olvex/com/engine_class.h"
#include "olvex/core/dat_test_support.h"
#include "olvex/core/exclusion_file.h"
#include "olvex/core/file_io.h"
#include "olvex/core/process_dat_database.h"
#include "olvex/core/scrambler.h"
#include "olvex/core/seconds_clock.h"
#include "olvex/olvex.h"
#include "testing/scratch_dir.h"
#include "testing/windows_test_support.h"

namespace olvex {
namespace {

using com::ComPtr;
using testing::ScratchDir;
using Texts = std::vector<std::wstring>;

// The temporary lives until the end of the full expression that makes it, so Bstr(x).Get() stays
// valid for the one call it is passed to and must not be kept past it.
com::UniqueBstr Bstr(const std::wstring& text) {
    return com::UniqueBstr(SysAllocString(text.c_str()));
}

// Each byte becomes one wide character as it stands, so this is meant for ASCII text such as the
// scratch paths; bytes above 127 are not decoded as UTF-8 or a code page.
std::wstring Wide(const std::string& text) {
    return {text.begin(), text.end()};
}

// ---- A pest database of the test's own -----------------------------------

struct FakePest {
    std::wstring name;
    std::wstring category;
    // The number get_nPvt reports; a PVT criterion such as PVT "7" is matched against it.
    LONG pvt;
};

// A record that only reads: each getter answers from id_ and pest_, author, description and
// release date are always empty strings, and every setter gives E_NOTIMPL.
class FakePestRecord final : public com::DispatchObject<FakePestRecord, IPestRecord> {
  public:
    FakePestRecord(LONG id, FakePest pest) : id_(id), pest_(std::move(pest)) {}

    HRESULT STDMETHODCALLTYPE get_nPvt(LONG* value) override { return Give(pest_.pvt, value); }
    HRESULT STDMETHODCALLTYPE put_nPvt(LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_nId(LONG* value) override { return Give(id_, value); }
    HRESULT STDMETHODCALLTYPE put_nId(LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_bsName(BSTR* value) override { return Give(pest_.name, value); }
    HRESULT STDMETHODCALLTYPE put_bsName(BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_bsAuthor(BSTR* value) override { return Give(L"", value); }
    HRESULT STDMETHODCALLTYPE put_bsAuthor(BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_bsDescription(BSTR* value) override { return Give(L"", value); }
    HRESULT STDMETHODCALLTYPE put_bsDescription(BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_bsCategory(BSTR* value) override {
        return Give(pest_.category, value);
    }
    HRESULT STDMETHODCALLTYPE put_bsCategory(BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_bsReleaseDate(BSTR* value) override { return Give(L"", value); }
    HRESULT STDMETHODCALLTYPE put_bsReleaseDate(BSTR) override { return E_NOTIMPL; }

  private:
    // Numbers are copied straight into the out parameter; the caller's pointer is not checked for
    // null.
    static HRESULT Give(LONG number, LONG* out) {
        *out = number;
        return S_OK;
    }
    // The string overload hands back the HRESULT of BstrFromWide, so a failed allocation reaches
    // the excluder as a failed get.
    static HRESULT Give(const std::wstring& text, BSTR* out) {
        return com::BstrFromWide(text.c_str(), out);
    }
    LONG id_;
    FakePest pest_;
};

// A pest database that counts what the excluder asks: lookups shows that pest facts were fetched,
// initializations shows whether the excluder tried to load a database it was given; loads decides
// what Initialize reports.
class FakePestDatabase final : public com::DispatchObject<FakePestDatabase, IPestDatabase> {
  public:
    FakePestDatabase(std::map<LONG, FakePest> pests, bool loads)
        : pests_(std::move(pests)), loads_(loads) {}

    // Counts every GetPestById call, misses included.
    int lookups = 0;
    int initializations = 0;

    // An unknown id answers S_OK with a null record, so the excluder must take a null record as no
    // facts at all; the PVT "-1" case for id 99 depends on this.
    HRESULT STDMETHODCALLTYPE GetPestById(LONG id, IPestRecord** record) override {
        ++lookups;
        *record = nullptr;
        const auto found = pests_.find(id);
        if (found == pests_.end())
            return S_OK;
        return Adopt(std::make_unique<FakePestRecord>(id, found->second), record);
    }
    // The folder is ignored; success simply mirrors loads_, so a fake built with false never
    // counts as loaded.
    HRESULT STDMETHODCALLTYPE Initialize(BSTR, VARIANT_BOOL* success) override {
        ++initializations;
        *success = com::ToVariantBool(loads_);
        return S_OK;
    }
    // True only after at least one Initialize on a fake that loads.
    HRESULT STDMETHODCALLTYPE IsInitialized(VARIANT_BOOL* initialized) override {
        *initialized = com::ToVariantBool(loads_ && initializations > 0);
        return S_OK;
    }
    // Nothing else is asked by the excluder.
    HRESULT STDMETHODCALLTYPE GetFirstPest(IPestRecord**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetNextPest(IPestRecord**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetFirstCommonLocation(LONG*, BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetNextCommonLocation(LONG*, BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_bsLastError(BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_bsLastError(BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetPestRisk(LONG, BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetPestAdvice(LONG, BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetPestThreat(LONG, BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_bsLanguage(BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_bsLanguage(BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_nLastError(LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetFirstCookieExclusion(LONG*, BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetNextCookieExclusion(LONG*, BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetPVTByLocation(BSTR, LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetFirstLocationIterator(IPestDatabaseLocationIterator**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetEndLocationIterator(IPestDatabaseLocationIterator**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetFirstPestIterator(IPestDatabasePestIterator**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetEndPestIterator(IPestDatabasePestIterator**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE
    GetFirstCookieExclusionIterator(IPestDatabaseCookieExclusionIterator**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE
    GetEndCookieExclusionIterator(IPestDatabaseCookieExclusionIterator**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetMD5ByLocation(BSTR, BSTR*) override { return E_NOTIMPL; }

    // Hands an object made here to its reference count.
    template <class T, class I>
    static HRESULT Adopt(std::unique_ptr<T> object, I** out) {
        // AddRef comes before release(), so the object is already counted when the unique_ptr lets
        // go of it; from then on the caller's pointer holds that reference and the reference
        // count, not the unique_ptr, decides its lifetime.
        object->AddRef();
        *out = object.release();
        return S_OK;
    }

  private:
    std::map<LONG, FakePest> pests_;
    bool loads_;
};

// Id 12 is adware with PVT 7 and id 13 a dialer with PVT 3; the tests rely on id 99 being absent.
const std::map<LONG, FakePest> kPests = {
    {12, {L"Foo Bar", L"Adware Tools", 7}},
    {13, {L"Dial Home", L"Dialer", 3}},
};

// The database the excluder makes for itself when it is given none.
FakePestDatabase* g_made = nullptr;
// Read when MakeFakeDatabase runs, so a change affects only the next database the excluder makes.
bool g_made_loads = true;
// Stores a raw pointer to each fake it makes in g_made, so a test can tell whether the excluder
// made one; g_made owns nothing and is valid only while the excluder holds its reference.
HRESULT MakeFakeDatabase(IPestDatabase** database) {
    auto made = std::make_unique<FakePestDatabase>(kPests, g_made_loads);
    g_made = made.get();
    return FakePestDatabase::Adopt(std::move(made), database);
}

// ---- The excluder ----------------------------------------------------------

class ExcluderObjectTest : public ::testing::Test {
  protected:
    // Every test gets a single-threaded COM apartment and a fresh excluder; an ASSERT failing here
    // skips the test body.
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        ASSERT_EQ(com::CreateEngineObject(CLSID_Excluder, excluder_.Put()), S_OK);
    }
    // The excluder is released before CoUninitialize, so no COM object outlives the apartment it
    // was made in.
    void TearDown() override {
        excluder_.Reset();
        CoUninitialize();
    }

    // EXPECT rather than ASSERT because a function that returns a value cannot use ASSERT; a
    // failed create then shows up in the calls that follow.
    static ComPtr<IExcludedItem> Item(const std::wstring& text) {
        ComPtr<IExcludedItem> item;
        EXPECT_EQ(com::CreateEngineObject(CLSID_ExcludedItem, item.Put()), S_OK);
        item->SetString(Bstr(text).Get());
        return item;
    }
    std::wstring Folder() const { return testing::WindowsPath(dir_.path().string()); }
    bool Initialize(IExcluder* excluder, const std::wstring& folder) const {
        // 7 is neither VARIANT_TRUE nor VARIANT_FALSE, so an answer that is never written cannot
        // pass for true; where a test compares with VARIANT_FALSE it also proves the answer was
        // written.
        VARIANT_BOOL ok = 7;
        EXPECT_EQ(excluder->Initialize(Bstr(folder).Get(), &ok), S_OK);
        return ok == VARIANT_TRUE;
    }
    bool Add(const std::wstring& text) const {
        VARIANT_BOOL ok = 7;
        EXPECT_EQ(excluder_->AddExclusion(Item(text).Get(), &ok), S_OK);
        return ok == VARIANT_TRUE;
    }
    bool Remove(const std::wstring& text) const {
        VARIANT_BOOL ok = 7;
        EXPECT_EQ(excluder_->RemoveExclusion(Item(text).Get(), &ok), S_OK);
        return ok == VARIANT_TRUE;
    }
    // Walks GetFirstExclusion and GetNextExclusion until a call fails or gives no item; a null
    // string is kept as an empty text so the count of items stays right.
    static Texts List(IExcluder* excluder) {
        Texts texts;
        ComPtr<IExcludedItem> item;
        for (HRESULT hr = excluder->GetFirstExclusion(item.Put()); SUCCEEDED(hr) && item;
             hr = excluder->GetNextExclusion(item.Put())) {
            com::UniqueBstr text;
            item->GetString(text.Put());
            texts.emplace_back(text.Get() ? text.Get() : L"");
        }
        return texts;
    }
    // "<null>" keeps a null BSTR apart from an empty message.
    static std::wstring LastError(IExcluder* excluder) {
        com::UniqueBstr text;
        excluder->get_bsLastError(text.Put());
        return text.Get() ? text.Get() : L"<null>";
    }
    static bool Excluded(IExcluder* excluder, LONG pest_id, const std::wstring& location,
                         IPestDatabase* database) {
        VARIANT_BOOL excluded = 7;
        EXPECT_EQ(excluder->IsLocationExcluded(pest_id, Bstr(location).Get(), database, &excluded),
                  S_OK);
        return excluded == VARIANT_TRUE;
    }
    // Passes no pest database, so any pest facts the excluder wants it has to find for itself.
    static bool FolderExcluded(IExcluder* excluder, const std::wstring& folder) {
        VARIANT_BOOL excluded = 7;
        EXPECT_EQ(excluder->IsFolderExcluded(Bstr(folder).Get(), nullptr, &excluded), S_OK);
        return excluded == VARIANT_TRUE;
    }

    // A fresh scratch folder per test, so no exclusion file is left over from another test.
    ScratchDir dir_;
    ComPtr<IExcluder> excluder_;
};

TEST_F(ExcluderObjectTest, FirstUseCreatesAnEmptyExclusionFile) {
    // Before Initialize the message is "Success." with a full stop; after a successful Initialize
    // it is "Success" without one, and both texts are checked as they are.
    EXPECT_EQ(LastError(excluder_.Get()), L"Success.");
    VARIANT_BOOL initialized = 7;
    excluder_->IsInitialized(&initialized);
    EXPECT_EQ(initialized, VARIANT_FALSE);
    // Before Initialize nothing is excluded and nothing can change.
    EXPECT_FALSE(Excluded(excluder_.Get(), 12, L"File \"c:\\x\"", nullptr));
    // Add fails before Initialize and names the reason in the last error.
    EXPECT_FALSE(Add(L"PestId \"12\""));
    EXPECT_EQ(LastError(excluder_.Get()), L"Not initialized.");

    // A folder with or without its trailing backslash.
    ASSERT_TRUE(Initialize(excluder_.Get(), Folder() + L"\\"));
    // Initializing a second time on the same folder must succeed too; the first call used the
    // trailing backslash.
    ASSERT_TRUE(Initialize(excluder_.Get(), Folder()));
    EXPECT_EQ(LastError(excluder_.Get()), L"Success");
    excluder_->IsInitialized(&initialized);
    EXPECT_EQ(initialized, VARIANT_TRUE);
    // The first Initialize made qzexc_en.dat, and made it empty: an empty list scrambles to no
    // bytes at all.
    const auto content = ReadWholeFile(dir_.File("qzexc_en.dat"));
    ASSERT_TRUE(content);
    EXPECT_TRUE(content.bytes.empty());
    EXPECT_TRUE(List(excluder_.Get()).empty());
    EXPECT_FALSE(Excluded(excluder_.Get(), 12, L"File \"c:\\x\"", nullptr));
    EXPECT_FALSE(FolderExcluded(excluder_.Get(), L"c:\\x"));

    // A folder that does not exist cannot hold the file.
    EXPECT_FALSE(Initialize(excluder_.Get(), Folder() + L"\\gone"));
    EXPECT_EQ(LastError(excluder_.Get()), L"Error opening exclusions database.");
    excluder_->IsInitialized(&initialized);
    EXPECT_EQ(initialized, VARIANT_FALSE);
}

TEST_F(ExcluderObjectTest, TheOlderFileIsConvertedOnce) {
    // The older file qzv5exc.dat holds plain text, one exclusion per line, ending in a line feed.
    const std::string plain = "PestId \"12\"\nPath \"c:\\temp\"\n";
    dir_.Write("qzv5exc.dat", plain);
    ASSERT_TRUE(Initialize(excluder_.Get(), Folder()));
    EXPECT_EQ(List(excluder_.Get()), (Texts{L"PestId \"12\"", L"Path \"c:\\temp\""}));
    // After conversion the older file is gone, so a second Initialize cannot convert it again.
    EXPECT_FALSE(FileExists(dir_.File("qzv5exc.dat")));
    // The new file must be exactly the old bytes, trailing line feed included, put through
    // ScrambleBuffer.
    std::vector<std::uint8_t> expected(plain.begin(), plain.end());
    ScrambleBuffer(expected);
    EXPECT_EQ(ReadWholeFile(dir_.File("qzexc_en.dat")).bytes, expected);
}

TEST_F(ExcluderObjectTest, ChangesAreWrittenBeforeTheyCount) {
    ASSERT_TRUE(Initialize(excluder_.Get(), Folder()));
    ASSERT_TRUE(Add(L"PestId \"12\""));
    ASSERT_TRUE(Add(L"Category \"adware\""));
    // The same exclusion in other case is stored as a second entry: AddExclusion does not merge by
    // case.
    ASSERT_TRUE(Add(L"pestid \"12\""));
    const Texts three = {L"PestId \"12\"", L"Category \"adware\"", L"pestid \"12\""};
    EXPECT_EQ(List(excluder_.Get()), three);
    // Decoding the file right after the adds shows that every add is on disk once AddExclusion
    // answers true.
    const auto on_disk = DecodeExclusionFile(ReadWholeFile(dir_.File("qzexc_en.dat")).bytes);
    EXPECT_EQ(on_disk, (std::vector<std::string>{R"(PestId "12")", R"(Category "adware")",
                                                 R"(pestid "12")"}));

    // Handed-out items are copies.
    ComPtr<IExcludedItem> first;
    // Changing the item handed out must not change the list the excluder keeps.
    ASSERT_EQ(excluder_->GetFirstExclusion(first.Put()), S_OK);
    first->SetString(Bstr(L"PestId \"99\"").Get());
    EXPECT_EQ(List(excluder_.Get()), three);

    // Removal ignores case and takes both copies.
    EXPECT_TRUE(Remove(L"PESTID \"12\""));
    // One Remove in upper case took both entries that differ only in case.
    EXPECT_EQ(List(excluder_.Get()), Texts{L"Category \"adware\""});
    // Nothing is left to match, so the same Remove now fails with its own message.
    EXPECT_FALSE(Remove(L"PestId \"12\""));
    EXPECT_EQ(LastError(excluder_.Get()),
              L"Item requested for removal is not in exclusions database.");
    // An empty text and a null item are both refused with S_OK and false, while a null result
    // pointer gives E_POINTER.
    EXPECT_FALSE(Add(L""));
    VARIANT_BOOL ok = 7;
    EXPECT_EQ(excluder_->AddExclusion(nullptr, &ok), S_OK);
    EXPECT_EQ(ok, VARIANT_FALSE);
    EXPECT_EQ(excluder_->AddExclusion(Item(L"x \"1\"").Get(), nullptr), E_POINTER);

    // Another excluder on the same folder reads what this one wrote.
    ComPtr<IExcluder> other;
    // A second excluder made here shares no memory with the first, so the list it shows comes from
    // the file.
    ASSERT_EQ(com::CreateEngineObject(CLSID_Excluder, other.Put()), S_OK);
    ASSERT_TRUE(Initialize(other.Get(), Folder()));
    EXPECT_EQ(List(other.Get()), Texts{L"Category \"adware\""});

    // Removing everything leaves the file in place, holding an empty list.
    EXPECT_EQ(excluder_->RemoveAllExclusions(), S_OK);
    EXPECT_TRUE(List(excluder_.Get()).empty());
    EXPECT_TRUE(FileExists(dir_.File("qzexc_en.dat")));
    EXPECT_TRUE(DecodeExclusionFile(ReadWholeFile(dir_.File("qzexc_en.dat")).bytes).empty());
    // Only the HRESULT is checked for a folder other than the one initialized.
    EXPECT_EQ(excluder_->RefreshExclusions(Bstr(L"c:\\elsewhere").Get()), S_OK);
}

// One exclusion text, the pest id and location asked about, and the answer expected.
struct DetectionCase {
    const wchar_t* exclusion;
    LONG pest_id;
    const wchar_t* location;
    bool excluded;
};

TEST_F(ExcluderObjectTest, CriteriaUseThePestFactsOfTheDatabase) {
    ASSERT_TRUE(Initialize(excluder_.Get(), Folder()));
    const std::vector<DetectionCase> cases = {
        {L"Category \"adware\"", 12, L"File \"c:\\a.exe\"", true},
        {L"Category \"adware\"", 13, L"File \"c:\\a.exe\"", false},
        {L"PestName \"foo bar\"", 12, L"", true},
        {L"PVT \"7\"", 12, L"", true},
        {L"PVT \"7\"", 13, L"", false},
        // No record for the pest: its PVT is unknown, never -1.
        {L"PVT \"-1\"", 99, L"File \"c:\\a.exe\"", false},
        {L"PestId \"99\"", 99, L"", true},
        {L"PestId \"None\"", 0, L"", false},
        {L"Path \"c:\\temp\"", -1, L"File \"C:\\TEMP\\x.exe\"", true},
        {L"Path \"c:\\temp\"", 12, L"Folder \"c:\\temp2\"", true},
        {L"Path \" \"", 12, L"File \"c:\\temp\\x.exe\"", false},
    };
    // The fake is handed to the excluder as given, so the excluder must use it and not make one of
    // its own.
    ComPtr<IPestDatabase> given;
    auto made = std::make_unique<FakePestDatabase>(kPests, true);
    // The reference is taken before Adopt moves the unique_ptr; it stays valid because given keeps
    // the object alive until the test ends.
    const FakePestDatabase& fake = *made;
    FakePestDatabase::Adopt(std::move(made), given.Put());
    for (const auto& c : cases) {
        // Every case starts from an empty list, so only that case's exclusion is in force.
        ASSERT_EQ(excluder_->RemoveAllExclusions(), S_OK);
        ASSERT_TRUE(Add(c.exclusion));
        EXPECT_EQ(Excluded(excluder_.Get(), c.pest_id, c.location, given.Get()), c.excluded)
            << testing::Narrow(c.exclusion) << " / " << c.pest_id << " / "
            << testing::Narrow(c.location);
    }
    EXPECT_EQ(fake.initializations, 0);  // a given database is used as it is
    // Lookups above zero show that name, category and PVT criteria were answered from the given
    // database.
    EXPECT_GT(fake.lookups, 0);
}

TEST_F(ExcluderObjectTest, ADatabaseOfItsOwnIsMadeWhenNoneIsGiven) {
    // With MakeFakeDatabase as the maker, an excluder given no database calls it, and g_made shows
    // whether it did.
    const ScopedPestDatabaseMaker maker(&MakeFakeDatabase);
    ASSERT_TRUE(Initialize(excluder_.Get(), Folder()));
    ASSERT_TRUE(Add(L"Category \"adware\""));
    ASSERT_TRUE(Add(L"Path \"c:\\tools\""));

    g_made_loads = true;
    // Cleared before each check, so a non-null g_made proves that this very call made a database.
    g_made = nullptr;
    EXPECT_TRUE(Excluded(excluder_.Get(), 12, L"File \"c:\\a.exe\"", nullptr));
    EXPECT_NE(g_made, nullptr);
    // Ids 0 and -1 need no pest record.
    g_made = nullptr;
    // Id 0 with a category exclusion is not excluded, and g_made stays null: no database was made
    // for it.
    EXPECT_FALSE(Excluded(excluder_.Get(), 0, L"File \"c:\\a.exe\"", nullptr));
    EXPECT_EQ(g_made, nullptr);

    // A database that cannot be loaded leaves the pest's facts unknown; it
    // does not switch path exclusions off.
    g_made_loads = false;
    EXPECT_FALSE(Excluded(excluder_.Get(), 12, L"File \"c:\\a.exe\"", nullptr));
    EXPECT_TRUE(Excluded(excluder_.Get(), 12, L"File \"c:\\tools\\a.exe\"", nullptr));
    // Folder checks ignore case and take in sub-folders of an excluded path.
    EXPECT_TRUE(FolderExcluded(excluder_.Get(), L"C:\\Tools\\Sub"));
    EXPECT_FALSE(FolderExcluded(excluder_.Get(), L"C:\\Other"));
    // Set back because g_made_loads is shared by every test in this program.
    g_made_loads = true;
}

// ---- The real pest database -----------------------------------------------

// The exclusion in the folder, asked about by a copy of the helper program
// that sits in engine_folder: given no pest database, its excluder makes its
// own, which loads the definitions of that folder (the engine's own there).
bool ExcludedFromEngineFolder(const std::filesystem::path& engine_folder,
                              const std::wstring& folder, LONG pest_id,
                              const std::wstring& location) {
    // The helper is copied next to the engine folder so that, given no database, its excluder
    // loads the definitions of that folder; it is copied only when missing.
    const std::filesystem::path helper = engine_folder / "excluder_helper.exe";
    if (!std::filesystem::exists(helper))
        std::filesystem::copy_file(testing::WindowsPath(OLVEX_EXCLUDER_LOGGER_HELPER_PATH), helper);
    // Folder and location are quoted so spaces and the quotes inside a location reach the helper
    // as one argument each.
    const std::wstring command = L"\"" + helper.wstring() + L"\" is-excluded \"" + folder + L"\" " +
                                 std::to_wstring(pest_id) + L" \"" + location + L"\"";
    const auto result = testing::RunProcess(command);
    EXPECT_TRUE(result.started);
    // Only 0 (excluded) and 4 (not excluded) are answers; any other exit code means the helper
    // itself failed.
    EXPECT_TRUE(result.exit_code == 0 || result.exit_code == 4) << result.exit_code;
    // A helper that did not start counts as not excluded, on top of the failed expectation above.
    return result.started && result.exit_code == 0;
}

TEST_F(ExcluderObjectTest, CriteriaAgainstALoadedPestDatabase) {
    ScratchDir engine;
    // Two blocks of definitions; pest 23 sits only in the second, so the cases check that later
    // blocks are loaded too.
    testing::PublishSource(engine.path().string(), R"(block 2004-03-15 09:40:00
pest 21 "Real.Adware.One" "Adware"
pest 22 "Real.Dialer.Two" "Dialer"
block 2004-04-01 12:00:00
pest 23 "Real.Spyware.Three" "Spyware"
)");
    // A process-wide database of the test's own, loaded from that set.
    ScopedProcessDatDatabase process_database;
    ComPtr<IPestDatabase> database;
    // A real pest database, loaded from the engine folder published above.
    ASSERT_EQ(com::CreateEngineObject(CLSID_PestDatabase, database.Put()), S_OK);
    VARIANT_BOOL loaded = VARIANT_FALSE;
    ASSERT_EQ(database->Initialize(Bstr(Wide(engine.path().string())).Get(), &loaded), S_OK);
    ASSERT_EQ(loaded, VARIANT_TRUE);

    ASSERT_TRUE(Initialize(excluder_.Get(), Folder()));
    const std::vector<DetectionCase> cases = {
        {L"PestName \"real.adware.one\"", 21, L"File \"c:\\a.exe\"", true},
        {L"PestName \"Real.Adware.One\"", 22, L"File \"c:\\a.exe\"", false},
        {L"PestName \"Real.Spyware.Three\"", 23, L"", true},  // from the second block
        {L"PestName \"Real\"", 21, L"", false},
        {L"Category \"DIALER\"", 22, L"File \"c:\\a.exe\"", true},
        {L"Category \"dialer\"", 21, L"File \"c:\\a.exe\"", false},
        {L"Category \"spyware\"", 23, L"", true},
        // A pest the set does not have: no name or category to match.
        {L"Category \"adware\"", 99, L"File \"c:\\a.exe\"", false},
        {L"PestId \"22\"", 22, L"File \"c:\\a.exe\"", true},
        {L"PestId \"22\"", 21, L"File \"c:\\a.exe\"", false},
        {L"PestId \"99\"", 99, L"", true},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(excluder_->RemoveAllExclusions(), S_OK);
        ASSERT_TRUE(Add(c.exclusion));
        // The loaded database is passed explicitly, so name and category come from the published
        // set.
        EXPECT_EQ(Excluded(excluder_.Get(), c.pest_id, c.location, database.Get()), c.excluded)
            << testing::Narrow(c.exclusion) << " / " << c.pest_id << " / "
            << testing::Narrow(c.location);
    }

    // Given no database, the excluder makes its own: in this process it
    // shares the set loaded here.
    ASSERT_EQ(excluder_->RemoveAllExclusions(), S_OK);
    ASSERT_TRUE(Add(L"Category \"adware\""));
    EXPECT_TRUE(Excluded(excluder_.Get(), 21, L"File \"c:\\a.exe\"", nullptr));
    // Pest 23 is spyware, so a category exclusion for adware does not cover it.
    EXPECT_FALSE(Excluded(excluder_.Get(), 23, L"File \"c:\\a.exe\"", nullptr));

    // In a process of its own, it loads the set beside the engine; with no
    // set there the pest's facts are unknown.
    EXPECT_TRUE(ExcludedFromEngineFolder(engine.path(), Folder(), 21, L"File \"c:\\a.exe\""));
    EXPECT_FALSE(ExcludedFromEngineFolder(engine.path(), Folder(), 23, L"File \"c:\\a.exe\""));
    // A folder with no definitions: the helper there finds no facts for pest 21, so its category
    // exclusion cannot match.
    ScratchDir bare;
    EXPECT_FALSE(ExcludedFromEngineFolder(bare.path(), Folder(), 21, L"File \"c:\\a.exe\""));
}

// ---- Another process -------------------------------------------------------

class SteppedClock final : public SecondsClock {
  public:
    // Now returns the public now, so the test moves time just by assigning to it.
    std::int64_t Now() const override { return now; }
    std::int64_t now = 1000;
};

// The other process adds an exclusion to the folder.
void AddInOtherProcess(const std::wstring& folder, const std::wstring& text) {
    // The text goes in verbatim; "PestId 2" has no quotes and is listed back exactly so.
    const std::wstring command = L"\"" + testing::WindowsPath(OLVEX_EXCLUDER_LOGGER_HELPER_PATH) +
                                 L"\" add-exclusion \"" + folder + L"\" \"" + text + L"\"";
    const auto result = testing::RunProcess(command);
    ASSERT_TRUE(result.started);
    // The helper must exit with 0, that is every call succeeded.
    ASSERT_EQ(result.exit_code, 0u);
}

TEST_F(ExcluderObjectTest, AnotherProcessesChangeIsSeenAtTheNextCheck) {
    SteppedClock clock;
    {
        const ScopedSecondsClock stepped(clock);
        ASSERT_TRUE(Initialize(excluder_.Get(), Folder()));
        ASSERT_TRUE(Add(L"PestId \"1\""));
        // The first check sets the time, 1000, from which freshness is counted.
        EXPECT_FALSE(Excluded(excluder_.Get(), 2, L"", nullptr));  // checked at 1000

        AddInOtherProcess(Folder(), L"PestId 2");
        clock.now = 1003;
        // At 1003, three seconds after the last check, the excluder still answers from its list in
        // memory.
        EXPECT_FALSE(Excluded(excluder_.Get(), 2, L"", nullptr));
        clock.now = 1004;
        // At 1004 it reads the file again and sees the other process's exclusion.
        EXPECT_TRUE(Excluded(excluder_.Get(), 2, L"", nullptr));
        EXPECT_EQ(List(excluder_.Get()), (Texts{L"PestId \"1\"", L"PestId 2"}));
    }

    // Once more with the real clock.
    EXPECT_FALSE(Excluded(excluder_.Get(), 3, L"", nullptr));
    AddInOtherProcess(Folder(), L"PestId 3");
    // Waiting one second past the freshness window lets the real clock cross it.
    Sleep(static_cast<DWORD>(kExclusionFreshnessSeconds + 1) * 1000);
    EXPECT_TRUE(Excluded(excluder_.Get(), 3, L"", nullptr));
}

// ---- A folder that cannot be written ---------------------------------------

// Made read-only (immutable) by the test run before this program starts,
// holding an exclusion file with two exclusions, and an older file alone in
// a folder of its own.
std::string ReadOnlyFolder(const char* name) {
    // The folder made by the test run before this program starts, with the given name below it.
    return testing::Narrow(testing::WindowsPath(OLVEX_READ_ONLY_EXCLUSIONS_DIR)) + "\\" + name;
}

// True only when a one-byte probe file can be written; a probe that was written is removed again.
bool CanWriteTo(const std::string& folder) {
    const std::string probe = folder + "\\probe";
    if (WriteWholeFile(probe, std::vector<std::uint8_t>{1}) != FileError::kNone)
        return false;
    RemoveFile(probe);
    return true;
}

TEST_F(ExcluderObjectTest, AReadOnlyFolderGivesFalseAndKeepsTheList) {
    const std::string folder = ReadOnlyFolder("current");
    const std::string old_folder = ReadOnlyFolder("old");
    // Skipped rather than failed when the folders were not prepared by the test run.
    if (!std::filesystem::exists(folder))
        GTEST_SKIP() << "the read-only folders are made by the test run (ctest)";
    ASSERT_FALSE(CanWriteTo(folder));
    const std::string file = folder + "\\qzexc_en.dat";
    // Kept so that the end of the test can show the file was never touched.
    const auto before = ReadWholeFile(file).bytes;
    const Texts two = {L"PestId \"12\"", L"Path \"c:\\temp\""};

    // A folder that cannot be written can still be initialized and read.
    ASSERT_TRUE(Initialize(excluder_.Get(), Wide(folder)));
    EXPECT_EQ(List(excluder_.Get()), two);
    EXPECT_FALSE(Add(L"PestId \"13\""));
    EXPECT_EQ(LastError(excluder_.Get()), L"Error opening exclusions database for writing.");
    EXPECT_EQ(List(excluder_.Get()), two);
    EXPECT_FALSE(Remove(L"PestId \"12\""));
    EXPECT_EQ(LastError(excluder_.Get()), L"Error opening exclusions database for writing.");
    // RemoveAllExclusions answers S_OK even here; only the last error and the list, still holding
    // both exclusions, show that nothing changed.
    EXPECT_EQ(excluder_->RemoveAllExclusions(), S_OK);
    EXPECT_EQ(LastError(excluder_.Get()), L"Error opening exclusions database for writing.");
    EXPECT_EQ(List(excluder_.Get()), two);
    EXPECT_TRUE(Excluded(excluder_.Get(), 12, L"", nullptr));
    EXPECT_EQ(ReadWholeFile(file).bytes, before);

    // The older file cannot be converted there: it stays, and is used.
    ASSERT_TRUE(Initialize(excluder_.Get(), Wide(old_folder)));
    EXPECT_EQ(List(excluder_.Get()), two);
    EXPECT_TRUE(FileExists(old_folder + "\\qzv5exc.dat"));
    EXPECT_FALSE(FileExists(old_folder + "\\qzexc_en.dat"));
    EXPECT_TRUE(Excluded(excluder_.Get(), 12, L"", nullptr));
}

}  // namespace
}  // namespace olvex
