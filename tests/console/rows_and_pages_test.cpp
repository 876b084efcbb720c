/*
 * Checks the list rows and the General page logic without opening any window: folder paths
 * relative to the listed folder, column texts and state pictures, sorting by each column, proposed
 * item names, the General page checks and what applying them writes, the ping dialog rules and the
 * notice preferences file. The first three tests use DocumentFixture's sample tree; the others
 * build ConfigNode and NodeConfig values by hand. Every case table runs under SCOPED_TRACE or a
 * streamed message, so a failure names its case.
 */
#include "ini/profile.h"
#include "console/core/general_page.h"
#include "console/core/list_rows.h"
#include "tests/console/console_fixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace wdl::console {
namespace {

using namespace test;
using wdl::test::LocalTime;

class RowsTest : public DocumentFixture {};

// A folder lists every item below it in tree order; an item directly in that folder shows ".",
// deeper ones show their path from it, and an empty folder yields no rows.
TEST_F(RowsTest, FolderPathsAreRelativeToTheListedFolder) {
    struct Case {
        int32_t folder;
        std::vector<std::pair<int32_t, std::string>> rows; // in tree order
    } cases[] = {
        {kRootId, {{kPortal, ".\\Web\\Intranet"}, {kShop, ".\\Web"}, {kMail, "."}}},
        {kWeb, {{kPortal, ".\\Intranet"}, {kShop, "."}}},
        {kIntranet, {{kPortal, "."}}},
        {kEmpty, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        // Listing the root gives, for example, Portal as ".\Web\Intranet", Shop as ".\Web" and
        // Mail as ".".
        const auto rows = FillList(Node(c.folder));
        ASSERT_EQ(rows.size(), c.rows.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].node->id, c.rows[i].first);
            EXPECT_EQ(ColumnText(rows[i], ColFolder), c.rows[i].second);
        }
    }
}

TEST_F(RowsTest, ColumnTextsAndPictures) {
    ConfigNode n(7);
    n.DisplayName = "web";
    n.Type = 10;
    // A row pairs a pointer to the node with the folder text it shows, so the node must outlive
    // the row.
    ListRow row{&n, ".\\Web"};
    struct Case {
        const char* name;
        int64_t time;
        int32_t status, busy, hold;
        const char* update;
        const char* result;
        int image;
    } cases[] = {
        {"no result yet", 0, 0, 0, 0, "...", "Unknown", 7},
        {"first check running", 0, 0, 1, 0, "...", "Processing", 8},
        {"just after midnight", LocalTime(2024, 3, 1, 0, 5, 9), 1, 0, 0, "12:05:09 AM", "Success",
         5},
        {"just after noon", LocalTime(2024, 3, 1, 12, 5, 9), 1, 1, 0, "12:05:09 PM", "Processing",
         6},
        {"evening", LocalTime(2024, 3, 1, 23, 59, 0), 2, 0, 0, "11:59:00 PM", "Error", 11},
        {"failure", LocalTime(2024, 3, 1, 1, 0, 0), 3, 1, 0, "01:00:00 AM", "Processing", 10},
        {"maintenance", 5, 4, 0, 0, nullptr, "Maintenance", 13},
        {"held, whatever the status", 5, 3, 0, 1, nullptr, "Failure", 14},
        {"malformed status", 5, 77, 0, 0, nullptr, "Unknown", 7},
    };
    // The same node is reused with each case's state. busy turns the result into "Processing"
    // whatever the status (status 1 with busy 1 gives image 6, not 5); OnHold gives "Failure" with
    // image 14; status 77 falls back to Unknown. The update column uses a 12-hour clock, so
    // 00:05:09 reads "12:05:09 AM", and time 0 reads "...".
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        n.run.resultTime = c.time;
        n.run.status = c.status;
        n.run.busy = c.busy;
        n.OnHold = c.hold;
        // Cases with no expected update text leave that column unchecked.
        if (c.update) {
            EXPECT_EQ(ColumnText(row, ColUpdate), c.update);
        }
        EXPECT_EQ(ColumnText(row, ColResult), c.result);
        EXPECT_EQ(StateImage(n), c.image);
    }
    EXPECT_EQ(ColumnText(row, ColType), "Icmp Ping");
    // ColumnHeading returns a C string; wrapping it in std::string makes EXPECT_EQ compare the
    // text, not the pointers.
    EXPECT_EQ(ColumnHeading(ColResponse), std::string("Last Reponse"));
}

