// The destination folder of an install: what is offered, when the dialog
// is shown, and what a refusal does with and without a display.
#include "setup/controller/destination_choice.h"

#include <gtest/gtest.h>

#include <map>

#include "setup/controller/controller_test_support.h"
#include "setup/controller/operations.h"

namespace olvex::setup::testing {
namespace {

// Describes one install run at the given display level with a single member, QZ, and creates its
// operation. A test that describes more members must create the operation again.
struct Chooser {
    explicit Chooser(int32_t display_level) {
        run.logger.SetDisplayLevel(display_level);
        run.Member(ProductKind::kAntiSpyware, "QZ");
        operation = CreateOperation(kModeInstall, run.context);
        // Refuses what the test names, accepts the rest as the check would
        // record it.
        run.host.validate = [this](std::u16string_view path) {
            // A path equal to `refused`, or one of 1040 characters or more, fails the check with
            // code 8. A too-long path is therefore refused whole rather than shortened.
            if (path == refused || path.size() >= 1040) {
                return DestinationCheck(win::Refuse(DestinationCode{8}));
            }
            // Spellings listed in `normalized` come back in the check's form and all others come
            // back unchanged. This lets a test see that the stored folder is the checked form, not
            // the typed text.
            const auto made = normalized.find(std::u16string(path));
            return DestinationCheck(made == normalized.end() ? std::u16string(path) : made->second);
        };
    }
    // Follows the install's order: ComputeDefault first, then, only when it gives 0, the offered
    // folder and fixed name are recorded and Choose runs with no parent window. A nonzero code,
    // such as 9019 for a refused silent /Path=, is returned as it is.
    uint32_t Choose() {
        DestinationChoice choice(*operation);
        const uint32_t computed = choice.ComputeDefault();
        if (computed != 0) {
            return computed;
        }
        offered = choice.destination();
        fixed_name = choice.fixed_name();
        return choice.Choose(nullptr);
    }
    // True when the host recorded a request to show the destination dialog.
    bool DialogShown() const { return run.Called("ShowDestinationDialog"); }

