// Location, LogEntry and ExcludedItem through their interfaces and through
// IDispatch, with texts crossing as BSTRs in the ANSI code page.
#include "olvex/core/location_object.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "olvex/com/bstr.h"
#include "olvex/com/com_ptr.h"
#include "olvex/com/engine_class.h"
#include "olvex/core/ansi_code_page.h"
#include "olvex/olvex.h"

namespace olvex {
namespace {

using com::ComPtr;

// Each test runs in a single-threaded apartment. The objects are ComPtr locals of the test body,
// so they are released before TearDown calls CoUninitialize.
class LocationObjectTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    }
    void TearDown() override { CoUninitialize(); }
};

// A BSTR made from a wide text; null stays null.
com::UniqueBstr Bstr(const wchar_t* text) {
    // A null text gives a null BSTR, so the cases below can pass null straight through to
    // SetString.
    return com::UniqueBstr(text ? SysAllocString(text) : nullptr);
}

// A BSTR out-parameter, read as a wide text. It starts as a marker that the
// member must overwrite (with null when it has nothing to give); whatever
// the member wrote is then owned here.
class OutText {
  public:
    // Frees only what the member wrote. The marker is a static array, not a string from
    // SysAllocString, so it must never be handed to UniqueBstr.
    ~OutText() {
        if (!IsUntouched())
            com::UniqueBstr written(bstr_);
    }
    // Each OutText serves one call. A second call would overwrite and lose what the first call
    // wrote.
    BSTR* Put() { return &bstr_; }
    bool IsNull() const { return bstr_ == nullptr; }
    // Tells apart three outcomes: left untouched, written as null, and written text. The length
    // comes from SysStringLen, so embedded null characters stay in the result.
    std::wstring Text() const {
        if (IsUntouched())
            return L"<untouched>";
        return bstr_ ? std::wstring(bstr_, SysStringLen(bstr_)) : L"<null>";
    }

  private:
    // Compares pointers, not contents, so a member that writes the text "marker" still counts as
    // having written.
    bool IsUntouched() const { return bstr_ == Marker(); }
    static BSTR Marker() {
        // Has the layout of a BSTR's characters but no length prefix, which is why Text checks for
        // the marker before it calls SysStringLen.
        static OLECHAR marker[] = L"marker";
        return marker;
    }
    BSTR bstr_ = Marker();
};

// Expects S_OK and returns "<null>" when the member wrote null, or "<untouched>" when it wrote
// nothing.
std::wstring GetValue(ILocation* location, const wchar_t* name) {
    OutText value;
    EXPECT_EQ(location->GetAttributeValue(Bstr(name).Get(), value.Put()), S_OK);
    return value.Text();
}

// Location kinds as the six questions answer them, in member order.
std::wstring Kinds(ILocation* location) {
    // Pointers to members with the interface's calling convention. Their order sets the digit
    // positions: "000001" means only IsProcess answered true, and "100010" means exclusion and
    // folder.
    HRESULT(STDMETHODCALLTYPE ILocation::*const questions[])
    (VARIANT_BOOL*) = {&ILocation::IsExclusion, &ILocation::IsFile,   &ILocation::IsRegistryItem,
                       &ILocation::IsCookie,    &ILocation::IsFolder, &ILocation::IsProcess};
    std::wstring kinds;
    for (const auto question : questions) {
        // A member that returns S_OK without writing leaves the 7, which becomes '?' and fails the
        // comparison.
        VARIANT_BOOL answer = 7;  // anything but the two booleans
        EXPECT_EQ((location->*question)(&answer), S_OK);
        kinds += answer == VARIANT_TRUE ? L'1' : answer == VARIANT_FALSE ? L'0' : L'?';
    }
    return kinds;
}