TEST_F(RowsTest, SortTablePerColumn) {
    // name, folder, type, time, status, result text, explanation
    struct Item {
        const char* name;
        const char* folder;
        int32_t type;
        int64_t time;
        int32_t status;
        const char* text;
        const char* why;
    } items[] = {
        {"beta", ".\\b", 10, 300, 1, "ok", "x"},
        {"Alpha", ".", 33, 100, 3, "down", "z"},
        {"gamma", ".\\A", 20, 200, 2, "Slow", "y"},
        {"delta", ".\\A", 10, 200, 2, "slow", "y"},
    };
    // The nodes are sized once before rows take their addresses, so the pointers in `rows` stay
    // valid.
    std::vector<ConfigNode> nodes(std::size(items));
    std::vector<ListRow> rows;
    for (size_t i = 0; i < nodes.size(); ++i) {
        nodes[i].DisplayName = items[i].name;
        nodes[i].Type = items[i].type;
        nodes[i].run.resultTime = items[i].time;
        nodes[i].run.status = items[i].status;
        nodes[i].run.resultText = items[i].text;
        nodes[i].run.explanation = items[i].why;
        rows.push_back({&nodes[i], items[i].folder});
    }
    // The first click reverses: "Last update" lists the oldest first.
    struct Case {
        int column;
        bool reverse;
        std::vector<std::string> order;
    } cases[] = {
        {ColName, false, {"Alpha", "beta", "delta", "gamma"}},
        {ColName, true, {"gamma", "delta", "beta", "Alpha"}},
        {ColFolder, false, {"Alpha", "delta", "gamma", "beta"}},
        {ColType, false, {"gamma", "Alpha", "beta", "delta"}},
        {ColUpdate, true, {"Alpha", "gamma", "delta", "beta"}},
        {ColUpdate, false, {"beta", "delta", "gamma", "Alpha"}},
        {ColResult, false, {"delta", "gamma", "Alpha", "beta"}},
        {ColResponse, true, {"gamma", "delta", "beta", "Alpha"}},
        {ColComments, false, {"beta", "delta", "gamma", "Alpha"}},
    };
    // Names compare without case (Alpha before beta), ties fall back to the name, and a reversed
    // sort flips the whole order, ties included. Type sorts by its text, so 20 comes before 33 and
    // before 10. Result sorts by the status text, so the two status 2 rows come first, then 3,
    // then 1. Update unreversed puts the newest, 300, first.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "column " << c.column << " reverse " << c.reverse);
        std::vector<ListRow> sorted = rows;
        SortRows(sorted, {c.column, c.reverse});
        std::vector<std::string> names;
        for (const ListRow& r : sorted)
            names.push_back(r.node->DisplayName);
        EXPECT_EQ(names, c.order);
        // A second sort of rows already in order returns false, meaning nothing moved.
        EXPECT_FALSE(SortRows(sorted, {c.column, c.reverse})); // already in order
    }
}

// The proposed name depends on the type. Type 60 keeps only the file name of its path, 33 and 34
// build URLs from the server and a parameter, and 100 writes the function with its non-empty
// arguments joined by commas ("F(a,c)"); with no arguments it is just "IsWeekend()", without the
// suffix.
TEST(CPropPageServerProps, ProposedNames) {
    struct Case {
        int32_t type;
        const char* server;
        std::vector<const char*> params;
        const char* bytes;
        const char* want;
    } cases[] = {
        {10, "srv1", {}, "", "srv1 - Icmp Ping"},
        {20, "srv1", {}, "DF", "srv1 - Disk Space D: drive"},
        {30, "mail", {"25"}, "", "mail - Tcp/Ip port 25"},
        {33, "intranet", {"", "/status/page.asp"}, "", "http://intranet/status/page.asp"},
        {34, "files", {"/pub"}, "", "ftp://files/pub"},
        {50, "srv1", {"cups"}, "", "srv1 - cups Service"},
        {60, "srv", {"\\\\srv\\share\\dir\\f.txt"}, "", "srv - File Existence f.txt"},
        {100,
         "",
         {"x.vbs", "CheckProcess", "\"SRV1\"", "\"explorer.exe\""},
         "",
         "CheckProcess(\"SRV1\",\"explorer.exe\") - VBScript"},
        {100, "", {"x.vbs", "IsWeekend"}, "", "IsWeekend()"},
        {100, "", {"x.vbs", "F", "a", "", "c"}, "", "F(a,c) - VBScript"},
        {31, "pop", {"110"}, "", "pop - Pop3 Mailserver"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.want);
        NodeConfig n;
        n.Type = c.type;
        n.ParamServer = c.server;
        n.ParamByteCodes = c.bytes;
        // Parameters fill Param from index 0 in table order.
        for (size_t i = 0; i < c.params.size(); ++i)
            n.Param[i] = c.params[i];
        EXPECT_EQ(ProposedName(n), c.want);
    }
}

