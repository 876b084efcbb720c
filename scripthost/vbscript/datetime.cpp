/*
 * Converts between calendar dates and OLE date serials, parses and formats the single text form of
 * dates, and reads the clock. Calendar math counts days from 1970 through daysFromCivil and
 * civilFromDays, shifted by kEpochShift to the OLE epoch. Negative OLE dates are made continuous
 * with DateToLinear before splitting and turned back with LinearToDate when combining. ParseDate
 * lexes text into number, word and separator tokens, lets extractTime remove a time of day, then
 * picks year, month and day from how many numbers remain and whether a month name appeared.
 * NowAsDate and DateFromUnix build dates from local time through SerialFromYmd and CombineDate.
 */
#include "scripthost/vbscript/datetime.h"

#include "platform/clock.h"

#include <cctype>
#include <chrono>
#include <cmath>
#include <ctime>
#include <vector>

namespace wdl::vbs {

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date (Hinnant's algorithm).
int64_t daysFromCivil(int64_t y, int64_t m, int64_t d) {
    // Counts years from March so the leap day falls at a year's end, and uses floor division for
    // eras before year 0. Traced for 1970-01-01: y 1969, era 4, yoe 369, doy 306, doe 135080,
    // giving 584388 + 135080 - 719468 = 0.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// The inverse of daysFromCivil: 0 gives 1970-01-01, and negative counts give earlier dates.
void civilFromDays(int64_t z, int& y, int& m, int& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    d = int(doy - (153 * mp + 2) / 5 + 1);
    m = int(mp < 10 ? mp + 3 : mp - 9);
    y = int(yoe + era * 400 + (m <= 2));
}

constexpr int64_t kEpochShift = 25569; // 1899-12-30 is 25569 days before 1970-01-01

// Rounds toward negative infinity: floorDiv(-1, 12) is -1 where plain division gives 0, which
// month rollover and pre-1970 milliseconds need.
int64_t floorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// m must be 1..12; the Gregorian rule gives 1900 28 days in February and 2000 29.
int daysInMonth(int y, int m) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m == 2) return ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0) ? 29 : 28;
    return kDays[m - 1];
}

const char* const kMonths[] = {"January",   "February", "March",    "April",
                               "May",       "June",     "July",     "August",
                               "September", "October",  "November", "December"};
const char* const kMonthsShort[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kDays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                             "Thursday", "Friday", "Saturday"};
const char* const kDaysShort[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

std::string lower(std::string s) {
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Month number of a name or its three-letter (or longer) prefix, else 0.
int monthFromWord(const std::string& w) {
    // Prefix match of at least three letters: "dec" and "decem" give 12, "ma" and "ju" give 0, and
    // a word longer than the full name such as "decembers" does not match.
    if (w.size() < 3) return 0;
    for (int i = 0; i < 12; ++i) {
        std::string full = lower(kMonths[i]);
        if (full.compare(0, w.size(), w) == 0) return i + 1;
    }
    if (w == "sept") return 9;
    return 0;
}

// Uses the same prefix rule as monthFromWord; ParseDate accepts weekday words and otherwise
// ignores them.
bool isWeekdayWord(const std::string& w) {
    if (w.size() < 3) return false;
    for (const char* d : kDays) {
        std::string full = lower(d);
        if (full.compare(0, w.size(), w) == 0) return true;
    }
    return false;
}

// A Num token's value keeps at most 9 digits, so it cannot overflow. digits counts the digits
// written, which tells "05" from "2005" when deciding whether a number is a year. A run of blanks
// is one " " separator.
struct Token {
    enum Kind { Num, Word, Sep } kind = Num;
    int64_t value = 0;
    int digits = 0;
    std::string text; // words lower-case; separators one character
};

// Fails on any character other than digits, letters, blanks and / - . , :. Leading blanks produce
// no token. "Dec 15, 2026" lexes to "dec", " ", 15, ",", " ", 2026.
bool lex(const std::string& s, std::vector<Token>& out) {
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (std::isdigit(c)) {
            Token t;
            while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) {
                if (t.digits < 9) t.value = t.value * 10 + (s[i] - '0');
                ++t.digits;
                ++i;
            }
            // Ten or more digits in a row reject the whole text.
            if (t.digits > 9) return false;
            out.push_back(t);
        } else if (std::isalpha(c)) {
            Token t;
            t.kind = Token::Word;
            while (i < s.size() && std::isalpha(static_cast<unsigned char>(s[i])))
                t.text += char(std::tolower(static_cast<unsigned char>(s[i++])));
            out.push_back(t);
        } else if (c == ' ' || c == '\t') {
            ++i;
            if (!out.empty() && !(out.back().kind == Token::Sep && out.back().text == " "))
                out.push_back(Token{Token::Sep, 0, 0, " "});
        } else if (c == '/' || c == '-' || c == '.' || c == ',' || c == ':') {
            out.push_back(Token{Token::Sep, 0, 0, std::string(1, char(c))});
            ++i;
        } else {
            return false;
        }
    }
    return true;
}

