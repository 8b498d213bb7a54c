/*
 * Picks a message's sound file and sizes the Message dialog's text without the window system.
 * FitMessageText asks height_at for the height needed at each width it tries.
 */
#include "client/main/shared/message_rules.h"

#include <algorithm>

namespace olvex {

const wchar_t* MessageSoundFile(int sound_kind, int errorsound, int donesound) {
    if (sound_kind == kSoundWarning && errorsound != 0)
        return L"ALARM.WAV";
    if (sound_kind == kSoundDone && donesound != 0)
        return L"DONE.WAV";
    return nullptr;
}

MessageTextSize FitMessageText(int width, int height, int max_width, int max_height,
                               const std::function<int(int)>& height_at) {
    max_width = std::max(max_width, width);
    max_height = std::max(max_height, height);
    constexpr int kSteps = 8;
    for (int step = 0; step <= kSteps; ++step) {
        // Nine widths in eighths of the room. With 200 and 600, step 1 tries 250.
        const int at = width + (max_width - width) * step / kSteps;
        const int needed = height_at(at);
        if (needed <= max_height)
            return {at, std::max(height, needed), false};
        // When the widths are equal this stops at step 0, so the result is the largest size with a
        // scroll bar.
        if (at == max_width)
            break;
    }
    return {max_width, max_height, true};
}

}  // namespace olvex
