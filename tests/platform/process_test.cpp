// Command lines split by the C runtime's rules, and quoted values that
// always split back into exactly the value; detached programs reaped.
#include "platform/process.h"
#include "tests/support/harness.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <thread>
#include <unistd.h>

namespace wdl {
namespace {

TEST(CommandLine, SplitsByTheRuntimeRules) {
    struct Case {
        const char* line;
        std::vector<std::string> argv;
    } cases[] = {
        {"prog a b", {"prog", "a", "b"}},
        {"  prog   \"a b\"  c ", {"prog", "a b", "c"}},
        {"sh -c \"echo \"\"hi\"\"\"", {"sh", "-c", "echo \"hi\""}},
        {"x \\\"q\\\"", {"x", "\"q\""}},
        {"x a\\\\b", {"x", "a\\\\b"}},
        {"x \"a\\\\\" b", {"x", "a\\", "b"}},
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitCommandLine(c.line), c.argv) << c.line;
}

TEST(CommandLine, QuotedValueSplitsBackToOneArgument) {
    const std::string values[] = {
        "",          "plain", "two words",      "say \"hi\"", "ends in a backslash\\",
        "C:\\dir\\", "\\\"",  "a\\\\\"b c\\\\", "tab\there",  "\"",
        "\\\\\\",
    };
    for (const std::string& v : values) {
        const std::string quoted = QuoteArgument(v);
        EXPECT_EQ(SplitCommandLine("prog " + quoted + " next"),
                  (std::vector<std::string>{"prog", v, "next"}))
            << v << " -> " << quoted;
    }
    // Backslashes not in front of a quote stay as they are.
    EXPECT_EQ(QuoteArgument("a\\b c"), "\"a\\b c\"");
    EXPECT_EQ(QuoteArgument("x\\"), "\"x\\\\\"");
    EXPECT_EQ(QuoteArgument("a\"b"), "\"a\\\"b\"");
}

TEST(SpawnDetached, ChildrenStartedFromManyThreadsAreAllReaped) {
    // The reaper comes up on first use, which here is a race of starters.
    constexpr int kThreads = 4, kEach = 25;
    std::vector<std::thread> starters;
    std::vector<int> failures(kThreads, 0);
    for (int t = 0; t < kThreads; ++t)
        starters.emplace_back([&failures, t] {
            for (int i = 0; i < kEach; ++i)
                if (SpawnDetached({"/bin/sh", "-c", i % 2 ? "exit 3" : ":"}) != 0) ++failures[t];
        });
    for (std::thread& s : starters)
        s.join();
    EXPECT_EQ(failures, std::vector<int>(kThreads, 0));
    // Nobody waits for them here; once ended each must have been reaped
    // (the bound only catches one that never is).
    EXPECT_TRUE(test::waitUntil([] { return test::childrenOf(::getpid()).empty(); },
                                std::chrono::seconds(20)));
    EXPECT_EQ(SpawnDetached({"no-such-program-anywhere"}), ENOENT);
}

} // namespace
} // namespace wdl
