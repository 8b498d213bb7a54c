// The main program's Windows helpers in this process under Wine, with the
// program's own string table: colours, the number format, the location
// display text, the program key and the folders.
#include "client/main/app/app_helpers.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/common/engine/location_reader.h"
#include "client/main/app/app_ids.h"
#include "client/main/scan/scanner_callback.h"
#include "client/main/shared/display_texts.h"
#include "client/main/shared/page_look_ids.h"
#include "olvex/olvex.h"
#include "testing/windows_test_support.h"

namespace olvex {
namespace {

// Each colour is read from its string-table entry and must come back as these RGB values.
TEST(AppHelpersTest, ColoursComeFromTheStringTable) {
    EXPECT_EQ(ColorFromResource(IDS_DIALOG_BACKGROUND), RGB(255, 255, 255));
    EXPECT_EQ(ColorFromResource(IDS_HEADING_COLOUR), RGB(51, 102, 153));
    EXPECT_EQ(ColorFromResource(IDS_OWN_PAGE_COLOUR), RGB(192, 192, 192));
    EXPECT_EQ(ColorFromResource(IDS_DRIVE_TREE_COLOUR), RGB(253, 254, 236));
    // No such string: black, never a fault.
    EXPECT_EQ(ColorFromResource(9999), RGB(0, 0, 0));
}

TEST(AppHelpersTest, TheSystemNumberFormatGroupsThousands) {
    SystemNumberFormat system;
    NUMBERFMTA format = system.Format();
    format.NumDigits = 0;
    char text[128] = {};
    // NumDigits is set to zero so that the seven-digit string formats without a fraction, which
    // leaves only the grouping to check.
    ASSERT_GT(GetNumberFormatA(LOCALE_USER_DEFAULT, 0, "1234567", &format, text, sizeof(text)), 0);
    // Wine's "3;0" read as a plain number would give "12,34,567".
    EXPECT_STREQ(text, "1,234,567");
    // A Grouping of 3 means groups of three throughout, which gives 1,234,567 rather than the
    // two-digit groups the existing comment warns of.
    EXPECT_EQ(format.Grouping, 3u);
    ASSERT_NE(format.lpDecimalSep, nullptr);
    EXPECT_STREQ(format.lpDecimalSep, ".");
}

TEST(AppHelpersTest, TheProgramsProductVersionIsWrittenWithCommas) {
    // Reads the ProductVersion string from the built program's version resource. A zero size means
    // the file has no version resource, and the test stops there with the path in its message.
    const std::string path = testing::Narrow(testing::WindowsPath(OLVEX_GORSEWATCH5_PATH));
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
    ASSERT_GT(size, 0u) << path;
    std::vector<BYTE> block(size);
    ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, size, block.data()));
    char* value = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\StringFileInfo\\040904B0\\ProductVersion",
                               reinterpret_cast<void**>(&value), &length));
    EXPECT_STREQ(value, "5, 6, 7, 4");
}

TEST(AppHelpersTest, AProgramKeyWithoutAPlaceForItIsRefused) {
    // A null key pointer is refused before the registry is touched, both when reading and when
    // creating.
    EXPECT_EQ(OpenProgramKey(nullptr, true), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(OpenProgramKey(nullptr, false), ERROR_INVALID_PARAMETER);
}

TEST(AppHelpersTest, FoldersNeedAnInstallFolder) {
    // Without an install folder, both helpers return empty and read nothing from the registry.
    EXPECT_EQ(GetInstallFolder(""), "");
    EXPECT_EQ(GetSuiteFolder(""), "");
}

// A location object that answers one question yes and counts references.
// It holds every attribute but "value" unless told to.
class FakeLocation final : public ILocation {
  public:
    // The kind says which single Is question the fake answers yes to. kNone answers every question
    // with the value the fake uses for no.
    enum class Kind { kNone, kCookie, kFolder, kFile, kRegistry, kProcess };
    explicit FakeLocation(Kind kind, bool names_a_value = false)
        : kind_(kind), names_a_value_(names_a_value) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // The count starts at 1 and only counts; nothing is deleted. A test can therefore check that
    // each AddRef made by a borrower is matched by a Release.
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++references); }
    ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--references); }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                     UINT*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetString(BSTR text) override {
        set = text;
        return S_OK;
    }
    // Answers every attribute with "<name> of <text>", where the text is whatever SetString stored
    // last. The "value" attribute is the exception: it stays null unless names_a_value_ is set.
    HRESULT STDMETHODCALLTYPE GetAttributeValue(BSTR name, BSTR* value) override {
        *value = nullptr;
        if (std::wstring(name) != L"value" || names_a_value_)
            *value = SysAllocString((std::wstring(name) + L" of " + set).c_str());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE IsExclusion(VARIANT_BOOL* answer) override { return No(answer); }
    HRESULT STDMETHODCALLTYPE IsFile(VARIANT_BOOL* answer) override {
        return Answer(answer, Kind::kFile);
    }
    HRESULT STDMETHODCALLTYPE IsRegistryItem(VARIANT_BOOL* answer) override {
        return Answer(answer, Kind::kRegistry);
    }
    HRESULT STDMETHODCALLTYPE IsCookie(VARIANT_BOOL* answer) override {
        return Answer(answer, Kind::kCookie);
    }
    HRESULT STDMETHODCALLTYPE IsFolder(VARIANT_BOOL* answer) override {
        return Answer(answer, Kind::kFolder);
    }
    HRESULT STDMETHODCALLTYPE IsProcess(VARIANT_BOOL* answer) override {
        return Answer(answer, Kind::kProcess);
    }

    int references = 1;
    std::wstring set;

  private:
    HRESULT No(VARIANT_BOOL* answer) {
        *answer = VARIANT_FALSE;
        return S_OK;
    }
    HRESULT Answer(VARIANT_BOOL* answer, Kind kind) {
        // Only -1 is yes: 1 is taken for no.
        *answer = kind == kind_ ? VARIANT_TRUE : 1;
        return S_OK;
    }
    Kind kind_;
    bool names_a_value_;
};

