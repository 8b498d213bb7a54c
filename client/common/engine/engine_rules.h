// How every client program reads the engine's answers and asks again: one
// truth rule for the engine's booleans, one retry policy for making and
// initialising its objects, and one way to fill the engine's error into a
// failure message. Free of the window system, so that the rules are tested
// natively; engine_session.h applies them to the engine's objects.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace olvex {

// What an engine boolean (a VARIANT_BOOL) says. The engine answers -1 or 0;
// only -1 is true, as the engine itself takes only -1 for true in what it is
// given. Anything else is neither: never a success, and no reason to ask
// again either.
enum class EngineAnswer { kTrue, kFalse, kNeither };

constexpr EngineAnswer ReadEngineAnswer(std::int16_t flag) {
    return flag == -1  ? EngineAnswer::kTrue
           : flag == 0 ? EngineAnswer::kFalse
                       : EngineAnswer::kNeither;
}

constexpr bool IsEngineTrue(std::int16_t flag) {
    return ReadEngineAnswer(flag) == EngineAnswer::kTrue;
}

// How often a program asks, and how long it waits after each false answer
// (the last one included). Each program has its own numbers, and its own
// clock to wait on.
struct EngineTries {
    int attempts = 1;
    unsigned sleep_ms = 0;
};

// Asks at most tries.attempts times until the answer is true. Only a false
// answer is asked again, after sleep(tries.sleep_ms); an answer that is
// neither ends the tries. Whether the engine answered true.
template <typename Ask, typename Sleep>
bool AskUntilTrue(EngineTries tries, Ask&& ask, Sleep&& sleep) {
    for (int n = 0; n < tries.attempts; ++n) {
        switch (ask()) {
            case EngineAnswer::kTrue:
                return true;
            case EngineAnswer::kNeither:
                return false;
            case EngineAnswer::kFalse:
                if (tries.sleep_ms > 0)
                    sleep(tries.sleep_ms);
                break;
        }
    }
    return false;
}

// Calls call(&flag) at most tries.attempts times until the flag comes back
// true, as AskUntilTrue asks. The flag is set to false before every call, so
// a call that fails without touching it never counts as a success. What the
// call returns (the engine's HRESULT) is not looked at: the flag decides.
template <typename Call, typename Sleep>
bool CallUntilTrue(EngineTries tries, Call&& call, Sleep&& sleep) {
    return AskUntilTrue(
        tries,
        [&] {
            std::int16_t flag = 0;
            call(&flag);
            return ReadEngineAnswer(flag);
        },
        sleep);
}

// An engine-failure message of the string table ("Error! Database init
// failed (Error %ld: %s)!"): its first "%ld" replaced by the engine's error
// number (when given) and the first "%s" after it by the engine's error
// text. Nothing else in the format is read, and the text is put in last, so
// that an error text holding "%s" or "%ld" is never taken for a format.
std::wstring FillInEngineFailure(std::wstring format, std::optional<long> number,
                                 const std::wstring& text);

}  // namespace olvex
