// The engine's name for places the system names in UTF-16, under Wine on
// code page 1252: a table of names (letters inside the code page, a whole
// name and a single letter outside it, a name whose code-page form is a
// pattern matching its neighbours), each made on disk and named through
// both entry points; the refusals; and the real name given back.
#include "olvex/core/system_path_name.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "testing/scratch_dir.h"
#include "win/unique.h"

namespace olvex {
namespace {

std::wstring WideOf(const std::string& ansi) {
    std::wstring wide(ansi.size(), L'\0');
    const int length = MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()),
                                           wide.data(), static_cast<int>(wide.size()));
    wide.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
    return wide;
}

std::string NameOr(const SystemName& name) {
    return name ? *name : "<refused>";
}

// Every entry a search pattern matches, by its long name.
std::vector<std::wstring> Matches(const std::string& pattern) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found{};
    const win::UniqueFind search(FindFirstFileW(WideOf(pattern).c_str(), &found));
    if (!search)
        return names;
    do {
        names.emplace_back(found.cFileName);
    } while (FindNextFileW(search.get(), &found));
    return names;
}

TEST(SystemPathName, EveryNameWindowsAllowsGetsANameThatOpensIt) {
    ASSERT_EQ(GetACP(), 1252u) << "the table is written for code page 1252";
    const testing::ScratchDir scratch;
    const std::string root = scratch.path().string();
    struct Case {
        std::wstring name;
        const char* exact;  // its code-page form when it has one, else null
        const char* shown;  // the code page's best form, for a log line
    };
    const Case cases[] = {
        {L"caf\u00e9 \u00fcber",
         "caf\xE9 \xFC"
         "ber",
         "caf\xE9 \xFC"
         "ber"},
        {L"\u4e2d\u6587\u6587\u4ef6\u5939", nullptr, "?????"},
        {L"abc\u4e2ddef", nullptr, "abc?def"},
        // "Dat?" as a pattern matches its neighbour "Datx" and itself.
        {L"Dat\u4e2d", nullptr, "Dat?"},
        {L"Datx", "Datx", "Datx"},
    };
    for (const Case& c : cases)
        ASSERT_TRUE(CreateDirectoryW((WideOf(root) + L"\\" + c.name).c_str(), nullptr));

    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        const std::wstring real = WideOf(root) + L"\\" + c.name;
        EXPECT_EQ(LogFormOf(c.name), c.shown);

        const SystemName whole = EngineSystemPath(real);
        ASSERT_TRUE(whole);
        // The names that convert stay as they are: only the last one changes.
        ASSERT_TRUE(whole->starts_with(root + "\\"));
        const std::string last = whole->substr(root.size() + 1);
        if (c.exact) {
            EXPECT_EQ(last, c.exact);
        } else {
            EXPECT_EQ(last.find('?'), std::string::npos) << last;
            EXPECT_NE(last, c.shown);
        }
        // It opens the place, matches it alone, and gives its real name back.
        EXPECT_NE(GetFileAttributesA(whole->c_str()), INVALID_FILE_ATTRIBUTES);
        EXPECT_EQ(Matches(*whole), std::vector<std::wstring>{c.name});
        EXPECT_EQ(RealPathName(*whole), real);

        // A listing's entry, named from its name and the short name beside
        // it, is the same name.
        WIN32_FIND_DATAW found{};
        const win::UniqueFind search(FindFirstFileW(real.c_str(), &found));
        ASSERT_TRUE(search);
        const SystemName entry = EngineEntryName(found.cFileName, found.cAlternateFileName);
        ASSERT_TRUE(entry);
        EXPECT_EQ(*entry, last);
    }
}

TEST(SystemPathName, APlaceWithNoShortNameIsRefusedWithItsRealNameForTheLog) {
    // The volume keeps no short name: the entry has none beside it.
    const SystemName entry = EngineEntryName(L"abc\u4e2ddef", L"");
    ASSERT_FALSE(entry);
    EXPECT_EQ(entry.reason().shown, "abc?def");
    // A short name that itself has no form is no name either.
    EXPECT_FALSE(EngineEntryName(L"\u4e2d", L"\u6587"));
    // A place that is not there has no short form to give.
    const SystemName missing = EngineSystemPath(L"C:\\no such folder\\\u4e2d\u6587");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.reason().shown, "C:\\no such folder\\??");
    // Plain names, and names inside the code page, need no short name.
    EXPECT_EQ(NameOr(EngineEntryName(L"plain.txt", L"")), "plain.txt");
    EXPECT_EQ(NameOr(EngineEntryName(L"\u00fc.txt", L"_~1.TXT")), "\xFC.txt");
}

TEST(SystemPathName, TheRealNameOfAPlaceGoneKeepsItsFoldersRealName) {
    const testing::ScratchDir scratch;
    const std::wstring folder = WideOf(scratch.path().string()) + L"\\\u674e\u660e";
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    const SystemName named = EngineSystemPath(folder);
    ASSERT_TRUE(named);
    EXPECT_EQ(RealPathName(*named + "\\gone.exe"), folder + L"\\gone.exe");
}

}  // namespace
}  // namespace olvex