// One object is reused for every case, so each SetString must replace what the previous text left
// behind.
TEST_F(LocationObjectTest, LocationAnswersThroughItsInterface) {
    ComPtr<ILocation> location;
    ASSERT_EQ(com::CreateEngineObject(CLSID_Location, location.Put()), S_OK);

    // Names are looked up without regard to case or surrounding blanks (" KEY ", "Cookie"). A lone
    // exclude pair sets no kind. With eight pairs before it, File is not found. Empty and null
    // texts leave every kind false.
    struct Case {
        const wchar_t* text;
        const wchar_t* kinds;  // exclusion, file, registry, cookie, folder, process
        const wchar_t* name;
        const wchar_t* value;
    } const cases[] = {
        {LR"(ProcessId "1234" File "C:\p.exe")", L"000001", L"file", LR"(C:\p.exe)"},
        {LR"(Key "hkey_current_user Software\A B" value "Run" data "x y")", L"001000", L" KEY ",
         LR"(hkey_current_user Software\A B)"},
        {LR"(File "C:\c\u@ad[1].txt" Cookie "u@ad[1].txt")", L"000100", L"Cookie", L"u@ad[1].txt"},
        {LR"(Folder "C:\Temp" exclude "true")", L"100010", L"Folder", LR"(C:\Temp)"},
        {LR"(exclude "TRUE")", L"000000", L"Exclude", L"TRUE"},
        {LR"(a "1" b "2" c "3" d "4" e "5" f "6" g "7" h "8" File "9")", L"000000", L"File",
         L"<null>"},
        {L"", L"000000", L"File", L"<null>"},
        {nullptr, L"000000", L"File", L"<null>"},
    };
    // SCOPED_TRACE prints which text failed. SetString must return S_OK even for the empty and
    // null texts.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text ? c.text : L"null");
        ASSERT_EQ(location->SetString(Bstr(c.text).Get()), S_OK);
        EXPECT_EQ(Kinds(location.Get()), c.kinds);
        EXPECT_EQ(GetValue(location.Get(), c.name), c.value);
    }

    // A text in the ANSI code page's own characters comes back unchanged.
    if (GetACP() == 1252) {
        // In code page 1252 the accented letters have single-byte forms, so a round trip from wide
        // to ANSI and back must be exact. The upper-case name "FILE" also checks case-insensitive
        // lookup.
        location->SetString(Bstr(L"File \"C:\\Caf\u00e9\\r\u00e9sum\u00e9.exe\"").Get());
        EXPECT_EQ(GetValue(location.Get(), L"FILE"), L"C:\\Caf\u00e9\\r\u00e9sum\u00e9.exe");
    }
    // Null out-parameters are refused rather than written through.
    EXPECT_EQ(location->GetAttributeValue(Bstr(L"File").Get(), nullptr), E_POINTER);
    // E_POINTER is expected from a kind question as well as from the attribute lookup.
    EXPECT_EQ(location->IsFile(nullptr), E_POINTER);
}

// Compares the engine's lead-byte table with the system's for four double-byte code pages and for
// 1252, which has none.
TEST_F(LocationObjectTest, TheEnginesLeadBytesAreTheSystems) {
    for (unsigned code_page : {932u, 936u, 949u, 950u, 1252u}) {
        const auto table = MultiByteText::ForCodePage(code_page);
        // All 256 byte values are checked. The failure message names the page and the byte.
        for (unsigned b = 0; b < 256; ++b) {
            EXPECT_EQ(table.IsLeadByte(static_cast<unsigned char>(b)),
                      IsDBCSLeadByteEx(code_page, static_cast<BYTE>(b)) != FALSE)
                << code_page << " " << b;
        }
    }
    // Without an explicit page, IsDBCSLeadByte uses the system's current ANSI code page, which
    // AnsiCodePageText must match.
    for (unsigned b = 0; b < 256; ++b) {
        EXPECT_EQ(AnsiCodePageText().IsLeadByte(static_cast<unsigned char>(b)),
                  IsDBCSLeadByte(static_cast<BYTE>(b)) != FALSE);
    }
}

