// A monitoring-style script end to end: it writes and reads a file, parses
// lines with a regular expression, counts in a Dictionary and shells out.
#include "tests/support/harness.h"
#include "tests/vbscript/script_runner.h"

#include <gtest/gtest.h>

namespace wdl::vbs::testing {
namespace {

// Four log lines are written and read back; the second capture of the pattern (the level word) is
// counted per line in a Dictionary, so ERROR reaches 2 from the first and third lines.
TEST(AdminScript, FileDictionaryRegExpAndShell) {
    wdl::test::TempDir dir;
    // The path is spliced into the script text twice: once to create the file and once to reopen
    // it with mode 1 for reading.
    std::string log = dir.path() + "/app.log";
    // The empty WScript_Sleep makes the Do While loop poll exec.Status until the command ends;
    // Replace drops the newline of "hello" and Trim removes any remaining spaces.
    std::string script = R"(
Option Explicit
Dim fso, stream, re, counts, line, m, key, summary, shell, exec, EXPLANATION
Set fso = CreateObject("Scripting.FileSystemObject")
Set stream = fso.CreateTextFile(")" + log + R"(")
stream.WriteLine "10:00 ERROR disk full"
stream.WriteLine "10:01 INFO started"
stream.WriteLine "10:02 ERROR disk full"
stream.WriteLine "10:03 WARN slow"
stream.Close

Set re = New RegExp
re.Pattern = "^(\d\d:\d\d) (\w+) (.*)$"
Set counts = CreateObject("Scripting.Dictionary")
Set stream = fso.OpenTextFile(")" + log + R"(", 1)
Do Until stream.AtEndOfStream
    line = stream.ReadLine
    If re.Test(line) Then
        Set m = re.Execute(line)(0)
        key = m.SubMatches(1)
        If counts.Exists(key) Then
            counts(key) = counts(key) + 1
        Else
            counts.Add key, 1
        End If
    End If
Loop
stream.Close

For Each key In counts.Keys
    summary = summary & key & "=" & counts(key) & ";"
Next

Set shell = CreateObject("WScript.Shell")
Set exec = shell.Exec("echo hello")
Do While exec.Status = 0
    WScript_Sleep
Loop
summary = summary & Trim(Replace(exec.StdOut.ReadAll, vbLf, ""))

Sub WScript_Sleep
End Sub

Function Check()
    EXPLANATION = summary
    Check = counts("ERROR") = 2
End Function
)";
    Engine e;
    ASSERT_TRUE(e.Execute(script)) << ShowError(e.LastError());
    std::vector<Value> none;
    Value ok;
    // Check runs only after Execute has built summary, and it copies summary into EXPLANATION, so
    // the GetGlobal below reads what Check wrote.
    ASSERT_TRUE(e.Call("Check", none, &ok)) << ShowError(e.LastError());
    EXPECT_EQ(Show(ok), "Boolean:True");
    Value expl;
    ASSERT_TRUE(e.GetGlobal("EXPLANATION", expl));
    // Keys come out in the order they were first added (ERROR, INFO, WARN), and the echo output
    // follows the last semicolon.
    EXPECT_EQ(Show(expl), "String:ERROR=2;INFO=1;WARN=1;hello");
}

} // namespace
} // namespace wdl::vbs::testing
