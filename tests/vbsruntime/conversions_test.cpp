/*
 * Checks conversions between script values and text, the date parser, and the day-serial
 * arithmetic beneath dates. Each table row wraps its conversion in a lambda, so a conversion that
 * raises is rendered by Eval as "Error N" instead of ending the test. DateParsing shows each
 * parsed value through FormatDate's general format and uses "-" for rejected text.
 */
#include "value_show.h"

#include <gtest/gtest.h>

using namespace wdl::vbs;
using namespace wdl::vbs::test;

namespace {

struct ConvCase {
    const char* name;
    // The lambda delays the conversion until Eval runs it inside its error handling.
    std::function<Value()> f;
    const char* expected;
};

TEST(Conversions, Table) {
    // Number-to-text gives 1/3 fifteen significant digits and switches to E notation for 1e15 and
    // 0.00001, while a 15-digit integer stays plain. Hex text of four digits is read as a 16-bit
    // Integer, so "&HFFFF" gives -1. ParseRadixLiteral returns an Integer for up to four hex
    // digits, a Long for up to eight, and Empty for more digits or for a digit invalid in the
    // base.
    const ConvCase cases[] = {
        {"CStr double", [] { return Value(ToStr(D(0.1))); }, "String:0.1"},
        {"CStr large", [] { return Value(ToStr(D(1e15))); }, "String:1E+15"},
        {"CStr 15 digits", [] { return Value(ToStr(D(123456789012345.0))); },
         "String:123456789012345"},
        {"CStr small", [] { return Value(ToStr(D(0.00001))); }, "String:1E-05"},
        {"CStr 1/3", [] { return Value(ToStr(D(1.0 / 3))); }, "String:0.333333333333333"},
        {"CStr single", [] { return Value(ToStr(Value(0.1f))); }, "String:0.1"},
        {"CStr currency", [] { return Value(ToStr(C(-12.5))); }, "String:-12.5"},
        {"CStr bool", [] { return Value(ToStr(B(false))); }, "String:False"},
        {"CStr empty", [] { return Value(ToStr(E())); }, "String:"},
        {"CStr null", [] { return Value(ToStr(N())); }, "Error 94"},
        {"CStr date", [] { return Value(ToStr(Value::Date(46371.5))); },
         "String:12/15/2026 12:00:00 PM"},
        {"CStr time only", [] { return Value(ToStr(Value::Date(0.25))); }, "String:6:00:00 AM"},
        {"CDbl string", [] { return Value(ToDouble(S(" 1,234.5 "))); }, "Double:1234.5"},
        {"CDbl exponent", [] { return Value(ToDouble(S("-1.5e3"))); }, "Double:-1500"},
        {"CDbl hex", [] { return Value(ToDouble(S("&HFF"))); }, "Double:255"},
        {"CDbl hex -1", [] { return Value(ToDouble(S("&HFFFF"))); }, "Double:-1"},
        {"CDbl octal", [] { return Value(ToDouble(S("&O17"))); }, "Double:15"},
        {"CDbl text", [] { return Value(ToDouble(S("12abc"))); }, "Error 13"},
        {"CDbl empty string", [] { return Value(ToDouble(S(""))); }, "Error 13"},
        {"CDbl bool", [] { return Value(ToDouble(B(true))); }, "Double:-1"},
        {"CDbl null", [] { return Value(ToDouble(N())); }, "Error 94"},
        {"CLng half even up", [] { return Value(ToLong(D(2.5))); }, "Long:2"},
        {"CLng half even down", [] { return Value(ToLong(D(3.5))); }, "Long:4"},
        {"CLng negative", [] { return Value(ToLong(D(-2.5))); }, "Long:-2"},
        {"CLng overflow", [] { return Value(ToLong(D(3e9))); }, "Error 6"},
        {"CInt overflow", [] { return Value(ToInteger(L(40000))); }, "Error 6"},
        {"CInt string", [] { return Value(ToInteger(S("12.5"))); }, "Integer:12"},
        {"CByte negative", [] { return Value::Byte(ToByte(I(-1))); }, "Error 6"},
        {"CCur rounds", [] { return Value::Currency(ToCurrency(D(1.23456))); }, "Currency:1.2346"},
        {"CBool string", [] { return Value(ToBool(S(" false "))); }, "Boolean:False"},
        {"CBool number string", [] { return Value(ToBool(S("0.5"))); }, "Boolean:True"},
        {"CBool text", [] { return Value(ToBool(S("yes"))); }, "Error 13"},
        {"CDate string", [] { return Value::Date(ToDate(S("12/15/2026"))); }, "Date:12/15/2026"},
        {"CDate number", [] { return Value::Date(ToDate(D(2.5))); }, "Date:1/1/1900 12:00:00 PM"},
        {"CDate bad", [] { return Value::Date(ToDate(S("not a date"))); }, "Error 13"},
        {"hex literal", [] { return ParseRadixLiteral("FFFF", 16); }, "Integer:-1"},
        {"hex literal long", [] { return ParseRadixLiteral("10000", 16); }, "Long:65536"},
        {"hex literal 8 digits", [] { return ParseRadixLiteral("FFFFFFFF", 16); }, "Long:-1"},
        {"hex literal too long", [] { return ParseRadixLiteral("100000000", 16); }, "Empty"},
        {"octal literal", [] { return ParseRadixLiteral("777", 8); }, "Integer:511"},
        {"octal bad digit", [] { return ParseRadixLiteral("8", 8); }, "Empty"},
    };
    // Each failure is tagged with the row's name.
    for (const ConvCase& c : cases)
        EXPECT_EQ(Eval(c.f), c.expected) << c.name;
}

struct DateCase {
    const char* text;
    const char* expected; // general format, or "-" when not a date
};

// The parser accepts numeric, ISO and month-name forms. When the first number cannot be a month,
// as in 25/12, it swaps day and month. It rejects impossible days, hour 24, trailing words and
// plain numbers such as "1.5".
TEST(Conversions, DateParsing) {
    const DateCase cases[] = {
        {"12/15/2026", "12/15/2026"},
        {"12/15/26", "12/15/2026"},
        {"1/2/95", "1/2/1995"},
        {"2026-12-15", "12/15/2026"},
        {"2026-12-15 14:05:09", "12/15/2026 2:05:09 PM"},
        {"2026-12-15T14:05:09", "12/15/2026 2:05:09 PM"},
        {"15-Dec-2026", "12/15/2026"},
        {"December 15, 2026", "12/15/2026"},
        {"Tuesday, December 15, 2026", "12/15/2026"},
        {"Dec 15 2026 2 PM", "12/15/2026 2:00:00 PM"},
        {"25/12/2026", "12/25/2026"},
        {"12:00 AM", "12:00:00 AM"},
        {"12:30 PM", "12:30:00 PM"},
        {"23:59:59", "11:59:59 PM"},
        {"2/30/2026", "-"},
        {"13/13/2026", "-"},
        {"24:00", "-"},
        {"hello", "-"},
        {"", "-"},
        {"1.5", "-"},
        {"12/15/2026 x", "-"},
    };
    for (const DateCase& c : cases) {
        double d;
        // Text that ParseDate rejects shows as "-", the table's marker for not a date.
        std::string got = ParseDate(c.text, d) ? FormatDate(d) : "-";
        EXPECT_EQ(got, c.expected) << c.text;
    }
}

TEST(Conversions, DateArithmeticAroundTheEpoch) {
    // Before 1899-12-30 the fraction still counts forward from midnight.
    EXPECT_EQ(FormatDate(-1.25), "12/29/1899 6:00:00 AM");
    EXPECT_EQ(SerialFromYmd(1899, 12, 29), -1);
    // Months past 12 carry into the next year, and day 0 means the last day of the previous month.
    EXPECT_EQ(SerialFromYmd(2026, 14, 1), SerialFromYmd(2027, 2, 1));
    EXPECT_EQ(SerialFromYmd(2026, 3, 0), SerialFromYmd(2026, 2, 28));
    // For negative days the fraction's size adds to the day's, so day -1 at 06:00 is -1.25,
    // matching the FormatDate check above.
    EXPECT_EQ(CombineDate(-1, 0.25), -1.25);
    EXPECT_EQ(CombineDate(-2, 0.75), -2.75);
    // A negative time borrows from the day: day 0 minus 6 hours is day -1 at 18:00, encoded as -1
    // - 0.75 = -1.75.
    EXPECT_EQ(CombineDate(0, -0.25), -1.75);              // six hours before the epoch
    EXPECT_EQ(WeekdayOf(SerialFromYmd(2026, 12, 15)), 3); // a Tuesday
    EXPECT_EQ(WeekdayOf(-1), 6);                          // 1899-12-29, a Friday
    // Format 1 writes the long form with weekday and month names, and format 4 writes 24-hour time
    // without seconds.
    EXPECT_EQ(FormatDate(SerialFromYmd(2026, 12, 15), 1), "Tuesday, December 15, 2026");
    EXPECT_EQ(FormatDate(SerialFromHms(14, 5, 0), 4), "14:05");
}

} // namespace
