/*
 * Checks the language's built-in functions one call at a time, outside any running script.
 * FindBuiltin looks a name up across the built-in groups, Call checks the argument count and
 * invokes the definition, and RunTable runs rows of name, arguments and expected text against what
 * Eval renders, including raised errors. The clock test installs a mock clock through a scoped
 * object. The Rnd test depends on the order of its calls because the generator keeps state between
 * them. The last tests check constants, error texts and how failure codes map to language error
 * numbers.
 */
#include "value_show.h"

#include "tests/support/mock_clock.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <map>
#include <vector>

using namespace wdl::vbs;
using namespace wdl::vbs::test;

namespace {

// Returns the first definition whose name matches ignoring ASCII case, so "instr" finds InStr; an
// unknown name gives nullptr.
const BuiltinDef* FindBuiltin(const std::string& name) {
    // Unequal lengths fail at once, and the cast to unsigned char keeps std::tolower defined for
    // bytes above 127.
    auto same = [](const std::string& a, const char* b) {
        if (a.size() != std::strlen(b)) return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(a[i])) !=
                std::tolower(static_cast<unsigned char>(b[i])))
                return false;
        return true;
    };
    // Groups are searched in this order, so a name defined in two groups resolves to the earlier
    // one.
    for (auto group : {StringBuiltins(), ConversionBuiltins(), DateBuiltins(), MathBuiltins(),
                       ArrayBuiltins(), ObjectBuiltins()})
        for (const BuiltinDef& d : group)
            if (same(name, d.name)) return &d;
    return nullptr;
}

// If there are fewer arguments than minArgs, or more than maxArgs when maxArgs is not negative,
// this raises 450 before the built-in runs; a negative maxArgs means no upper limit. An unknown
// name throws std::runtime_error, a C++ failure rather than a script error, so a misspelled row
// cannot pass as an expected error.
Value Call(const std::string& name, std::vector<Value> args) {
    const BuiltinDef* d = FindBuiltin(name);
    if (!d) throw std::runtime_error("no built-in " + name);
    if (int(args.size()) < d->minArgs || (d->maxArgs >= 0 && int(args.size()) > d->maxArgs))
        Raise(450);
    BuiltinCall call{nullptr, args};
    return d->fn(call);
}

struct Case {
    const char* fn;
    std::vector<Value> args;
    const char* expected;
};

// Each failure is labelled with the function and its shown arguments, for example "Left
// String:hello Integer:-1", so the failing row can be found in a long table.
void RunTable(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        std::string got = Eval([&] { return Call(c.fn, c.args); });
        std::string label = c.fn;
        for (const Value& a : c.args)
            label += " " + Show(a);
        EXPECT_EQ(got, c.expected) << label;
    }
}

// A Missing value fills an omitted optional argument so that a later one can still be given by
// position, as in the FormatNumber row that skips two arguments and sets the fifth.
Value M() {
    return Value::Missing();
}
// Combines the whole-day serial of the calendar date with the day fraction of the time, so an hour
// of 12 lies half a day after midnight of the same day.
Value Dt(int y, int m, int d, int h = 0, int n = 0, int s = 0) {
    return Value::Date(CombineDate(SerialFromYmd(y, m, d), SerialFromHms(h, n, s)));
}

