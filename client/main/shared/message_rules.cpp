#include "client/main/shared/message_rules.h"

namespace olvex {

const wchar_t* MessageSoundFile(int sound_kind, int errorsound, int donesound) {
    if (sound_kind == kSoundWarning && errorsound != 0)
        return L"ALARM.WAV";
    if (sound_kind == kSoundDone && donesound != 0)
        return L"DONE.WAV";
    return nullptr;
}

}  // namespace olvex