int64_t currentYear() {
    return SplitDate(NowAsDate()).year;
}

// One or two digits pivot at 30: "29" is 2029, "30" is 1930 and "5" is 2005. Longer numbers stand
// as written, so "0099" stays 99 and fails validYmd.
int64_t expandYear(const Token& t) {
    if (t.digits <= 2) return t.value < 30 ? 2000 + t.value : 1900 + t.value;
    return t.value;
}

// Years 100 to 9999 match the OLE date range; day limits follow the month and leap year.
bool validYmd(int64_t y, int64_t m, int64_t d) {
    return y >= 100 && y <= 9999 && m >= 1 && m <= 12 && d >= 1 && d <= daysInMonth(int(y), int(m));
}

// Takes the time of day out of the token list: h:mm[:ss][.fff] [AM|PM] or h AM.
bool extractTime(std::vector<Token>& toks, bool& found, double& time) {
    found = false;
    for (size_t i = 0; i < toks.size(); ++i) {
        if (toks[i].kind != Token::Num) continue;
        size_t j = i;
        int64_t h = toks[i].value, mi = 0, sec = 0;
        bool colon = j + 2 < toks.size() && toks[j + 1].kind == Token::Sep &&
                     toks[j + 1].text == ":" && toks[j + 2].kind == Token::Num;
        if (colon) {
            mi = toks[j + 2].value;
            j += 2;
            if (j + 2 < toks.size() && toks[j + 1].kind == Token::Sep && toks[j + 1].text == ":" &&
                toks[j + 2].kind == Token::Num) {
                sec = toks[j + 2].value;
                j += 2;
                if (j + 2 < toks.size() && toks[j + 1].kind == Token::Sep &&
                    toks[j + 1].text == "." && toks[j + 2].kind == Token::Num)
                    j += 2; // fractions of a second are dropped
            }
        }
        size_t k = j + 1;
        if (k < toks.size() && toks[k].kind == Token::Sep && toks[k].text == " ") ++k;
        int ampm = 0;
        if (k < toks.size() && toks[k].kind == Token::Word) {
            const std::string& w = toks[k].text;
            if (w == "am" || w == "a") ampm = 1;
            if (w == "pm" || w == "p") ampm = 2;
        }
        // A bare number such as the 15 in "Dec 15" belongs to the date, so the scan moves on.
        if (!colon && !ampm) continue;
        if (mi > 59 || sec > 59) return false;
        if (ampm) {
            if (h < 1 || h > 12) return false;
            // 12 AM becomes hour 0, 12 PM hour 12, and 1 PM hour 13.
            h = (h % 12) + (ampm == 2 ? 12 : 0);
        } else if (h > 23) {
            return false;
        }
        time = SerialFromHms(h, mi, sec);
        // Removes the am/pm word and the blank before it along with the digits.
        size_t end = ampm ? k + 1 : j + 1;
        toks.erase(toks.begin() + long(i), toks.begin() + long(end));
        found = true;
        return true;
    }
    return true;
}

} // namespace

// Normalises the month with floorDiv and adds the day as an offset. (2026, 14, 1) becomes February
// 1, 2027; month 0 is December of the year before; day 0 is the last day of the previous month.
double SerialFromYmd(int64_t year, int64_t month, int64_t day) {
    int64_t m0 = month - 1;
    year += floorDiv(m0, 12);
    m0 -= floorDiv(m0, 12) * 12;
    return double(daysFromCivil(year, m0 + 1, 1) + kEpochShift + (day - 1));
}

// No range check: (25, 0, 0) gives 25/24, which runs past one day.
double SerialFromHms(int64_t hour, int64_t minute, int64_t second) {
    return double(hour * 3600 + minute * 60 + second) / 86400.0;
}

