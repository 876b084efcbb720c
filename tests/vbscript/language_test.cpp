// Language conformance: small scripts and the value (or error) they give.
#include "tests/vbscript/script_runner.h"

#include <gtest/gtest.h>

namespace wdl::vbs::testing {
namespace {

// One row of a table test: a script and the exact text expected back from RunScript for it.
struct Case {
    // Script source; rows may hold several statements joined by colons or newlines, and the
    // expected value is read from the variable r or from the error the run stops with.
    const char* script;
    // Either "Type:value" (for example "Integer:14"), a bare "Null", "Empty" or "Nothing", or
    // "error N (line,col): description", where line and column are 1-based.
    const char* expected;
};

// Each case is checked with EXPECT_EQ rather than ASSERT, so one failing row does not hide the
// others, and the script text is printed with every failure.
void RunTable(const std::vector<Case>& cases) {
    for (const Case& c : cases)
        EXPECT_EQ(RunScript(c.script), c.expected) << "script:\n" << c.script;
}

// The type of a numeric literal follows the smallest type that holds it: 32767 stays Integer, and
// 32768 becomes Long. -32768 is Long because the minus is applied to the literal 32768. &hFFFF
// reads as the 16-bit pattern, giving Integer -1, while a trailing & forces Long 65535.
TEST(Language, LiteralsAreTypedBySize) {
    RunTable({
        {"r = 32767", "Integer:32767"},
        {"r = 32768", "Long:32768"},
        {"r = -32768", "Long:-32768"},
        {"r = 2147483647", "Long:2147483647"},
        {"r = 3000000000", "Double:3000000000"},
        {"r = 1.5", "Double:1.5"},
        {"r = 1E3", "Double:1000"},
        {"r = &hFF", "Integer:255"},
        {"r = &hFFFF", "Integer:-1"},
        {"r = &h10000", "Long:65536"},
        {"r = &hFFFF&", "Long:65535"},
        {"r = &o17", "Integer:15"},
        {"r = \"say \"\"hi\"\"\"", "String:say \"hi\""},
        {"r = #2024-01-15#", "Date:1/15/2024"},
        {"r = True", "Boolean:True"},
        {"r = Null", "Null"},
        {"r = Empty", "Empty"},
        {"Set r = Nothing", "Nothing"},
    });
}

TEST(Language, OperatorPrecedence) {
    RunTable({
        {"r = 2 + 3 * 4", "Integer:14"},
        {"r = -2 ^ 2", "Double:4"},
        {"r = 2 ^ 3 ^ 2", "Double:64"},
        {"r = 2 ^ -1", "Double:0.5"},
        {"r = 7 \\ 2 * 3", "Integer:1"},     // * before \ .
        {"r = 10 Mod 4 \\ 2", "Integer:0"}, // \ before Mod
        {"r = 7 Mod 4 + 1", "Integer:4"},   // Mod before +
        {"r = 1 + 2 & 3 + 4", "String:37"},  // + before &
        {"r = \"a\" & 1 = \"a1\"", "Boolean:True"}, // & before =
        {"r = 1 < 2 = True", "Boolean:True"}, // comparisons left to right
        {"r = Not 1 = 2", "Boolean:True"},    // = before Not
        {"r = Not True And False", "Boolean:False"},
        {"r = True Or False And False", "Boolean:True"},
        {"r = True Xor True Or True", "Boolean:False"}, // Or before Xor
        {"r = False Eqv False Xor True", "Boolean:False"},
        {"r = False Imp False Eqv False", "Boolean:True"},
        {"r = 5 - -3", "Integer:8"},
        {"r = 2 * -3", "Integer:-6"},
        {"r = (1 + 2) * 3", "Integer:9"},
        {"r = -(2 + 3) Mod 3", "Integer:-2"},
    });
}

TEST(Language, ArithmeticPromotionAndCoercion) {
    RunTable({
        {"r = 32767 + 1", "Long:32768"},
        {"r = 2147483647 + 1", "Double:2147483648"},
        {"r = 200 * 200", "Long:40000"},
        {"r = 7 / 2", "Double:3.5"},
        {"r = 6 / 3", "Double:2"},
        {"r = 10 \\ 3", "Integer:3"},
        {"r = -7 \\ 2", "Integer:-3"},
        {"r = -7 Mod 2", "Integer:-1"},
        {"r = 1.5 + 1", "Double:2.5"},
        {"r = \"a\" + \"b\"", "String:ab"},
        {"r = 1.5 & \"\"", "String:1.5"},
        {"r = True + 1", "Integer:0"},
        {"r = CInt(2.5) & CInt(3.5)", "String:24"},
        {"r = #2024-01-15# + 1", "Date:1/16/2024"},
        {"r = \"abc\" < \"abd\"", "Boolean:True"},
        {"r = 1 / 0", "error 11 (1,1): Division by zero"},
        {"r = \"x\" * 2", "error 13 (1,1): Type mismatch"},
    });
}

// Null spreads through + and =, but & treats it as an empty string. And and Or give Null only when
// the other operand leaves the result open: Null And False is False. An If on Null takes the Else
// branch. An unassigned variable compares equal to both 0 and "".
TEST(Language, NullAndEmpty) {
    RunTable({
        {"r = Null + 1", "Null"},
        {"r = Null & \"x\"", "String:x"},
        {"r = 1 = Null", "Null"},
        {"r = Empty + 1", "Integer:1"},
        {"r = Empty & 1", "String:1"},
        {"r = IsEmpty(x)", "Boolean:True"},
        {"r = IsNull(Null And False)", "Boolean:False"},
        {"r = Null Or True", "Boolean:True"},
        {"If Null Then r = 1 Else r = 2", "Integer:2"},
        {"Dim x: r = (x = 0) And (x = \"\")", "Boolean:True"},
    });
}

// A single-line If keeps every colon-joined statement up to Else in its Then part. A trailing Else
// binds to the innermost If. After a For loop ends normally, the counter is one step past the
// limit (4 for 1 To 3). Exit For leaves only the innermost loop, so j stops at 1 for each i,
// giving 112131. Do ... Loop While runs its body once before testing.
TEST(Language, ControlFlow) {
    RunTable({
        {"x = 5\nIf x > 3 Then\n r = \"big\"\nElseIf x > 1 Then\n r = \"mid\"\nElse\n r = \"small\"\nEnd If",
         "String:big"},
        {"x = 2\nIf x > 3 Then\n r = \"big\"\nElseIf x > 1 Then\n r = \"mid\"\nElse\n r = \"small\"\nEnd If",
         "String:mid"},
        {"x = 5 : If x > 3 Then r = \"big\" : r = r & \"!\" Else r = \"small\"", "String:big!"},
        {"x = 1 : If x > 3 Then r = \"big\" : r = r & \"!\" Else r = \"small\" : r = r & \"?\"",
         "String:small?"},
        {"If True Then If False Then r = 1 Else r = 2", "Integer:2"},
        {"x = 4\nSelect Case x\nCase 1, 2\n r = \"a\"\nCase 3, 4\n r = \"b\"\nCase Else\n r = \"c\"\nEnd Select",
         "String:b"},
        {"Select Case \"z\"\nCase \"a\": r = 1\nCase Else: r = 2\nEnd Select", "Integer:2"},
        {"For i = 10 To 1 Step -3: r = r & i & \",\": Next", "String:10,7,4,1,"},
        {"For i = 1 To 3: Next: r = i", "Integer:4"},
        {"r = \"none\": For i = 1 To 0: r = \"ran\": Next", "String:none"},
        {"For i = 0.5 To 1.6 Step 0.5: r = r & i & \" \": Next", "String:0.5 1 1.5 "},
        {"For i = 1 To 10: If i = 4 Then Exit For\nNext: r = i", "Integer:4"},
        {"For i = 1 To 3: For j = 1 To 3: If j = 2 Then Exit For\n r = r & i & j: Next: Next",
         "String:112131"},
        {"For Each x In Array(1, 2, 3): r = r + x: Next", "Integer:6"},
        {"i = 0: Do While i < 5: i = i + 1: Loop: r = i", "Integer:5"},
        {"i = 0: Do Until i >= 5: i = i + 2: Loop: r = i", "Integer:6"},
        {"i = 10: Do: i = i + 1: Loop While i < 5: r = i", "Integer:11"},
        {"i = 10: Do: i = i + 1: Loop Until True: r = i", "Integer:11"},
        {"i = 0: Do: i = i + 1: If i = 7 Then Exit Do\nLoop: r = i", "Integer:7"},
        {"i = 0: While i < 3: i = i + 1: Wend: r = i", "Integer:3"},
        {"r = 1 + _\n  2", "Integer:3"},
        {"Rem a comment\nr = 1 ' trailing comment", "Integer:1"},
        {"Const K = 5, L = \"x\": r = K * 2 & L", "String:10x"},
        {"Const K = 5: K = 6", "error 501 (1,14): Illegal assignment"},
    });
}

// Dim a(2) holds three elements, 0 to 2, and UBound returns a Long, so 1 + 3 + 2 gives Long 6.
// Assigning an array copies it: b(0) = 9 leaves a(0) at 1. ReDim without Preserve, and Erase on a
// fixed array, reset the elements to Empty.
TEST(Language, Arrays) {
    // The nested self-reference cases copy a before the assignment, so a(0)(0)(0) is the old a
    // with an Empty first element. In S arr(0), x aliases arr(0), yet Array(arr) copies the whole
    // array first, so arr(0)(0)(1) still reads 2. The last case stops at the ReDim, column 35.
    RunTable({
        {"Dim a(2): a(0) = 1: a(2) = 3: r = a(0) + a(2) + UBound(a)", "Long:6"},
        {"Dim a(2, 3): a(1, 2) = 5: r = a(1, 2) + UBound(a, 2)", "Long:8"},
        {"Dim a(): ReDim a(1): a(1) = \"x\": ReDim Preserve a(3): r = a(1) & UBound(a)", "String:x3"},
        {"ReDim a(2): a(0) = 1: ReDim a(2): r = IsEmpty(a(0))", "Boolean:True"},
        {"a = Array(1, 2): b = a: b(0) = 9: r = a(0) & b(0)", "String:19"},
        {"Dim a(1): a(0) = 5: Erase a: r = IsEmpty(a(0))", "Boolean:True"},
        {"Dim a(2): r = a(3)", "error 9 (1,11): Subscript out of range"},
        {"a = Array(Array(1, 2), Array(3, 4)): r = a(1)(0)", "Integer:3"},
        {"Dim a(1): For Each x In a: r = r & TypeName(x): Next", "String:EmptyEmpty"},
        // An array inside another is a copy: changing either leaves the
        // other as it was, and an array never comes to hold itself.
        {"a = Array(1, 2): b = Array(a): a(1) = 7: r = b(0)(1) & a(1)", "String:27"},
        {"Dim a(2): a(0) = Array(Array(a)): r = IsEmpty(a(0)(0)(0)(0)) & UBound(a(0)(0)(0))",
         "String:True2"},
        {"Sub S(x): x = Array(arr): End Sub\narr = Array(1, 2): S arr(0): r = arr(0)(0)(1)",
         "Integer:2"},
        {"Dim a(1): b = Array(a): a(0) = 1: ReDim a(3)",
         "error 10 (1,35): This array is fixed or temporarily locked"},
    });
}

// Arguments bind by reference unless parentheses or an expression turn them into a temporary. Inc
// (a) and Inc a + 0 leave a at 1, while Call Inc(a) changes it. In S (1) + 1, 2 the first argument
// is the whole expression (1) + 1 = 2. A Dim inside a Sub hides the global of the same name.
// Fib(15) = 610.
TEST(Language, ProceduresPassByRefByDefault) {
    RunTable({
        {"Sub Inc(x): x = x + 1: End Sub\na = 1: Inc a: r = a", "Integer:2"},
        {"Sub Inc(x): x = x + 1: End Sub\na = 1: Inc (a): r = a", "Integer:1"},
        {"Sub Inc(x): x = x + 1: End Sub\na = 1: Call Inc(a): r = a", "Integer:2"},
        {"Sub Inc(ByVal x): x = x + 1: End Sub\na = 1: Inc a: r = a", "Integer:1"},
        {"Sub Inc(ByRef x): x = x + 1: End Sub\na = 1: Inc a + 0: r = a", "Integer:1"},
        {"Sub Fill(ByVal a): a(0) = 9: End Sub\nb = Array(1): Fill b: r = b(0)", "Integer:1"},
        {"Sub Fill(a): a(0) = 9: End Sub\nb = Array(1): Fill b: r = b(0)", "Integer:9"},
        {"Function F(n): F = n * 2: End Function\nr = F(4)", "Integer:8"},
        {"Function G(): G = 1: Exit Function: G = 2: End Function\nr = G", "Integer:1"},
        {"Function Fib(n)\n If n < 2 Then Fib = n Else Fib = Fib(n - 1) + Fib(n - 2)\nEnd Function\nr = Fib(15)",
         "Integer:610"},
        {"Dim r\nSub S(a, b): r = a & b: End Sub\nS 1, 2", "String:12"},
        {"Dim r\nSub S(a, b): r = a & b: End Sub\nS (1), (2)", "String:12"},
        {"Dim r\nSub S(a, b): r = a & b: End Sub\nS (1) + 1, 2", "String:22"},
        {"x = 1\nSub S: Dim x: x = 2: End Sub\nS: r = x", "Integer:1"},
        {"x = 1\nSub S: x = 2: End Sub\nS: r = x", "Integer:2"},
        {"Sub S(a): End Sub\nS", "error 450 (2,1): Wrong number of arguments or invalid property assignment: 'S'"},
        {"Nope 1", "error 13 (1,1): Type mismatch: 'Nope'"},
        {"Function Twice(n): Twice = n * 2: End Function\nr = Twice(Twice(3))", "Integer:12"},
    });
}

TEST(Language, Classes) {
    // Class_Initialize sets n to 10 when New runs. Inc 5 then gives 15, and doubling Value gives
    // 30. Bump adds 1 to give 11, and Twice returns 22. Private n is not reachable from outside,
    // so c.n raises 438.
    const std::string counter = R"(
Class Counter
    Private n
    Public Name
    Private Sub Class_Initialize
        n = 10
    End Sub
    Public Function Inc(by)
        n = n + by
        Inc = n
    End Function
    Public Property Get Value
        Value = n
    End Property
    Public Property Let Value(v)
        n = v
    End Property
    Public Function Self
        Set Self = Me
    End Function
    Public Function Twice
        Twice = Me.Value * 2
    End Function
    Public Sub Bump
        Inc 1
    End Sub
End Class
Set c = New Counter
)";
    // Each c_str() points into a temporary std::string that lives until the end of the full
    // expression, that is, through the RunTable call. Moving these rows into a separate vector
    // variable would leave the pointers dangling.
    RunTable({
        {(counter + "c.Inc 5: c.Value = c.Value * 2: r = c.Value").c_str(), "Integer:30"},
        {(counter + "r = c.Self Is c").c_str(), "Boolean:True"},
        {(counter + "c.Bump: r = c.Twice").c_str(), "Integer:22"},
        {(counter + "c.Name = \"x\": r = c.Name & TypeName(c)").c_str(), "String:xCounter"},
        {(counter + "With c: .Inc 1: r = .Value: End With").c_str(), "Integer:11"},
        {(counter + "r = c.n").c_str(),
         "error 438 (29,1): Object doesn't support this property or method: 'n'"},
        {(counter + "Set d = c: d.Inc 1: r = c.Value").c_str(), "Integer:11"},
        {(counter + "Set c = Nothing: r = c Is Nothing").c_str(), "Boolean:True"},
        {(counter + "Set c = Nothing: c.Inc 1").c_str(), "error 91 (29,18): Object variable not set"},
        {(counter + "r = c").c_str(), "error 438 (29,1): Object doesn't support this property or method"},
        {R"(
Class T
    Private Sub Class_Terminate
        trail = trail & "term"
    End Sub
End Class
Set t1 = New T
trail = "start;"
Set t1 = Nothing
r = trail)",
         "String:start;term"},
        // Class_Terminate reads the variable whose release started it: the
        // variable already holds its new value.
        {R"(
Class T
    Private Sub Class_Terminate
        seen = seen & TypeName(t1) & TypeName(a(0)) & ";"
    End Sub
End Class
Dim a(0)
Set t1 = New T
Set t1 = Nothing
Set a(0) = New T
Set a(0) = Nothing
r = seen)",
         "String:NothingEmpty;NothingNothing;"},
        {R"(
Class Box
    Private items(2)
    Public Default Property Get Item(i)
        Item = items(i)
    End Property
    Public Property Let Item(i, v)
        items(i) = v
    End Property
End Class
Set b = New Box
b(1) = "one"
b.Item(2) = "two"
r = b(1) & b.Item(2))",
         "String:onetwo"},
        {R"(
Class Node
    Public Value
    Public NextNode
End Class
Class Holder
    Private mNode
    Public Property Set Node(n)
        Set mNode = n
    End Property
    Public Property Get Node
        Set Node = mNode
    End Property
End Class
Set h = New Holder
Set n = New Node
n.Value = 7
Set h.Node = n
r = h.Node.Value)",
         "Integer:7"},
        {"Class L\nPublic Property Get Items: Items = Array(5, 6): End Property\nEnd Class\nSet o = New L: r = o.Items(1)",
         "Integer:6"},
        {"Set x = New Missing", "error 506 (1,1): Class not defined: 'Missing'"},
        {"x = 1: Set y = x", "error 424 (1,8): Object required"},
    });
}