TEST(AppHelpersTest, LocationDisplayTextBorrowsTheLocationObject) {
    using Kind = FakeLocation::Kind;
    struct Case {
        Kind kind;
        const wchar_t* expected;
    };
    // Each expected text is the fake's "<attribute> of X", so the list shows which attribute the
    // display text asks for: File for cookies, files and processes, Folder for folders, and Key
    // for registry items. With no kind, the text itself is shown.
    const Case cases[] = {
        {Kind::kCookie, L"File of X"},  {Kind::kFolder, L"Folder of X"},
        {Kind::kFile, L"File of X"},    {Kind::kRegistry, L"Key of X"},
        {Kind::kProcess, L"File of X"}, {Kind::kNone, L"X"},
    };
    for (const Case& c : cases) {
        FakeLocation location(c.kind);
        BSTR text = SysAllocString(L"X");
        // display starts as a non-null string, so the check shows that the call puts the new text
        // in its place.
        BSTR display = SysAllocString(L"old");
        GetLocationDisplayText(text, &display, &location);
        EXPECT_STREQ(display, c.expected);
        // A count back at 1 shows that the call released every reference it took. set equal to X
        // shows that the text was handed to the location object.
        EXPECT_EQ(location.references, 1);
        EXPECT_EQ(location.set, L"X");
        SysFreeString(display);
        SysFreeString(text);
    }
    // The Scan dialog's kind texts come from the same questions.
    const std::pair<Kind, const wchar_t*> kinds[] = {
        {Kind::kCookie, L"Cookie"}, {Kind::kFolder, L"Folder"},   {Kind::kFile, L"File"},
        {Kind::kRegistry, L"Key"},  {Kind::kProcess, L"Process"}, {Kind::kNone, L"Unknown type"},
    };
    for (const auto& [kind, expected] : kinds) {
        FakeLocation location(kind);
        BSTR x = SysAllocString(L"X");
        // ReadLocation asks the fake its questions and DescribeLocation turns the answers into the
        // kind text. kNone, answered no throughout, maps to "Unknown type".
        EXPECT_EQ(DescribeLocation(ReadLocation(&location, x)).kind, expected);
        SysFreeString(x);
    }
    // A registry item that names a value is that value of its key; the
    // attribute alone stays the key.
    {
        FakeLocation location(Kind::kRegistry, true);
        BSTR x = SysAllocString(L"X");
        const LocationDescription described = DescribeLocation(ReadLocation(&location, x));
        EXPECT_EQ(described.kind, L"Value");
        // The value text is the quoted value attribute, then "in" and the key attribute.
        // GetLocationDisplayText shows this same text.
        EXPECT_EQ(described.value, L"\"value of X\" in Key of X");
        EXPECT_EQ(described.attribute, L"Key of X");
        BSTR display = nullptr;
        GetLocationDisplayText(x, &display, &location);
        EXPECT_STREQ(display, L"\"value of X\" in Key of X");
        EXPECT_EQ(location.references, 1);
        SysFreeString(display);
        SysFreeString(x);
    }
    // Without a location object the whole string is shown.
    BSTR text = SysAllocString(L"File \"C:\\x\"");
    BSTR display = nullptr;
    GetLocationDisplayText(text, &display, nullptr);
    EXPECT_STREQ(display, L"File \"C:\\x\"");
    SysFreeString(display);
    SysFreeString(text);
}

TEST(AppHelpersTest, TheScanSinkIsNoDispatchAndNeedsNoApplication) {
    CScannerCallback sink;
    void* object = &sink;
    // Asked for IDispatch, the sink clears the out pointer and refuses. Asked for
    // IScannerCallback, it hands back itself.
    EXPECT_EQ(sink.QueryInterface(IID_IDispatch, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    ASSERT_EQ(sink.QueryInterface(IID_IScannerCallback, &object), S_OK);
    EXPECT_EQ(object, static_cast<IScannerCallback*>(&sink));
    // Releasing the one reference that the successful QueryInterface added brings the count to 0.
    EXPECT_EQ(sink.Release(), 0u);
    // Connected to nothing, every call answers S_OK and touches nothing.
    BSTR location = SysAllocString(L"Unknown|thing");
    EXPECT_EQ(sink.PestDetected(999999, location), S_OK);
    EXPECT_EQ(sink.StartingItem(location), S_OK);
    // go_on starts at 7, which is neither VARIANT_TRUE nor VARIANT_FALSE, so finding 7 afterwards
    // shows that the call wrote nothing.
    VARIANT_BOOL go_on = 7;
    EXPECT_EQ(sink.ShouldScanContinue(&go_on), S_OK);
    EXPECT_EQ(go_on, 7);
    SysFreeString(location);
    // The count text in the user's number style, no fraction digits.
    const ProgramFacts facts;
    // A default ProgramFacts is enough here. The count gets the same thousands grouping as the
    // system-format test, and zero stays a single digit.
    EXPECT_EQ(CountText(1234567, facts), L"1,234,567");
    EXPECT_EQ(CountText(0, facts), L"0");
}

}  // namespace
}  // namespace olvex
