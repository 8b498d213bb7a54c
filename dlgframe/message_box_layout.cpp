/*
 * Pure functions behind the message box dialog, with no window calls: the button set for each
 * type, the smallest client width, where the buttons go, how far the text control and dialog grow,
 * and which id a WM_COMMAND ends the box with. message_box.cpp calls the layout functions from
 * WM_INITDIALOG, before the buttons exist, and MessageBoxCommandResult on each WM_COMMAND. All
 * state is the constant button tables below.
 */
#include "dlgframe/message_box_layout.h"

#include <algorithm>
#include <array>

namespace olvex::dlgframe {
namespace {

constexpr int kIdOk = 1;
constexpr int kIdCancel = 2;

// Each entry pairs a caption string id with the command id the box ends with. Array order is the
// left-to-right order of the buttons.
constexpr std::array<MessageBoxButton, 1> kOk = {{{20160, 1}}};
constexpr std::array<MessageBoxButton, 2> kOkCancel = {{{20160, 1}, {20161, 2}}};
constexpr std::array<MessageBoxButton, 3> kAbortRetryIgnore = {
    {{22204, 3}, {20156, 4}, {22203, 5}}};
constexpr std::array<MessageBoxButton, 2> kYesNo = {{{20158, 6}, {20159, 7}}};

}  // namespace

// The span points into the static tables, so it stays valid after return. It is empty for type 3
// and any unlisted type, which CreateButtons turns into no buttons.
std::span<const MessageBoxButton> MessageBoxButtons(int type) {
    switch (type) {
        case 0:
            return kOk;
        case 1:
            return kOkCancel;
        case 2:
            return kAbortRetryIgnore;
        case 4:
            return kYesNo;
        default:
            return {};
    }
}

// With 75-pixel buttons: type 0 gives 115, raised to 250; type 1 or 4 gives 210, also 250; type 2
// gives 305.
int MessageBoxMinimumClientWidth(int type, int button_width) {
    int width = button_width + 40;
    if (type == 1 || type == 4)
        width = 2 * button_width + 60;
    else if (type == 2)
        width = 3 * button_width + 80;
    return std::max(width, 250);
}

// Buttons sit about 20 pixels apart. For centre 150 and width 75: two give 65 and 160; three give
// 18, 113 and 207, where w/2 rounds 37.5 down. Any count other than 1 to 3 gives an empty vector.
std::vector<int> MessageBoxButtonLefts(int count, int client_centre, int button_width) {
    const int c = client_centre;
    const int w = button_width;
    switch (count) {
        case 1:
            return {c - w / 2};
        case 2:
            return {c - w - 10, c + 10};
        case 3:
            return {c - (3 * w) / 2 - 20, c - w / 2, c + w / 2 + 20};
        default:
            return {};
    }
}

// Leaves a 14-pixel margin under the row, measured from the client bottom.
int MessageBoxButtonTop(int client_height, int button_height) {
    return client_height - button_height - 14;
}

Extent MessageBoxMeasureLimit(Extent text_control) {
    return {3 * text_control.width, 5 * text_control.height};
}

// Control 200x40, measured 350x60, client 300, minimum 250: wanted is 354, so the text grows by
// 154x20 and the dialog by 154x20. With no measurement, the text still gains 4 pixels of width.
MessageBoxGrowth MessageBoxGrowthFor(Extent text_control, std::optional<Extent> measured,
                                     int client_width, int minimum_client_width) {
    const Extent text = measured.value_or(text_control);
    const int wanted_width = std::max(text.width, text_control.width) + 4;
    MessageBoxGrowth growth;
    growth.text_width = std::max(0, wanted_width - text_control.width);
    growth.text_height = std::max(0, text.height - text_control.height);
    // The dialog widens at least as much as the text, so the text never overruns it. It widens
    // further when the minimum needs more.
    growth.dialog_width = std::max(growth.text_width, minimum_client_width - client_width);
    growth.dialog_height = growth.text_height;
    return growth;
}

// Type 4, IDOK: no button has id 1, so the first button's command, 6, is returned. Type 3 has no
// buttons, so IDOK ends with 1. An unknown command gives nothing and the box stays open.
std::optional<int> MessageBoxCommandResult(int type, int command) {
    const auto buttons = MessageBoxButtons(type);
    for (const MessageBoxButton& button : buttons) {
        if (button.command == command)
            return command;
    }
    // buttons.front() is reached only for these types, whose tables are not empty.
    const bool enter_picks_first = type == 1 || type == 2 || type == 4;
    if (command == kIdOk)
        return enter_picks_first ? buttons.front().command : kIdOk;
    if (command == kIdCancel)
        return kIdCancel;
    return std::nullopt;
}

}  // namespace olvex::dlgframe
