// The real name a window shows for a path the engine gave: the path as it is
// when it holds no short name, the long name spelled out where it does, and
// the same as the system's own answer for every kind of name the engine
// gives (its exact code-page form or its short form).
#include "client/common/engine/location_reader.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "olvex/core/system_path_name.h"
#include "testing/scratch_dir.h"
#include "win/unique.h"

namespace olvex {
namespace {

std::wstring WideOf(const std::string& ansi) {
    return CodePageToWide(ansi);
}

TEST(RealNameOf, EveryNameTheEngineGivesComesBackAsTheSystemsLongName) {
    const testing::ScratchDir scratch;
    const std::wstring root = SystemLongPathName(WideOf(scratch.path().string())).value();
    // Inside the code page, outside it (the engine gets the short form), a
    // long name with a '~' of its own, and a file under an outside folder.
    const std::wstring names[] = {L"plain folder", L"caf\u00e9 \u00fcber", L"\u4e2d\u6587\u6587",
                                  L"tilde~name longer than eight", L"\u4e2d\u6587\u6587\\a.exe"};
    for (const std::wstring& name : names) {
        SCOPED_TRACE(LogFormOf(name));
        const std::wstring real = root + L"\\" + name;
        if (name.ends_with(L".exe")) {
            ASSERT_TRUE(win::UniqueHandle(CreateFileW(real.c_str(), GENERIC_WRITE, 0, nullptr,
                                                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr)));
        } else {
            ASSERT_TRUE(CreateDirectoryW(real.c_str(), nullptr));
        }
        const SystemName engine = EngineSystemPath(real);
        ASSERT_TRUE(engine);
        EXPECT_EQ(RealNameOf(WideOf(*engine)), real);
        EXPECT_EQ(RealNameOf(WideOf(*engine)), SystemLongPathName(WideOf(*engine)));
    }
}

TEST(RealNameOf, APathWithoutAShortNameIsGivenBackUnasked) {
    // Nothing of it exists, so only the text can have answered.
    EXPECT_EQ(RealNameOf(L"C:\\no such folder\\Gone File.exe"),
              L"C:\\no such folder\\Gone File.exe");
    EXPECT_EQ(RealNameOf(L""), L"");
}

}  // namespace
}  // namespace olvex