// A negative OLE date stores a negative day with a positive time: -1.25 is 6 AM on day -1.
// Linearly that is -1 + 0.25 = -0.75, so time runs continuously across zero.
double DateToLinear(double d) {
    if (d >= 0) return d;
    double day = std::trunc(d);
    return day + (day - d);
}

// The inverse: -0.75 floors to -1 with fraction 0.25, giving -1.25. Whole negative days come back
// unchanged.
double LinearToDate(double l) {
    if (l >= 0) return l;
    double day = std::floor(l);
    double frac = l - day;
    if (frac == 0) return day;
    return day - frac;
}

// Adds on the continuous scale, so (-1, 0.25) gives linear -0.75, which is the OLE date -1.25.
double CombineDate(double days, double time) {
    return LinearToDate(days + time);
}

DateParts SplitDate(double oleDate) {
    double linear = DateToLinear(oleDate);
    double day = std::floor(linear);
    // Rounds to the nearest second; 23:59:59.6 becomes 86400 seconds and rolls to the next day's
    // midnight.
    int64_t secs = std::llround((linear - day) * 86400.0);
    int64_t dayNo = int64_t(day);
    if (secs >= 86400) {
        ++dayNo;
        secs -= 86400;
    }
    DateParts p;
    civilFromDays(dayNo - kEpochShift, p.year, p.month, p.day);
    p.hour = int(secs / 3600);
    p.minute = int(secs / 60 % 60);
    p.second = int(secs % 60);
    return p;
}

int WeekdayOf(double oleDate) {
    int64_t day = int64_t(std::floor(DateToLinear(oleDate)));
    // 1899-12-30 was a Saturday.
    int64_t w = (day + 6) % 7;
    // C++ % keeps the dividend's sign: day -7 gives -1 here, which becomes 6, so weekday 7
    // (Saturday); day -1 gives 5, so Friday.
    if (w < 0) w += 7;
    return int(w) + 1;
}

bool IsValidDate(double d) {
    // Negative dates carry their time forward from the day's midnight, so
    // any time of 1 January 100 lies between kMinDate - 1 and kMinDate; the
    // last valid day is 31 December 9999 to its last second.
    return std::isfinite(d) && d > kMinDate - 1 && d < std::floor(kMaxDate) + 1;
}

bool ParseDate(const std::string& text, double& out) {
    std::vector<Token> toks;
    if (!lex(text, toks)) return false;
    bool hasTime = false;
    double time = 0;
    if (!extractTime(toks, hasTime, time)) return false;

    std::vector<Token> nums;
    int month = 0;
    bool onlyDots = true; // "1.5" is a number, not the fifth of January
    for (size_t i = 0; i < toks.size(); ++i) {
        const Token& t = toks[i];
        if (t.kind == Token::Sep && t.text != ".") onlyDots = false;
        if (t.kind == Token::Num) {
            nums.push_back(t);
        } else if (t.kind == Token::Word) {
            // A "T" between date and time, as in ISO text, is skipped only when a time was found.
            if (t.text == "t" && hasTime) continue;
            int m = monthFromWord(t.text);
            if (m && !month) {
                month = m;
            } else if (!isWeekdayWord(t.text)) {
                return false;
            }
        } else if (t.text == ":") {
            // A ":" still present means a time pattern extractTime did not take.
            return false;
        }
    }
    // A time alone becomes a fraction of day 0: "6 AM" gives 0.25.
    if (nums.empty() && !month) {
        if (!hasTime) return false;
        out = time;
        return true;
    }
    int64_t y = 0, m = 0, d = 0;
    if (month) {
        m = month;
        if (nums.size() == 2) {
            // With a month name, a number of 3 or more digits or above 31 is the year:
            // "15-Dec-2026" is day 15 of 2026. A lone year such as "December 2026" means day 1.
            bool firstIsYear = nums[0].digits >= 3 || nums[0].value > 31;
            y = expandYear(firstIsYear ? nums[0] : nums[1]);
            d = (firstIsYear ? nums[1] : nums[0]).value;
        } else if (nums.size() == 1) {
            if (nums[0].digits >= 3 || nums[0].value > 31) {
                y = expandYear(nums[0]);
                d = 1;
            } else {
                y = currentYear();
                d = nums[0].value;
            }
        } else {
            return false;
        }
    } else if (nums.size() == 3) {
        // A year first reads year-month-day ("2026-12-15"). Otherwise it reads month/day/year,
        // swapping when only the day-first reading is valid: "15/12/2026" becomes December 15.
        if (nums[0].digits >= 3 || nums[0].value > 31) {
            y = expandYear(nums[0]);
            m = nums[1].value;
            d = nums[2].value;
        } else {
            m = nums[0].value;
            d = nums[1].value;
            y = expandYear(nums[2]);
            if (!validYmd(y, m, d) && validYmd(y, d, m)) std::swap(m, d);
        }
    } else if (nums.size() == 2 && !onlyDots) {
        if (nums[1].digits >= 3 || nums[1].value > 31) {
            m = nums[0].value;
            y = expandYear(nums[1]);
            d = 1;
        } else {
            y = currentYear();
            m = nums[0].value;
            d = nums[1].value;
            if (!validYmd(y, m, d) && validYmd(y, d, m)) std::swap(m, d);
        }
    } else {
        return false;
    }
    // Impossible dates such as February 30 fail here instead of rolling over.
    if (!validYmd(y, m, d)) return false;
    out = CombineDate(SerialFromYmd(y, m, d), time);
    return true;
}

