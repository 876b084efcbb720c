// Reports the service's state to the service manager and to the log. The
// states keep the service-control numbering; every pending report carries
// the 9000 ms wait hint (as a timeout extension for systemd), and a stopped
// report with a service-specific code names the code in its status text.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

namespace wdl {

enum ServiceState : uint32_t {
    kServiceStopped = 1,
    kServiceStartPending = 2,
    kServiceStopPending = 3,
    kServiceRunning = 4,
    kServiceContinuePending = 5,
    kServicePausePending = 6,
    kServicePaused = 7,
};

inline constexpr uint32_t kWaitHintMs = 9000;

// "Running", "Stopped (service-specific exit code 1)", "Starting (checkpoint 2)", ...
std::string StatusText(uint32_t state, uint32_t specificCode, uint32_t checkpoint);
// The sd_notify fields of one report.
std::string StatusFields(uint32_t state, uint32_t specificCode, uint32_t checkpoint);

class StatusReporter {
  public:
    // 0, or -1 when the report could not be sent (the current state then
    // stays as it was).
    int Report(uint32_t state, uint32_t specificCode, uint32_t checkpoint);
    // The last state reported successfully; stopped at first.
    uint32_t CurrentState() const;

  private:
    mutable std::mutex lock_; // the control thread and the service main both report
    uint32_t current_ = kServiceStopped;
};

} // namespace wdl
