// What the Message dialog decides without the window system: the sound that
// goes with a message. (The engine's error details are filled into a message
// by the client library's engine layer, engine/engine_rules.h.)
#pragma once

namespace olvex {

// Sound kinds of a message.
inline constexpr int kSoundNone = 0;
inline constexpr int kSoundWarning = 1;  // warnings and errors: "ALARM.WAV" with errorsound
inline constexpr int kSoundDone = 2;     // a task completed: "DONE.WAV" with donesound

// The sound file a message of the kind plays with these settings; none for
// any other kind, or when its setting is off.
const wchar_t* MessageSoundFile(int sound_kind, int errorsound, int donesound);

}  // namespace olvex