TEST(Builtins, Strings) {
    // Mid starting past the end yields an empty string, and Len of a number measures its text.
    // Replace with a start position drops everything before it. A trailing compare argument of 1
    // makes InStr and StrComp ignore case, which turns StrComp("a", "B") from 1 into -1.
    RunTable({
        {"Asc", {S("A")}, "Integer:65"},
        {"Asc", {S("")}, "Error 5"},
        {"Asc", {N()}, "Error 94"},
        {"Chr", {I(66)}, "String:B"},
        {"Chr", {I(256)}, "Error 5"},
        {"AscW", {S("\xC3\xA9")}, "Integer:233"},
        {"ChrW", {I(233)}, "String:\xC3\xA9"},
        {"InStr", {S("hello"), S("l")}, "Long:3"},
        {"InStr", {I(4), S("hello"), S("l")}, "Long:4"},
        {"InStr", {I(1), S("Hello"), S("h"), I(1)}, "Long:1"},
        {"InStr", {I(1), S("Hello"), S("h"), I(0)}, "Long:0"},
        {"InStr", {S("abc"), S("")}, "Long:1"},
        {"InStr", {N(), S("a")}, "Null"},
        {"InStr", {I(0), S("a"), S("a")}, "Error 5"},
        {"InStrRev", {S("a.b.c"), S(".")}, "Long:4"},
        {"InStrRev", {S("a.b.c"), S("."), I(3)}, "Long:2"},
        {"LCase", {S("MiXeD")}, "String:mixed"},
        {"UCase", {N()}, "Null"},
        {"Left", {S("hello"), I(2)}, "String:he"},
        {"Left", {S("hello"), I(-1)}, "Error 5"},
        {"Right", {S("hello"), I(10)}, "String:hello"},
        {"Mid", {S("hello"), I(2), I(3)}, "String:ell"},
        {"Mid", {S("hello"), I(2)}, "String:ello"},
        {"Mid", {S("hello"), I(9)}, "String:"},
        {"Mid", {S("hello"), I(0)}, "Error 5"},
        {"Len", {S("hello")}, "Long:5"},
        {"Len", {I(123)}, "Long:3"},
        {"Len", {N()}, "Null"},
        {"Trim", {S("  a b  ")}, "String:a b"},
        {"LTrim", {S("  a ")}, "String:a "},
        {"RTrim", {S(" a  ")}, "String: a"},
        {"Replace", {S("a-b-c"), S("-"), S("+")}, "String:a+b+c"},
        {"Replace", {S("a-b-c"), S("-"), S("+"), I(3)}, "String:b+c"},
        {"Replace", {S("a-b-c"), S("-"), S("+"), I(1), I(1)}, "String:a+b-c"},
        {"Replace", {S("aXbx"), S("x"), S(""), I(1), I(-1), I(1)}, "String:ab"},
        {"Space", {I(3)}, "String:   "},
        {"String", {I(3), S("xy")}, "String:xxx"},
        {"String", {I(2), I(65)}, "String:AA"},
        {"StrComp", {S("a"), S("B")}, "Integer:1"},
        {"StrComp", {S("a"), S("B"), I(1)}, "Integer:-1"},
        {"StrComp", {S("a"), N()}, "Null"},
        {"StrReverse", {S("abc")}, "String:cba"},
        {"FormatNumber", {D(1234.5)}, "String:1,234.50"},
        {"FormatNumber", {D(-0.5), I(1), I(0), I(-1)}, "String:(.5)"},
        {"FormatNumber", {D(1234567), I(0), M(), M(), I(0)}, "String:1234567"},
        {"FormatPercent", {D(0.256)}, "String:25.60%"},
        {"FormatCurrency", {D(-3)}, "String:($3.00)"},
    });
}