// The attribute-list members, the same for log entries and excluded items.
template <class Interface>
void CheckAttributeList(Interface* list) {
    // The blank between the two pairs is kept while the text is untouched, but any set below
    // rebuilds the text without it.
    const wchar_t* const text = LR"(Category "Adware" Path "C:\Temp")";
    ASSERT_EQ(list->SetString(Bstr(text).Get()), S_OK);
    OutText got;
    ASSERT_EQ(list->GetString(got.Put()), S_OK);
    EXPECT_EQ(got.Text(), text);  // as given, with its blank
    OutText value;
    EXPECT_EQ(list->GetAttributeValue(Bstr(L"path").Get(), value.Put()), S_OK);
    EXPECT_EQ(value.Text(), LR"(C:\Temp)");

    // The rebuilt text keeps existing pairs in place with their original names. A replaced value
    // is lower-cased, and a new pair is appended with a lower-cased name, back to back with no
    // blank.
    ASSERT_EQ(list->SetAttributeValue(Bstr(L"EntryId").Get(), Bstr(L"9").Get()), S_OK);
    // The name " PATH " is trimmed and matched to the existing Path, so Path's value is replaced
    // rather than a new pair being added.
    ASSERT_EQ(list->SetAttributeValue(Bstr(L" PATH ").Get(), Bstr(L"D:\\X").Get()), S_OK);
    OutText rebuilt;
    ASSERT_EQ(list->GetString(rebuilt.Put()), S_OK);
    EXPECT_EQ(rebuilt.Text(), LR"(Category "Adware"Path "d:\x"entryid "9")");

    // What the text form cannot carry is refused and changes nothing.
    for (const wchar_t* bad : {LR"(a"b)", L"a\r\nb", L""}) {
        // A quote, a line break or an empty value cannot be written in the quoted text form, so
        // each is refused with E_INVALIDARG.
        EXPECT_EQ(list->SetAttributeValue(Bstr(L"Path").Get(), Bstr(bad).Get()), E_INVALIDARG);
    }
    // A name with a blank inside is refused as well.
    EXPECT_EQ(list->SetAttributeValue(Bstr(L"Pest Name").Get(), Bstr(L"x").Get()), E_INVALIDARG);
    OutText unchanged;
    ASSERT_EQ(list->GetString(unchanged.Put()), S_OK);
    // Comparing with the earlier text shows that none of the refused calls changed anything.
    EXPECT_EQ(unchanged.Text(), rebuilt.Text());

    OutText absent;
    // An absent name is not an error: the call returns S_OK and writes null, not the marker.
    EXPECT_EQ(list->GetAttributeValue(Bstr(L"PestId").Get(), absent.Put()), S_OK);
    EXPECT_TRUE(absent.IsNull());
    EXPECT_EQ(list->GetAttributeValue(Bstr(L"PestId").Get(), nullptr), E_POINTER);
    EXPECT_EQ(list->GetString(nullptr), E_POINTER);

    // A null text clears the list. GetString then gives an empty string rather than null, and
    // lookups give null.
    ASSERT_EQ(list->SetString(nullptr), S_OK);
    OutText empty;
    ASSERT_EQ(list->GetString(empty.Put()), S_OK);
    EXPECT_EQ(empty.Text(), L"");
    OutText gone;
    EXPECT_EQ(list->GetAttributeValue(Bstr(L"Category").Get(), gone.Put()), S_OK);
    EXPECT_TRUE(gone.IsNull());
}

// The same checks run on both classes through their own interfaces. SCOPED_TRACE tells which class
// failed.
TEST_F(LocationObjectTest, LogEntryAndExcludedItemKeepAttributeLists) {
    ComPtr<ILogEntry> entry;
    ASSERT_EQ(com::CreateEngineObject(CLSID_LogEntry, entry.Put()), S_OK);
    {
        SCOPED_TRACE("LogEntry");
        CheckAttributeList(entry.Get());
    }
    ComPtr<IExcludedItem> item;
    ASSERT_EQ(com::CreateEngineObject(CLSID_ExcludedItem, item.Put()), S_OK);
    {
        SCOPED_TRACE("ExcludedItem");
        CheckAttributeList(item.Get());
    }
    // An excluded item built pair by pair, then cleared.
    ASSERT_EQ(item->SetAttributeValue(Bstr(L"PestId").Get(), Bstr(L"12").Get()), S_OK);
    ASSERT_EQ(item->SetAttributeValue(Bstr(L"Category").Get(), Bstr(L"Adware").Get()), S_OK);
    OutText text;
    ASSERT_EQ(item->GetString(text.Put()), S_OK);
    // Both names and values set pair by pair come back lower-cased, so "Adware" becomes "adware".
    EXPECT_EQ(text.Text(), LR"(pestid "12"category "adware")");
    // Clear empties the list just as a null text does.
    ASSERT_EQ(item->Clear(), S_OK);
    OutText cleared;
    ASSERT_EQ(item->GetString(cleared.Put()), S_OK);
    EXPECT_EQ(cleared.Text(), L"");
}

