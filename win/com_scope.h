// COM for the calling thread for as long as a scope lives: every thread
// that opens COM itself (a worker of the updater's dialog, the swap stub,
// setup's shortcut and task work, the engine's own workers) opens and
// closes it the one way. The client programs' engine session holds one too.
//
//   const win::ComScope com(COINIT_MULTITHREADED);
//   ... COM calls; every interface released before the scope ends ...
#pragma once

#include <windows.h>
#include <objbase.h>

namespace olvex::win {

class ComScope {
  public:
    // A thread that has COM already counts once more (S_FALSE) and keeps
    // its apartment; one that has the other apartment keeps it
    // (RPC_E_CHANGED_MODE) and is not closed by this scope.
    explicit ComScope(DWORD apartment = COINIT_APARTMENTTHREADED)
        : result_(CoInitializeEx(nullptr, apartment)) {}
    ~ComScope() {
        if (SUCCEEDED(result_))
            CoUninitialize();
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;

    // What CoInitializeEx answered; true when this scope opened COM (and
    // closes it).
    HRESULT result() const { return result_; }
    explicit operator bool() const { return SUCCEEDED(result_); }

  private:
    HRESULT result_;
};

}  // namespace olvex::win