TEST(Builtins, ConversionsAndTypes) {
    // CInt rounds halves to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. Hex and Oct of a
    // negative value print its bits at the width of its type: four hex digits for an Integer and
    // eight for a Long.
    RunTable({
        {"CInt", {D(2.5)}, "Integer:2"},
        {"CInt", {D(3.5)}, "Integer:4"},
        {"CInt", {D(-2.5)}, "Integer:-2"},
        {"CInt", {S("12")}, "Integer:12"},
        {"CInt", {N()}, "Error 94"},
        {"CLng", {E()}, "Long:0"},
        {"CByte", {D(255.4)}, "Byte:255"},
        {"CCur", {S("1.23456")}, "Currency:1.2346"},
        {"CDbl", {S("1e3")}, "Double:1000"},
        {"CSng", {D(0.5)}, "Single:0.5"},
        {"CStr", {B(true)}, "String:True"},
        {"CBool", {I(2)}, "Boolean:True"},
        {"CDate", {S("2026-12-15 08:30")}, "Date:12/15/2026 8:30:00 AM"},
        {"Hex", {I(-1)}, "String:FFFF"},
        {"Hex", {L(-1)}, "String:FFFFFFFF"},
        {"Hex", {I(255)}, "String:FF"},
        {"Hex", {D(16.4)}, "String:10"},
        {"Hex", {N()}, "Null"},
        {"Oct", {I(8)}, "String:10"},
        {"Oct", {I(-1)}, "String:177777"},
        {"IsNumeric", {S("12.5")}, "Boolean:True"},
        {"IsNumeric", {S("12a")}, "Boolean:False"},
        {"IsNumeric", {E()}, "Boolean:True"},
        {"IsNumeric", {N()}, "Boolean:False"},
        {"IsNumeric", {Dt(2026, 1, 1)}, "Boolean:False"},
        {"IsDate", {S("1/2/2026")}, "Boolean:True"},
        {"IsDate", {S("nope")}, "Boolean:False"},
        {"IsEmpty", {E()}, "Boolean:True"},
        {"IsNull", {N()}, "Boolean:True"},
        {"IsArray", {Value(wdl::automation::SafeArray::Vector({}))}, "Boolean:True"},
        {"IsObject", {Value(wdl::automation::DispatchPtr())}, "Boolean:True"},
        {"TypeName", {I(1)}, "String:Integer"},
        {"TypeName", {Y(1)}, "String:Byte"},
        {"TypeName", {C(1)}, "String:Currency"},
        {"TypeName", {Value(wdl::automation::DispatchPtr())}, "String:Nothing"},
        {"TypeName", {Value(wdl::automation::SafeArray::Vector({}))}, "String:Variant()"},
        {"VarType", {S("")}, "Integer:8"},
        {"VarType", {Value(wdl::automation::SafeArray::Vector({}))}, "Integer:8204"},
    });
}