// An error inside a called Sub, with no handler of its own, ends that Sub: r2 stays unset and the
// caller's Resume Next goes on with Err set. A condition that raises under Resume Next takes the
// Then branch. vbObjectError + 1 is -2147221504 + 1. Without a handler, errors report the line and
// column of the failing statement, even inside a Function.
TEST(Language, OnError) {
    RunTable({
        {"On Error Resume Next\nx = 1 / 0\nr = Err.Number & \" \" & Err.Description", "String:11 Division by zero"},
        {"On Error Resume Next\nx = 1 / 0\nr = Err.Source", "String:Microsoft VBScript runtime error"},
        {"On Error Resume Next\nErr.Raise 1000, \"mine\", \"custom\"\nr = Err.Number & \"|\" & Err.Source & \"|\" & Err.Description",
         "String:1000|mine|custom"},
        {"On Error Resume Next\nErr.Raise 13\nr = Err.Description", "String:Type mismatch"},
        {"On Error Resume Next\nx = 1 / 0\nErr.Clear\nr = Err.Number", "Long:0"},
        {"On Error Resume Next\nx = 1 / 0\nr = Err", "Long:11"},
        {"On Error Resume Next\nx = 1 / 0\nOn Error GoTo 0\nr = Err.Number", "Long:0"},
        {"On Error Resume Next\nOn Error GoTo 0\nx = 1 / 0", "error 11 (3,1): Division by zero"},
        {"Sub S\n x = 1 / 0\n r2 = \"after\"\nEnd Sub\nOn Error Resume Next\nS\nr = Err.Number & r2", "String:11"},
        {"Sub S\n On Error Resume Next\n x = 1 / 0\n r2 = \"after\"\nEnd Sub\nS\nr = r2", "String:after"},
        {"On Error Resume Next\nIf 1 / 0 Then r = \"in\" Else r = \"else\"", "String:in"},
        {"On Error Resume Next\nErr.Raise vbObjectError + 1\nr = Err.Number", "Long:-2147221503"},
        {"x = 1\ny = 2\nz = x / 0", "error 11 (3,1): Division by zero"},
        {"Function F()\n  F = 1 / 0\nEnd Function\nr = F()", "error 11 (2,3): Division by zero"},
        {"Err.Raise 1000, \"src\", \"boom\"", "error 1000 (1,1): boom"},
        {"Option Explicit\nDim a\na = 1\nb = 2", "error 500 (4,1): Variable is undefined: 'b'"},
        {"Option Explicit\nSub S\n Dim a\n a = c\nEnd Sub\nS", "error 500 (4,2): Variable is undefined: 'c'"},
    });
}