TEST(CPropPageServerProps, LeaveChecksAndWhatOkWrites) {
    struct Case {
        const char *name, *interval, *errors, *combo, *want;
    } cases[] = {
        {"web", "120", "3", "Icmp Ping", ""},
        {"web", "4", "3", "Icmp Ping", "Please enter an integer between 5 and 9999."},
        {"web", "-120", "3", "Icmp Ping", "Please enter an integer between 5 and 9999."},
        {"web", "12x", "3", "Icmp Ping", "Please enter an integer between 5 and 9999."},
        {"web", "120", "0", "Icmp Ping", "Please enter an integer between 1 and 9999."},
        {"", "120", "3", "Icmp Ping", "DisplayName field is required"},
        {"web", "120", "3", "<select>", "Monitor field is required"},
    };
    // CheckGeneralPage returns "" when everything passes and otherwise one message; "12x" is
    // refused, so the whole text must be an integer.
    for (const Case& c : cases)
        EXPECT_EQ(CheckGeneralPage(c.name, c.interval, c.errors, c.combo), c.want)
            << c.name << "/" << c.interval << "/" << c.errors << "/" << c.combo;

    ConfigNode node(5);
    node.Type = 20;
    NodeConfig copy;
    copy.Type = 10;
    copy.ParamServer = "\\\\srv1";
    copy.Param[0] = "500";
    // With "<select>" the node keeps type 20.
    ApplyGeneralPage(node, copy, {"name", 60, 2, "<select>"});
    EXPECT_EQ(node.Type, 20); // "<select>": nothing
    // Choosing a monitor copies the type and parameters from `copy`; the newline in the name
    // becomes a space, and the leading backslashes of the server are dropped.
    ApplyGeneralPage(node, copy, {"pinged\nhost", 60, 2, "Icmp Ping"});
    EXPECT_EQ(node.Type, 10);
    EXPECT_EQ(node.ParamServer, "srv1");
    EXPECT_EQ(node.Param[0], "500");
    EXPECT_EQ(node.DisplayName, "pinged host");
    EXPECT_EQ(node.Interval, 60);
    EXPECT_EQ(node.Errors2Failure, 2);

    EXPECT_EQ(ComboTextFor(10), "Icmp Ping");
    EXPECT_EQ(ComboTextFor(100), "VBScript");
    // Types without a monitor entry, such as 1 or 4711, map to "<select>", which itself matches no
    // entry.
    EXPECT_EQ(ComboTextFor(1), "<select>");
    EXPECT_EQ(ComboTextFor(4711), "<select>");
    EXPECT_EQ(FindMonitorEntry("<select>"), nullptr);
    EXPECT_EQ(FindMonitorEntry("Process running")->type, 100);
    EXPECT_EQ(MonitorEntries().size(), 21u);
}

TEST(CPropPageServerProps, PingDialogRules) {
    NodeConfig other;
    other.Type = 20;
    other.ParamServer = "disks";
    PingFields f = PingInitial(other);
    EXPECT_EQ(f.server, "");
    EXPECT_EQ(f.timeout, "1000");
    EXPECT_EQ(f.count, "4");
    struct Case {
        PingFields fields;
        const char* want;
    } cases[] = {
        {{"127.0.0.1", "1000", "4"}, ""},
        {{"", "1000", "4"}, "Hostname/IPaddress is empty"},
        {{"h", "0", "4"}, "Please enter an integer between 1 and 10000."},
        {{"h", "10001", "4"}, "Please enter an integer between 1 and 10000."},
        {{"h", "10000", "9"}, "Please enter an integer between 1 and 8."},
        {{"h", "1", "1"}, ""},
    };
    // The timeout must be within 1..10000 and the count within 1..8, both inclusive, and the
    // server must not be empty.
    for (const Case& c : cases)
        EXPECT_EQ(CheckPing(c.fields), c.want)
            << c.fields.server << c.fields.timeout << c.fields.count;
    other.Param[4] = "kept";
    // ApplyPing trims the server, sets type 10, stores the timeout in Param[0] and the count in
    // Param[1], and leaves Param[4] alone.
    ApplyPing(other, {" 127.0.0.1 ", "250", "2"});
    EXPECT_EQ(other.Type, 10);
    EXPECT_EQ(other.ParamServer, "127.0.0.1");
    EXPECT_EQ(other.Param[0], "250");
    EXPECT_EQ(other.Param[1], "2");
    EXPECT_EQ(other.Param[4], "kept");
    f = PingInitial(other);
    EXPECT_EQ(f.timeout, "250");
}

// Writing a choice creates the missing directories, the last one with mode 0700, and stores true
// as 1 and false as 0 under one section with CRLF line ends; a key that was never written reads as
// not suppressed.
TEST(CPropPageServerProps, NoticePreferences) {
    wdl::test::TempDir dir;
    const std::string prefs = dir / "config/orvanta/wrdprefs.ini";
    EXPECT_FALSE(NoticeSuppressed(prefs, "MsgWmiDisks"));
    ASSERT_TRUE(WriteNoticeChoice(prefs, "MsgWmiDisks", true));
    ASSERT_TRUE(WriteNoticeChoice(prefs, "MsgEventLog", false));
    struct stat st;
    ASSERT_EQ(::stat((dir / "config/orvanta").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(NoticeSuppressed(prefs, "MsgWmiDisks"));
    EXPECT_FALSE(NoticeSuppressed(prefs, "MsgEventLog"));
    EXPECT_EQ(wdl::test::readFile(prefs),
              "[Orvanta Wardline]\r\nMsgWmiDisks=1\r\nMsgEventLog=0\r\n");
    // The texts of these two notice kinds must mention neither of the two technology names.
    for (NoticeKind k : {NoticeKind::Scripts, NoticeKind::Accounts}) {
        const std::string text = NoticeText(k);
        EXPECT_EQ(text.find("WMI"), std::string::npos);
        EXPECT_EQ(text.find("ADSI"), std::string::npos);
    }
}

} // namespace
} // namespace wdl::console
