#include "client/common/engine/location_reading.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace olvex {
namespace {

// Readings as the engine gives them (a cookie's and a process's location
// hold a "File" too), and ones that answer to two kinds, where the order of
// the questions decides: a person is told what the results have always
// shown, a removal takes the location in the order of its passes.
TEST(LocationReadingTest, EachProgramAsksTheKindsInItsOwnOrder) {
    struct Case {
        const char* name;
        LocationReading reading;
        LocationKind shown;
        std::optional<std::wstring> attribute;
        LocationKind removal;
    };
    const auto reading = [](LocationReading::Kinds is) {
        LocationReading made;
        made.is = is;
        made.file = L"C:\\f.exe";
        made.folder = L"C:\\d";
        made.key = L"hkey_current_user \\Software\\P";
        return made;
    };
    const std::vector<Case> cases = {
        {"a file", reading({.file = true}), LocationKind::kFile, L"C:\\f.exe", LocationKind::kFile},
        {"a cookie reads as its file", reading({.cookie = true}), LocationKind::kCookie,
         L"C:\\f.exe", LocationKind::kCookie},
        {"a process reads as its file", reading({.process = true}), LocationKind::kProcess,
         L"C:\\f.exe", LocationKind::kProcess},
        {"a folder", reading({.folder = true}), LocationKind::kFolder, L"C:\\d",
         LocationKind::kFolder},
        {"a registry item reads as its key", reading({.registry_item = true}),
         LocationKind::kRegistryItem, L"hkey_current_user \\Software\\P",
         LocationKind::kRegistryItem},
        {"a cookie of a process: shown as the cookie, removed as the process",
         reading({.cookie = true, .process = true}), LocationKind::kCookie, L"C:\\f.exe",
         LocationKind::kProcess},
        {"a folder and a file: shown as the folder, removed as the file",
         reading({.folder = true, .file = true}), LocationKind::kFolder, L"C:\\d",
         LocationKind::kFile},
        {"a key of a process: shown as the key, removed as the process",
         reading({.registry_item = true, .process = true}), LocationKind::kRegistryItem,
         L"hkey_current_user \\Software\\P", LocationKind::kProcess},
        {"no kind", reading({}), LocationKind::kNone, std::nullopt, LocationKind::kNone},
        {"a kind without its attribute", LocationReading{.is = {.file = true}}, LocationKind::kFile,
         std::nullopt, LocationKind::kFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ShownLocation shown = ShownPart(c.reading);
        EXPECT_EQ(shown.kind, c.shown);
        EXPECT_EQ(shown.attribute, c.attribute);
        EXPECT_EQ(RemovalKind(c.reading), c.removal);
    }
}

}  // namespace
}  // namespace olvex