// Each row gives the compile error number and the 1-based line and column at which Load must fail.
// An unclosed block reports the line after the last one, for example (3,1) when a two-line If has
// no End If.
TEST(Language, SyntaxErrorsCarryNumberAndPosition) {
    Engine e;
    struct SyntaxCase {
        const char* script;
        int number, line, col;
    };
    // Column examples: in "x = (1 + 2" column 11 is just past the end of the text. In "x = 1 2"
    // column 7 is the stray 2. In "Function F(a, a)" column 15 is the repeated parameter.
    const SyntaxCase cases[] = {
        {"x = (1 + 2", 1006, 1, 11},
        {"If x Then\nx = 1\n", 1014, 3, 1},
        {"x = 1 2", 1025, 1, 7},
        {"x = \"abc", 1033, 1, 5},
        {"For i = 1 To 3\nx = 1\n", 1020, 3, 1},
        {"x = 1 +", 1023, 1, 8},
        {"Sub S\nEnd Function", 1016, 2, 5},
        {"x = $", 1032, 1, 5},
        {"Dim 5", 1010, 1, 5},
        {"Loop", 1038, 1, 1},
        {"Do\nx = 1\nLoop Whilst", 1025, 3, 6},
        {"For i 1 To 2\nNext", 1011, 1, 7},
        {"Class C\nEnd Sub", 1047, 2, 5},
        {"x = Me", 1037, 1, 5},
        {"Select x\nEnd Select", 1021, 1, 8},
        {"While True\nLoop", 1018, 2, 1},
        {"Function F(a, a)\nEnd Function", 1041, 1, 15},
        {"Exit Function", 1039, 1, 6},
    };
    // A fresh Engine for each row, so LastError reflects only that row's Load.
    for (const auto& c : cases) {
        Engine engine;
        EXPECT_FALSE(engine.Load(c.script)) << c.script;
        const EngineError& err = engine.LastError();
        // compile must be set, marking a failure while loading rather than while running.
        EXPECT_TRUE(err.compile) << c.script;
        EXPECT_EQ(err.number, c.number) << c.script;
        EXPECT_EQ(err.line, c.line) << c.script;
        EXPECT_EQ(err.character, c.col) << c.script;
        // Every compile error carries this fixed source text, unlike the runtime source checked in
        // OnError.
        EXPECT_EQ(err.source, "Microsoft VBScript compilation error");
        EXPECT_FALSE(err.description.empty());
    }
    // Only one case checks the exact description text. The loop above checks just that the
    // description is not empty.
    Engine engine;
    EXPECT_FALSE(engine.Load("x = (1 + 2"));
    EXPECT_EQ(engine.LastError().description, "Expected ')'");
}

