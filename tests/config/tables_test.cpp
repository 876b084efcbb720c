/*
 * Checks the fixed lookup tables and small text helpers of the configuration layer: monitor type
 * codes to names, status codes to three families of texts, the parameters ApplyTypeDefaults resets
 * for each monitor type, and helpers that flatten, cut and clamp values. The tests are
 * table-driven, and each table includes codes outside the known range to pin the fallback, either
 * "Unknown" or a node left as it was.
 */
#include "config/config_node.h"
#include "config/monitor_types.h"
#include "config/text_clean.h"

#include <gtest/gtest.h>

namespace wdl {
namespace {

// Known codes map to their names; 0, 1, 36 and -1 lie between or outside the known codes and all
// fall back to "Unknown".
TEST(Tables, MonitorTypeNames) {
    struct {
        int32_t code;
        const char* name;
    } cases[] = {
        {10, "Icmp Ping"},
        {20, "Disk Space"},
        {30, "Tcp/Ip"},
        {31, "Pop3 Mailserver"},
        {32, "Smtp Mailserver"},
        {33, "Http/Https"},
        {34, "Ftp"},
        {35, "UNIX Shell Script (RSH)"},
        {50, "Service"},
        {60, "File Existence"},
        {90, "Event Log"},
        {100, "VBScript"},
        {110, "Database - ODBC"},
        {111, "Database - MS SQL"},
        {112, "Database - Oracle"},
        {0, "Unknown"},
        {1, "Unknown"},
        {36, "Unknown"},
        {-1, "Unknown"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(MonitorTypeName(c.code), c.name) << c.code;
}

// One code gives a status text, an occurrence text and a report text: code 1 reads Success,
// Recovery and Up, codes 2 and 3 both report Down, and 0, 6 and -3 give Unknown in all three.
TEST(Tables, StatusTexts) {
    struct {
        int32_t code;
        const char *status, *occurrence, *report;
    } cases[] = {
        {0, "Unknown", "Unknown", "Unknown"},
        {1, "Success", "Recovery", "Up"},
        {2, "Error", "Error", "Down"},
        {3, "Failure", "Failure", "Down"},
        {4, "Maintenance", "Maintenance", "Maintenance"},
        {5, "On Hold", "On Hold", "On Hold"},
        {6, "Unknown", "Unknown", "Unknown"},
        {-3, "Unknown", "Unknown", "Unknown"},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(StatusText(c.code), c.status) << c.code;
        EXPECT_STREQ(OccurrenceText(c.code), c.occurrence) << c.code;
        EXPECT_STREQ(ReportText(c.code), c.report) << c.code;
    }
    // With the second argument true, a failure is shown as "Processing" instead of "Failure".
    EXPECT_STREQ(DisplayStatusText(StatusFailure, true), "Processing");
    EXPECT_STREQ(DisplayStatusText(StatusFailure, false), "Failure");
}

// Fills every field ApplyTypeDefaults may touch with a recognisable value, so any Param entry
// still reading pN afterwards proves the defaults did not change it.
NodeConfig Filled() {
    NodeConfig n;
    n.ParamIsLogin = 1;
    n.ParamLogin = "user";
    n.ParamPassword = "pw";
    n.ParamServer = "srv";
    n.ParamByteCodes = "XX";
    for (size_t i = 0; i < n.Param.size(); ++i)
        n.Param[i] = "p" + std::to_string(i + 1);
    return n;
}

// For each known type the login flag, login and password are cleared, server and byte codes
// replaced, and the first seven Param entries compared with the row.
TEST(Tables, DefaultParametersByType) {
    struct Case {
        int32_t type;
        const char* server;
        const char* codes;
        const char* p[7]; // null: unchanged
    } cases[] = {
        {10, "", "", {"1000", "4", "", nullptr, nullptr, nullptr, nullptr}},
        {20, "", "CF", {"1024", "", "", nullptr, nullptr, nullptr, nullptr}},
        {30, "", "00", {"80", "", "", nullptr, nullptr, nullptr, nullptr}},
        {31, "", "01", {"110", "", "+OK", nullptr, nullptr, nullptr, nullptr}},
        {32, "", "01", {"25", "", "220", nullptr, nullptr, nullptr, nullptr}},
        {34, "", "0000", {"", "127.0.0.1:80", "", "", "", "", nullptr}},
        {35, "", "0", {"", "*", "3000", "", "", "", nullptr}},
        {50, "", "", {"", "", "", nullptr, nullptr, nullptr, nullptr}},
        {60, "", "00", {"", "", "", nullptr, nullptr, nullptr, nullptr}},
        {90, "", "00111110", {"Application", "", "", "", "", "", nullptr}},
        {100,
         "",
         "",
         {"/opt/w/server/scripts/monitor/Sample.vbs", "IsWeekend", "", "", "", "", ""}},
        {110, "", "", {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}},
        {111, "", "", {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}},
        {112, "", "0", {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        NodeConfig n = Filled();
        // The root /opt/w is passed so the VBScript row can check the script path built under it.
        ApplyTypeDefaults(n, c.type, "/opt/w");
        EXPECT_EQ(n.ParamIsLogin, 0);
        EXPECT_EQ(n.ParamLogin, "");
        EXPECT_EQ(n.ParamPassword, "");
        EXPECT_EQ(n.ParamServer, c.server);
        EXPECT_EQ(n.ParamByteCodes, c.codes);
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(n.Param[i], c.p[i] ? c.p[i] : "p" + std::to_string(i + 1))
                << "Param" << i + 1;
    }

    // Type 33 is checked apart because its server default only has to contain :80; only some of
    // its Param entries are pinned, and Param[6] keeps p7.
    NodeConfig http = Filled();
    ApplyTypeDefaults(http, 33, "/opt/w");
    EXPECT_NE(http.ParamServer.find(":80"), std::string::npos);
    EXPECT_EQ(http.ParamByteCodes, "10000");
    EXPECT_EQ(http.Param[0], "");
    EXPECT_EQ(http.Param[2], "<h1>Welcome to Orvanta Demo Page</h1>");
    EXPECT_EQ(http.Param[3], "127.0.0.1:80");
    EXPECT_EQ(http.Param[4], "");
    EXPECT_EQ(http.Param[6], "p7");

    // Types with no defaults, here 0, 1, 36 and 200, leave the node as filled: the login flag
    // stays 1 and the server stays srv.
    for (int32_t other : {0, 1, 36, 200}) {
        NodeConfig n = Filled();
        ApplyTypeDefaults(n, other, "/opt/w");
        EXPECT_EQ(n.ParamIsLogin, 1) << other;
        EXPECT_EQ(n.ParamServer, "srv") << other;
    }
}

// OneLine turns CR LF into two spaces and a lone CR or LF into one; FieldText collapses runs of
// the '|' separator into one and turns the newline into a space.
TEST(Tables, TextShaping) {
    EXPECT_EQ(OneLine("a\r\nb\rc\nd", 100), "a  b c d");
    EXPECT_EQ(FieldText("a||b|||c|d\n", 100), "a|b|c|d ");
    // CutToWidth counts bytes: abcdef at width 3 keeps abc, while ab followed by a two-byte
    // character keeps only ab, since a third byte would split that character.
    EXPECT_EQ(CutToWidth("abcdef", 3), "abc");
    // A multi-byte character is never cut in half.
    EXPECT_EQ(CutToWidth("ab\xC3\xA9", 3), "ab");
    // Values beyond the 32-bit range saturate at INT32_MAX or INT32_MIN instead of wrapping;
    // values in range pass through.
    EXPECT_EQ(ClampInt32(99999999999L), INT32_MAX);
    EXPECT_EQ(ClampInt32(-99999999999L), INT32_MIN);
    EXPECT_EQ(ClampInt32(-5), -5);
}

} // namespace
} // namespace wdl
