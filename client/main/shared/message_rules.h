// What the Message dialog decides without the window system: the sound that
// goes with a message. (The engine's error details are filled into a message
// by the client library's engine layer, engine/engine_rules.h.)
#pragma once

#include <functional>

namespace olvex {

// Sound kinds of a message.
inline constexpr int kSoundNone = 0;
inline constexpr int kSoundWarning = 1;  // warnings and errors: "ALARM.WAV" with errorsound
inline constexpr int kSoundDone = 2;     // a task completed: "DONE.WAV" with donesound

// The sound file a message of the kind plays with these settings; none for
// any other kind, or when its setting is off.
const wchar_t* MessageSoundFile(int sound_kind, int errorsound, int donesound);

// The size of the Message dialog's text, so that the whole text shows
// however long it is. Given the template's text size, the largest the
// screen leaves room for (never less than the template's), and the height
// the text needs at a width (height_at; more than the largest height when
// it cannot fit that width at all): the template's size when the text
// fits it; else taller, up to the largest height, at the template's width;
// else also wider, no wider than it needs in steps of an eighth of the room;
// and when not even the largest size holds it, the largest size with a
// scroll bar (scrolls).
// How far short of its control's right edge the Message dialog's text is
// laid out and drawn: glyphs may be drawn a little wider than the font's
// measures (Wine's Arial, by up to two per cent), and must stay inside.
inline int MessageTextSlack(int width) {
    return width / 32 + 4;
}

struct MessageTextSize {
    int width = 0;
    int height = 0;
    bool scrolls = false;
    friend bool operator==(const MessageTextSize&, const MessageTextSize&) = default;
};
MessageTextSize FitMessageText(int width, int height, int max_width, int max_height,
                               const std::function<int(int)>& height_at);

}  // namespace olvex