TEST(Builtins, Dates) {
    // DateSerial carries out-of-range parts, so month 13 becomes January of the next year and day
    // 0 the last day of the previous month; two-digit years 26 and 95 land in different centuries.
    // DateDiff counts boundaries crossed, not elapsed time: two hours across midnight give 1 day
    // and two minutes across the hour give 1 hour. DateAdd by a month clamps to the end of a
    // shorter month.
    RunTable({
        {"DateSerial", {I(2026), I(12), I(15)}, "Date:12/15/2026"},
        {"DateSerial", {I(2026), I(13), I(1)}, "Date:1/1/2027"},
        {"DateSerial", {I(2026), I(3), I(0)}, "Date:2/28/2026"},
        {"DateSerial", {I(26), I(1), I(1)}, "Date:1/1/2026"},
        {"DateSerial", {I(95), I(1), I(1)}, "Date:1/1/1995"},
        {"TimeSerial", {I(14), I(65), I(0)}, "Date:3:05:00 PM"},
        {"DateValue", {S("12/15/2026 10:00")}, "Date:12/15/2026"},
        {"TimeValue", {S("12/15/2026 10:00")}, "Date:10:00:00 AM"},
        {"Year", {Dt(2026, 12, 15)}, "Integer:2026"},
        {"Month", {S("12/15/2026")}, "Integer:12"},
        {"Day", {N()}, "Null"},
        {"Hour", {Dt(2026, 1, 1, 23, 59, 58)}, "Integer:23"},
        {"Minute", {Dt(2026, 1, 1, 23, 59, 58)}, "Integer:59"},
        {"Second", {Dt(2026, 1, 1, 23, 59, 58)}, "Integer:58"},
        {"Weekday", {Dt(2026, 12, 15)}, "Integer:3"},
        {"Weekday", {Dt(2026, 12, 15), I(2)}, "Integer:2"},
        {"WeekdayName", {I(1)}, "String:Sunday"},
        {"WeekdayName", {I(1), B(true), I(2)}, "String:Mon"},
        {"WeekdayName", {I(8)}, "Error 5"},
        {"MonthName", {I(2)}, "String:February"},
        {"MonthName", {I(2), B(true)}, "String:Feb"},
        {"DateAdd", {S("m"), I(1), Dt(2026, 1, 31)}, "Date:2/28/2026"},
        {"DateAdd", {S("yyyy"), I(-1), Dt(2024, 2, 29)}, "Date:2/28/2023"},
        {"DateAdd", {S("d"), I(20), Dt(2026, 12, 15)}, "Date:1/4/2027"},
        {"DateAdd", {S("h"), I(3), Dt(2026, 12, 15, 22)}, "Date:12/16/2026 1:00:00 AM"},
        {"DateAdd", {S("n"), I(-90), Dt(2026, 12, 15)}, "Date:12/14/2026 10:30:00 PM"},
        {"DateAdd", {S("s"), I(1), Dt(2026, 12, 15, 23, 59, 59)}, "Date:12/16/2026"},
        {"DateAdd", {S("x"), I(1), Dt(2026, 12, 15)}, "Error 5"},
        {"DateDiff", {S("d"), Dt(2026, 12, 15, 23), Dt(2026, 12, 16, 1)}, "Long:1"},
        {"DateDiff", {S("m"), Dt(2026, 1, 31), Dt(2026, 2, 1)}, "Long:1"},
        {"DateDiff", {S("yyyy"), Dt(2026, 12, 31), Dt(2027, 1, 1)}, "Long:1"},
        {"DateDiff", {S("h"), Dt(2026, 12, 15, 10, 59), Dt(2026, 12, 15, 11, 1)}, "Long:1"},
        {"DateDiff", {S("s"), Dt(2026, 12, 15), Dt(2026, 12, 14, 23, 59)}, "Long:-60"},
        {"DateDiff", {S("ww"), Dt(2026, 12, 12), Dt(2026, 12, 13)}, "Long:1"}, // Sat -> Sun
        {"DateDiff", {S("w"), Dt(2026, 12, 12), Dt(2026, 12, 13)}, "Long:0"},
        {"DateDiff", {S("q"), Dt(2026, 3, 31), Dt(2026, 4, 1)}, "Long:1"},
        {"DatePart", {S("q"), Dt(2026, 8, 1)}, "Long:3"},
        {"DatePart", {S("y"), Dt(2026, 2, 1)}, "Long:32"},
        {"DatePart", {S("ww"), Dt(2026, 1, 3)}, "Long:1"},
        {"DatePart", {S("ww"), Dt(2026, 1, 4)}, "Long:2"},
        {"DatePart", {S("ww"), Dt(2027, 1, 1), I(2), I(2)}, "Long:53"},
        {"FormatDateTime", {Dt(2026, 12, 15, 14, 5, 9), I(1)}, "String:Tuesday, December 15, 2026"},
        {"FormatDateTime", {Dt(2026, 12, 15, 14, 5, 9), I(2)}, "String:12/15/2026"},
        {"FormatDateTime", {Dt(2026, 12, 15, 14, 5, 9), I(3)}, "String:2:05:09 PM"},
        {"FormatDateTime", {Dt(2026, 12, 15, 14, 5, 9), I(4)}, "String:14:05"},
        {"FormatDateTime", {Dt(2026, 12, 15, 14, 5, 9)}, "String:12/15/2026 2:05:09 PM"},
    });
}

TEST(Builtins, NowComesFromTheClock) {
    // Pinning the time zone to UTC makes local time equal the mock clock's UTC reading; setenv is
    // never undone, so the setting stays for the rest of the process.
    setenv("TZ", "UTC", 1);
    tzset();
    wdl::test::MockClock clock(1797301800); // 2026-12-15 02:30:00 UTC
    wdl::test::ScopedClock scoped(clock);
    EXPECT_EQ(Show(Call("Now", {})), "Date:12/15/2026 2:30:00 AM");
    EXPECT_EQ(Show(Call("Date", {})), "Date:12/15/2026");
    EXPECT_EQ(Show(Call("Time", {})), "Date:2:30:00 AM");
    // Timer gives seconds since midnight: 2 * 3600 + 30 * 60 = 9000.
    EXPECT_EQ(Show(Call("Timer", {})), "Single:9000");
    // Moving the clock forward an hour moves Hour(Now) from 2 to 3, so Now reads the installed
    // clock on each call.
    clock.advance(3600);
    EXPECT_EQ(Show(Call("Hour", {Call("Now", {})})), "Integer:3");
}

