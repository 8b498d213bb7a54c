#include "client/main/shared/message_rules.h"

#include <gtest/gtest.h>

namespace olvex {
namespace {

// A text of `area` square pixels wraps into lines of 10 pixels at a width.
std::function<int(int)> TextOf(int area) {
    return [area](int width) { return (area + width * 10 - 1) / (width * 10) * 10; };
}

TEST(MessageText, TheWholeTextShowsHoweverLongItIs) {
    const struct {
        const char* name;
        int area;
        MessageTextSize size;
    } cases[] = {
        // The template holds 200 x 50.
        {"fits the template", 200 * 40, {200, 50, false}},
        {"exactly the template", 200 * 50, {200, 50, false}},
        {"taller at the template's width", 200 * 120, {200, 120, false}},
        {"as tall as the screen allows", 200 * 300, {200, 300, false}},
        // 200 x 400 does not fit in 300: one step wider (250) does.
        {"wider by steps, no more than needed", 200 * 360, {250, 290, false}},
        {"the widest", 600 * 300, {600, 300, false}},
        {"not even the largest size: it scrolls", 600 * 301, {600, 300, true}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FitMessageText(200, 50, 600, 300, TextOf(c.area)), c.size) << c.name;
    // A screen smaller than the template never makes the text smaller.
    EXPECT_EQ(FitMessageText(200, 50, 100, 20, TextOf(100)), (MessageTextSize{200, 50, false}));
    EXPECT_EQ(FitMessageText(200, 50, 100, 20, TextOf(200 * 60)), (MessageTextSize{200, 50, true}));
}

}  // namespace
}  // namespace olvex
