// The maintenance window of the whole system (section `DownTimes` of the
// tree file) and the test whether a moment lies inside it. All calendar work
// is in the local time zone of this computer, daylight saving included.
#pragma once

#include <cstdint>

namespace wdl {

struct ConfigStore;

enum DownTimeRepeat : int32_t { RepeatNever = 0, RepeatOnce = 1, RepeatWeekly = 2 };

struct DownTimes {
    int32_t RepeatInterval = RepeatNever; // any value but 1 and 2 means never
    int32_t Monday = 0;
    int32_t Tuesday = 0;
    int32_t Wednesday = 0;
    int32_t Thursday = 0;
    int32_t Friday = 0;
    int32_t Saturday = 0;
    int32_t Sunday = 0;
    int64_t StartDownTime = 79200; // only its local time of day counts
    int64_t DownDate = 0;          // only its local date counts (once schedule)
    int32_t DownTimeHours = 1;
};

// Reads section `DownTimes`; missing keys take their defaults, `DownDate` the
// current time. Returns the bytes the section read found.
uint32_t ReadDownTimes(ConfigStore& store, DownTimes& out);
// Writes the whole section; 1 on success, 0 when the write failed.
int WriteDownTimes(const ConfigStore& store, const DownTimes& in);

// Whether `now` lies strictly inside a window of the schedule.
bool InMaintenance(const DownTimes& schedule, int64_t now);
// Reads the schedule and tests the current time (the dispatcher calls this
// for every error outcome).
bool InMaintenance(ConfigStore& store);

} // namespace wdl
