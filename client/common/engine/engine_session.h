// The engine as a client program meets it: a session opens COM on the thread
// that makes and uses the engine's objects, and makes and initialises them
// with the one retry policy and truth rule of engine_rules.h, each program
// with its own numbers of tries and on its own clock. The objects themselves
// belong to the program (engine_objects.h for the scanning programs); it lets
// them go before the session ends.
//
// Also here: an engine object's last error, and the failure message a
// program shows with it.
#pragma once

#include <windows.h>
#include <objbase.h>
#include <oleauto.h>

#include <optional>
#include <string>
#include <utility>

#include "client/common/engine/engine_rules.h"
#include "olvex/com/bstr.h"
#include "olvex/com/com_ptr.h"
#include "win/com_scope.h"

namespace olvex {

// Calls (object->*method)(args..., &flag) and reads the flag by the engine's
// truth rule (engine_rules.h): true only when the call succeeded and the
// engine answered true. The flag starts false, so a call that fails without
// touching it never counts as a yes; without an object the answer is no.
template <typename Object, typename Method, typename... Args>
bool EngineAnswersTrue(Object* object, Method method, Args&&... args) {
    if (object == nullptr)
        return false;
    VARIANT_BOOL flag = VARIANT_FALSE;
    return SUCCEEDED((object->*method)(std::forward<Args>(args)..., &flag)) && IsEngineTrue(flag);
}

// Makes the engine object in process, once, on a thread whose COM is open;
// object is empty unless this answers true.
template <typename Interface>
bool MakeEngineObject(REFCLSID clsid, com::ComPtr<Interface>& object) {
    object.Reset();
    if (SUCCEEDED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER,
                                   __uuidof(Interface), object.PutVoid())) &&
        object)
        return true;
    object.Reset();
    return false;
}

class EngineSession {
  public:
    using SleepFunction = void (*)(DWORD milliseconds);

    // Opens COM (a single-threaded apartment) on the calling thread for the
    // session's life; the waits between tries run on sleep.
    explicit EngineSession(SleepFunction sleep = &SystemSleep);
    // Closes COM when the session opened it.
    ~EngineSession();
    EngineSession(const EngineSession&) = delete;
    EngineSession& operator=(const EngineSession&) = delete;

    // Makes the object (MakeEngineObject) at most tries.attempts times;
    // object is empty unless this answers true.
    template <typename Interface>
    bool Create(REFCLSID clsid, com::ComPtr<Interface>& object, EngineTries tries) const {
        return AskUntilTrue(
            tries,
            [&] {
                return MakeEngineObject(clsid, object) ? EngineAnswer::kTrue : EngineAnswer::kFalse;
            },
            sleep_);
    }

    // Calls initialize(VARIANT_BOOL* success) until the engine answers true,
    // at most tries.attempts times (CallUntilTrue).
    template <typename Call>
    bool Initialize(EngineTries tries, Call&& initialize) const {
        return CallUntilTrue(
            tries, [&](VARIANT_BOOL* success) { initialize(success); }, sleep_);
    }

  private:
    static void SystemSleep(DWORD milliseconds);

    SleepFunction sleep_;
    // COM for the thread that made the session (its apartment), as long as
    // the session lives.
    const win::ComScope com_;
};

// An engine object's bsLastError; empty without the object or the text.
template <typename Interface>
std::wstring LastErrorText(Interface* object) {
    com::UniqueBstr text;
    if (object == nullptr || FAILED(object->get_bsLastError(text.Put())) || text.Get() == nullptr)
        return {};
    return std::wstring(text.Get(), SysStringLen(text.Get()));
}

// An engine object's nLastError; 0 without the object or the number.
template <typename Interface>
long LastErrorNumber(Interface* object) {
    long number = 0;
    if (object == nullptr || FAILED(object->get_nLastError(&number)))
        return 0;
    return number;
}

// The engine-failure message (FillInEngineFailure) with the object's last
// error: its number where the object has one, and its text.
template <typename Interface>
std::wstring EngineFailureText(const std::wstring& format, Interface* object) {
    std::optional<long> number;
    if constexpr (requires(Interface * o, long* n) { o->get_nLastError(n); })
        number = LastErrorNumber(object);
    return FillInEngineFailure(format, number, LastErrorText(object));
}

}  // namespace olvex
