/*
 * Runs a table of folder facts through ChooseInstalledFolder, checking each case's expected source
 * and untrusted flag. It also requires that repair is allowed exactly when that flag is clear.
 */
#include "setup/products/installed_folder.h"

#include <gtest/gtest.h>

namespace olvex::setup {
namespace {

using Source = InstalledFolderSource;

TEST(InstalledFolder, ThePackageRecordWinsAndAnyOtherRegisteredFolderIsUntrusted) {
    const std::u16string package = u"C:\\Program Files\\Kelvan Suite Personal\\Kelvan Gorsewatch";
    struct Case {
        const char* name;
        InstalledFolderFacts facts;
        Source source;
        bool untrusted;
    };
    // Facts list package folder, registered value, check result and same-folder flag in field
    // order. For example, the second case keeps kPackage, but its accepted value is untrusted
    // because same_folder is false.
    const Case cases[] = {
        {"both agree", {package, package, true, true}, Source::kPackage, false},
        {"registered elsewhere, checked fine",
         {package, u"C:\\Data\\mine", true, false},
         Source::kPackage,
         true},
        {"registered in a system folder",
         {package, u"C:\\windows", false, false},
         Source::kPackage,
         true},
        {"nothing registered", {package, u"", false, false}, Source::kPackage, false},
        {"no package record, checked fine",
         {std::nullopt, u"C:\\Suite\\Kelvan Gorsewatch", true, false},
         Source::kRegistered,
         false},
        {"no package record, refused",
         {std::nullopt, u"C:\\windows\\system32", false, false},
         Source::kNone,
         true},
        {"an empty package record is none",
         {std::u16string(), u"C:\\windows", false, false},
         Source::kNone,
         true},
        {"nothing at all", {std::nullopt, u"", false, false}, Source::kNone, false},
    };
    for (const Case& c : cases) {
        const InstalledFolderChoice choice = ChooseInstalledFolder(c.facts);
        EXPECT_EQ(choice.source, c.source) << c.name;
        EXPECT_EQ(choice.registered_untrusted, c.untrusted) << c.name;
        EXPECT_EQ(RepairMayUseRegisteredFolder(c.facts), !c.untrusted) << c.name;
    }
}

}  // namespace
}  // namespace olvex::setup
