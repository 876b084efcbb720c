// Hostile scripts through the engine API: each ends with a clear result and
// leaves the host running.
#include "tests/vbscript/script_runner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>

namespace wdl::vbs::testing {
namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr auto kStopSlack = std::chrono::milliseconds(600);
// Sanitized builds run some fifty times slower and take far more stack per
// native frame: shorter chains still overflow any recursive release.
constexpr const char* kObjects = "20000";
constexpr const char* kDictionaries = "40000";
constexpr const char* kArrays = "200000";
#else
constexpr auto kStopSlack = std::chrono::milliseconds(100);
constexpr const char* kObjects = "100000";
constexpr const char* kDictionaries = "200000";
constexpr const char* kArrays = "1000000";
#endif

std::string WithCounts(std::string script) {
    for (auto [key, value] : {std::pair{"@OBJECTS@", kObjects}, std::pair{"@DICTS@", kDictionaries},
                              std::pair{"@ARRAYS@", kArrays}})
        for (size_t p; (p = script.find(key)) != std::string::npos;)
            script.replace(p, std::string(key).size(), value);
    return script;
}

// Long chains of values: releasing the head releases every link, none of
// which may take a native stack frame per link.
TEST(Limits, LongChainsAreReleasedWithoutExhaustingTheStack) {
    const char* scripts[] = {
        "Class Node\n  Public prev\nEnd Class\n"
        "Set head = Nothing\n"
        "For i = 1 To @OBJECTS@: Set n = New Node: Set n.prev = head: Set head = n: Next\n"
        "Set n = Nothing: Set head = Nothing: r = \"ended\"",
        "Set d = Nothing\n"
        "For i = 1 To @DICTS@\n"
        "  Set e = CreateObject(\"Scripting.Dictionary\"): e.Add \"k\", d: Set d = e\n"
        "Next\n"
        "Set e = Nothing: Set d = Nothing: r = \"ended\"",
        "For i = 1 To @ARRAYS@: a = Array(a): Next\na = Empty: r = \"ended\"",
        // The chain is still held when the engine goes away.
        "For i = 1 To @ARRAYS@: a = Array(a): Next\nr = \"ended\"",
        // Copying a deeply nested array copies every level.
        "For i = 1 To 50000: a = Array(a): Next\nb = a: b(0) = 1: r = UBound(a(0))",
    };
    const char* expected[] = {"String:ended", "String:ended", "String:ended", "String:ended",
                              "Long:0"};
    for (size_t i = 0; i < std::size(scripts); ++i)
        EXPECT_EQ(RunScript(WithCounts(scripts[i])), expected[i]) << scripts[i];
}

// Statements of heavy string work and single long built-in calls: the run
// still stops close to its limit.
TEST(Limits, SlowStatementsStopNearTheDeadline) {
    const char* scripts[] = {
        "s = Space(8000000)\nDo: t = s & s: u = Replace(t, \" \", \"ab\"): Loop",
        "s = Space(8000000) & \"x\"\nn = String(50000, \" \") & \"y\"\n"
        "Do: p = InStr(s, n): q = InStrRev(s, n): Loop",
        "s = Space(2000000)\nDo: a = Split(s, \" \"): Loop",
        "s = Space(8000000)\nSet re = New RegExp: re.Global = True: re.Pattern = \" \"\n"
        "Do: t = re.Replace(s, \"ab\"): Loop",
        // Each match backtracks until PCRE2's step limit, half a second on
        // its own: it must see the deadline while it runs.
        "Set re = New RegExp: re.Pattern = \"^(a+)+$\"\ns = String(40, \"a\") & \"b\"\n"
        "On Error Resume Next\nDo: r = re.Test(s): Loop",
    };
    for (const char* script : scripts) {
        Engine e;
        e.SetTimeout(std::chrono::seconds(1));
        auto t0 = std::chrono::steady_clock::now();
        EXPECT_FALSE(e.Execute(script)) << script;
        auto took = std::chrono::steady_clock::now() - t0;
        EXPECT_TRUE(e.LastError().timedOut) << script << "\n" << ShowError(e.LastError());
        EXPECT_LT(took, std::chrono::seconds(1) + kStopSlack) << script;
    }
}

// A line of /proc/self/status in kB: VmRSS now, VmHWM the peak since the
// last reset.
long StatusKb(const std::string& key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key + ":", 0) == 0) return std::stol(line.substr(key.size() + 1));
    return -1;
}

void ResetPeakResident() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

TEST(Limits, MemoryBudgetEndsInOutOfMemory) {
    // The default budget refuses a huge array before it is allocated, and
    // the script can catch that.
    ResetPeakResident();
    long before = StatusKb("VmRSS");
    EXPECT_EQ(RunScript("On Error Resume Next\nReDim a(67108863)\nr = Err.Number"), "Long:7");
    EXPECT_EQ(RunScript("ReDim a(67108863)").substr(0, 8), "error 7 ");
    EXPECT_LT(StatusKb("VmHWM") - before, 300L * 1024);

    // A small budget (2 MiB): arrays, growing arrays, strings and dictionaries.
    struct Case {
        const char* script;
        const char* expected;
    } cases[] = {
        {"ReDim a(1000000)", "error 7 (1,1): Out of memory"},
        {"ReDim a(0)\nFor i = 1 To 1000000: ReDim Preserve a(i): Next",
         "error 7 (2,23): Out of memory"},
        {"s = Space(3000000)", "error 7 (1,1): Out of memory"},
        {"s = String(1000000, \"x\")\nt = Replace(s, \"x\", \"xyz\")",
         "error 7 (2,1): Out of memory"},
        {"For i = 1 To 100: x = Array(x, Space(1000000)): Next", "error 7 (1,19): Out of memory"},
        {"Set d = CreateObject(\"Scripting.Dictionary\")\n"
         "For i = 1 To 1000000: d.Add i, \"item \" & i: Next",
         "error 7 (2,23): Out of memory"},
        {"On Error Resume Next\nReDim a(1000000)\nr = Err.Number & \" \" & Err.Description",
         "String:7 Out of memory"},
        // RegExp backtracking memory comes out of the budget.
        {"s = String(200000, \"a\") & \"c\"\nSet re = New RegExp: re.Pattern = \"^(a|b)*$\"\n"
         "r = re.Test(s)",
         "error 7 (3,1): Out of memory"},
        // What is released is given back: the same array again and again.
        {"For i = 1 To 50: ReDim a(20000): Next\nr = UBound(a)", "Long:20000"},
    };
    for (const Case& c : cases) {
        Engine e;
        e.SetMemoryLimit(size_t(2) << 20);
        std::string got;
        if (!e.Execute(c.script)) {
            got = ShowError(e.LastError());
        } else {
            Value r;
            got = e.GetGlobal("r", r) ? Show(r) : "no r";
        }
        EXPECT_EQ(got, c.expected) << c.script;
    }
}

} // namespace
} // namespace wdl::vbs::testing