// With no named format, time is shown alone when the whole-day part is zero and the date alone
// when there is no time: 0.75 gives "6:00:00 PM" and 1 gives "12/31/1899".
std::string FormatDate(double oleDate, int namedFormat) {
    DateParts p = SplitDate(oleDate);
    char buf[96];
    auto shortDate = [&] {
        std::snprintf(buf, sizeof buf, "%d/%d/%d", p.month, p.day, p.year);
        return std::string(buf);
    };
    auto longTime = [&] {
        // Hour 0 shows as 12 AM and hour 13 as 1 PM.
        int h12 = p.hour % 12 == 0 ? 12 : p.hour % 12;
        std::snprintf(buf, sizeof buf, "%d:%02d:%02d %s", h12, p.minute, p.second,
                      p.hour < 12 ? "AM" : "PM");
        return std::string(buf);
    };
    switch (namedFormat) {
    case 1:
        std::snprintf(buf, sizeof buf, "%s, %s %d, %d", kDays[WeekdayOf(oleDate) - 1],
                      kMonths[p.month - 1], p.day, p.year);
        return buf;
    case 2:
        return shortDate();
    case 3:
        return longTime();
    case 4:
        std::snprintf(buf, sizeof buf, "%02d:%02d", p.hour, p.minute);
        return buf;
    default: {
        double linear = DateToLinear(oleDate);
        bool hasTime = linear != std::floor(linear);
        bool hasDate = std::trunc(oleDate) != 0;
        if (!hasDate) return longTime();
        if (!hasTime) return shortDate();
        return shortDate() + " " + longTime();
    }
    }
}

const char* MonthNameOf(int month, bool abbreviate) {
    // Out-of-range numbers give "" instead of indexing past the tables.
    if (month < 1 || month > 12) return "";
    return abbreviate ? kMonthsShort[month - 1] : kMonths[month - 1];
}

const char* WeekdayNameOf(int weekday, bool abbreviate) {
    if (weekday < 1 || weekday > 7) return "";
    return abbreviate ? kDaysShort[weekday - 1] : kDays[weekday - 1];
}

// The system clock is read to the millisecond so the fraction of a second survives; any other
// Clock gives whole seconds. floorDiv keeps the fraction within [0, 1) before 1970. The result
// follows the process's local time zone.
double NowAsDate() {
    Clock& clock = Clock::get();
    int64_t secs;
    double frac = 0;
    if (dynamic_cast<SystemClock*>(&clock)) {
        auto now = std::chrono::system_clock::now().time_since_epoch();
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
        secs = floorDiv(ms, 1000);
        frac = double(ms - secs * 1000) / 1000.0;
    } else {
        secs = clock.now();
    }
    time_t t = time_t(secs);
    struct tm lt {};
    localtime_r(&t, &lt);
    double days = SerialFromYmd(lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday);
    double time = (lt.tm_hour * 3600 + lt.tm_min * 60 + lt.tm_sec + frac) / 86400.0;
    return CombineDate(days, time);
}

// Whole seconds only, converted through local time as in NowAsDate.
double DateFromUnix(int64_t secs) {
    time_t t = time_t(secs);
    struct tm lt {};
    localtime_r(&t, &lt);
    double days = SerialFromYmd(lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday);
    return CombineDate(days, (lt.tm_hour * 3600 + lt.tm_min * 60 + lt.tm_sec) / 86400.0);
}

} // namespace wdl::vbs
