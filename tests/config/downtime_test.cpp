/*
 * Tests maintenance windows in two parts. First, InMaintenance is checked against a table of
 * hand-built DownTimes schedules at wall-clock times in a zone with daylight saving. Then schedule
 * defaults are read from the store, a weekly schedule makes a round trip, and the store-level
 * InMaintenance is checked against the fixture clock. ScopedTimeZone pins the local zone so that
 * LocalTime and the window checks agree on every date.
 */
#include "config/downtime.h"
#include "tests/config/store_fixture.h"

#include <gtest/gtest.h>

namespace wdl {
namespace {

using test::LocalTime;
using test::ScopedTimeZone;
using test::StoreFixture;

// A zone with daylight saving: summer time from the second Sunday of March
// (8 March 2026) to the first Sunday of November.
constexpr const char* kZone = "EST5EDT,M3.2.0,M11.1.0";

// A wall-clock time in 2026 that At turns into seconds through LocalTime in the current zone.
struct When {
    int month, day, hour, min, sec;
};

int64_t At(When w) {
    return LocalTime(2026, w.month, w.day, w.hour, w.min, w.sec);
}

TEST(Maintenance, ScheduleTable) {
    ScopedTimeZone tz(kZone);
    // The start time of day comes from a winter date on purpose: only its
    // local time of day counts, also on summer dates.
    const int64_t start2200 = LocalTime(2026, 1, 15, 22, 0, 0);
    const int64_t start0100 = LocalTime(2026, 1, 15, 1, 0, 0);

    // A one-off window on 10 March from 22:00 for two hours. The table shows that it covers
    // 22:00:01 through 23:59:59, while the start second itself and midnight fall outside.
    DownTimes once;
    once.RepeatInterval = RepeatOnce;
    once.DownDate = LocalTime(2026, 3, 10, 9, 0, 0);
    once.StartDownTime = start2200;
    once.DownTimeHours = 2;

    DownTimes saturday;
    saturday.RepeatInterval = RepeatWeekly;
    saturday.Saturday = 1;
    saturday.StartDownTime = start2200;
    // Saturday 22:00 plus 4 hours reaches Sunday 02:00, so Sunday 01:00 is inside and Friday 23:00
    // and Sunday 23:00 are not.
    saturday.DownTimeHours = 4;

    DownTimes monday;
    monday.RepeatInterval = RepeatWeekly;
    monday.Monday = 1;
    monday.StartDownTime = start0100;
    // Monday 01:00 plus 30 hours runs to Tuesday 07:00, so Tuesday 06:00 is inside and 08:00 is
    // outside.
    monday.DownTimeHours = 30;

    // Each variant breaks one thing a window needs: no weekday set, an interval of 3 that is
    // neither once nor weekly, RepeatNever, or zero hours. The table expects every one of them
    // outside.
    DownTimes noDays = saturday;
    noDays.Saturday = 0;
    DownTimes repeat3 = saturday;
    repeat3.RepeatInterval = 3;
    DownTimes never = once;
    never.RepeatInterval = RepeatNever;
    DownTimes zeroHours = once;
    zeroHours.DownTimeHours = 0;

    // Every day from 22:00 for one hour, used to show the one-hour shift in the week after the
    // change to summer time.
    DownTimes daily = saturday;
    daily.Monday = daily.Tuesday = daily.Wednesday = daily.Thursday = daily.Friday = daily.Sunday =
        1;
    daily.DownTimeHours = 1;

    struct Case {
        const char* name;
        const DownTimes* schedule;
        When now;
        bool inside;
    } cases[] = {
        {"once: the start itself", &once, {3, 10, 22, 0, 0}, false},
        {"once: a second later", &once, {3, 10, 22, 0, 1}, true},
        {"once: last second", &once, {3, 10, 23, 59, 59}, true},
        {"once: midnight", &once, {3, 11, 0, 0, 0}, false},
        {"once: another day", &once, {3, 11, 22, 30, 0}, false},
        {"saturday 23:00", &saturday, {4, 18, 23, 0, 0}, true},
        {"sunday 01:00", &saturday, {4, 19, 1, 0, 0}, true},
        {"sunday 23:00", &saturday, {4, 19, 23, 0, 0}, false},
        {"friday 23:00", &saturday, {4, 17, 23, 0, 0}, false},
        {"monday 30h: tuesday 06:00", &monday, {4, 21, 6, 0, 0}, true},
        {"monday 30h: tuesday 08:00", &monday, {4, 21, 8, 0, 0}, false},
        {"no weekday", &noDays, {4, 18, 23, 0, 0}, false},
        {"repeat 3", &repeat3, {4, 18, 23, 0, 0}, false},
        {"never", &never, {3, 10, 22, 30, 0}, false},
        {"zero hours", &zeroHours, {3, 10, 22, 0, 1}, false},
        // The week before held the change to summer time: windows keep
        // their 24-hour spacing from a winter base, an hour late.
        {"after the change: chosen hour", &daily, {3, 10, 22, 30, 0}, false},
        {"after the change: an hour late", &daily, {3, 10, 23, 30, 0}, true},
        {"a week later: back on time", &daily, {3, 17, 22, 30, 0}, true},
    };
    // Each case goes through At and asks the schedule directly, with no store involved.
    for (const Case& c : cases) {
        EXPECT_EQ(InMaintenance(*c.schedule, At(c.now)), c.inside) << c.name;
    }
}

class DownTimesStore : public StoreFixture {};

TEST_F(DownTimesStore, ReadDefaultsAndRoundTrip) {
    // With no stored schedule, reading gives the defaults: never repeating, a StartDownTime of
    // 79200, the clock's time as DownDate, and one hour. A store holding only these is not in
    // maintenance.
    clock_.setNow(1760000000);
    DownTimes d;
    ReadDownTimes(*store_, d);
    EXPECT_EQ(d.RepeatInterval, RepeatNever);
    EXPECT_EQ(d.StartDownTime, 79200);
    EXPECT_EQ(d.DownDate, 1760000000);
    EXPECT_EQ(d.DownTimeHours, 1);
    EXPECT_FALSE(InMaintenance(*store_));

    ScopedTimeZone tz(kZone);
    d.RepeatInterval = RepeatWeekly;
    d.Wednesday = 1;
    d.StartDownTime = LocalTime(2026, 4, 22, 10, 0, 0);
    d.DownTimeHours = 3;
    // A weekly Wednesday window from 10:00 for three hours makes a round trip through the store,
    // and weekdays left unset read back as 0.
    ASSERT_EQ(WriteDownTimes(*store_, d), 1);
    DownTimes back;
    ReadDownTimes(*store_, back);
    EXPECT_EQ(back.RepeatInterval, RepeatWeekly);
    EXPECT_EQ(back.Wednesday, 1);
    EXPECT_EQ(back.Thursday, 0);
    EXPECT_EQ(back.StartDownTime, d.StartDownTime);
    EXPECT_EQ(back.DownTimeHours, 3);
    // 11:00 on this Wednesday falls inside the three-hour window, and the same hour on Thursday,
    // which is unset, does not.
    clock_.setNow(LocalTime(2026, 4, 29, 11, 0, 0)); // a Wednesday
    EXPECT_TRUE(InMaintenance(*store_));
    clock_.setNow(LocalTime(2026, 4, 30, 11, 0, 0));
    EXPECT_FALSE(InMaintenance(*store_));
}

} // namespace
} // namespace wdl
