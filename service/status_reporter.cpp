/*
 * Turns a service state into a log line and a notification for the service manager. StatusText
 * gives the words, StatusFields wraps them into newline-separated notify fields, and Report sends
 * both under one lock. The state is recorded only when the notification succeeds.
 */
#include "service/status_reporter.h"

#include "platform/daemon_status.h"
#include "platform/system_log.h"

#include <syslog.h>

namespace wdl {

std::string StatusText(uint32_t state, uint32_t specificCode, uint32_t checkpoint) {
    std::string cp = " (checkpoint " + std::to_string(checkpoint) + ")";
    switch (state) {
    case kServiceStopped:
        if (specificCode)
            return "Stopped (service-specific exit code " + std::to_string(specificCode) + ")";
        return "Stopped";
    case kServiceStartPending:
        return "Starting" + cp;
    case kServiceStopPending:
        return "Stopping" + cp;
    case kServiceRunning:
        return "Running";
    case kServiceContinuePending:
        return "Continuing" + cp;
    case kServicePausePending:
        return "Pausing" + cp;
    case kServicePaused:
        return "Paused";
    default:
        return "State " + std::to_string(state);
    }
}

std::string StatusFields(uint32_t state, uint32_t specificCode, uint32_t checkpoint) {
    std::string fields;
    // READY and STOPPING are sent only for the running and stop-pending states.
    if (state == kServiceRunning) fields += "READY=1\n";
    if (state == kServiceStopPending) fields += "STOPPING=1\n";
    fields += "STATUS=" + StatusText(state, specificCode, checkpoint);
    bool pending = state == kServiceStartPending || state == kServiceStopPending ||
                   state == kServiceContinuePending || state == kServicePausePending;
    // The wait hint goes out in microseconds: 9000 ms becomes EXTEND_TIMEOUT_USEC=9000000 on each
    // pending report.
    if (pending) fields += "\nEXTEND_TIMEOUT_USEC=" + std::to_string(kWaitHintMs * 1000ull);
    return fields;
}

int StatusReporter::Report(uint32_t state, uint32_t specificCode, uint32_t checkpoint) {
    std::lock_guard<std::mutex> g(lock_);
    // The log line is written even when the notification then fails; a nonzero specific code logs
    // at error level.
    SystemLogWrite(specificCode ? LOG_ERR : LOG_INFO,
                   "Status: " + StatusText(state, specificCode, checkpoint));
    if (StatusNotifier::get().Notify(StatusFields(state, specificCode, checkpoint)) != 0) return -1;
    current_ = state;
    return 0;
}

uint32_t StatusReporter::CurrentState() const {
    std::lock_guard<std::mutex> g(lock_);
    return current_;
}

} // namespace wdl
