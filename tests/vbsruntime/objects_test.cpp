/*
 * Drives scripting objects created by progId through the same dispatch path a script uses. Call
 * invokes a member as a method or property get, Put invokes it as a property put, and both turn a
 * failed invoke into a raised error via RaiseFromInvoke, so Eval can render it as "Error N". The
 * tests cover a dictionary, file and folder objects with text streams in a temporary directory, a
 * shell that starts child processes, and a regular expression object. They also cover
 * CreateObject's fallback to the class registry. The shell tests install a recording
 * ProcessLauncher or a wait deadline and call ResetThreadState afterwards.
 */
#include "value_show.h"

#include "scripthost/vbscript/native_object.h"
#include "scripthost/vbscript/process_launcher.h"
#include "scripthost/vbscript/script_objects.h"
#include "tests/support/harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sys/stat.h>
#include <unistd.h>

#include "automation/class_registry.h"
#include "platform/clock.h"

using namespace wdl::vbs;
using namespace wdl::vbs::test;
using wdl::automation::DispatchPtr;

namespace {

// Calls a member as a script would (method or property get) and raises the
// member's error as the engine would.
Value Call(const Value& obj, const std::string& name, std::vector<Value> args = {}) {
    Value r;
    wdl::automation::ExcepInfo ex;
    // Asking for method and property get together lets one helper both read properties such as
    // Count and call methods such as Add.
    auto hr = wdl::automation::InvokeByName(
        *obj.dispatch(), name,
        wdl::automation::DISPATCH_METHOD | wdl::automation::DISPATCH_PROPERTYGET, args, &r, &ex);
    // Raising here instead of returning the failure code lets Eval report the member's error
    // number.
    if (wdl::automation::FAILED(hr)) RaiseFromInvoke(hr, ex);
    return r;
}

void Put(const Value& obj, const std::string& name, std::vector<Value> args) {
    wdl::automation::ExcepInfo ex;
    // No result slot is passed, since a property put returns nothing.
    auto hr = wdl::automation::InvokeByName(
        *obj.dispatch(), name, wdl::automation::DISPATCH_PROPERTYPUT, args, nullptr, &ex);
    if (wdl::automation::FAILED(hr)) RaiseFromInvoke(hr, ex);
}

std::string Items(const Value& arr) {
    std::string out;
    for (const Value& v : arr.array()->data)
        out += "[" + Show(v) + "]";
    return out;
}

// Object items render through ToStr as their default value, such as a file's path or a match's
// text; other items render with their type. The EXPECT_EQ records a failed enumeration without
// stopping the caller.
std::string Enumerated(const Value& obj) {
    std::vector<Value> items;
    EXPECT_EQ(obj.dispatch()->Enumerate(items), wdl::automation::S_OK);
    std::string out;
    for (const Value& v : items)
        out += "[" + (v.isObject() ? ToStr(v) : Show(v)) + "]";
    return out;
}

Value New(const char* progId) {
    return Value(CreateScriptObject(progId));
}

TEST(Dictionary, KeysItemsAndErrors) {
    Value d = New("Scripting.Dictionary");
    EXPECT_EQ(d.dispatch()->TypeName(), "Dictionary");
    Call(d, "Add", {S("b"), I(2)});
    Call(d, "Add", {S("a"), I(1)});
    Call(d, "Add", {I(1), S("number one")});
    EXPECT_EQ(Eval([&] { return Call(d, "Add", {S("a"), I(9)}); }), "Error 457");
    EXPECT_EQ(Show(Call(d, "Count")), "Long:3");
    EXPECT_EQ(Show(Call(d, "Exists", {S("A")})), "Boolean:False");
    EXPECT_EQ(Show(Call(d, "Exists", {D(1.0)})), "Boolean:True"); // 1 and 1.0 are one key
    // The string "1" is a different key from the number 1.
    EXPECT_EQ(Show(Call(d, "Exists", {S("1")})), "Boolean:False");
    // Keys and Items come back in insertion order, and enumerating the dictionary yields its keys.
    EXPECT_EQ(Items(Call(d, "Keys")), "[String:b][String:a][Integer:1]");
    EXPECT_EQ(Items(Call(d, "Items")), "[Integer:2][Integer:1][String:number one]");
    EXPECT_EQ(Enumerated(d), "[String:b][String:a][Integer:1]");
    EXPECT_EQ(Show(Call(d, "Item", {S("b")})), "Integer:2");

    Put(d, "Item", {S("b"), S("changed")});
    EXPECT_EQ(Show(DefaultValue(Value())), "Empty");
    EXPECT_EQ(Show(Call(d, "Item", {S("b")})), "String:changed");
    // Reading a missing key adds it.
    EXPECT_EQ(Show(Call(d, "Item", {S("new")})), "Empty");
    EXPECT_EQ(Show(Call(d, "Count")), "Long:4");

    // Putting Key renames an entry; the later Keys check shows "renamed" still in the place "new"
    // had.
    Put(d, "Key", {S("new"), S("renamed")});
    EXPECT_EQ(Show(Call(d, "Exists", {S("renamed")})), "Boolean:True");
    Call(d, "Remove", {S("a")});
    // Removing a key that is not there raises 32811.
    EXPECT_EQ(Eval([&] { return Call(d, "Remove", {S("a")}); }), "Error 32811");
    EXPECT_EQ(Items(Call(d, "Keys")), "[String:b][Integer:1][String:renamed]");
    EXPECT_EQ(Eval([&] {
                  Put(d, "CompareMode", {I(1)});
                  return Value();
              }),
              "Error 5"); // not once it holds items
    Call(d, "RemoveAll");
    EXPECT_EQ(Show(Call(d, "Count")), "Long:0");
}

TEST(Dictionary, TextCompareIgnoresCase) {
    // The progId lookup ignores case. After CompareMode 1, keys match ignoring case for lookups
    // and for duplicate detection alike.
    Value d = New("scripting.dictionary");
    Put(d, "CompareMode", {I(1)});
    Call(d, "Add", {S("Key"), I(1)});
    EXPECT_EQ(Show(Call(d, "Exists", {S("KEY")})), "Boolean:True");
    EXPECT_EQ(Eval([&] { return Call(d, "Add", {S("kEy"), I(2)}); }), "Error 457");
}

TEST(FileSystem, WriteReadAppend) {
    wdl::test::TempDir dir;
    Value fso = New("Scripting.FileSystemObject");
    std::string path = dir / "log.txt";
    Value ts = Call(fso, "CreateTextFile", {S(path.c_str())});
    // Write and WriteLine continue the same line, and WriteLine with no argument writes a bare
    // newline, which gives "first\nsecond\n\n".
    Call(ts, "WriteLine", {S("first")});
    Call(ts, "Write", {S("sec")});
    Call(ts, "WriteLine", {S("ond")});
    Call(ts, "WriteLine");
    // Reading from a stream opened for writing raises 54.
    EXPECT_EQ(Eval([&] { return Call(ts, "ReadLine"); }), "Error 54");
    Call(ts, "Close");
    EXPECT_EQ(wdl::test::readFile(path), "first\nsecond\n\n");

    // Mode 8 appends, so "tail" follows the existing text without a newline of its own.
    Value ap = Call(fso, "OpenTextFile", {S(path.c_str()), I(8)});
    Call(ap, "Write", {S("tail")});
    Call(ap, "Close");

    Value rd = Call(fso, "OpenTextFile", {S(path.c_str())});
    std::vector<std::string> lines;
    // AtEndOfStream is checked before each read; the last line "tail" is returned even though it
    // has no newline.
    while (!ToBool(Call(rd, "AtEndOfStream")))
        lines.push_back(ToStr(Call(rd, "ReadLine")));
    EXPECT_EQ(lines, (std::vector<std::string>{"first", "second", "", "tail"}));
    // Reading past the end raises 62.
    EXPECT_EQ(Eval([&] { return Call(rd, "ReadLine"); }), "Error 62");

    // Files from other systems end their lines with CR LF.
    wdl::test::writeFile(dir / "crlf.txt", "a\r\nb\r\n");
    Value cr = Call(fso, "OpenTextFile", {S((dir / "crlf.txt").c_str())});
    EXPECT_EQ(Show(Call(cr, "ReadLine")), "String:a");
    // ReadLine strips the CR as well as the LF. Line is 1-based, so it is 2 after one read.
    // ReadAll returns the rest unchanged, CR included.
    EXPECT_EQ(Show(Call(cr, "Line")), "Long:2");
    EXPECT_EQ(Show(Call(cr, "ReadAll")), "String:b\r\n");
    EXPECT_EQ(Eval([&] { return Call(cr, "ReadAll"); }), "Error 62");

    Value f = Call(fso, "GetFile", {S(path.c_str())});
    // Mode 2 truncates, so only "replaced" remains and Size is its 8 bytes.
    Value w = Call(f, "OpenAsTextStream", {I(2)});
    Call(w, "Write", {S("replaced")});
    Call(w, "Close");
    EXPECT_EQ(wdl::test::readFile(path), "replaced");
    EXPECT_EQ(Show(Call(f, "Size")), "Long:8");
    EXPECT_EQ(Show(Call(f, "Name")), "String:log.txt");
    EXPECT_EQ(ToStr(f), path); // the default member is the path
    double modified = ToDate(Call(f, "DateLastModified"));
    // The modification time must lie within an hour of now, which is 1/24 of a day in date
    // serials.
    EXPECT_LT(std::fabs(modified - NowAsDate()), 1.0 / 24);
}

TEST(FileSystem, FoldersCopyDeleteAndErrors) {
    wdl::test::TempDir dir;
    Value fso = New("Scripting.FileSystemObject");
    wdl::test::writeFile(dir / "a.log", "1");
    wdl::test::writeFile(dir / "b.log", "22");
    wdl::test::writeFile(dir / "c.txt", "333");
    ::mkdir((dir / "sub").c_str(), 0755);

    Value folder = Call(fso, "GetFolder", {S(dir.path().c_str())});
    Value files = Call(folder, "Files");
    // Files counts only the three files, not the folder sub, and they enumerate as full paths.
    EXPECT_EQ(Show(Call(files, "Count")), "Long:3");
    EXPECT_EQ(Enumerated(files),
              "[" + (dir / "a.log") + "][" + (dir / "b.log") + "][" + (dir / "c.txt") + "]");
    EXPECT_EQ(Show(Call(Call(files, "Item", {S("b.log")}), "Size")), "Long:2");
    EXPECT_EQ(Show(Call(Call(folder, "SubFolders"), "Count")), "Long:1");
    // The folder size is the sum of its files: 1 + 2 + 3 = 6 bytes.
    EXPECT_EQ(Show(Call(folder, "Size")), "Long:6");

    std::string a = dir / "a.log", copy = dir / "sub/a.copy";
    Call(fso, "CopyFile", {S(a.c_str()), S(copy.c_str())});
    EXPECT_EQ(wdl::test::readFile(copy), "1");
    // CopyFile with overwrite set to false onto an existing file raises 58.
    EXPECT_EQ(Eval([&] {
                  return Call(fso, "CopyFile", {S(a.c_str()), S(copy.c_str()), B(false)});
              }),
              "Error 58");
    // A wildcard source with a destination ending in a slash copies every match into that folder.
    Call(fso, "CopyFile", {S((dir / "*.log").c_str()), S((dir / "sub/").c_str())});
    EXPECT_TRUE(ToBool(Call(fso, "FileExists", {S((dir / "sub/b.log").c_str())})));

    Call(fso, "DeleteFile", {S((dir / "*.log").c_str())});
    EXPECT_FALSE(ToBool(Call(fso, "FileExists", {S(a.c_str())})));
    EXPECT_TRUE(ToBool(Call(fso, "FileExists", {S((dir / "c.txt").c_str())})));
    // Once the wildcard matches nothing, DeleteFile raises 53.
    EXPECT_EQ(Eval([&] { return Call(fso, "DeleteFile", {S((dir / "*.log").c_str())}); }),
              "Error 53");

    // A missing file raises 53 and a missing folder 76; OpenTextFile also gives 76 when the parent
    // folder is missing.
    EXPECT_EQ(Eval([&] { return Call(fso, "GetFile", {S((dir / "none").c_str())}); }), "Error 53");
    EXPECT_EQ(Eval([&] { return Call(fso, "GetFolder", {S((dir / "none").c_str())}); }),
              "Error 76");
    EXPECT_EQ(Eval([&] { return Call(fso, "OpenTextFile", {S((dir / "none").c_str())}); }),
              "Error 53");
    EXPECT_EQ(Eval([&] { return Call(fso, "OpenTextFile", {S((dir / "no/x").c_str())}); }),
              "Error 76");
    // Mode 3 is not accepted and raises 5.
    EXPECT_EQ(Eval([&] {
                  return Call(fso, "OpenTextFile", {S((dir / "c.txt").c_str()), I(3)});
              }),
              "Error 5");
    EXPECT_EQ(Eval([&] {
                  return Call(fso, "CreateTextFile", {S((dir / "c.txt").c_str()), B(false)});
              }),
              "Error 58");
    EXPECT_TRUE(ToBool(Call(fso, "FolderExists", {S((dir / "sub").c_str())})));
    // FolderExists is false for a path that names a file.
    EXPECT_FALSE(ToBool(Call(fso, "FolderExists", {S((dir / "c.txt").c_str())})));
}

TEST(FileSystem, PathFunctions) {
    Value fso = New("Scripting.FileSystemObject");
    // Backslash paths are split as well, a trailing slash is ignored, GetBaseName drops only the
    // last extension, and a bare file name has an empty parent.
    struct Case {
        const char* fn;
        std::vector<Value> args;
        const char* expected;
    } cases[] = {
        {"BuildPath", {S("/tmp"), S("x.txt")}, "String:/tmp/x.txt"},
        {"BuildPath", {S("/tmp/"), S("x.txt")}, "String:/tmp/x.txt"},
        {"GetFileName", {S("/a/b/c.tar.gz")}, "String:c.tar.gz"},
        {"GetFileName", {S("C:\\dir\\file.vbs")}, "String:file.vbs"},
        {"GetFileName", {S("/a/b/")}, "String:b"},
        {"GetBaseName", {S("/a/b/c.tar.gz")}, "String:c.tar"},
        {"GetExtensionName", {S("/a/b/c.tar.gz")}, "String:gz"},
        {"GetExtensionName", {S("/a/b/noext")}, "String:"},
        {"GetParentFolderName", {S("/a/b/c.txt")}, "String:/a/b"},
        {"GetParentFolderName", {S("/c.txt")}, "String:/"},
        {"GetParentFolderName", {S("c.txt")}, "String:"},
        {"GetAbsolutePathName", {S("/a/./b/../c")}, "String:/a/c"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Eval([&] { return Call(fso, c.fn, c.args); }), c.expected) << c.fn;
    std::string temp = ToStr(Call(fso, "GetTempName"));
    // The name is 12 characters: "rad", five more characters, then ".tmp" (3 + 5 + 4).
    EXPECT_EQ(temp.size(), 12u);
    EXPECT_EQ(temp.substr(0, 3), "rad");
    EXPECT_EQ(temp.substr(8), ".tmp");
}

TEST(Shell, ExecCollectsOutputAndExitCode) {
    Value sh = New("WScript.Shell");
    Value ex = Call(sh, "Exec", {S("sh -c \"echo out; echo err >&2; exit 3\"")});
    // The child writes to both streams and exits with 3. ReadAll keeps the stdout newline, while
    // ReadLine on stderr drops it.
    EXPECT_EQ(Show(Call(Call(ex, "StdOut"), "ReadAll")), "String:out\n");
    EXPECT_EQ(Show(Call(Call(ex, "StdErr"), "ReadLine")), "String:err");
    // Status becomes 1 once the child has ended; the poll allows 20 seconds before failing.
    ASSERT_TRUE(wdl::test::waitUntil([&] { return ToLong(Call(ex, "Status")) == 1; },
                                     std::chrono::seconds(20)));
    EXPECT_EQ(Show(Call(ex, "ExitCode")), "Long:3");

    // Large output on both streams at once must not block the child.
    Value big = Call(sh, "Exec",
                     {S("sh -c \"head -c 300000 /dev/zero | tr '\\\\0' e >&2; "
                        "head -c 300000 /dev/zero | tr '\\\\0' o\"")});
    // Each stream carries 300000 bytes, so reading all of StdOut first only finishes if stderr
    // does not fill up and stall the child.
    EXPECT_EQ(ToStr(Call(Call(big, "StdOut"), "ReadAll")).size(), 300000u);
    EXPECT_EQ(ToStr(Call(Call(big, "StdErr"), "ReadAll")).size(), 300000u);

    // Input reaches the child through StdIn.
    Value cat = Call(sh, "Exec", {S("cat")});
    Value in = Call(cat, "StdIn");
    Call(in, "WriteLine", {S("echo me")});
    // Closing StdIn ends cat's input, so it echoes the line back and can exit.
    Call(in, "Close");
    EXPECT_EQ(Show(Call(Call(cat, "StdOut"), "ReadLine")), "String:echo me");

    // A program that cannot be started raises a failure code passed through as a negative number,
    // not a language error number.
    EXPECT_EQ(Eval([&] { return Call(sh, "Exec", {S("/no/such/program")}); }), "Error -2147024894");
}

TEST(Shell, RunWaitsForTheExitCode) {
    Value sh = New("WScript.Shell");
    // With wait set to true, Run returns the child's exit code; without it, Run returns 0 without
    // waiting.
    EXPECT_EQ(Show(Call(sh, "Run", {S("sh -c \"exit 7\""), I(0), B(true)})), "Long:7");
    EXPECT_EQ(Show(Call(sh, "Run", {S("sh -c \"exit 7\"")})), "Long:0");

    wdl::test::TempDir dir;
    std::string marker = dir / "ran";
    // Run without waiting still starts the program, so the marker file appears; the poll allows 20
    // seconds.
    Call(sh, "Run", {Value("touch " + marker)});
    EXPECT_TRUE(wdl::test::waitUntil([&] { return ::access(marker.c_str(), F_OK) == 0; },
                                     std::chrono::seconds(20)));
}

TEST(Shell, RunStopsWaitingAtTheDeadline) {
    Value sh = New("WScript.Shell");
    // The deadline is 300 ms ahead on the platform clock, long before sleep 30 ends, so the wait
    // is cut short with an error.
    SetWaitDeadline(wdl::Clock::get().tickMs() + 300);
    EXPECT_EQ(Eval([&] {
                  return Call(sh, "Run", {S("sleep 30"), I(0), B(true)});
              }),
              "Error -2147467260");
    // Called after the check so the deadline set here is not left for later tests on this thread.
    ResetThreadState();
}

// Stands in for process creation. It records each argv, the environment and the pipes flag, and
// reports pid 4242; Wait reports exit code 5, which Run then returns.
class RecordingLauncher : public ProcessLauncher {
  public:
    bool Start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
               bool pipes, LaunchedProcess& out) override {
        started.push_back(argv);
        lastEnv = env;
        lastPipes = pipes;
        out.pid = 4242;
        return true;
    }
    std::optional<int> Wait(pid_t, bool) override { return 5; }
    void Terminate(pid_t) override {}
    std::vector<std::vector<std::string>> started;
    std::vector<std::string> lastEnv;
    bool lastPipes = true;
};

TEST(Shell, EnvironmentChangesReachStartedPrograms) {
    RecordingLauncher rec;
    ProcessLauncher::Set(&rec);
    Value sh = New("WScript.Shell");
    Value env = Call(sh, "Environment", {S("Process")});
    Put(env, "Item", {S("WDL_TEST_VAR"), S("v1")});
    EXPECT_EQ(Show(Call(env, "Item", {S("WDL_TEST_VAR")})), "String:v1");
    // A variable set through the Process environment expands in ExpandEnvironmentStrings; an
    // unknown name such as %NOPE_X% is left as written.
    EXPECT_EQ(Show(Call(sh, "ExpandEnvironmentStrings", {S("[%WDL_TEST_VAR%][%NOPE_X%]")})),
              "String:[v1][%NOPE_X%]");
    // Run expands the variable and splits the command line into words, keeping the quoted pair
    // together.
    EXPECT_EQ(Show(Call(sh, "Run", {S("prog %WDL_TEST_VAR% \"two words\""), I(1), B(true)})),
              "Long:5");
    // The launcher is removed before any ASSERT, because a failing ASSERT returns early and would
    // leave a pointer to the local rec installed.
    ProcessLauncher::Set(nullptr);
    ASSERT_EQ(rec.started.size(), 1u);
    EXPECT_EQ(rec.started[0], (std::vector<std::string>{"prog", "v1", "two words"}));
    EXPECT_FALSE(rec.lastPipes);
    EXPECT_NE(std::find(rec.lastEnv.begin(), rec.lastEnv.end(), "WDL_TEST_VAR=v1"),
              rec.lastEnv.end());
    EXPECT_EQ(std::getenv("WDL_TEST_VAR"), nullptr); // the process environment is untouched
    ResetThreadState();
    // After ResetThreadState, the variable set through Environment reads as an empty string.
    EXPECT_EQ(Show(Call(env, "Item", {S("WDL_TEST_VAR")})), "String:");
}

TEST(RegExp, TestExecuteReplace) {
    Value re = New("VBScript.RegExp");
    Put(re, "Pattern", {S("(\\w+)@(\\w+)\\.com")});
    EXPECT_EQ(Show(Call(re, "Test", {S("mail bob@example.com now")})), "Boolean:True");
    EXPECT_EQ(Show(Call(re, "Test", {S("nothing here")})), "Boolean:False");

    Value one = Call(re, "Execute", {S("a@x.com b@y.com")});
    EXPECT_EQ(Show(Call(one, "Count")), "Long:1"); // Global is off
    Put(re, "Global", {B(true)});
    Value all = Call(re, "Execute", {S("a@x.com b@y.com")});
    EXPECT_EQ(Show(Call(all, "Count")), "Long:2");
    Value m = Call(all, "Item", {I(1)});
    EXPECT_EQ(Show(Call(m, "Value")), "String:b@y.com");
    EXPECT_EQ(ToStr(m), "b@y.com");
    EXPECT_EQ(Show(Call(m, "FirstIndex")), "Long:8");
    EXPECT_EQ(Show(Call(m, "Length")), "Long:7");
    Value subs = Call(m, "SubMatches");
    EXPECT_EQ(Show(Call(subs, "Count")), "Long:2");
    // SubMatches count from 0, so Item 1 is the second group, "y".
    EXPECT_EQ(Show(Call(subs, "Item", {I(1)})), "String:y");
    EXPECT_EQ(Enumerated(all), "[a@x.com][b@y.com]");

    // In the replacement, $1 and $2 are groups, $& is the whole match and $$ is a literal dollar;
    // with Global on, every match is replaced.
    EXPECT_EQ(Show(Call(re, "Replace", {S("a@x.com b@y.com"), S("$2:$1 ($&) $$")})),
              "String:x:a (a@x.com) $ y:b (b@y.com) $");
    Put(re, "Global", {B(false)});
    // With Global off, only the first match is replaced.
    EXPECT_EQ(Show(Call(re, "Replace", {S("a@x.com b@y.com"), S("[$1]")})), "String:[a] b@y.com");

    Put(re, "Pattern", {S("^line")});
    Put(re, "Global", {B(true)});
    // Without Multiline, ^ matches only at the start of the text; with it, ^ also matches after
    // each newline.
    EXPECT_EQ(Show(Call(Call(re, "Execute", {S("line1\nline2")}), "Count")), "Long:1");
    Put(re, "Multiline", {B(true)});
    EXPECT_EQ(Show(Call(Call(re, "Execute", {S("line1\nline2")}), "Count")), "Long:2");

    Put(re, "Pattern", {S("HELLO")});
    // Matching is case-sensitive until IgnoreCase is set.
    EXPECT_EQ(Show(Call(re, "Test", {S("hello")})), "Boolean:False");
    Put(re, "IgnoreCase", {B(true)});
    EXPECT_EQ(Show(Call(re, "Test", {S("hello")})), "Boolean:True");

    // An empty match moves on instead of looping.
    Put(re, "Pattern", {S("x*")});
    // x* matches empty before each letter and at the end, four places in all, which gives
    // "-a-b-c-".
    EXPECT_EQ(Show(Call(re, "Replace", {S("abc"), S("-")})), "String:-a-b-c-");
    // An unmatched group is Empty and replaces as nothing.
    Put(re, "Pattern", {S("(a)|(b)")});
    Value mb = Call(Call(re, "Execute", {S("b")}), "Item", {I(0)});
    EXPECT_EQ(Show(Call(Call(mb, "SubMatches"), "Item", {I(0)})), "Empty");
    EXPECT_EQ(Show(Call(re, "Replace", {S("b"), S("<$1|$2>")})), "String:<|b>");
}

TEST(RegExp, BadPatternsAndRunawayMatchesAreErrors) {
    Value re = New("VBScript.RegExp");
    struct Case {
        const char* pattern;
        const char* expected;
    } cases[] = {
        {"(abc", "Error 5020"},  {"[abc", "Error 5019"},   {"*a", "Error 5018"},
        {"[z-a]", "Error 5021"}, {"a{2,1}", "Error 5017"},
    };
    // Each malformed pattern raises its own number, and only when Test uses it; setting Pattern
    // does not raise, since Put runs outside Eval.
    for (const Case& c : cases) {
        Put(re, "Pattern", {S(c.pattern)});
        EXPECT_EQ(Eval([&] { return Call(re, "Test", {S("abc")}); }), c.expected) << c.pattern;
    }
    // Nested quantifiers on a run of a's followed by "!" make backtracking grow very fast; the
    // test expects 5017 here instead of a long run.
    Put(re, "Pattern", {S("(a+)+$")});
    std::string hostile(40, 'a');
    hostile += "!";
    EXPECT_EQ(Eval([&] { return Call(re, "Test", {Value(hostile)}); }), "Error 5017");
}

TEST(CreateObject, FallsBackToTheClassRegistry) {
    // Registers a class with an id, a versioned progId, a version-independent progId and a factory
    // that builds a NativeObject named TestThing.
    wdl::automation::RegisterClass(
        {"{11111111-2222-3333-4444-555555555555}", "Wdl.TestThing.1", "Wdl.TestThing", "test",
         [] { return DispatchPtr(std::make_shared<wdl::vbs::NativeObject>("TestThing")); }});
    // The lowercase version-independent name still finds the registered class, a built-in progId
    // in capitals still yields the built-in object, and an unknown name raises 429.
    EXPECT_EQ(CreateScriptObject("wdl.testthing")->TypeName(), "TestThing");
    EXPECT_EQ(CreateScriptObject("VBSCRIPT.REGEXP")->TypeName(), "IRegExp2");
    EXPECT_EQ(Eval([] { return Value(CreateScriptObject("Nothing.Here")); }), "Error 429");
}

} // namespace