    SetupRun run;
    SetupOperation* operation = nullptr;
    // This default makes every test that gives "C:\Program Files" take the refusal path.
    std::u16string refused = u"C:\\Program Files";
    // What the check makes of a folder given in another spelling.
    std::map<std::u16string, std::u16string> normalized = {{u"C:\\Suite\\..\\Other", u"C:\\Other"},
                                                           {u"\"C:\\Quoted\"", u"C:\\Quoted"}};
    std::u16string offered;
    std::u16string fixed_name;
};

TEST(DestinationChoice, SilentRunsTakeAnAcceptedFolderWithoutADialog) {
    struct Case {
        const char* name;
        int32_t display_level;
        std::u16string given;  // empty: no /Path=
        uint32_t result;
        std::u16string path;
    };
    // 1100 characters plus the drive prefix exceed the fake check's 1040 limit.
    const std::u16string too_long = u"C:\\" + std::u16string(1100, u'a');
    const std::vector<Case> cases = {
        {"no /Path=: the default under Program Files", 0, u"", 0,
         u"C:\\Program Files\\Kelvan Suite Personal"},
        {"an accepted /Path=", 0, u"C:\\Suite\\", 0, u"C:\\Suite"},
        {"a refused /Path=", 0, u"C:\\Program Files", 9019, u""},
        {"a refused /Path= at level 1", 1, u"C:\\Program Files", 9019, u""},
        {"a path too long is refused, never cut", 0, too_long, 9019, u""},
        {"the folder as the check made it, not as typed", 0, u"C:\\Suite\\..\\Other", 0,
         u"C:\\Other"},
        {"a quoted folder without its quotes", 0, u"\"C:\\Quoted\"", 0, u"C:\\Quoted"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Chooser chooser(c.display_level);
        // Only a nonempty given folder marks the options as given, so the default case relies on
        // ComputeDefault alone.
        if (!c.given.empty()) {
            chooser.run.options.destination_given = true;
            chooser.run.options.SetPath(c.given);
        }
        EXPECT_EQ(chooser.Choose(), c.result);
        EXPECT_FALSE(chooser.DialogShown());
        // A refusal leaves nothing to compare in the options, but at least one log line must
        // explain it.
        if (c.result == 0) {
            EXPECT_EQ(chooser.run.options.GetPath(), c.path);
        } else {
            ASSERT_FALSE(chooser.run.LogLines().empty());
        }
    }
}

TEST(DestinationChoice, TheDialogAppearsFromDisplayLevelTwo) {
    Chooser offered(2);
    // At level 2 with no /Path= the dialog is shown. With the host's default handling the offered
    // default folder is kept.
    EXPECT_EQ(offered.Choose(), 0u);
    EXPECT_TRUE(offered.DialogShown());
    EXPECT_EQ(offered.run.options.GetPath(), u"C:\\Program Files\\Kelvan Suite Personal");

    Chooser given(3);
    given.run.options.destination_given = true;
    given.run.options.SetPath(u"D:\\Elsewhere");
    EXPECT_EQ(given.Choose(), 0u);
    EXPECT_FALSE(given.DialogShown()) << "an accepted /Path= is not asked again";

    Chooser refused(2);
    refused.run.options.destination_given = true;
    refused.run.options.SetPath(u"C:\\Program Files");
    // A handler returning 0 counts as a cancel. A refused /Path= is therefore not an immediate
    // error at level 2: the user is asked, and cancelling gives 9017.
    refused.run.host.on_destination_dialog = [](DestinationChoice&) { return 0; };
    EXPECT_EQ(refused.Choose(), 9017u) << "a refused /Path= is asked again; cancel is 9017";
    EXPECT_TRUE(refused.DialogShown());
}

TEST(DestinationChoice, TheDialogRefusesAFolderAndStays) {
    Chooser chooser(2);
    chooser.run.host.on_destination_dialog = [&](DestinationChoice& choice) {
        // The first OK is refused with 9019 and one box is shown, and the dialog stays open. The
        // second OK has trailing spaces, which are trimmed, and it is accepted in the checked
        // form. Returning 1 closes the dialog.
        EXPECT_EQ(choice.AcceptFromDialog(u"C:\\Program Files"), 9019u);
        EXPECT_EQ(chooser.run.log.boxes.size(), 1u);
        EXPECT_EQ(choice.AcceptFromDialog(u"C:\\Suite\\..\\Other  "), 0u);
        EXPECT_EQ(choice.destination(), u"C:\\Other");
        return 1;
    };
    EXPECT_EQ(chooser.Choose(), 0u);
    EXPECT_EQ(chooser.run.options.GetPath(), u"C:\\Other");
    // Only the refusal produced a box during the whole run, and that box names the refused folder.
    ASSERT_EQ(chooser.run.Boxes().size(), 1u);
    EXPECT_NE(chooser.run.Boxes()[0].find("C:\\Program Files"), std::string::npos);
}

TEST(DestinationChoice, AnInstalledSuiteOfTheSameVariantFixesTheFolder) {
    Chooser chooser(2);
    auto& suite = chooser.run.factory.fake_suite().spec();
    suite.installed_path = "D:\\Kept";
    // A path_flag of 2 fixes the folder: the given /Path= is ignored, the installed folder is
    // offered and stored, and fixed_name holds the fake suite's name.
    suite.path_flag = 2;  // the same variant
    chooser.run.options.destination_given = true;
    chooser.run.options.SetPath(u"C:\\Other");
    EXPECT_EQ(chooser.Choose(), 0u);
    EXPECT_EQ(chooser.offered, u"D:\\Kept") << "/Path= does not move an installed suite";
    EXPECT_EQ(chooser.fixed_name, u"Suite");
    EXPECT_EQ(chooser.run.options.GetPath(), u"D:\\Kept");

    // A path_flag of 1 does not fix the folder, so a silent run takes the default under Program
    // Files.
    Chooser other_variant(0);
    auto& earlier = other_variant.run.factory.fake_suite().spec();
    earlier.installed_path = "D:\\Earlier";
    earlier.path_flag = 1;
    EXPECT_EQ(other_variant.Choose(), 0u);
    EXPECT_EQ(other_variant.run.options.GetPath(), u"C:\\Program Files\\Kelvan Suite Personal");
}

// A member that is already installed makes the check also receive the other products' folders. The
// recorded call lists the candidate folder, then "others", then AV's folder.
TEST(DestinationChoice, OtherInstalledMembersFoldersAreCheckedUnlessTheFolderIsFixed) {
    Chooser chooser(0);
    auto& av = chooser.run.Member(ProductKind::kAntivirus, "AV");
    av.installed = true;
    av.installed_path = "C:\\AV";
    // The operation is created and built again after AV is described, so its products include both
    // members.
    chooser.operation = CreateOperation(kModeInstall, chooser.run.context);
    chooser.operation->BuildProducts();
    EXPECT_EQ(chooser.Choose(), 0u);
    EXPECT_TRUE(chooser.run.Called(
        "ValidateDestination C:\\Program Files\\Kelvan Suite Personal others C:\\AV"));
}

}  // namespace
}  // namespace olvex::setup::testing
