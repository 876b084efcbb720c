// The language as administrators' scripts use it: forms the parser must
// take, literal types, conversions, Null and Err. Each row is a few lines of
// VBScript and the value VBScript gives.
#include "tests/vbscript/script_runner.h"

#include <gtest/gtest.h>

namespace wdl::vbs::testing {
namespace {

// Each row gives the Show form of r, or "error N (line,col): description" for a script expected to
// stop with that error at that position. The first row expects >< to compare like <>. ReDim on an
// array declared with bounds fails with 10, and changing any dimension but the last under Preserve
// fails with 9.
TEST(Conformance, SyntaxForms) {
    RunScriptTable({
        {"r = (1 >< 2) And Not (1 >< 1)", "Boolean:True"},
        // A statement after Else / ElseIf ... Then starts the block.
        {"If False Then\n  x = 1\nElse x = 2\n  y = 3\nEnd If\nr = x & y", "String:23"},
        {"If False Then\n  x = 1\nElseIf True Then x = 2\n  y = 3\nEnd If\nr = x & y", "String:23"},
        // "Then :" and a line break: a block If.
        {"If False Then :\n  x = 5\nEnd If\nr = IsEmpty(x)", "Boolean:True"},
        // Procedures declared inside If blocks, and used before them.
        {"r = F(2)\nIf False Then\n  Function F(a)\n    F = a * 2\n  End Function\nEnd If",
         "Integer:4"},
        {"Dim r\nSub S() r = 7 End Sub\nS", "Integer:7"},
        {"Function G(): G = 3 End Function\nr = G()", "Integer:3"},
        {"Class C: Public v End Class\nSet o = New C: o.v = 4: r = o.v", "Integer:4"},
        {"Class C\n  Property Get P: P = 9 End Property\nEnd Class\nr = (New C).P", "Integer:9"},
        {"Property = 5: r = Property + 1", "Integer:6"},
        {"Function A(): A = Array(1, 2, 3): End Function\nCall (A)(1)\nr = (A)(2)", "Integer:3"},
        {"Dim a()\nr = \"none\"\nFor Each x In a: r = \"ran\": Next", "String:none"},
        {"If False Then\n  Const K = 5\nEnd If\nr = K", "Integer:5"},
        {"Dim a(3)\nReDim a(5)", "error 10 (2,1): This array is fixed or temporarily locked"},
        {"Dim a()\nReDim a(2)\nReDim Preserve a(4)\nr = UBound(a)", "Long:4"},
        // Erase empties a fixed array and releases a dynamic one.
        {"Dim a(2): a(1) = 5: Erase a: r = UBound(a) & IsEmpty(a(1))", "String:2True"},
        {"a = Array(1, 2): Erase a: r = UBound(a)", "error 9 (1,27): Subscript out of range"},
        // Preserve keeps every element when the last dimension grows or shrinks.
        {"ReDim a(1, 1): a(0, 1) = \"x\": a(1, 1) = \"y\": ReDim Preserve a(1, 3)\n"
         "a(1, 3) = \"z\": ReDim Preserve a(1, 2)\nr = a(0, 1) & a(1, 1) & UBound(a, 2)",
         "String:xy2"},
        {"ReDim a(1, 1): ReDim Preserve a(2, 1)", "error 9 (1,16): Subscript out of range"},
        {"Class RegExp: Public v: End Class\nSet o = New RegExp: o.v = 1: r = TypeName(o)",
         "String:RegExp"},
    });
}

// UCase leaves ß unchanged. Counts are in UTF-16 units, so an emoji takes two: in "a😀b", Len is 4
// and InStr finds b at 4. AscW of its first unit is 0xD83D read as a signed 16-bit value, 55357 -
// 65536 = -10179. Replace with start 3 drops the first two characters. Escape uses %XX below 256,
// %uXXXX above, and keeps + and /. Unescape leaves a malformed %zz as it is.
TEST(Conformance, Characters) {
    RunScriptTable({
        {"r = UCase(\"é zürich ß\") & \"|\" & LCase(\"ÉÀ Straße\")", "String:É ZÜRICH ß|éà straße"},
        {"r = InStr(1, \"IN ZÜRICH\", \"zürich\", vbTextCompare)", "Long:4"},
        {"r = StrComp(\"Zürich\", \"ZÜRICH\", vbTextCompare) & StrComp(\"Zürich\", \"ZÜRICH\")",
         "String:01"},
        {"r = Replace(\"Ärger und ärger\", \"ÄRGER\", \"Freude\", 1, -1, 1)",
         "String:Freude und Freude"},
        // Lengths and positions count UTF-16 code units.
        {"s = \"Zürich\": r = Len(s) & Left(s, 2) & Mid(s, 2, 3) & Right(s, 4)",
         "String:6Züüririch"},
        {"r = InStr(\"Grüße aus Zürich\", \"Zürich\") & InStrRev(\"Grüße aus Zürich\", \"ü\")",
         "String:1112"},
        {"s = \"a😀b\": r = Len(s) & \"|\" & Mid(s, 2, 2) & \"|\" & InStr(s, \"b\") & \"|\" & "
         "AscW(Mid(s, 2))",
         "String:4|😀|4|-10179"},
        {"r = StrReverse(\"Zürich 😀\") & Len(String(3, \"é\")) & Len(Space(2))",
         "String:😀 hcirüZ32"},
        {"r = Replace(\"Zürich Zürich\", \"ü\", \"u\", 3)", "String:rich Zurich"},
        {"r = AscW(\"é\") & \" \" & ChrW(252) & \" \" & Len(ChrW(8364))", "String:233 ü 1"},
        {"r = Escape(\"a b+é€%/\")", "String:a%20b+%E9%u20AC%25/"},
        {"r = Unescape(\"a%20b+%E9%u20AC%25%zz\")", "String:a b+é€%%zz"},
        {"r = Unescape(Escape(\"Zürich 😀\"))", "String:Zürich 😀"},
        {"r = Escape(Null)", "Null"},
    });
}

// Invalid UTF-8 in a script becomes U+FFFD; nothing breaks.
TEST(Conformance, InvalidUtf8InTheScript) {
    // The literals are split because a C++ hex escape would swallow a following b. Each of \xff
    // and the lone \xc3 becomes one U+FFFD, and the truncated \xe2\x82 counts as length 2.
    EXPECT_EQ(RunScript("r = \"a\xff\xc3"
                        "b\" & Len(\"\xe2\x82\")"),
              "String:a\xef\xbf\xbd\xef\xbf\xbd"
              "b2");
}

// The minus applies before ^, so -3^2 is 9. -32768 is Long because it is negation applied to
// 32768, which does not fit an Integer; Hex shows it in 32 bits, FFFF8000. The & suffix still
// gives Integer for &h10& and -1 for &hFFFFFFFF&.
TEST(Conformance, LiteralTypes) {
    RunScriptTable({
        {"r = &h10&", "Integer:16"},
        {"r = &hFFFFFFFF&", "Integer:-1"},
        {"r = &h8000&", "Long:32768"},
        {"r = -32768", "Long:-32768"},
        {"r = Hex(-32768)", "String:FFFF8000"},
        {"r = -3^2", "Double:9"},
        {"r = 2 ^ -1", "Double:0.5"},
        {"x = 3: r = -x ^ 2", "Double:9"},
    });
}

// CSng(0.5) is exact, but CSng(0.1) rounds to single precision and so differs from the Double 0.1.
// An empty search string is found at the start position while that lies within the text (6 in
// "abcdef"), and gives 0 past the end (20).
TEST(Conformance, Conversions) {
    RunScriptTable({
        {"If \"#TRUE#\" Then r = CBool(\"#TRUE#\")", "Boolean:True"},
        {"r = CBool(\"#FALSE#\")", "Boolean:False"},
        {"r = CByte(True)", "Byte:255"},
        {"r = Round(True)", "Boolean:True"},
        {"r = IsDate(Nothing)", "Boolean:False"},
        {"r = IsDate(New RegExp)", "Boolean:False"},
        {"r = (CSng(0.5) = 0.5)", "Boolean:True"},
        {"r = (CSng(0.1) = 0.1)", "Boolean:False"},
        {"r = InStr(20, \"abcdef\", \"\")", "Long:0"},
        {"r = InStr(6, \"abcdef\", \"\")", "Long:6"},
    });
}

// Null in an argument raises 94 for these functions, while Mid with Null as its string returns
// Null. Date serials run from -657434 (1 January 100). For a negative date the fraction counts
// forward, so -657434.5 is noon of that day, and -657435, one day earlier, overflows with 6.
TEST(Conformance, NullArguments) {
    RunScriptTable({
        {"r = Replace(Null, \"a\", \"b\")", "error 94 (1,1): Invalid use of Null"},
        {"r = Replace(\"abc\", Null, \"b\")", "error 94 (1,1): Invalid use of Null"},
        {"r = InStrRev(\"abc\", \"b\", Null)", "error 94 (1,1): Invalid use of Null"},
        {"r = Mid(\"abc\", Null)", "error 94 (1,1): Invalid use of Null"},
        {"r = DateAdd(\"d\", Null, Now)", "error 94 (1,1): Invalid use of Null"},
        {"r = MonthName(Null)", "error 94 (1,1): Invalid use of Null"},
        {"r = Split(Null, \" \", -1, 2)", "error 94 (1,1): Invalid use of Null"},
        {"r = Split(\"a b\", \" \", Null, 2)", "error 94 (1,1): Invalid use of Null"},
        {"r = Split(\"a b\", \" \", -1, Null)", "error 94 (1,1): Invalid use of Null"},
        {"r = DateSerial(Null, 1, 1)", "error 94 (1,1): Invalid use of Null"},
        {"r = DateSerial(2000, 1, Null)", "error 94 (1,1): Invalid use of Null"},
        // Out of the date range (1 January 100 to 31 December 9999), also
        // when months or days roll over past its ends.
        {"r = DateSerial(10000, 1, 1)", "error 5 (1,1): Invalid procedure call or argument"},
        {"r = DateSerial(9999, 12, 32)", "error 5 (1,1): Invalid procedure call or argument"},
        {"r = DateSerial(100, 1, 0)", "error 5 (1,1): Invalid procedure call or argument"},
        {"r = DateSerial(-10000, 1, 1)", "error 5 (1,1): Invalid procedure call or argument"},
        {"r = Year(DateSerial(9999, 12, 31)) & Year(DateSerial(100, 1, 1))", "String:9999100"},
        // Noon of 1 January 100 (times of negative dates count forward).
        {"r = Year(CDate(-657434.5)) & Hour(CDate(-657434.5))", "String:10012"},
        {"r = CDate(-657435)", "error 6 (1,1): Overflow"},
        {"r = Mid(Null, 1)", "Null"},
    });
}

// Err.Raise 0 leaves Err.Number at 5, and an unknown ProgID gives 429. The four MsgBox flags,
// 16384 + 65536 + 524288 + 1048576 = 1654784, add up past the Integer range, so the sum is a Long.
TEST(Conformance, ErrObject) {
    RunScriptTable({
        {"On Error Resume Next\nx = CLng(\"a\")\nr = Err.Description", "String:Type mismatch"},
        {"On Error Resume Next\nErr.Raise 1000, \"src\", \"desc\", \"help.chm\", 42\n"
         "r = Err.HelpFile & \"|\" & Err.HelpContext & \"|\" & Err.Description",
         "String:help.chm|42|desc"},
        {"On Error Resume Next\nErr.Raise 0\nr = Err.Number", "Long:5"},
        {"On Error Resume Next\nSet o = CreateObject(\"No.Such\")\nr = Err.Number", "Long:429"},
        {"Set o = CreateObject(\"No.Such\")",
         "error 429 (1,1): ActiveX component can't create object: 'No.Such'"},
        {"r = vbMsgBoxHelpButton + vbMsgBoxSetForeground + vbMsgBoxRight + vbMsgBoxRtlReading",
         "Long:1654784"},
    });
}

} // namespace
} // namespace wdl::vbs::testing
