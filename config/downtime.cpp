/*
 * Decides whether a moment falls inside the system maintenance window, and reads and writes that
 * window as section DownTimes of the tree file. A once schedule is a single window on DownDate's
 * local date, at StartDownTime's local time of day. A weekly schedule tries each flagged weekday
 * around now. The store overload of InMaintenance reads the section again on every call.
 */
#include "config/downtime.h"

#include "config/config_store.h"
#include "config/text_clean.h"
#include "platform/clock.h"

#include <ctime>

namespace wdl {

namespace {

constexpr int64_t kDay = 86400;
constexpr int64_t kWeek = 7 * kDay;
constexpr const char* kSection = "DownTimes";

// The local date of `dateOf` at the local time of day of `timeOf`, back in
// seconds since 1970 under the local zone rules (mktime picks the offset in
// force on that date).
int64_t LocalDateAtTimeOfDay(int64_t dateOf, int64_t timeOf) {
    time_t d = static_cast<time_t>(dateOf);
    time_t t = static_cast<time_t>(timeOf);
    struct tm date {};
    struct tm tod {};
    if (!localtime_r(&d, &date) || !localtime_r(&t, &tod)) return 0;
    date.tm_hour = tod.tm_hour;
    date.tm_min = tod.tm_min;
    date.tm_sec = tod.tm_sec;
    // tm_isdst = -1 makes mktime decide whether daylight saving applies on the target date,
    // instead of inheriting the flag from dateOf.
    date.tm_isdst = -1;
    return static_cast<int64_t>(mktime(&date));
}

int WeekdayOf(int64_t when) {
    time_t t = static_cast<time_t>(when);
    struct tm tm {};
    if (!localtime_r(&t, &tm)) return 0;
    return tm.tm_wday; // 0 Sunday
}

bool DayFlag(const DownTimes& s, int wday) {
    const int32_t flags[7] = {s.Sunday,   s.Monday, s.Tuesday, s.Wednesday,
                              s.Thursday, s.Friday, s.Saturday};
    // The double modulo maps any day number onto 0..6. Callers pass up to 14: for example 6 + 8 =
    // 14 gives 0, which is Sunday.
    return flags[((wday % 7) + 7) % 7] != 0;
}

// Both ends are exclusive, so a moment exactly at a window's start or end is outside it.
bool Inside(int64_t start, int64_t length, int64_t now) {
    return start < now && now < start + length;
}

} // namespace

bool InMaintenance(const DownTimes& s, int64_t now) {
    const int64_t length = int64_t(s.DownTimeHours) * 3600;
    if (s.RepeatInterval == RepeatOnce)
        return Inside(LocalDateAtTimeOfDay(s.DownDate, s.StartDownTime), length, now);
    if (s.RepeatInterval != RepeatWeekly) return false;
    // Windows from six days before today up to tomorrow, so one that started
    // on an earlier day and is still running counts for the day it began.
    const int64_t base = LocalDateAtTimeOfDay(now - kWeek, s.StartDownTime);
    const int baseDay = WeekdayOf(base);
    for (int k = 1; k <= 8; ++k) {
        if (DayFlag(s, baseDay + k) && Inside(base + k * kDay, length, now)) return true;
    }
    return false;
}

uint32_t ReadDownTimes(ConfigStore& store, DownTimes& out) {
    uint32_t got = ReadSection(store, kSection, store.treeFile);
    DownTimes d;
    d.RepeatInterval = ClampInt32(GetNumber(store, "RepeatInterval", RepeatNever));
    d.Monday = ClampInt32(GetNumber(store, "Monday", 0));
    d.Tuesday = ClampInt32(GetNumber(store, "Tuesday", 0));
    d.Wednesday = ClampInt32(GetNumber(store, "Wednesday", 0));
    d.Thursday = ClampInt32(GetNumber(store, "Thursday", 0));
    d.Friday = ClampInt32(GetNumber(store, "Friday", 0));
    d.Saturday = ClampInt32(GetNumber(store, "Saturday", 0));
    d.Sunday = ClampInt32(GetNumber(store, "Sunday", 0));
    // StartDownTime is not passed through ClampInt32 and stays 64-bit. A missing DownDate takes
    // the current time, so a once schedule without a date falls on today.
    d.StartDownTime = GetNumber(store, "StartDownTime", 79200);
    d.DownDate = GetNumber(store, "DownDate", long(Clock::get().now()));
    d.DownTimeHours = ClampInt32(GetNumber(store, "DownTimeHours", 1));
    out = d;
    return got;
}

int WriteDownTimes(const ConfigStore& store, const DownTimes& d) {
    PairList p;
    p.Add("RepeatInterval", long(d.RepeatInterval));
    p.Add("Monday", long(d.Monday));
    p.Add("Tuesday", long(d.Tuesday));
    p.Add("Wednesday", long(d.Wednesday));
    p.Add("Thursday", long(d.Thursday));
    p.Add("Friday", long(d.Friday));
    p.Add("Saturday", long(d.Saturday));
    p.Add("Sunday", long(d.Sunday));
    p.Add("StartDownTime", long(d.StartDownTime));
    p.Add("DownDate", long(d.DownDate));
    p.Add("DownTimeHours", long(d.DownTimeHours));
    // All eleven keys go out in one PutSection, which replaces the whole section.
    return PutSection(kSection, p.data(), store.treeFile);
}

bool InMaintenance(ConfigStore& store) {
    DownTimes d;
    ReadDownTimes(store, d);
    return InMaintenance(d, Clock::get().now());
}

} // namespace wdl