// Calls a member by name; arguments in the order of the member's parameters.
HRESULT Call(IDispatch* object, const wchar_t* member, std::vector<VARIANT> arguments,
             EXCEPINFO* exception = nullptr) {
    // Resolves the name to a DISPID first. An unknown name returns the lookup's failure and never
    // reaches Invoke.
    DISPID id = 0;
    LPOLESTR names[] = {const_cast<LPOLESTR>(member)};
    if (const HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
        FAILED(hr)) {
        return hr;
    }
    // The vector is taken by value, so reversing it leaves the caller's list alone. For example,
    // {name, value} becomes {value, name} in rgvarg.
    std::reverse(arguments.begin(), arguments.end());  // IDispatch takes them last first
    // Positional arguments only, with no named ones.
    DISPPARAMS params{arguments.data(), nullptr, static_cast<UINT>(arguments.size()), 0};
    EXCEPINFO ignored{};
    const HRESULT hr = object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params,
                                      nullptr, exception ? exception : &ignored, nullptr);
    // When the caller does not want the exception details, the strings Invoke may have filled are
    // freed here. SysFreeString does nothing on null.
    if (!exception) {
        SysFreeString(ignored.bstrSource);
        SysFreeString(ignored.bstrDescription);
        SysFreeString(ignored.bstrHelpFile);
    }
    return hr;
}

// The VARIANT borrows the BSTR. The caller's UniqueBstr keeps ownership, so the VARIANT must not
// be cleared.
VARIANT In(BSTR text) {
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = VT_BSTR;
    V_BSTR(&v) = text;
    return v;
}

// A by-reference VARIANT that points at the caller's variable, so the member writes straight into
// it.
template <class T>
VARIANT OutRef(VARTYPE type, T* slot) {
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = VT_BYREF | type;
    V_BYREF(&v) = slot;
    return v;
}

TEST_F(LocationObjectTest, ScriptsReachTheMembersThroughIDispatch) {
    ComPtr<IDispatch> location;
    ASSERT_EQ(com::CreateEngineObject(CLSID_Location, location.Put()), S_OK);
    // The text is held in a named UniqueBstr so that it outlives the Call that borrows it through
    // In.
    const com::UniqueBstr text = Bstr(LR"(Key "hkey_users \S-1-5-21\Software\X" value "Run")");
    ASSERT_EQ(Call(location.Get(), L"SetString", {In(text.Get())}), S_OK);
    // Each slot starts at the opposite of the expected answer, so a slot the member never wrote
    // fails the check.
    VARIANT_BOOL registry = VARIANT_FALSE;
    ASSERT_EQ(Call(location.Get(), L"IsRegistryItem", {OutRef(VT_BOOL, &registry)}), S_OK);
    EXPECT_EQ(registry, VARIANT_TRUE);
    VARIANT_BOOL file = VARIANT_TRUE;
    ASSERT_EQ(Call(location.Get(), L"IsFile", {OutRef(VT_BOOL, &file)}), S_OK);
    EXPECT_EQ(file, VARIANT_FALSE);

    ComPtr<IDispatch> entry;
    ASSERT_EQ(com::CreateEngineObject(CLSID_LogEntry, entry.Put()), S_OK);
    const com::UniqueBstr name = Bstr(L"UserName");
    const com::UniqueBstr value = Bstr(L"Kim");
    ASSERT_EQ(Call(entry.Get(), L"SetAttributeValue", {In(name.Get()), In(value.Get())}), S_OK);
    BSTR got = nullptr;
    // The temporary name BSTR lives until the end of the full expression, which includes the
    // Invoke.
    ASSERT_EQ(Call(entry.Get(), L"GetAttributeValue",
                   {In(Bstr(L"username").Get()), OutRef(VT_BSTR, &got)}),
              S_OK);
    // The value set as "Kim" comes back as "kim", and the returned BSTR belongs to this test,
    // which frees it next.
    EXPECT_EQ(std::wstring(got ? got : L"<null>"), L"kim");
    SysFreeString(got);

    // A refused value reaches a script as its error.
    EXCEPINFO exception{};
    // The quote that the interface refuses with E_INVALIDARG reaches IDispatch callers as
    // DISP_E_EXCEPTION, with E_INVALIDARG in scode. The caller frees the exception strings.
    const com::UniqueBstr quoted = Bstr(LR"(a"b)");
    EXPECT_EQ(
        Call(entry.Get(), L"SetAttributeValue", {In(name.Get()), In(quoted.Get())}, &exception),
        DISP_E_EXCEPTION);
    EXPECT_EQ(exception.scode, E_INVALIDARG);
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrHelpFile);
}

}  // namespace
}  // namespace olvex
