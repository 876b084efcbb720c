// Rebooting this computer through systemd-logind: a wall message for the
// logged-in users, then a scheduled reboot, so that users and services get
// the announced delay. logind decides by the caller's CAP_SYS_BOOT (or
// polkit); the wall message needs CAP_SYS_ADMIN or polkit, and a refusal of
// it does not hold the reboot back.
#pragma once

#include <cstdint>
#include <string>

namespace wdl::power {

// True when the calling thread holds CAP_SYS_BOOT in its effective set.
bool HasRebootCapability();

struct BusResult {
    int error = 0;       // 0, or a negative errno value of sd-bus
    std::string message; // the bus error's name and text when it failed
};

struct RebootRequest {
    std::string busAddress; // "" for the system bus
    std::string wallText;
    uint64_t atUsec = 0; // wall-clock microseconds since 1970
};

struct RebootOutcome {
    BusResult connect, wall, schedule;
};

// Connects (each call bounded at 5 seconds), sets the wall message and
// schedules the reboot. A failed wall message does not stop the schedule.
RebootOutcome ScheduleReboot(const RebootRequest& request);

} // namespace wdl::power
