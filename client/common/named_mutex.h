// The named mutexes by which the client programs keep out of each other's
// way: claiming one (a program's single instance, the activity mutexes of a
// scan), asking whether one exists, and holding one around a shared file.
// Their names are in program_names.h.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "win/unique.h"

namespace olvex {

// Whether a mutex of this name exists. One this account may not open exists
// as well: another account's program holds it, and the asker gives way just
// as it does when the mutex is there. Header-only, so that setup asks the same
// way without linking the client library.
namespace mutex_probe {
// The answer from an attempt to open it, read before any other call.
inline bool Exists(const win::UniqueHandle& opened) {
    return opened || GetLastError() == ERROR_ACCESS_DENIED;
}
}  // namespace mutex_probe

inline bool NamedMutexExists(const char* name) {
    return mutex_probe::Exists(win::UniqueHandle(OpenMutexA(SYNCHRONIZE, FALSE, name)));
}
inline bool NamedMutexExists(std::u16string_view name) {
    const std::wstring text(name.begin(), name.end());
    return mutex_probe::Exists(win::UniqueHandle(OpenMutexW(SYNCHRONIZE, FALSE, text.c_str())));
}

enum class MutexClaim {
    kClaimed,  // this process made it
    kExists,   // another process has it: give way
    kDenied,   // it exists and this account may not open it: give way too
    kFailed,   // it could not be made
};

struct NamedMutex {
    MutexClaim claim = MutexClaim::kFailed;
    win::UniqueHandle handle;  // open only when claimed; it exists as long as this does
};

// Makes the named mutex (not owned). Anything but kClaimed means another
// program got there first or the mutex cannot be had: the caller gives way.
NamedMutex ClaimNamedMutex(const std::string& name);

// Opens the named mutex, making it when no program has it yet; null on
// failure.
win::UniqueHandle OpenOrCreateMutex(const std::string& name);

// Holds a mutex for its lifetime. Waits at most timeout_ms (by default
// without a limit, for mutexes every program holds only for a short file
// operation); locked() says whether it got the mutex, timed_out() whether
// the wait ran out. A mutex left by a program that died while holding it
// is taken over.
class MutexLock {
  public:
    explicit MutexLock(HANDLE mutex, DWORD timeout_ms = INFINITE);
    ~MutexLock();
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

    bool locked() const { return locked_; }
    // The wait with a time limit ran out: another program holds it still.
    bool timed_out() const { return timed_out_; }

  private:
    HANDLE mutex_;
    bool locked_ = false;
    bool timed_out_ = false;
};

}  // namespace olvex
