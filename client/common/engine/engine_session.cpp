#include "client/common/engine/engine_session.h"

namespace olvex {

EngineSession::EngineSession(SleepFunction sleep)
    : sleep_(sleep), com_opened_(SUCCEEDED(CoInitialize(nullptr))) {}

EngineSession::~EngineSession() {
    if (com_opened_)
        CoUninitialize();
}

void EngineSession::SystemSleep(DWORD milliseconds) {
    ::Sleep(milliseconds);
}

}  // namespace olvex
