// The tag language: line breaks, tag names and values, the capacity rule and
// quoted command-line values, on a mock clock in UTC.
#include "config/globals.h"
#include "config/monitor_types.h"
#include "platform/process.h"
#include "service/actions/message_template.h"
#include "tests/support/harness.h"
#include "tests/support/mock_clock.h"

#include <gtest/gtest.h>

#include <ctime>
#include <random>

namespace wdl {
namespace {

// 2023-11-14 22:13:20 UTC.
constexpr int64_t kNow = 1700000000;

class Template : public ::testing::Test {
  protected:
    Template() : tz_("TZ", "UTC"), clock_(kNow), scoped_(clock_) {
        tzset();
        item_.DisplayName = "Mail server";
        item_.ParamServer = "mx1.example.org";
        item_.run.status = StatusFailure;
        item_.run.resultText = "Connection refused";
        item_.run.explanation = "Down for 00h 05m";
    }
    ~Template() override { tzset(); }

    std::string Expand(std::string text, size_t capacity = kMessageCapacity, bool quote = false) {
        ExpandTemplate(item_, text, capacity, quote);
        return text;
    }

    test::ScopedEnv tz_;
    test::MockClock clock_;
    test::ScopedClock scoped_;
    ConfigNode item_{42};
};

TEST_F(Template, LineBreaksComeFromPairsOfBars) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"a||b", "a\r\nb"},
        {"||||", "\r\n\r\n"},
        {"|||", "\r\n|"},
        {"a|b", "a|b"},
        {"|", "|"},
        {"", ""},
        {"x|||||y", "x\r\n\r\n|y"},
    };
    for (const Case& c : cases) {
        std::string t = c.in;
        ConvertLineBreaks(t);
        EXPECT_EQ(t, c.out) << c.in;
    }
    // Conversion acts on the template only: bars that a value brings stay.
    item_.DisplayName = "a||b";
    std::string t = "<%DISPLAYNAME%>||end";
    ConvertLineBreaks(t);
    EXPECT_EQ(Expand(t), "a||b\r\nend");
}