TEST(Builtins, Math) {
    // Int rounds toward negative infinity and Fix toward zero, so -2.5 gives -3 and -2. Round with
    // no digit count rounds halves to even and keeps an Integer an Integer. Sqr and Log outside
    // their domain raise 5, and Exp(1000), too large for a Double, raises 6.
    RunTable({
        {"Abs", {I(-3)}, "Integer:3"},
        {"Abs", {D(-2.5)}, "Double:2.5"},
        {"Abs", {N()}, "Null"},
        {"Int", {D(-2.5)}, "Double:-3"},
        {"Fix", {D(-2.5)}, "Double:-2"},
        {"Int", {S("3.7")}, "Double:3"},
        {"Round", {D(2.5)}, "Double:2"},
        {"Round", {D(3.5)}, "Double:4"},
        {"Round", {D(2.675), I(2)}, "Double:2.68"},
        {"Round", {D(1.005), I(2)}, "Double:1"},
        {"Round", {I(7)}, "Integer:7"},
        {"Sgn", {D(-0.1)}, "Integer:-1"},
        {"Sqr", {I(16)}, "Double:4"},
        {"Sqr", {I(-1)}, "Error 5"},
        {"Log", {I(0)}, "Error 5"},
        {"Exp", {I(1000)}, "Error 6"},
        {"Atn", {I(0)}, "Double:0"},
        {"Cos", {I(0)}, "Double:1"},
    });
}

TEST(Builtins, RndRepeatsAfterNegativeSeed) {
    // A negative argument reseeds before drawing, so calling Rnd(-7) again later must reproduce
    // first.
    Value first = Call("Rnd", {I(-7)});
    Value second = Call("Rnd", {});
    EXPECT_EQ(ToStr(Call("Rnd", {I(0)})), ToStr(second)); // Rnd(0) repeats the last
    EXPECT_EQ(ToStr(Call("Rnd", {I(-7)})), ToStr(first));
    // Every draw must stay in the half-open range [0, 1).
    for (int i = 0; i < 1000; ++i) {
        double r = ToDouble(Call("Rnd", {}));
        ASSERT_GE(r, 0.0);
        ASSERT_LT(r, 1.0);
    }
    // As in VBScript, a sequence repeats when Rnd(-1) comes before Randomize n.
    Call("Rnd", {I(-1)});
    // Calling Rnd(-1) before Randomize with the same seed makes both rounds start the same
    // sequence, so the draw after the second pair equals a.
    Call("Randomize", {I(42)});
    Value a = Call("Rnd", {});
    Call("Rnd", {I(-1)});
    Call("Randomize", {I(42)});
    EXPECT_EQ(ToStr(Call("Rnd", {})), ToStr(a));
}

// Brackets make empty strings visible, so an empty element shows as "[String:]".
std::string JoinShown(const Value& arr) {
    std::string out;
    for (const Value& v : arr.array()->data)
        out += "[" + Show(v) + "]";
    return out;
}

