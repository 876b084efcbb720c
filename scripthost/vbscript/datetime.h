// Calendar arithmetic on OLE dates (days since 1899-12-30, the fraction the
// time of day) and the one fixed text form we read and write dates in. We
// carry no locale, so dates look as on a US system: "12/15/2026 2:20:03 AM".
#pragma once

#include <cstdint>
#include <string>

namespace wdl::vbs {

struct DateParts {
    int year = 1899, month = 12, day = 30;
    int hour = 0, minute = 0, second = 0;
};

// Valid OLE dates run from 1 Jan 100 to 31 Dec 9999.
inline constexpr double kMinDate = -657434.0;
inline constexpr double kMaxDate = 2958465.99999999;

// Day number of a calendar date. Months and days outside their range roll
// over as DateSerial does (month 13 is January of the next year, day 0 the
// last day of the previous month).
double SerialFromYmd(int64_t year, int64_t month, int64_t day);
// Fraction of a day; values outside their range roll over (may be negative
// or more than one day).
double SerialFromHms(int64_t hour, int64_t minute, int64_t second);
// Joins a day number and a (possibly negative) time offset into an OLE date;
// before 1899-12-30 the fraction counts forward from the day's midnight.
double CombineDate(double days, double time);
// Days as a linear count (negative dates made continuous), and back.
double DateToLinear(double oleDate);
double LinearToDate(double linear);

DateParts SplitDate(double oleDate); // rounded to the second
int WeekdayOf(double oleDate);       // 1 = Sunday .. 7 = Saturday
bool IsValidDate(double oleDate);

// Reads "12/15/2026", "2026-12-15", "15-Dec-2026", "December 15, 2026",
// "Dec 15 2026" with or without a time "14:05", "2:05:09 PM", "2 PM", and
// times alone. Two-digit years 00-29 are 2000-2029, 30-99 are 1930-1999.
bool ParseDate(const std::string& text, double& out);

// Named formats of FormatDateTime: 0 general, 1 long date, 2 short date,
// 3 long time, 4 short time (24-hour "hh:mm").
std::string FormatDate(double oleDate, int namedFormat = 0);

const char* MonthNameOf(int month, bool abbreviate);     // 1..12
const char* WeekdayNameOf(int weekday, bool abbreviate); // 1 = Sunday

// The local wall-clock time now, from wdl::Clock.
double NowAsDate();
// Seconds since 1970 as a local OLE date (file times).
double DateFromUnix(int64_t secs);

} // namespace wdl::vbs
