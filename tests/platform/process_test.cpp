// Command lines split by the C runtime's rules, and quoted values that
// always split back into exactly the value.
#include "platform/process.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace wdl
