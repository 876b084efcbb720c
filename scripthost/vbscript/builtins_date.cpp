// Date and time functions. The clock is wdl::Clock, so tests can fix "now".
#include "scripthost/vbscript/builtin_args.h"

#include <cctype>
#include <cmath>

namespace wdl::vbs {

using namespace automation;

namespace {

// The interval is lower-cased, so "YYYY" and "yyyy" select the same branch.
std::string IntervalArg(BuiltinCall& c, size_t i) {
    std::string s = ToStr(ArgValue(c, i));
    for (char& ch : s)
        ch = char(std::tolower(static_cast<unsigned char>(ch)));
    return s;
}

int FirstDayArg(BuiltinCall& c, size_t i) {
    int d = LongArg(c, i, 1);
    if (d < 0 || d > 7) Raise(5);
    return d == 0 ? 1 : d; // "use system" is Sunday here
}

// The rules are 1, the week containing January 1; 2, the first week with at least four days; 3,
// the first full week. WeekOfYear applies them, and 0 is taken as 1.
int FirstWeekArg(BuiltinCall& c, size_t i) {
    int w = LongArg(c, i, 1);
    if (w < 0 || w > 3) Raise(5);
    return w == 0 ? 1 : w;
}

// A result outside the valid date range raises 5 instead of producing an unusable Date.
Value DateResult(double d) {
    if (!IsValidDate(d)) Raise(5);
    return Value::Date(d);
}

Value Date(BuiltinCall&) {
    // The floor is taken on the linear form from DateToLinear, not on the stored date, so only the
    // time is dropped.
    return Value::Date(std::floor(DateToLinear(NowAsDate())));
}

Value Time(BuiltinCall&) {
    double l = DateToLinear(NowAsDate());
    double t = l - std::floor(l);
    // Only the fraction is kept, rounded to whole seconds: a fraction of 0.5000051 is 43200.44
    // seconds, which rounds to 43200, giving noon.
    return Value::Date(std::round(t * 86400) / 86400);
}

Value Now(BuiltinCall&) {
    double l = DateToLinear(NowAsDate());
    double day = std::floor(l);
    // The day and the rounded time are put back together with CombineDate rather than added to the
    // stored form.
    return Value::Date(CombineDate(day, std::round((l - day) * 86400) / 86400));
}

Value Timer(BuiltinCall&) {
    double l = DateToLinear(NowAsDate());
    double secs = (l - std::floor(l)) * 86400;
    // The result is seconds since midnight, rounded to hundredths, as a Single.
    return Value(float(std::round(secs * 100) / 100));
}

// Weekday of a date counted from the given first day of the week (1..7).
int WeekdayFrom(double date, int firstDay) {
    // The day equal to firstDay becomes 1. With WeekdayOf = 2 and firstDay = 2, (0 + 7) % 7 + 1 =
    // 1.
    return (WeekdayOf(date) - firstDay + 7) % 7 + 1;
}

int DayOfYear(double date) {
    DateParts p = SplitDate(date);
    // January 1 gives 1 and February 1 gives 32.
    return int(SerialFromYmd(p.year, p.month, p.day) - SerialFromYmd(p.year, 1, 1)) + 1;
}

// Week of the year under the three week-numbering rules.
int WeekOfYear(double date, int firstDay, int firstWeek) {
    DateParts p = SplitDate(date);
    double jan1 = SerialFromYmd(p.year, 1, 1);
    int jan1Weekday = WeekdayFrom(jan1, firstDay); // 1..7 within the week
    double day = std::floor(DateToLinear(date));
    // Start of week 1.
    double week1 = jan1 - (jan1Weekday - 1);
    if (firstWeek == 2 && jan1Weekday > 4) week1 += 7;  // first week with four days
    if (firstWeek == 3 && jan1Weekday != 1) week1 += 7; // first full week
    // A day before week 1 belongs to the last week of the previous year, reckoned from December
    // 31. The recursion ends there, since that week 1 starts no later than its January 7. Example:
    // rule 3, with January 1 on weekday 3, puts week1 at January 6, so January 3 takes December
    // 31's week.
    if (day < week1) return WeekOfYear(jan1 - 1, firstDay, firstWeek);
    return int((day - week1) / 7) + 1;
}

Value DateAdd(BuiltinCall& c) {
    std::string interval = IntervalArg(c, 0);
    Value n = ArgValue(c, 1), d = ArgValue(c, 2);
    if (n.isNull() || d.isNull()) Raise(94);
    // The count is truncated toward zero: DateAdd("d", 1.9, x) adds one day.
    double count = std::trunc(ToDouble(n));
    double date = ToDate(d);
    if (std::fabs(count) > 4e6 * 366) Raise(5);
    if (interval == "yyyy" || interval == "q" || interval == "m") {
        int64_t months = int64_t(count) * (interval == "yyyy" ? 12 : interval == "q" ? 3 : 1);
        DateParts p = SplitDate(date);
        int64_t total = int64_t(p.year) * 12 + (p.month - 1) + months;
        int64_t y = total / 12, m = total % 12 + 1;
        if (y < 100 || y > 9999) Raise(5);
        // The day is kept, or clipped to the end of a shorter month.
        double first = SerialFromYmd(y, m, 1);
        // When m is 12 the call gets month 13, and it also gets day 0. The code takes the result
        // as the last day of month m, so January 31 plus one month becomes February 28 or 29.
        int last = SplitDate(SerialFromYmd(y, m + 1, 0)).day;
        double day = first + std::min(p.day, last) - 1;
        double linear = DateToLinear(date);
        double time = linear - std::floor(linear);
        return DateResult(CombineDate(day, time));
    }
    double unit;
    // "y", "d" and "w" all add whole days.
    if (interval == "y" || interval == "d" || interval == "w") {
        unit = 1;
    } else if (interval == "ww") {
        unit = 7;
    } else if (interval == "h") {
        unit = 1.0 / 24;
    } else if (interval == "n") {
        unit = 1.0 / 1440;
    } else if (interval == "s") {
        unit = 1.0 / 86400;
    } else {
        // Raise does not return, so unit is always set once past the branches.
        Raise(5);
    }
    double linear = DateToLinear(date) + count * unit;
    // Keep whole seconds exact despite the binary fractions.
    double day = std::floor(linear);
    double secs = std::round((linear - day) * 86400);
    return DateResult(CombineDate(day, secs / 86400));
}

Value DateDiff(BuiltinCall& c) {
    std::string interval = IntervalArg(c, 0);
    Value a = ArgValue(c, 1), b = ArgValue(c, 2);
    int firstDay = FirstDayArg(c, 3);
    // FirstWeekArg is called only for its range check; no interval here uses the value.
    FirstWeekArg(c, 4);
    // Unlike DateAdd, a Null date gives Null rather than error 94.
    if (a.isNull() || b.isNull()) return Value::Null();
    double d1 = ToDate(a), d2 = ToDate(b);
    DateParts p1 = SplitDate(d1), p2 = SplitDate(d2);
    double l1 = DateToLinear(d1), l2 = DateToLinear(d2);
    auto secondsOf = [](double l) { return std::round(l * 86400); };
    double r;
    if (interval == "yyyy") {
        // Calendar parts are compared, not elapsed time: December 31, 2020 to January 1, 2021 is 1
        // year.
        r = p2.year - p1.year;
    } else if (interval == "q") {
        r = (p2.year * 4 + (p2.month - 1) / 3) - (p1.year * 4 + (p1.month - 1) / 3);
    } else if (interval == "m") {
        r = (p2.year * 12 + p2.month) - (p1.year * 12 + p1.month);
    } else if (interval == "y" || interval == "d") {
        r = std::floor(l2) - std::floor(l1);
    } else if (interval == "w") {
        // "w" counts whole seven-day spans, truncated toward zero.
        r = std::trunc((std::floor(l2) - std::floor(l1)) / 7);
    } else if (interval == "ww") {
        // Count the first days of the week between the two dates.
        auto weekStart = [&](double l) {
            double day = std::floor(l);
            return day - (WeekdayFrom(day, firstDay) - 1);
        };
        // "ww" counts week starts (firstDay) crossed, so two dates in the same week give 0.
        r = (weekStart(l2) - weekStart(l1)) / 7;
    } else if (interval == "h") {
        // Hours and minutes are floored on rounded seconds, so a fraction error cannot cross a
        // boundary.
        r = std::floor(secondsOf(l2) / 3600) - std::floor(secondsOf(l1) / 3600);
    } else if (interval == "n") {
        r = std::floor(secondsOf(l2) / 60) - std::floor(secondsOf(l1) / 60);
    } else if (interval == "s") {
        r = secondsOf(l2) - secondsOf(l1);
    } else {
        Raise(5);
    }
    // The result must fit a Long, or overflow (6) is raised.
    if (std::fabs(r) > 2147483647.0) Raise(6);
    return Value(int32_t(r));
}

Value DatePart(BuiltinCall& c) {
    std::string interval = IntervalArg(c, 0);
    Value v = ArgValue(c, 1);
    int firstDay = FirstDayArg(c, 2);
    int firstWeek = FirstWeekArg(c, 3);
    if (v.isNull()) return Value::Null();
    double d = ToDate(v);
    DateParts p = SplitDate(d);
    int r;
    if (interval == "yyyy") {
        r = p.year;
    } else if (interval == "q") {
        r = (p.month - 1) / 3 + 1;
    } else if (interval == "m") {
        r = p.month;
    } else if (interval == "y") {
        r = DayOfYear(d);
    } else if (interval == "d") {
        r = p.day;
    } else if (interval == "w") {
        r = WeekdayFrom(d, firstDay);
    } else if (interval == "ww") {
        r = WeekOfYear(d, firstDay, firstWeek);
    } else if (interval == "h") {
        r = p.hour;
    } else if (interval == "n") {
        r = p.minute;
    } else if (interval == "s") {
        r = p.second;
    } else {
        Raise(5);
    }
    return Value(int32_t(r));
}

Value DateSerial(BuiltinCall& c) {
    Value y = ArgValue(c, 0), m = ArgValue(c, 1), d = ArgValue(c, 2);
    if (y.isNull() || m.isNull() || d.isNull()) Raise(94);
    int64_t year = ToInteger(y);
    // Two-digit years are windowed: 0 to 29 become 2000 to 2029, and 30 to 99 become 1930 to 1999.
    if (year >= 0 && year < 30)
        year += 2000;
    else if (year >= 30 && year < 100)
        year += 1900;
    double serial = SerialFromYmd(year, ToInteger(m), ToInteger(d));
    return DateResult(LinearToDate(serial));
}

Value TimeSerial(BuiltinCall& c) {
    Value h = ArgValue(c, 0), m = ArgValue(c, 1), s = ArgValue(c, 2);
    if (h.isNull() || m.isNull() || s.isNull()) Raise(94);
    return DateResult(LinearToDate(SerialFromHms(ToInteger(h), ToInteger(m), ToInteger(s))));
}

Value DateValue(BuiltinCall& c) {
    Value v = ArgValue(c, 0);
    if (v.isNull()) return v;
    double d = ToDate(v);
    // The date part is kept by truncating the stored value.
    return Value::Date(std::trunc(d));
}

Value TimeValue(BuiltinCall& c) {
    Value v = ArgValue(c, 0);
    if (v.isNull()) return v;
    double l = DateToLinear(ToDate(v));
    return Value::Date(l - std::floor(l));
}

// One function per DateParts field, chosen by pointer to member. Null passes through and the
// result is an Integer.
template <int DateParts::*Field> Value Part(BuiltinCall& c) {
    Value v = ArgValue(c, 0);
    if (v.isNull()) return v;
    return Value(int16_t(SplitDate(ToDate(v)).*Field));
}

Value Weekday(BuiltinCall& c) {
    Value v = ArgValue(c, 0);
    // The firstday argument is checked before the Null test, so a bad value raises even for a Null
    // date.
    int firstDay = FirstDayArg(c, 1);
    if (v.isNull()) return v;
    return Value(int16_t(WeekdayFrom(ToDate(v), firstDay)));
}

Value WeekdayName(BuiltinCall& c) {
    int32_t day = ToLong(ArgValue(c, 0));
    bool abbreviate = HasArg(c, 1) && ToBool(c.args[1]);
    int firstDay = FirstDayArg(c, 2);
    if (day < 1 || day > 7) Raise(5);
    // The position within the week is turned into an absolute day: day 7 with firstDay 7 gives (7
    // + 7 - 2) % 7 + 1 = 6.
    return Value(WeekdayNameOf((day + firstDay - 2) % 7 + 1, abbreviate));
}

Value MonthName(BuiltinCall& c) {
    int32_t month = ToLong(ArgValue(c, 0));
    bool abbreviate = HasArg(c, 1) && ToBool(c.args[1]);
    if (month < 1 || month > 12) Raise(5);
    return Value(MonthNameOf(month, abbreviate));
}

Value FormatDateTime(BuiltinCall& c) {
    Value v = ArgValue(c, 0);
    int32_t format = LongArg(c, 1, 0);
    if (format < 0 || format > 4) Raise(5);
    // Null raises 13 here, not 94 as in the C* conversions.
    if (v.isNull()) Raise(13);
    return Value(FormatDate(ToDate(v), format));
}

// The minimum and maximum argument counts fix which optional arguments each function may receive.
const BuiltinDef kDates[] = {
    {"Date", 0, 0, Date},
    {"Time", 0, 0, Time},
    {"Now", 0, 0, Now},
    {"Timer", 0, 0, Timer},
    {"DateAdd", 3, 3, DateAdd},
    {"DateDiff", 3, 5, DateDiff},
    {"DatePart", 2, 4, DatePart},
    {"DateSerial", 3, 3, DateSerial},
    {"DateValue", 1, 1, DateValue},
    {"TimeSerial", 3, 3, TimeSerial},
    {"TimeValue", 1, 1, TimeValue},
    {"Day", 1, 1, Part<&DateParts::day>},
    {"Month", 1, 1, Part<&DateParts::month>},
    {"Year", 1, 1, Part<&DateParts::year>},
    {"Hour", 1, 1, Part<&DateParts::hour>},
    {"Minute", 1, 1, Part<&DateParts::minute>},
    {"Second", 1, 1, Part<&DateParts::second>},
    {"Weekday", 1, 2, Weekday},
    {"WeekdayName", 1, 3, WeekdayName},
    {"MonthName", 1, 2, MonthName},
    {"FormatDateTime", 1, 2, FormatDateTime},
};

} // namespace

std::span<const BuiltinDef> DateBuiltins() {
    return kDates;
}

} // namespace wdl::vbs
