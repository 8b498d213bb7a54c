/*
 * Holds the session's sleep function; the system's Sleep is the default wait between tries.
 */
#include "client/common/engine/engine_session.h"

namespace olvex {

EngineSession::EngineSession(SleepFunction sleep) : sleep_(sleep) {}

EngineSession::~EngineSession() = default;

void EngineSession::SystemSleep(DWORD milliseconds) {
    ::Sleep(milliseconds);
}

}  // namespace olvex