TEST_F(Template, TagsAndTheirValues) {
    struct Case {
        const char* text;
        const char* out;
    } cases[] = {
        {"<%DATE%>", "11/14/2023"},
        {"<%TIME%>", "22:13:20"},
        {"<%DISPLAYNAME%>", "Mail server"},
        {"<%SERVER%>", "mx1.example.org"},
        {"<%OCCURENCE%>", "Failure"},
        {"<%RESULT%>", "Failure"},
        {"<%EXPLANATION%>", "Connection refused"}, // the result text, not the explanation
        // Case and blanks (spaces, tabs, CR, LF) around the name do not matter.
        {"<% server %>", "mx1.example.org"},
        {"<%\t\r\n DisplayName\r\n\t %>", "Mail server"},
        {"<%occurence%>", "Failure"},
        // Unknown and empty names.
        {"<%HOST%>", "####"},
        {"<%%>", "####"},
        {"<%  %>", "####"},
        {"<%DISPLAY NAME%>", "####"},
        // An opening marker without a closing one stays as written.
        {"a <%SERVER and no end", "a <%SERVER and no end"},
        {"<%SERVER%> then <%", "mx1.example.org then <%"},
        {"%> first", "%> first"},
        // The first "%>" after the marker closes the tag.
        {"<%SERVER%>%>", "mx1.example.org%>"},
        {"<%<%SERVER%>", "####"},
        {"<%TIME %>: <% DATE %>", "22:13:20: 11/14/2023"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Expand(c.text), c.out) << c.text;
}

TEST_F(Template, StatusWordsAndBusy) {
    struct Case {
        int32_t status;
        int32_t busy;
        const char* occurrence;
        const char* result;
    } cases[] = {
        {StatusSuccess, 0, "Recovery", "Success"},
        {StatusError, 0, "Error", "Error"},
        {StatusFailure, 0, "Failure", "Failure"},
        {StatusMaintenance, 0, "Maintenance", "Maintenance"},
        {StatusOnHold, 0, "On Hold", "On Hold"},
        {StatusUnknown, 0, "Unknown", "Unknown"},
        {99, 0, "Unknown", "Unknown"},
        {StatusFailure, 1, "Failure", "Processing"},
    };
    for (const Case& c : cases) {
        item_.run.status = c.status;
        item_.run.busy = c.busy;
        EXPECT_EQ(TagValue(item_, "OCCURENCE", false), c.occurrence) << c.status;
        EXPECT_EQ(TagValue(item_, "RESULT", false), c.result) << c.status;
    }
}

TEST_F(Template, ValuesOf255BytesOrMoreDoNotFit) {
    struct Case {
        std::string name;
        std::string shown;
    } cases[] = {
        {std::string(254, 'n'), std::string(254, 'n')},
        {std::string(255, 'n'), "####"},
        {std::string(300, 'n'), "####"},
        // Bytes, as the store counts them: 127 two-byte characters fit, 128 not.
        {[] {
             std::string s;
             for (int i = 0; i < 127; ++i)
                 s += "\xc3\xa9";
             return s;
         }(),
         ""},
        {[] {
             std::string s;
             for (int i = 0; i < 128; ++i)
                 s += "\xc3\xa9";
             return s;
         }(),
         "####"},
    };
    for (const Case& c : cases) {
        item_.DisplayName = c.name;
        const std::string want = c.shown.empty() ? c.name : c.shown;
        EXPECT_EQ(TagValue(item_, "DISPLAYNAME", false), want) << c.name.size();
        EXPECT_EQ(TagValue(item_, "DISPLAYNAME", true), "\"" + want + "\"") << c.name.size();
    }
    item_.ParamServer = std::string(255, 's');
    EXPECT_EQ(Expand("<%SERVER%>"), "####");
    item_.run.resultText = std::string(384, 'r');
    EXPECT_EQ(Expand("<%EXPLANATION%>"), "####");
}

TEST_F(Template, TagNamesAreCutAt255Characters) {
    // The name is cut before it is trimmed: what lies beyond 255 characters
    // never makes it another name.
    EXPECT_EQ(Expand("<%SERVER" + std::string(249, ' ') + "X%>"), "mx1.example.org");
    EXPECT_EQ(Expand("<%SERVER" + std::string(248, ' ') + "X%>"), "####");
    EXPECT_EQ(Expand("<%" + std::string(5000, 'A') + "%>"), "####");
}

TEST_F(Template, CapacityIsNeverReached) {
    item_.ParamServer = "0123456789";
    // before (2) + buffer (0) + value (10) must stay below the capacity.
    EXPECT_EQ(Expand("ab<%SERVER%>", 13), "ab0123456789");
    EXPECT_EQ(Expand("ab<%SERVER%>", 12), "");
    // The tag that does not fit, the text before it and everything after go;
    // what was expanded before stays.
    EXPECT_EQ(Expand("<%SERVER%>-<%SERVER%>-tail", 21), "0123456789");
    EXPECT_EQ(Expand("<%SERVER%>-<%SERVER%>-tail", 22), "0123456789-0123456789");
    EXPECT_EQ(Expand("<%SERVER%>-<%SERVER%>-tail", 27), "0123456789-0123456789-tail");
    // The remainder after the last tag only whole.
    EXPECT_EQ(Expand("<%SERVER%>-tail", 16), "0123456789-tail");
    EXPECT_EQ(Expand("<%SERVER%>-tail", 15), "0123456789");
    EXPECT_EQ(Expand("no tags", 8), "no tags");
    EXPECT_EQ(Expand("no tags", 7), "");

    // A command line of capacity 2047: the quoted values add up until one
    // no longer fits.
    item_.ParamServer = std::string(200, 's');
    std::string line = "prog";
    for (int i = 0; i < 12; ++i)
        line += " <%SERVER%>";
    const std::string out = Expand(line, kCommandLineCapacity, true);
    EXPECT_LT(out.size(), kCommandLineCapacity);
    EXPECT_EQ(SplitCommandLine(out).size(), 1u + 10u) << "ten values of 203 bytes fit";
}

TEST_F(Template, QuotedValuesAreOneArgumentEach) {
    item_.DisplayName = "say \"hi\" \\";
    item_.ParamServer = "file server";
    const std::string line = Expand("run.sh <%SERVER%> <%DISPLAYNAME%> <%nothing%> <%EXPLANATION%>",
                                    kCommandLineCapacity, true);
    EXPECT_EQ(SplitCommandLine(line),
              (std::vector<std::string>{"run.sh", "file server", "say \"hi\" \\", "####",
                                        "Connection refused"}))
        << line;
    EXPECT_EQ(TagValue(item_, "unknown", true), "\"####\"");
    EXPECT_EQ(TagValue(item_, "SERVER", true), "\"file server\"");
}

TEST_F(Template, DefaultMessageAndSubject) {
    std::string message = kDefaultMessage;
    ConvertLineBreaks(message);
    EXPECT_EQ(Expand(message), "Message from Orvanta Wardline, 11/14/2023 22:13:20:\r\n\r\n"
                               "Item:\r\n    Mail server\r\nResult:\r\n    Failure\r\n"
                               "Explanation:\r\n    Connection refused");
    EXPECT_EQ(Expand(kDefaultSubject, kSubjectCapacity), "Failure: Mail server");
    // Date and time are read per tag from the clock in force.
    clock_.setNow(kNow + 3600 * 24 + 61);
    EXPECT_EQ(Expand("<%DATE%> <%TIME%>"), "11/15/2023 22:14:21");
}

TEST_F(Template, AnyTemplateStaysWithinItsCapacity) {
    // Pieces that make malformed templates: markers alone, long and empty
    // names, bars, invalid UTF-8.
    const std::string pieces[] = {"<%",
                                  "%>",
                                  "<%%>",
                                  "SERVER",
                                  "||",
                                  "|",
                                  "\xff",
                                  "\xc3",
                                  std::string(300, 'x'),
                                  "<% DATE %>",
                                  " ",
                                  "\r\n",
                                  "<%EXPLANATION%>"};
    item_.DisplayName = std::string(250, 'd');
    std::mt19937 gen(7);
    for (int round = 0; round < 2000; ++round) {
        std::string t;
        const int n = int(gen() % 40);
        for (int i = 0; i < n; ++i)
            t += pieces[gen() % std::size(pieces)];
        const size_t capacity = 1 + gen() % 600;
        for (bool quote : {false, true}) {
            std::string out = t;
            ConvertLineBreaks(out);
            ExpandTemplate(item_, out, capacity, quote);
            ASSERT_LT(out.size(), capacity) << t;
        }
    }
}

} // namespace
} // namespace wdl
