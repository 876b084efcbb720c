// The script host library as the service uses it: loaded by file name, its
// three functions looked up by name, one copy per thread.
#include "scripthost/host/scriptel.h"
#include "tests/support/harness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <glob.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

using wdl::test::TempDir;
using wdl::test::writeFile;

namespace {

// Holds one loaded copy of a script host library and its three entry points; all the pointers stay
// null when dlopen fails.
struct Library {
    explicit Library(const std::string& name) {
        // RTLD_NOW resolves every symbol at load time, and RTLD_LOCAL keeps this copy's symbols
        // from serving copies loaded later.
        handle = ::dlopen((wdl::test::binDir() + "/" + name).c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) return;
        init = reinterpret_cast<ScriptelInitialiseFn>(::dlsym(handle, "Initialise"));
        shutdown = reinterpret_cast<ScriptelShutdownFn>(::dlsym(handle, "Shutdown"));
        run = reinterpret_cast<ScriptelRunFn>(::dlsym(handle, "Run"));
    }
    // Both the fixture and the thread test call Shutdown before the copy is closed here.
    ~Library() {
        if (handle) ::dlclose(handle);
    }
    void* handle = nullptr;
    ScriptelInitialiseFn init = nullptr;
    ScriptelShutdownFn shutdown = nullptr;
    ScriptelRunFn run = nullptr;
};

struct Outcome {
    int code;
    std::string text;
};

// Pads the arguments to five with empty strings and fills the 256-byte buffer with 'x' so that
// unwritten bytes show. The text is read back with strnlen, so a full buffer with no terminating
// zero is read only up to its 256 bytes.
Outcome RunScript(Library& lib, const std::string& file, const std::string& function,
                  std::vector<std::string> args, const std::string& tempDir, int size = 255) {
    args.resize(5);
    char text[256];
    std::memset(text, 'x', sizeof text);
    int code =
        lib.run(file.c_str(), function.c_str(), args[0].c_str(), args[1].c_str(), args[2].c_str(),
                args[3].c_str(), args[4].c_str(), tempDir.c_str(), text, size);
    return {code, std::string(text, strnlen(text, sizeof text))};
}

std::vector<std::string> LogFiles(const std::string& dir) {
    std::vector<std::string> out;
    glob_t g{};
    // A failed glob, including one with no match, leaves out empty; globfree is called either way
    // on the zeroed glob_t.
    if (::glob((dir + "/*.LOG").c_str(), 0, nullptr, &g) == 0)
        for (size_t i = 0; i < g.gl_pathc; ++i)
            out.emplace_back(g.gl_pathv[i]);
    ::globfree(&g);
    return out;
}

class Scriptel : public ::testing::Test {
  protected:
    // Each test starts with Initialise, which must return 0, and ends with Shutdown in TearDown.
    void SetUp() override {
        ASSERT_TRUE(lib.handle) << ::dlerror();
        ASSERT_TRUE(lib.init && lib.shutdown && lib.run);
        EXPECT_EQ(lib.init(), 0);
    }
    void TearDown() override { EXPECT_EQ(lib.shutdown(), 0); }
    // Members are built with the fixture, so the library is loaded before SetUp checks it.
    Library lib{"libscriptel.so"};
    TempDir dir;
};

TEST_F(Scriptel, VerdictsAndExplanations) {
    std::string script = dir / "check.vbs";
    writeFile(script, "' monitoring functions\r\n"
                      "Function AlwaysTrue()\r\n"
                      "  AlwaysTrue = True\r\n"
                      "End Function\r\n"
                      "Function Explained()\n"
                      "  EXPLANATION = \"  disk is fine \" & vbTab\n"
                      "  Explained = True\n"
                      "End Function\n"
                      "Function Failing()\n"
                      "  EXPLANATION = \"only \" & 5 & \" GB left\"\n"
                      "  Failing = False\n"
                      "End Function\n"
                      "Function Quiet()\n"
                      "End Function\n"
                      "Function Equals(a, b)\n"
                      "  Equals = (a = b)\n"
                      "  EXPLANATION = TypeName(a) & \" \" & a\n"
                      "End Function\n"
                      "Function OneArg(a)\n"
                      "  OneArg = True\n"
                      "  EXPLANATION = \"got \" & a\n"
                      "End Function\n"
                      "Function Divide()\n"
                      "  Dim x\n"
                      "  x = 1 / 0\n"
                      "End Function\n");
    // Code 1 is a TRUE verdict, 0 is FALSE and 4 is an error. Without an EXPLANATION, the text
    // states which value the function returned.
    const struct Case {
        const char* function;
        std::vector<std::string> args;
        int code;
        const char* text;
    } cases[] = {
        {"AlwaysTrue", {}, 1, "Function AlwaysTrue returned TRUE"},
        {"Explained", {}, 1, "disk is fine"},
        {"Failing", {}, 0, "only 5 GB left"},
        {"Quiet", {}, 0, "Function Quiet returned FALSE"},
        {"Equals", {"\"abc\"", "\"abc\""}, 1, "String abc"},
        {"Equals", {"2", "3"}, 0, "Integer 2"},
        // The first empty argument ends the list: only "a" reaches the function.
        {"OneArg", {"\"a\"", "", "\"c\""}, 1, "got a"},
        {"Divide",
         {},
         4,
         "Function Divide: Microsoft VBScript runtime error: Line 25 Char 3 - Division by zero"},
        {"NoSuchFunction", {}, 4, nullptr},
    };
    for (const Case& c : cases) {
        Outcome o = RunScript(lib, script, c.function, c.args, dir.path());
        EXPECT_EQ(o.code, c.code) << c.function << ": " << o.text;
        if (c.text)
            EXPECT_EQ(o.text, c.text) << c.function;
        else
            EXPECT_EQ(o.text.rfind("Function NoSuchFunction: ", 0), 0u) << o.text;
    }
    // Result files are gone; the script's copy stays in the temporary directory.
    EXPECT_TRUE(LogFiles(dir.path()).empty());
    // The script lies in the temporary directory itself, so its copy has the same path; this read
    // shows the runs left the file whole.
    EXPECT_EQ(wdl::test::readFile(dir / "check.vbs").substr(0, 8), "' monito");
}

TEST_F(Scriptel, TheCopyIsRewrittenOnlyWhenTheScriptChanged) {
    std::filesystem::create_directories(dir / "scripts");
    std::filesystem::create_directories(dir / "temp");
    const std::string script = dir / "scripts/probe.vbs";
    const std::string copy = dir / "temp/probe.vbs";
    writeFile(script, "Function Probe()\n  Probe = True\nEnd Function\n");
    // Gives the copy's inode, or 0 if the copy is absent; a copy replaced by a new file gets a new
    // inode.
    auto inode = [&] {
        struct stat st {};
        return ::stat(copy.c_str(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    ASSERT_EQ(RunScript(lib, script, "Probe", {}, dir / "temp").code, 1);
    const ino_t first = inode();
    ASSERT_NE(first, ino_t(0));
    ASSERT_EQ(RunScript(lib, script, "Probe", {}, dir / "temp").code, 1);
    EXPECT_EQ(inode(), first) << "an unchanged script is not written again";
    writeFile(script, "Function Probe()\n  Probe = False\nEnd Function\n");
    // The changed script now returns False (code 0), and the copy matches it.
    ASSERT_EQ(RunScript(lib, script, "Probe", {}, dir / "temp").code, 0);
    EXPECT_EQ(wdl::test::readFile(copy), wdl::test::readFile(script));
}

TEST_F(Scriptel, SyntaxErrorNamesLineAndPosition) {
    std::string script = dir / "bad.vbs";
    writeFile(script, "Function Broken()\n"
                      "  Broken = (1 + \n"
                      "End Function\n");
    Outcome o = RunScript(lib, script, "Broken", {}, dir.path());
    EXPECT_EQ(o.code, 4);
    EXPECT_EQ(
        o.text.rfind("Function Broken: Microsoft VBScript compilation error: Line 2 Char ", 0), 0u)
        << o.text;
    EXPECT_NE(o.text.find(" - Expected"), std::string::npos) << o.text;
}

TEST_F(Scriptel, LongLinesStayWhole) {
    std::string script = dir / "long.vbs";
    std::string literal(700, 'z');
    // A 700-character literal on one line: Len gives 700 only if the line reaches the engine
    // uncut.
    writeFile(script, "Function LongOne()\n  EXPLANATION = Len(\"" + literal +
                          "\")\n  LongOne = True\nEnd Function\n");
    Outcome o = RunScript(lib, script, "LongOne", {}, dir.path());
    EXPECT_EQ(o.code, 1) << o.text;
    EXPECT_EQ(o.text, "700");
}

TEST_F(Scriptel, MissingFileIsCode4AfterRetries) {
    auto start = std::chrono::steady_clock::now();
    Outcome o = RunScript(lib, dir / "absent.vbs", "Any", {}, dir.path());
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(o.code, 4);
    EXPECT_EQ(o.text, "Unable to open script file");
    // At least 1.8 s passes before the call gives up, spent retrying to open the file.
    EXPECT_GE(took, std::chrono::milliseconds(1800));
}

TEST_F(Scriptel, TextIsCutToSizeAndZeroFilled) {
    std::string script = dir / "t.vbs";
    writeFile(script, "Function T()\nT = True\nEnd Function\n");
    char text[32];
    std::memset(text, 'x', sizeof text);
    int code = lib.run(script.c_str(), "T", "", "", "", "", "", dir.path().c_str(), text, 12);
    EXPECT_EQ(code, 1);
    // With size 12, all twelve bytes hold text, so no terminating zero is written when the text
    // fills size.
    EXPECT_EQ(std::string(text, 12), "Function T r");
    EXPECT_EQ(text[12], 'x'); // nothing written past size
}

TEST_F(Scriptel, CleanupLeavesOtherCopiesResultFiles) {
    std::string script = dir / "t.vbs";
    writeFile(script, "Function T()\nT = True\nEnd Function\n");
    // A result file whose name this copy did not make must survive the cleanup after a run.
    std::string foreign = dir / "00ABCDEF00001234.LOG";
    writeFile(foreign, "TRUE\n");
    EXPECT_EQ(RunScript(lib, script, "T", {}, dir.path()).code, 1);
    EXPECT_EQ(LogFiles(dir.path()), std::vector<std::string>{foreign});
}

// A registry file with `values` in the service's key, in force while it lives.
struct ServiceRegistry {
    // Writes the values under the service key, and env points WDL_REGISTRY at the file for as long
    // as the object lives. dir is declared first, so it exists before env is built and outlives
    // it.
    explicit ServiceRegistry(const std::string& values) {
        writeFile(dir / "registry.ini",
                  "[HKEY_LOCAL_MACHINE\\Software\\Orvanta\\Wardline]\n" + values);
    }
    TempDir dir;
    wdl::test::ScopedEnv env{"WDL_REGISTRY", dir / "registry.ini"};
};

TEST_F(Scriptel, RunTimeIsBounded) {
    // A one-second limit. The 20 s bound below checks that the run was stopped rather than left to
    // wait out the 30 s sleep.
    ServiceRegistry reg("ScriptTimeLimit=1\n");
    std::string script = dir / "loop.vbs";
    writeFile(script, "Function Spin()\nDo\nLoop\nEnd Function\n"
                      "Function Wait()\nCreateObject(\"WScript.Shell\").Run \"sleep 30\", 0, True\n"
                      "End Function\n");
    // Spin loops without end, and Wait blocks on a child process.
    for (const char* fn : {"Spin", "Wait"}) {
        auto start = std::chrono::steady_clock::now();
        Outcome o = RunScript(lib, script, fn, {}, dir.path());
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
        EXPECT_EQ(o.code, 4) << fn;
        EXPECT_EQ(o.text, std::string("Function ") + fn +
                              ": Script stopped: it ran longer than the limit of 1 seconds")
            << fn;
    }
}

TEST_F(Scriptel, MemoryIsBounded) {
    // With a limit of 4000000, an array of 10001 elements is expected to fit and one of 1000001 to
    // fail with Out of memory.
    ServiceRegistry reg("ScriptMemoryLimit=4000000\n");
    std::string script = dir / "big.vbs";
    writeFile(script, "Function Small()\nReDim a(10000)\nSmall = True\nEnd Function\n"
                      "Function Big()\nReDim a(1000000)\nBig = True\nEnd Function\n"
                      "Function Caught()\nOn Error Resume Next\nReDim a(1000000)\n"
                      "Caught = (Err.Number = 7)\nEnd Function\n");
    EXPECT_EQ(RunScript(lib, script, "Small", {}, dir.path()).code, 1);
    Outcome big = RunScript(lib, script, "Big", {}, dir.path());
    EXPECT_EQ(big.code, 4);
    EXPECT_NE(big.text.find("Out of memory"), std::string::npos) << big.text;
    // Under On Error Resume Next, the overrun is error 7 inside the script, which can handle it
    // and still return True.
    EXPECT_EQ(RunScript(lib, script, "Caught", {}, dir.path()).code, 1);
}

TEST(ScriptelCopies, EightThreadsRunAtOnce) {
    // Eight letters give eight file names, so dlopen loads eight separate copies instead of
    // returning one handle again.
    const char letters[] = "abcdefgh";
    TempDir dir; // shared by all copies, as in the service
    std::vector<std::unique_ptr<Library>> libs;
    for (int i = 0; i < 8; ++i) {
        libs.push_back(std::make_unique<Library>(std::string("libscriptl") + letters[i] + ".so"));
        ASSERT_TRUE(libs.back()->handle) << ::dlerror();
        ASSERT_EQ(libs.back()->init(), 0);
        writeFile(dir / ("s" + std::to_string(i) + ".vbs"),
                  "Function Check(n)\n"
                  "  Dim d, i, total\n"
                  "  Set d = CreateObject(\"Scripting.Dictionary\")\n"
                  "  For i = 1 To 2000\n"
                  "    d.Add \"k\" & i, i * n\n"
                  "  Next\n"
                  "  For Each i In d.Keys\n"
                  "    total = total + d(i)\n"
                  "  Next\n"
                  "  EXPLANATION = \"script " +
                      std::to_string(i) +
                      " total \" & total\n"
                      "  Check = (n Mod 2 = 0)\n"
                      "End Function\n");
    }
    // Counted from all threads at once, hence atomic.
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&, i] {
            for (int round = 0; round < 3; ++round) {
                Outcome o = RunScript(*libs[size_t(i)], dir / ("s" + std::to_string(i) + ".vbs"),
                                      "Check", {std::to_string(i + 1)}, dir.path());
                // The dictionary holds i * n for i from 1 to 2000, so total is 2000 * 2001 / 2 * n
                // = 2001000 * n, with n = i + 1.
                long long total = 2000LL * 2001 / 2 * (i + 1);
                std::string want =
                    "script " + std::to_string(i) + " total " + std::to_string(total);
                // Check is True for even n, so copies with odd i expect code 1.
                if (o.code != ((i + 1) % 2 == 0 ? 1 : 0) || o.text != want) {
                    ADD_FAILURE() << "copy " << i << ": " << o.code << " " << o.text;
                    ++failures;
                }
            }
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(failures.load(), 0);
    // No result files remain after all 24 runs.
    EXPECT_TRUE(LogFiles(dir.path()).empty());
    for (auto& l : libs)
        EXPECT_EQ(l->shutdown(), 0);
}

} // namespace