// Eval parses its argument as an expression, so "x = 5" is a comparison that gives True, and it
// sees the caller's locals such as a inside F. Execute runs statements in the current scope.
// ExecuteGlobal defines procedures that later code in the same script can call. An Eval parse
// error keeps its compile number, 1023, with the position at (1,1).
TEST(Language, EvalExecuteGetRef) {
    RunTable({
        {"r = Eval(\"1 + 2 * 3\")", "Integer:7"},
        {"x = 5: r = Eval(\"x * 2\")", "Integer:10"},
        {"x = 5: r = Eval(\"x = 5\")", "Boolean:True"},
        {"Function F(a): F = Eval(\"a + 1\"): End Function\nr = F(1)", "Integer:2"},
        {"Execute \"y = 42\": r = y", "Integer:42"},
        {"Execute \"y = 1\" & vbCrLf & \"y = y + 1\": r = y", "Integer:2"},
        {"ExecuteGlobal \"Function Twice(n): Twice = n * 2: End Function\": r = Twice(4)", "Integer:8"},
        {"Function Add1(n): Add1 = n + 1: End Function\nSet f = GetRef(\"Add1\"): r = f(2)", "Integer:3"},
        {"r = Eval(\"1 +\")", "error 1023 (1,1): Expected expression"},
        {"Set f = GetRef(\"Nothing_here\")", "error 5 (1,1): Invalid procedure call or argument"},
    });
}

} // namespace
} // namespace wdl::vbs::testing
