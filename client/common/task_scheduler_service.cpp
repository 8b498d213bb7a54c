/*
 * Wraps the Win32 calls that locate and start the Task Scheduler: a window lookup, a search for
 * mstask.exe, and the "Schedule" service through the service control manager. OpenServiceManager
 * must come before OpenScheduleService, which always closes the manager handle. Querying, starting
 * and waiting then use service_ until CloseScheduleService. The sleep function is injected, so
 * waiting can be driven without real delays.
 */
#include "client/common/task_scheduler_service.h"

#include <utility>

namespace olvex {

SystemTaskSchedulerPlatform::SystemTaskSchedulerPlatform(std::function<void(DWORD)> sleep)
    : sleep_(std::move(sleep)) {}

SystemTaskSchedulerPlatform::~SystemTaskSchedulerPlatform() = default;

bool SystemTaskSchedulerPlatform::SystemAgentWindowExists() {
    return FindWindowA("SAGEWINDOWCLASS", "SYSTEM AGENT COM WINDOW") != nullptr;
}

std::optional<std::string> SystemTaskSchedulerPlatform::FindSchedulerProgram() {
    char path[MAX_PATH] = {};
    // Zero means the file was not found, and a result of MAX_PATH or more means the buffer was too
    // small. Only a fitting length yields a path.
    const DWORD length = SearchPathA(nullptr, "mstask.exe", nullptr, MAX_PATH, path, nullptr);
    if (length == 0 || length >= MAX_PATH)
        return std::nullopt;
    return std::string(path, length);
}

bool SystemTaskSchedulerPlatform::StartSchedulerProgram(const std::string& path) {
    STARTUPINFOA startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(path.c_str(), nullptr, nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE, nullptr,
                        nullptr, &startup, &process))
        return false;
    // Both handles are closed on return, and the started process is not waited for.
    const win::UniqueHandle thread(process.hThread);
    const win::UniqueHandle started(process.hProcess);
    return true;
}

bool SystemTaskSchedulerPlatform::OpenServiceManager() {
    manager_.reset(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT));
    return static_cast<bool>(manager_);
}

bool SystemTaskSchedulerPlatform::OpenScheduleService() {
    // service_ is cleared first so a failed open leaves it empty. The manager is closed in every
    // case.
    service_.reset();
    if (manager_)
        service_.reset(
            OpenServiceA(manager_.get(), "Schedule", SERVICE_QUERY_STATUS | SERVICE_START));
    manager_.reset();
    return static_cast<bool>(service_);
}

std::optional<bool> SystemTaskSchedulerPlatform::ScheduleServiceRuns() {
    SERVICE_STATUS status{};
    if (!service_ || !QueryServiceStatus(service_.get(), &status))
        return std::nullopt;
    return status.dwCurrentState == SERVICE_RUNNING;
}

bool SystemTaskSchedulerPlatform::StartScheduleService() {
    // A service that is already running counts as started. GetLastError is read only after
    // StartServiceA fails.
    return service_ && (StartServiceA(service_.get(), 0, nullptr) ||
                        GetLastError() == ERROR_SERVICE_ALREADY_RUNNING);
}

void SystemTaskSchedulerPlatform::WaitUntilScheduleServiceRuns() {
    // Polls until the service runs or its status cannot be read, sleeping at most kStartWaitMs /
    // kStartPollMs times. It returns without any signal when that time runs out.
    for (DWORD waited = 0; waited < kStartWaitMs; waited += kStartPollMs) {
        const auto runs = ScheduleServiceRuns();
        if (!runs || *runs)
            return;
        sleep_(kStartPollMs);
    }
}

void SystemTaskSchedulerPlatform::CloseScheduleService() {
    service_.reset();
}

}  // namespace olvex
