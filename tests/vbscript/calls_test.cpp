// Passing arguments: by reference to array elements, by value through
// parentheses, and strings built by appending.
#include "tests/vbscript/script_runner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace wdl::vbs::testing {
namespace {

TEST(Calls, ByRefAndByVal) {
    RunScriptTable({
        // An array element given to a ByRef parameter is written back.
        {"Sub N(h): h = LCase(h): End Sub\nDim a(1): a(0) = \"AB\": a(1) = \"Cd\"\n"
         "For i = 0 To 1: N a(i): Next\nr = a(0) & a(1)",
         "String:abcd"},
        {"Sub N(h): h = h + 1: End Sub\nDim a(1, 1): a(1, 0) = 5\nCall N(a(1, 0))\nr = a(1, 0)",
         "Integer:6"},
        // The same through a method of a script object.
        {"Class C\n  Sub N(h): h = h & \"!\": End Sub\nEnd Class\nSet o = New C\n"
         "a = Array(\"x\")\no.N a(0)\nr = a(0)",
         "String:x!"},
        // ByVal element: not written back.
        {"Sub N(ByVal h): h = 0: End Sub\na = Array(7)\nN a(0)\nr = a(0)", "Integer:7"},
        // A parenthesised array is passed by value.
        {"Sub F(a): a(0) = \"changed\": End Sub\narr = Array(\"orig\")\nF (arr)\nr = arr(0)",
         "String:orig"},
        {"Sub F(a): a(0) = \"changed\": End Sub\narr = Array(\"orig\")\nF arr\nr = arr(0)",
         "String:changed"},
        {"Sub F(a): a = 2: End Sub\nx = 1\nF (x)\nr = x", "Integer:1"},
        // The callee shrinks the array: the element is gone, nothing breaks.
        {"Sub F(h): ReDim a(0): h = 1: End Sub\nReDim a(5)\nF a(5)\nr = UBound(a)", "Long:0"},
    });
}

// Procedure variables against Integer literals ("n - 1", "n < 2") are read
// on a short path; the results keep the general rules of types and
// conversion whatever the variable holds.
TEST(Calls, ProcedureVariablesAgainstLiterals) {
    const std::string procs =
        "Function Inc(n): Inc = n + 1: End Function\n"
        "Function Dec(n): Dec = n - 1: End Function\n"
        "Function Cmp(n)\n  If n < 2 Then Cmp = \"lt\" Else Cmp = \"ge\"\nEnd Function\n"
        "Function Fib(n)\n  If n < 2 Then Fib = n Else Fib = Fib(n - 1) + Fib(n - 2)\nEnd "
        "Function\n"
        "Function Sum(k): For i = 1 To k: t = t + i: Next: Sum = t: End Function\n"
        "Sub Down(n): n = n - 1: End Sub\n";
    const ScriptCase cases[] = {
        {"r = Inc(32767)", "Long:32768"},
        {"r = Inc(CInt(5))", "Integer:6"},
        {"r = Dec(CLng(\"-2147483648\"))", "Double:-2147483649"},
        {"r = Dec(-32768)", "Long:-32769"},
        {"r = Dec(2.5)", "Double:1.5"},
        {"r = Cmp(Empty)", "String:lt"},
        {"r = Cmp(Null)", "String:ge"},
        {"r = Cmp(\"10\")", "String:ge"},
        {"r = Cmp(1.5)", "String:lt"},
        {"r = Cmp(True)", "String:lt"},
        {"r = Fib(15)", "Integer:610"},
        {"r = Sum(5)", "Integer:15"},
        {"r = Sum(70000)", "Double:2450035000"},
        // Through a by-reference parameter, into the caller's variable.
        {"x = 5: Down x: r = x", "Integer:4"},
        {"x = \"7\": Down x: r = x", "Double:6"},
    };
    for (const ScriptCase& c : cases)
        EXPECT_EQ(RunScript(procs + c.script), c.expected) << c.script;
}

TEST(Calls, AppendingBuildsOneString) {
    RunScriptTable({
        {"s = \"x\"\nFor i = 1 To 3: s = s & \"-\" & i & \";\": Next\nr = s", "String:x-1;-2;-3;"},
        {"s = \"ab\"\ns = s & s & s\nr = s", "String:ababab"},
        {"s = \"a\"\ns = s & Null & Empty & 1.5\nr = s", "String:a1.5"},
        {"Function G(): s = \"changed\": G = \"g\": End Function\ns = \"a\"\ns = s & G()\nr = s",
         "String:changedg"},
        {"r = \"a\" & \"b\" & 1 & Null & True", "String:ab1True"},
        {"r = Null & Null", "Null"},
    });
}

// A script that walks a log of 20,000 lines as administrators write them:
// ReadAll-sized text, InStr for each line end, Mid for the line. The bound
// only catches a return to quadratic cost; the speed goal is measured in
// the benchmark.
TEST(Calls, WalkingALargeLogStaysLinear) {
    Engine e;
    auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(e.Execute(R"(
For i = 1 To 20000
    If i Mod 7 = 0 Then
        text = text & "2026-12-15 07:00:00 ERROR disk " & i & " is full" & vbCrLf
    Else
        text = text & "2026-12-15 07:00:00 INFO all is well with item " & i & vbCrLf
    End If
Next
ReDim lines(0)
pos = 1: n = 0: errors = 0
Do While pos <= Len(text)
    e = InStr(pos, text, vbCrLf)
    If e = 0 Then e = Len(text) + 1
    line = Mid(text, pos, e - pos)
    If InStr(line, "ERROR") > 0 Then errors = errors + 1
    ReDim Preserve lines(n)
    lines(n) = line
    n = n + 1
    pos = e + 2
Loop
r = errors & " " & n & " " & Len(text)
)")) << ShowError(e.LastError());
    Value r;
    ASSERT_TRUE(e.GetGlobal("r", r));
    EXPECT_EQ(Show(r), "String:2857 20000 1046038");
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(20));
}

// The same walk over text that is not ASCII: positions stay cheap.
TEST(Calls, WalkingANonAsciiLogStaysLinear) {
    Engine e;
    auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(e.Execute(R"(
For i = 1 To 20000
    text = text & "Zürich ☀ Prüfung " & i & " 😀 fällig" & vbLf
Next
pos = 1: n = 0: units = 0
Do While pos <= Len(text)
    e = InStr(pos, text, vbLf)
    line = Mid(text, pos, e - pos)
    units = units + Len(line)
    n = n + 1
    pos = e + 1
Loop
r = n & " " & units & " " & Len(text) & " " & Mid(text, Len(text) - 9, 9)
)")) << ShowError(e.LastError());
    Value r;
    ASSERT_TRUE(e.GetGlobal("r", r));
    EXPECT_EQ(Show(r), "String:20000 628894 648894 😀 fällig");
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(20));
}

} // namespace
} // namespace wdl::vbs::testing
