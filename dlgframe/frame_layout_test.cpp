// Message box and tabbed window layout.
#include <gtest/gtest.h>

#include <vector>

#include "dlgframe/message_box_layout.h"
#include "dlgframe/tab_layout.h"

namespace olvex::dlgframe {
namespace {

// Tests the layout helpers behind the message box and the tabbed window. They cover which buttons
// and commands each box type has, the box's minimum width, where its buttons go and how it grows
// to fit its text, and where the tab control, page and bottom dialog sit for given sizes. Every
// test feeds fixed sizes and checks exact pixel results, so a change to any margin or spacing
// constant fails here.
TEST(MessageBoxLayoutTest, ButtonsByType) {
    struct Case {
        int type;
        std::vector<int> commands;
        std::vector<unsigned> captions;
    };
    // Types 3 and 5 and the out-of-range -1 expect no buttons; the other types list their commands
    // and caption string ids in button order.
    const Case cases[] = {
        {0, {1}, {20160}}, {1, {1, 2}, {20160, 20161}}, {2, {3, 4, 5}, {22204, 20156, 22203}},
        {3, {}, {}},       {4, {6, 7}, {20158, 20159}}, {5, {}, {}},
        {-1, {}, {}},
    };
    for (const Case& c : cases) {
        std::vector<int> commands;
        std::vector<unsigned> captions;
        for (const MessageBoxButton& button : MessageBoxButtons(c.type)) {
            commands.push_back(button.command);
            captions.push_back(button.caption_string);
        }
        EXPECT_EQ(commands, c.commands) << "type " << c.type;
        EXPECT_EQ(captions, c.captions) << "type " << c.type;
    }
}

TEST(MessageBoxLayoutTest, MinimumWidthAndButtonPlaces) {
    // In these cases the width never drops below 250, and the two wide cases end 40 above their
    // second argument: 300 gives 340 and 240 gives 280.
    EXPECT_EQ(MessageBoxMinimumClientWidth(0, 75), 250);
    EXPECT_EQ(MessageBoxMinimumClientWidth(3, 300), 340);
    EXPECT_EQ(MessageBoxMinimumClientWidth(1, 100), 260);
    EXPECT_EQ(MessageBoxMinimumClientWidth(4, 75), 250);
    EXPECT_EQ(MessageBoxMinimumClientWidth(2, 75), 305);
    EXPECT_EQ(MessageBoxMinimumClientWidth(9, 240), 280);

    // Buttons are 76 wide with 20 between them, centred on 150: one starts at 150 - 38 = 112, two
    // span 172 and start at 64 and 160, and three span 268 and start at 16, 112 and 208.
    EXPECT_EQ(MessageBoxButtonLefts(1, 150, 76), (std::vector<int>{112}));
    EXPECT_EQ(MessageBoxButtonLefts(2, 150, 76), (std::vector<int>{64, 160}));
    EXPECT_EQ(MessageBoxButtonLefts(3, 150, 76), (std::vector<int>{16, 112, 208}));
    EXPECT_TRUE(MessageBoxButtonLefts(0, 150, 76).empty());
    // 83 = 120 - 23 - 14.
    EXPECT_EQ(MessageBoxButtonTop(120, 23), 83);
}

TEST(MessageBoxLayoutTest, GrowsToItsTextAndToTheMinimumWidth) {
    // Short text: the control still gains its 4 pixels; the box reaches 250.
    MessageBoxGrowth g = MessageBoxGrowthFor({180, 30}, Extent{60, 13}, 200, 250);
    EXPECT_EQ(g.text_width, 4);
    EXPECT_EQ(g.text_height, 0);
    // The box widens by 250 - 200 = 50 to reach the minimum.
    EXPECT_EQ(g.dialog_width, 50);
    EXPECT_EQ(g.dialog_height, 0);

    // Long text wrapped within three control widths: both grow alike.
    g = MessageBoxGrowthFor({180, 30}, Extent{540, 65}, 300, 250);
    // The text grows 540 + 4 - 180 = 364 wide and 65 - 30 = 35 high, and the dialog grows by the
    // same amounts.
    EXPECT_EQ(g.text_width, 364);
    EXPECT_EQ(g.text_height, 35);
    EXPECT_EQ(g.dialog_width, 364);
    EXPECT_EQ(g.dialog_height, 35);

    // A failed measurement keeps the control's size.
    g = MessageBoxGrowthFor({180, 30}, std::nullopt, 300, 250);
    EXPECT_EQ(g.text_width, 4);
    EXPECT_EQ(g.text_height, 0);

    // The limit is three control widths, 3 * 180, and five heights, 5 * 30.
    EXPECT_EQ(MessageBoxMeasureLimit({180, 30}).width, 540);
    EXPECT_EQ(MessageBoxMeasureLimit({180, 30}).height, 150);
}

TEST(MessageBoxLayoutTest, EnterEscapeAndButtonCommands) {
    constexpr int kNone = -99;
    struct Case {
        int type;
        int enter;   // result of IDOK sent by the dialog manager
        int escape;  // result of IDCANCEL
    };
    // IDOK maps to the box's first command (3 for type 2, 6 for type 4), and IDCANCEL gives 2 for
    // every type listed, including type 7.
    const Case cases[] = {
        {0, 1, 2}, {1, 1, 2}, {2, 3, 2}, {3, 1, 2}, {4, 6, 2}, {7, 1, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MessageBoxCommandResult(c.type, 1).value_or(kNone), c.enter) << c.type;
        EXPECT_EQ(MessageBoxCommandResult(c.type, 2).value_or(kNone), c.escape) << c.type;
    }
    // A command of a button the box has passes through unchanged.
    EXPECT_EQ(MessageBoxCommandResult(2, 4), 4);
    EXPECT_EQ(MessageBoxCommandResult(4, 7), 7);
    // Ids of buttons the box does not have end nothing.
    EXPECT_FALSE(MessageBoxCommandResult(0, 6));
    EXPECT_FALSE(MessageBoxCommandResult(4, 3));
    EXPECT_FALSE(MessageBoxCommandResult(1, 1073));
}

TEST(TabLayoutTest, EveryPartLiesInsideTheClientArea) {
    for (const bool bottom : {false, true}) {
        TabLayoutInput input;
        input.page_width = 300;
        input.page_height = 200;
        input.has_bottom = bottom;
        input.bottom_width = bottom ? 250 : 0;
        input.bottom_height = bottom ? 40 : 0;
        input.banner_height = 56;
        input.tab_count = 3;
        const TabLayout layout = ComputeTabLayout(input);
        // The reserve under the tab control is 60 = 40 + 20 with a 40-high bottom dialog, and 10
        // without one.
        EXPECT_EQ(layout.bottom_reserve, bottom ? 60 : 10);
        EXPECT_EQ(layout.tab_width, 98);
        // The tab control starts right under the 56-pixel banner.
        EXPECT_EQ(layout.tab_control.y, 56);
        // The page inside the tab control, under its tab row.
        EXPECT_GE(layout.page.y, kTabRowHeight);
        EXPECT_LE(layout.page.x + layout.page.width, layout.tab_control.width - 1);
        EXPECT_LE(layout.page.y + layout.page.height, layout.tab_control.height - 1);
        // The tab control inside the client area with its margin.
        EXPECT_EQ(layout.tab_control.x + layout.tab_control.width + kTabMargin,
                  layout.client_width);
        const int tab_bottom = layout.tab_control.y + layout.tab_control.height;
        EXPECT_EQ(tab_bottom + layout.bottom_reserve, layout.client_height);
        if (bottom) {
            EXPECT_GT(layout.bottom.y, tab_bottom);
            EXPECT_LE(layout.bottom.y + layout.bottom.height, layout.client_height);
            EXPECT_LE(layout.bottom.x + layout.bottom.width, layout.client_width);
        }
    }
}

TEST(TabLayoutTest, AWideBottomDialogWidensTheWindow) {
    TabLayoutInput input;
    input.page_width = 200;
    input.page_height = 100;
    input.has_bottom = true;
    input.bottom_width = 300;
    input.bottom_height = 30;
    input.tab_count = 2;
    const TabLayout layout = ComputeTabLayout(input);
    // The 300-wide bottom dialog is wider than the 200-wide page, so it alone sets the client
    // width.
    EXPECT_EQ(layout.client_width, 2 * kTabMargin + 300);
    EXPECT_EQ(layout.bottom.x + layout.bottom.width + kTabMargin, layout.client_width);
    // The tabs still follow the page.
    EXPECT_EQ(layout.tab_control.width, 204);
    EXPECT_EQ(layout.tab_width, 97);
}

TEST(TabLayoutTest, PageCounts) {
    // With true, 0 to 15 pages pass while 16 and -1 fail; with false, 0 passes and 3 fails.
    EXPECT_TRUE(AcceptablePageCount(true, 0));
    EXPECT_TRUE(AcceptablePageCount(false, 0));
    EXPECT_TRUE(AcceptablePageCount(true, 15));
    EXPECT_FALSE(AcceptablePageCount(true, 16));
    EXPECT_FALSE(AcceptablePageCount(true, -1));
    EXPECT_FALSE(AcceptablePageCount(false, 3));
}

}  // namespace
}  // namespace olvex::dlgframe
