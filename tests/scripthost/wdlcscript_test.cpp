// wdlcscript as an administrator runs it: a real process, its exit code and
// what it prints.
#include "tests/support/harness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

using wdl::test::TempDir;
using wdl::test::writeFile;

namespace {

// Exit code of one run and all the text it wrote.
struct Result {
    int exitCode;
    std::string output;
};

// Passes each argument as its own argv entry, so one with spaces, such as two words, stays whole.
Result RunCscript(const TempDir& dir, const std::vector<std::string>& args) {
    std::vector<std::string> argv{wdl::test::binDir() + "/wdlcscript"};
    argv.insert(argv.end(), args.begin(), args.end());
    // Never reset across the tests of the process, so each run writes its own file, such as
    // output3.txt for the third, and runs sharing one directory never mix output.
    static int runs = 0;
    wdl::test::ChildProcess p;
    std::string out = dir / ("output" + std::to_string(++runs) + ".txt");
    EXPECT_TRUE(p.start(argv, {}, out));
    int code = p.wait(std::chrono::seconds(60));
    return {code, wdl::test::readFile(out)};
}

TEST(Wdlcscript, ExitCodesAndErrors) {
    TempDir dir;
    // Arguments.Count is 2 and Echo joins its values with a space, giving 2 one; Quit 3 must end
    // the script before the last Echo.
    writeFile(dir / "args.vbs", "WScript.Echo WScript.Arguments.Count, WScript.Arguments(0)\n"
                                "Dim a\n"
                                "For Each a In WScript.Arguments\n"
                                "  WScript.Echo \"[\" & a & \"]\"\n"
                                "Next\n"
                                "WScript.Quit 3\n"
                                "WScript.Echo \"not reached\"\n");
    writeFile(dir / "plain.vbs", "WScript.Sleep 50\nWScript.Echo \"done\", 1 + 1\n");
    writeFile(dir / "runtime.vbs", "Dim x\n\nx = 1 / 0\n");
    writeFile(dir / "syntax.vbs", "If x Then\nWScript.Echo 1\n");
    // The source given to Raise prefixes the message in place of the runtime error text.
    writeFile(dir / "raise.vbs", "Err.Raise vbObjectError + 7, \"MyCheck\", \"custom failure\"\n");

    // Each case pins the exit code and the whole output exactly.
    const struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string output;
    } cases[] = {
        {{dir / "args.vbs", "one", "two words"}, 3, "2 one\n[one]\n[two words]\n"},
        {{dir / "plain.vbs"}, 0, "done 2\n"},
        {{dir / "runtime.vbs"},
         1,
         dir / "runtime.vbs" + "(3, 1) Microsoft VBScript runtime error: Division by zero\n"},
        {{dir / "raise.vbs"}, 1, dir / "raise.vbs" + "(1, 1) MyCheck: custom failure\n"},
        {{dir / "missing.vbs"},
         1,
         "Input Error: Can not find script file \"" + dir / "missing.vbs" + "\".\n"},
    };
    for (const Case& c : cases) {
        Result r = RunCscript(dir, c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args[0] << "\n" << r.output;
        EXPECT_EQ(r.output, c.output) << c.args[0];
    }
    // Only the start and one phrase of the compile error are fixed, so it is checked apart from
    // the exact-match table; rfind at 0 tests that the output begins with the script path.
    Result syntax = RunCscript(dir, {dir / "syntax.vbs"});
    EXPECT_EQ(syntax.exitCode, 1);
    EXPECT_EQ(syntax.output.rfind(dir / "syntax.vbs" + "(", 0), 0u) << syntax.output;
    EXPECT_NE(syntax.output.find("Microsoft VBScript compilation error: Expected"),
              std::string::npos)
        << syntax.output;
}

TEST(Wdlcscript, TimeLimitOption) {
    TempDir dir;
    writeFile(dir / "spin.vbs", "Do\nLoop\n");
    auto start = std::chrono::steady_clock::now();
    Result r = RunCscript(dir, {"//T:1", dir / "spin.vbs"});
    // Half of RunCscript's 60 s wait, so a time limit that is ignored fails here.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.output.find("Script execution time was exceeded"), std::string::npos) << r.output;
}

TEST(Wdlcscript, UsageOption) {
    TempDir dir;
    // //? must exit 0 with the usage line first.
    Result r = RunCscript(dir, {"//?"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.output.rfind("Usage: wdlcscript [//T:seconds] [//Nologo] file.vbs", 0), 0u)
        << r.output;
    EXPECT_NE(r.output.find("//T:nn"), std::string::npos) << r.output;
}

// An administrator's script: reads a file, counts with a Dictionary, matches
// with a RegExp and shells out.
TEST(Wdlcscript, AdminScript) {
    TempDir dir;
    writeFile(dir / "access.log", "10.0.0.1 GET /index.html 200\n"
                                  "10.0.0.2 GET /missing 404\n"
                                  "10.0.0.1 POST /login 200\n"
                                  "10.0.0.3 GET /missing 404\n"
                                  "garbage line\n"
                                  "10.0.0.1 GET /other 500\n");
    // wc -l prints the count and then the path, so Split keeps 6. ExitCode is read only after
    // Status leaves 0.
    writeFile(dir / "report.vbs", R"(Option Explicit
Dim fso, ts, re, m, counts, line, key, shell, ex, keys, i, errors
Set fso = CreateObject("Scripting.FileSystemObject")
Set counts = CreateObject("Scripting.Dictionary")
Set re = New RegExp
re.Pattern = "^(\d+\.\d+\.\d+\.\d+) (\w+) (\S+) (\d{3})$"
errors = 0
Set ts = fso.OpenTextFile(WScript.Arguments(0), 1)
Do While Not ts.AtEndOfStream
  line = ts.ReadLine
  If re.Test(line) Then
    Set m = re.Execute(line)(0)
    key = m.SubMatches(0)
    If counts.Exists(key) Then
      counts(key) = counts(key) + 1
    Else
      counts.Add key, 1
    End If
    If CInt(m.SubMatches(3)) >= 400 Then errors = errors + 1
  End If
Loop
ts.Close
keys = counts.Keys
For i = 0 To UBound(keys)
  WScript.Echo keys(i) & "=" & counts(keys(i))
Next
WScript.Echo "errors=" & errors
Set shell = CreateObject("WScript.Shell")
Set ex = shell.Exec("wc -l " & WScript.Arguments(0))
WScript.Echo "wc=" & Split(Trim(ex.StdOut.ReadAll), " ")(0)
Do While ex.Status = 0
  WScript.Sleep 10
Loop
If errors > 2 Then WScript.Quit ex.ExitCode + 2
)");
    Result r = RunCscript(dir, {dir / "report.vbs", dir / "access.log"});
    // errors is 3, above 2, so the exit code is wc's 0 plus 2.
    EXPECT_EQ(r.exitCode, 2) << r.output;
    // Keys come back in the order they were added.
    EXPECT_EQ(r.output, "10.0.0.1=3\n10.0.0.2=1\n10.0.0.3=1\nerrors=3\nwc=6\n");
}

} // namespace
