#include "olvex/core/full_long_path.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "testing/scratch_dir.h"
#include "win/unique.h"

namespace olvex {
namespace {

std::string ShortForm(const std::string& path) {
    char buffer[MAX_PATH + 1] = {};
    const DWORD length = GetShortPathNameA(path.c_str(), buffer, MAX_PATH + 1);
    return length > 0 && length <= MAX_PATH ? std::string(buffer, length) : std::string();
}

// Two spellings of one place are one path: short names spelled out, "."
// and ".." taken, relative to the current folder; the parts that are not
// there yet follow as written, below the long form of what is.
TEST(FullLongPath, EverySpellingOfAPlaceIsOnePath) {
    const testing::ScratchDir scratch;
    const std::string root = scratch.path().string();
    const std::string folder = root + "\\Long folder name";
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "\\A long file name.txt") << "x";
    const std::string short_folder = ShortForm(folder);
    ASSERT_FALSE(short_folder.empty());
    ASSERT_NE(short_folder, folder) << "the prefix gives no short names";
    const std::string file = folder + "\\A long file name.txt";

    EXPECT_EQ(FullLongPath(ShortForm(file)), file);
    EXPECT_EQ(FullLongPath(short_folder + "\\.\\sub\\..\\A long file name.txt"), file);
    EXPECT_EQ(FullLongPath(short_folder + "\\"), folder + "\\");
    // Not there yet: below the long form of what is there.
    EXPECT_EQ(FullLongPath(short_folder + "\\new\\OLVEX~1.NEW"), folder + "\\new\\OLVEX~1.NEW");
    EXPECT_EQ(FullLongPath("Q:\\nothing\\here"), "Q:\\nothing\\here");
    // Relative to the current folder.
    char current[MAX_PATH + 1] = {};
    GetCurrentDirectoryA(MAX_PATH + 1, current);
    ASSERT_TRUE(SetCurrentDirectoryA(short_folder.c_str()));
    EXPECT_EQ(FullLongPath("A long file name.txt"), file);
    EXPECT_EQ(FullPath("x\\..\\y"), short_folder + "\\y");
    SetCurrentDirectoryA(current);
}

// A name outside the code page has no long form there ("?" for the letter,
// a path to nothing, or a pattern): it keeps its short form, and every other
// name is spelled out.
TEST(FullLongPath, ANameOutsideTheCodePageKeepsItsShortForm) {
    const testing::ScratchDir scratch;
    const std::string root = scratch.path().string();
    const std::wstring wide_root(root.begin(), root.end());  // the scratch path is ASCII
    const std::wstring user = wide_root + L"\\\u674e\u660e";
    ASSERT_TRUE(CreateDirectoryW(user.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW((user + L"\\Long folder name").c_str(), nullptr));
    WIN32_FIND_DATAW found{};
    ASSERT_TRUE(win::UniqueFind(FindFirstFileW(user.c_str(), &found)));
    const std::wstring short_name = found.cAlternateFileName;
    ASSERT_FALSE(short_name.empty()) << "the prefix keeps no short names";
    const std::string kept(short_name.begin(), short_name.end());  // 8.3 names are ASCII
    const std::string expected = root + "\\" + kept + "\\Long folder name\\new.txt";

    const std::string short_folder = ShortForm(root + "\\" + kept + "\\Long folder name");
    ASSERT_FALSE(short_folder.empty());
    EXPECT_EQ(FullLongPath(short_folder + "\\new.txt"), expected);
    EXPECT_EQ(FullLongPath(expected), expected);
    EXPECT_EQ(expected.find('?'), std::string::npos);
}

}  // namespace
}  // namespace olvex
