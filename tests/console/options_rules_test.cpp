// The rules of the option and action pages and the report file, without a
// screen.
#include "console/rules/action_rules.h"
#include "console/rules/options_rules.h"
#include "console/rules/report_file.h"
#include "tests/config/store_fixture.h"
#include "tests/support/harness.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace wdl::console {
namespace {

using Strings = std::vector<std::string>;

// SplitRecipients splits on ";", drops empty entries and reads no further than byte 1023. Here
// 1020 'a' and the ";" fill bytes 0 to 1020, so only "bc" of the next entry lies before the limit
// and "def;g" is never read.
TEST(RecipientRules, SplitSkipsEmptiesAndReadsAt1023Bytes) {
    EXPECT_EQ(SplitRecipients(";a@x;;b@y;"), (Strings{"a@x", "b@y"}));
    EXPECT_EQ(SplitRecipients(""), Strings{});
    // An entry crossing byte 1023 is cut there; what lies beyond is not read.
    const std::string long1 = std::string(1020, 'a');
    EXPECT_EQ(SplitRecipients(long1 + ";bcdef;g"), (Strings{long1, "bc"}));
}

// JoinRecipients adds entries in order. It leaves out each one that would bring the joined length
// to 1023 and carries on with the later ones.
TEST(RecipientRules, JoinLeavesOutEntriesThatWouldReach1023) {
    const std::string e500(500, 'e');
    // 500 + 1 + 500 = 1001; another 21 bytes reach 1023 and are left out,
    // 20 bytes (1022) still fit, as does a later short entry.
    EXPECT_EQ(JoinRecipients({e500, e500, std::string(21, 'x'), std::string(20, 'y')}),
              e500 + ";" + e500 + ";" + std::string(20, 'y'));
    // A single 1023-byte entry reaches the limit alone and is dropped, while the short entry after
    // it is kept. Equal entries are both kept.
    EXPECT_EQ(JoinRecipients({std::string(1023, 'z'), "a@b"}), "a@b");
    EXPECT_EQ(JoinRecipients({"a@b", "a@b"}), "a@b;a@b");
}

// Sms entries are checked with the e-mail rule, Network refuses an "@", and empty text adds
// nothing without a message.
TEST(RecipientRules, AddRuleByKind) {
    struct Case {
        RecipientKind kind;
        Strings have;
        std::string text;
        AddResult result;
        std::string message;
    } cases[] = {
        {RecipientKind::Email, {}, "", AddResult::Nothing, ""},
        {RecipientKind::Email, {}, "bob", AddResult::Refused, "Invalid e-mail address"},
        {RecipientKind::Sms, {}, "555", AddResult::Refused, "Invalid e-mail address"},
        {RecipientKind::Network, {}, "a@b", AddResult::Refused, "Invalid NetBIOS name"},
        {RecipientKind::Network, {}, "desk7", AddResult::Add, ""},
        {RecipientKind::Email, {}, "bob@x.org", AddResult::Add, ""},
        // The beginning of a listed entry, in any case, silently adds nothing,
        // before the kind's rule is asked.
        {RecipientKind::Email, {"Bob@x.org"}, "bob", AddResult::Nothing, ""},
        {RecipientKind::Email, {"bob@x.org"}, "BOB@X.ORG", AddResult::Nothing, ""},
        {RecipientKind::Email, {"bob@x.org"}, "bob@x.org.uk", AddResult::Add, ""},
    };
    for (const Case& c : cases) {
        // The message starts as "stale" so each case proves that the call sets it, to "" wherever
        // nothing is refused.
        std::string message = "stale";
        EXPECT_EQ(CheckRecipientAdd(c.kind, c.have, c.text, message), c.result) << c.text;
        EXPECT_EQ(message, c.message) << c.text;
    }
}

// DialString joins ATDP for pulse or ATDT for tone, then the prefix, then the number.
// ShownPagerNumber prefers the item's own number and falls back to the global string when it is
// empty.
TEST(ActionRules, DialStringAndShownNumber) {
    EXPECT_EQ(DialString(true, "0", "5551234"), "ATDP05551234");
    EXPECT_EQ(DialString(false, "", "12"), "ATDT12");
    EXPECT_EQ(ShownPagerNumber("", "999"), "999");
    EXPECT_EQ(ShownPagerNumber("12", "999"), "12");
}

// IsServicePath accepts any absolute POSIX path, and a UNC path with either slash style whose
// server name is followed by a separator, even with an empty share. It refuses a bare server, an
// empty server, a drive letter, a relative path and an empty string.
TEST(ActionRules, ServicePaths) {
    struct Case {
        const char* path;
        bool ok;
    } cases[] = {
        {"\\\\srv\\scripts\\a.vbs", true},
        {"//srv/scripts/a.vbs", true},
        {"\\\\a\\b", true},
        {"\\\\ab\\", true},
        {"\\\\srv", false},
        {"\\\\\\", false},
        {"c:\\scripts\\a.vbs", false},
        {"scripts/a.vbs", false},
        {"/opt/orvanta/a.vbs", true},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsServicePath(c.path), c.ok) << c.path;
}

// When an enabled empty path and an enabled local path are both present, the empty-path message is
// the one given. Disabled lines are not checked at all.
TEST(ActionRules, ProgramsCheckEmptyBeforeLocal) {
    const std::string empty = CheckPrograms({{true, "c:\\a.exe"}, {true, ""}});
    EXPECT_EQ(empty.rfind("One or more programs are enabled, while", 0), 0u) << empty;
    const std::string local = CheckPrograms({{false, ""}, {true, "c:\\scripts\\a.vbs"}});
    EXPECT_EQ(local.rfind("All programs must be entered as an UNC", 0), 0u) << local;
    EXPECT_EQ(CheckPrograms({{false, "c:\\x"}, {true, "\\\\srv\\scripts\\a.vbs"}}), "");
    // BrowseDirectoryFor takes the directory of the program text before the first space. An empty
    // or UNC program starts in server/scripts/action under the install directory, without doubling
    // a trailing slash.
    EXPECT_EQ(BrowseDirectoryFor("/opt/x/run.sh arg", "/root"), "/opt/x");
    EXPECT_EQ(BrowseDirectoryFor("", "/inst/"), "/inst/server/scripts/action");
    EXPECT_EQ(BrowseDirectoryFor("\\\\srv\\a.vbs", "/inst"), "/inst/server/scripts/action");
}

// Service is checked against the third and fourth arguments, service name first, and Reboot
// against the second alone; None needs nothing. StripComputer removes only a leading pair of
// backslashes.
TEST(ActionRules, RestartChecksAndComputerNames) {
    EXPECT_EQ(CheckRestart(RestartChoice::Service, "", "srv", ""), "Servicename required");
    EXPECT_EQ(CheckRestart(RestartChoice::Service, "", "", "cups"), "Computername required");
    EXPECT_EQ(CheckRestart(RestartChoice::Reboot, "", "x", "y"), "Computername required");
    EXPECT_EQ(CheckRestart(RestartChoice::None, "", "", ""), "");
    EXPECT_EQ(StripComputer("\\\\srv"), "srv");
    EXPECT_EQ(StripComputer("\\srv"), "\\srv");
    EXPECT_EQ(StripComputer("srv\\\\"), "srv\\\\");
}

// Both pages use the same wording when the sender is missing, but the invalid-sender wording
// differs by a hyphen. CheckMailRecipient gives Nothing for empty text and Invalid when there is
// no "@".
TEST(OptionsRules, SenderMessagesDifferByPage) {
    EXPECT_EQ(CheckSender("", SenderKind::Email), "E-mail address of sender is required");
    EXPECT_EQ(CheckSender("", SenderKind::Sms), "E-mail address of sender is required");
    EXPECT_EQ(CheckSender("admin", SenderKind::Email), "Sender has an invalid e-mail address");
    EXPECT_EQ(CheckSender("admin", SenderKind::Sms), "Sender has an invalid email address");
    EXPECT_EQ(CheckSender("a@b", SenderKind::Sms), "");
    EXPECT_EQ(CheckMailRecipient(""), AddCheck::Nothing);
    EXPECT_EQ(CheckMailRecipient("x"), AddCheck::Invalid);
    EXPECT_EQ(CheckMailRecipient("x@y"), AddCheck::Add);
}

TEST(OptionsRules, TemplateBreaks) {
    // Bars are read left to right in pairs: "||||" gives two breaks, and a lone "|" stays, so
    // "|||" becomes a break and a bar. Every break style (CRLF, LF or a lone CR) is written back
    // as "||".
    EXPECT_EQ(BarsToBreaks("a||b||||c|d"), "a\nb\n\nc|d");
    EXPECT_EQ(BarsToBreaks("|||"), "\n|");
    EXPECT_EQ(BreaksToBars("a\nb\r\nc\rd"), "a||b||c||d");
    EXPECT_EQ(BreaksToBars(BarsToBreaks("x||y")), "x||y");
}

TEST(OptionsRules, PagerPortAndDevice) {
    // Port numbers are read with or without a "COM" prefix in any case, and anything else gives 0.
    // The default device is /dev/ttyS numbered one below the port, unless a device is given.
    EXPECT_EQ(PortText(3), "COM3");
    EXPECT_EQ(PortNumber("COM3"), 3);
    EXPECT_EQ(PortNumber("com12"), 12);
    EXPECT_EQ(PortNumber("7"), 7);
    EXPECT_EQ(PortNumber("COMx"), 0);
    EXPECT_EQ(SerialDevice(3, ""), "/dev/ttyS2");
    EXPECT_EQ(SerialDevice(3, "/dev/ttyUSB0"), "/dev/ttyUSB0");
}

TEST(OptionsRules, LoggingPathAndSize) {
    // A log path must be UNC or absolute, but only while logging is enabled. Browsing starts from
    // a UNC path without its last backslash but keeps a drive root's. The chosen folder gets one
    // trailing separator in its own style, and a size under 64 is shown as 64.
    EXPECT_EQ(CheckLogPath(true, "\\\\srv\\logs\\"), "");
    EXPECT_EQ(CheckLogPath(true, "/var/log/wardline/"), "");
    EXPECT_EQ(CheckLogPath(true, "logs"), kLogPathNotUnc);
    EXPECT_EQ(CheckLogPath(false, "logs"), "");
    EXPECT_EQ(BrowseStart("\\\\srv\\logs\\"), "\\\\srv\\logs");
    EXPECT_EQ(BrowseStart("c:\\"), "c:\\");
    EXPECT_EQ(BrowseResult("/var/log"), "/var/log/");
    EXPECT_EQ(BrowseResult("\\\\srv\\logs"), "\\\\srv\\logs\\");
    EXPECT_EQ(BrowseResult("/var/log/"), "/var/log/");
    EXPECT_EQ(ShownLogSize(10), 64);
    EXPECT_EQ(ShownLogSize(64), 64);
    EXPECT_EQ(ShownLogSize(2048), 2048);
}

// The down-time pickers in a zone with daylight saving and in one far east
// of UTC, where the stored default (79200) is a local time on 2 January.
TEST(OptionsRules, DownTimeMomentsKeepTheirDatePart) {
    struct Case {
        const char* tz;
    } zones[] = {{"EST5EDT"}, {"<+14>-14"}, {"UTC0"}};
    for (const Case& z : zones) {
        wdl::test::ScopedTimeZone tz(z.tz);
        // Untouched: the stored number comes back exactly.
        for (int64_t stored : {int64_t(79200), int64_t(1700000123), int64_t(-3600)}) {
            const LocalParts p = LocalPartsOf(stored);
            EXPECT_EQ(WithTimeOfDay(stored, p.hour, p.minute, p.second), stored) << z.tz;
            EXPECT_EQ(WithDate(stored, p.year, p.month, p.day), stored) << z.tz;
        }
        // A new time of day lands on the given date part.
        const int64_t t = WithTimeOfDay(79200, 3, 30, 0);
        const LocalParts before = LocalPartsOf(79200), after = LocalPartsOf(t);
        EXPECT_EQ(after.year, before.year);
        EXPECT_EQ(after.day, before.day);
        EXPECT_EQ(after.hour, 3);
        EXPECT_EQ(after.minute, 30);
        EXPECT_EQ(t, wdl::test::LocalTime(before.year, before.month, before.day, 3, 30, 0));
    }
    // East of UTC, 01:00 on 1 January 1970 is before the epoch: the sign stays.
    wdl::test::ScopedTimeZone east("<+14>-14");
    // In this zone 79200 is noon on 2 January, so noon on 1 January is 79200 - 86400 = -7200. Then
    // 01:00 that day is eleven hours earlier: -7200 - 39600 = -46800, or -13 * 3600.
    EXPECT_EQ(WithDate(79200, 1970, 1, 1), 79200 - 86400);
    EXPECT_EQ(WithTimeOfDay(WithDate(79200, 1970, 1, 1), 1, 0, 0), -13 * 3600);
    // In EST5EDT a new date keeps the local time of day across the change.
    wdl::test::ScopedTimeZone est("EST5EDT");
    const int64_t winter = wdl::test::LocalTime(2023, 1, 10, 22, 0, 0);
    // 22:00 local in January becomes 22:00 local in July, even though the UTC offset has changed
    // from five hours to four.
    EXPECT_EQ(WithDate(winter, 2023, 7, 10), wdl::test::LocalTime(2023, 7, 10, 22, 0, 0));
}

// Each call makes a new file named "fil" plus six more characters plus ".htm", 13 characters in
// all, with mode 0600. A directory path with a trailing slash works the same, while a missing
// directory fails and fills error.
TEST(ReportFile, OnePrivateFilePerReport) {
    wdl::test::TempDir dir;
    std::string a, b, error;
    ASSERT_TRUE(WriteReportFile(dir.path(), "<html>one</html>", a, error)) << error;
    ASSERT_TRUE(WriteReportFile(dir.path() + "/", "two", b, error)) << error;
    EXPECT_NE(a, b);
    for (const std::string& p : {a, b}) {
        const std::string name = std::filesystem::path(p).filename();
        EXPECT_EQ(name.size(), 13u) << name;
        EXPECT_EQ(name.rfind("fil", 0), 0u) << name;
        EXPECT_EQ(name.substr(9), ".htm") << name;
        struct stat st {};
        ASSERT_EQ(::stat(p.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
    }
    EXPECT_EQ(wdl::test::readFile(a), "<html>one</html>");
    EXPECT_FALSE(WriteReportFile(dir.path() + "/missing", "x", a, error));
    EXPECT_FALSE(error.empty());
}

TEST(ReportFile, WindowCoversWholeDays) {
    wdl::test::ScopedTimeZone tz("EST5EDT");
    // Daylight saving starts in EST5EDT on 12 March 2023, so local midnight to 23:59:59 spans 23
    // hours less one second.
    const ReportWindow w = WindowOfDays(2023, 3, 12, 2023, 3, 12); // 23-hour day
    EXPECT_EQ(w.start, wdl::test::LocalTime(2023, 3, 12, 0, 0, 0));
    EXPECT_EQ(w.end, wdl::test::LocalTime(2023, 3, 12, 23, 59, 59));
    EXPECT_EQ(w.end - w.start, 23 * 3600 - 1);
}

} // namespace
} // namespace wdl::console