TEST(Builtins, Arrays) {
    // Array keeps each argument's type, Null included, and numbers elements from 0.
    Value a = Call("Array", {I(1), S("x"), N()});
    EXPECT_EQ(JoinShown(a), "[Integer:1][String:x][Null]");
    EXPECT_EQ(Show(Call("UBound", {a})), "Long:2");
    EXPECT_EQ(Show(Call("LBound", {a})), "Long:0");
    // Dimension 2 of a one-dimensional array raises 9, and a non-array raises 13.
    EXPECT_EQ(Eval([&] { return Call("UBound", {a, I(2)}); }), "Error 9");
    EXPECT_EQ(Eval([&] { return Call("UBound", {S("x")}); }), "Error 13");
    // An empty array has upper bound -1, one below its lower bound 0.
    EXPECT_EQ(Show(Call("UBound", {Call("Array", {})})), "Long:-1");

    // Adjacent delimiters yield an empty element instead of being merged.
    EXPECT_EQ(JoinShown(Call("Split", {S("a,b,,c"), S(",")})),
              "[String:a][String:b][String:][String:c]");
    // With no delimiter given, Split breaks on spaces.
    EXPECT_EQ(JoinShown(Call("Split", {S("a b c")})), "[String:a][String:b][String:c]");
    // A count of 2 stops after the first split and leaves the rest, delimiters included, in the
    // last element.
    EXPECT_EQ(JoinShown(Call("Split", {S("a,b,c"), S(","), I(2)})), "[String:a][String:b,c]");
    // Compare mode 1 matches the delimiter ignoring case, so both X and x split.
    EXPECT_EQ(JoinShown(Call("Split", {S("aXbxc"), S("x"), I(-1), I(1)})),
              "[String:a][String:b][String:c]");
    EXPECT_EQ(Show(Call("UBound", {Call("Split", {S("")})})), "Long:-1");

    // The Null element joins as nothing, leaving a trailing "-".
    EXPECT_EQ(Show(Call("Join", {a, S("-")})), "String:1-x-");
    EXPECT_EQ(Show(Call("Join", {Call("Split", {S("a b")})})), "String:a b");

    Value words = Call("Array", {S("Apple"), S("banana"), S("cherry")});
    EXPECT_EQ(JoinShown(Call("Filter", {words, S("an")})), "[String:banana]");
    // Include set to false keeps the elements that do not contain the text.
    EXPECT_EQ(JoinShown(Call("Filter", {words, S("a"), B(false)})),
              "[String:Apple][String:cherry]");
    // Compare mode 1 lets "APP" match "Apple".
    EXPECT_EQ(JoinShown(Call("Filter", {words, S("APP"), B(true), I(1)})), "[String:Apple]");
}

TEST(Builtins, EngineIdentityAndObjects) {
    EXPECT_EQ(Show(Call("ScriptEngine", {})), "String:VBScript");
    EXPECT_EQ(Show(Call("ScriptEngineMajorVersion", {})), "Long:5");
    EXPECT_EQ(Show(Call("ScriptEngineMinorVersion", {})), "Long:8");
    // Both object factories raise 429 for names they cannot create.
    EXPECT_EQ(Eval([] { return Call("GetObject", {S("winmgmts:")}); }), "Error 429");
    EXPECT_EQ(Eval([] { return Call("CreateObject", {S("No.Such.Thing")}); }), "Error 429");
}

TEST(Builtins, ConstantsAndErrorTexts) {
    std::map<std::string, std::string> seen;
    // A name defined twice keeps its last value in the map; only the names checked below matter.
    for (const ConstantDef& c : Constants())
        seen[c.name] = Show(c.value());
    EXPECT_EQ(seen["vbCrLf"], "String:\r\n");
    EXPECT_EQ(seen["vbTextCompare"], "Integer:1");
    EXPECT_EQ(seen["vbObjectError"], "Long:-2147221504");
    EXPECT_EQ(seen["vbBlue"], "Long:16711680");
    EXPECT_EQ(seen["vbSaturday"], "Integer:7");

    EXPECT_STREQ(ErrorText(13), "Type mismatch");
    EXPECT_STREQ(ErrorText(1025), "Expected end of statement");
    EXPECT_STREQ(ErrorText(53), "File not found");
    EXPECT_STREQ(ErrorText(424), "Object required");
    // A language error number survives a round trip through its failure-code form.
    EXPECT_EQ(ErrorNumberFromHresult(HresultFromError(76)), 76);
    EXPECT_EQ(ErrorNumberFromHresult(wdl::automation::DISP_E_UNKNOWNNAME), 438);
}

// Failure codes of objects become the numbers Windows' script engines give.
TEST(Builtins, HresultsMapToLanguageNumbers) {
    // Each row pairs a failure code with the number a script sees. Codes with no language number
    // pass through unchanged as negative 32-bit values.
    const std::pair<uint32_t, int32_t> cases[] = {
        {0x80004002, 430},
        {0x80020004, 448},
        {0x80020012, 11},
        {0x8002000D, 10},
        {0x800401F3, 429},
        {0x8007000E, 7},
        {0x80070057, 5},
        {0x800A01A8, 424},
        {0x80070002, int32_t(0x80070002)}, // system errors keep their code
        {0x80004005, int32_t(0x80004005)},
    };
    for (auto [hr, number] : cases)
        EXPECT_EQ(ErrorNumberFromHresult(wdl::automation::HRESULT(hr)), number) << std::hex << hr;
}

} // namespace
