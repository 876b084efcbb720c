/*
 * Checks the text ComposeMessage builds from a MailMessage: header order and folding, the priority
 * table, and what a second composition of the same message keeps. It also checks the multipart
 * layout for attachments read from files and typed through a content-type table, and the charset
 * and transfer encoding picked for bodies. simpleMessage gives each test a fixed date and
 * recipients, and ZoneGuard pins TZ for formatting in local time. SetContentTypeTable is called
 * without any object, so the test that sets it puts the system table back at its end.
 */
#include "mail/compose.h"
#include "mail/content_types.h"
#include "tests/support/harness.h"
#include "tests/support/mock_clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

using namespace wdl::mail;

namespace {

// The date is given as fields, so Date shows +0100 with no zone set. The second recipient has no
// name and goes out as a bare <address>.
MailMessage simpleMessage() {
    MailMessage m;
    m.date = MessageDate{2003, 2, 4, 2, 9, 5, 7, 100};
    m.from = {"Ops Desk", "ops@example.org"};
    m.subject = "Disk full";
    m.to.push_back({"Ann", "ann@example.org"});
    m.to.push_back({"", "bob@example.org"});
    MessagePart body;
    body.contentType = "text/plain";
    body.data = "Hello\r\n";
    m.bodies.push_back(body);
    return m;
}

// Sets TZ for its lifetime and, on destruction, restores the old value or unsets TZ if there was
// none. tzset after each change makes the C library read TZ again; without it, local-time calls
// keep the previous zone.
struct ZoneGuard {
    explicit ZoneGuard(const char* tz) {
        const char* old = std::getenv("TZ");
        had_ = old != nullptr;
        if (had_) old_ = old;
        setenv("TZ", tz, 1);
        tzset();
    }
    ~ZoneGuard() {
        if (had_)
            setenv("TZ", old_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    bool had_;
    std::string old_;
};

size_t count(const std::string& s, const std::string& what) {
    size_t n = 0;
    for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1))
        ++n;
    return n;
}

} // namespace

// The same instant in four zones. POSIX TZ strings count hours west of UTC, so "EST5" prints -0500
// and "IST-5:30" prints +0530, while UTC prints -0000. Hours carry no leading zero.
TEST(MessageDate, ZoneSigns) {
    struct Case {
        const char* tz;
        const char* expected;
    };
    // 2003-02-04 08:05:07 UTC
    const Case cases[] = {
        {"UTC0", "Tue, 4 Feb 2003 8:05:07 -0000"},
        {"EST5", "Tue, 4 Feb 2003 3:05:07 -0500"},
        {"IST-5:30", "Tue, 4 Feb 2003 13:35:07 +0530"},
        {"CET-1", "Tue, 4 Feb 2003 9:05:07 +0100"},
    };
    for (const Case& c : cases) {
        ZoneGuard zone(c.tz);
        EXPECT_EQ(MessageDate::Local(1044345907).Format(), c.expected) << c.tz;
    }
}

// Pins the full layout. Cc is written even when empty. Recipients are joined with "," and folded
// onto a tab-led line, named ones quoted and nameless ones bare. Plain ASCII text is labelled
// iso-8859-1 and 7bit.
TEST(ComposeMessage, SinglePartExactText) {
    MailMessage m = simpleMessage();
    EXPECT_EQ(ComposeMessage(m), "From: \"Ops Desk\" <ops@example.org>\r\n"
                                 "Cc: \r\n"
                                 "To: \"Ann\" <ann@example.org>,\r\n\t<bob@example.org>\r\n"
                                 "Subject: Disk full\r\n"
                                 "Date: Tue, 4 Feb 2003 9:05:07 +0100\r\n"
                                 "X-Mailer: Orvanta Postwick class\r\n"
                                 "X-MSMail-Priority: Normal\r\n"
                                 "X-Priority: 3 (Normal)\r\n"
                                 "MIME-Version: 1.0\r\n"
                                 "Content-Type: text/plain;\r\n\tcharset=\"iso-8859-1\"\r\n"
                                 "Content-Transfer-Encoding: 7bit\r\n"
                                 "\r\n"
                                 "Hello\r\n");
}

// Priorities 1 and 2 map to High, 3 to Normal, and 4 and 5 to Low; anything else, 9 here, is
// written as 3 and Normal. Organization (quoted, with a trailing blank) and Reply-to go straight
// after From, before Cc.
TEST(ComposeMessage, OptionalHeadersAndPriorityTable) {
    struct Case {
        int priority;
        const char *x, *ms;
    };
    const Case cases[] = {{1, "1", "High"}, {2, "2", "High"}, {3, "3 (Normal)", "Normal"},
                          {4, "4", "Low"},  {5, "5", "Low"},  {9, "3 (Normal)", "Normal"}};
    for (const Case& c : cases) {
        MailMessage m = simpleMessage();
        m.priority = c.priority;
        m.reply.address = "back@example.org";
        m.organization = "Orvanta";
        m.cc.push_back({"Cy", "cy@example.org"});
        std::string t = ComposeMessage(m);
        EXPECT_NE(t.find("X-Priority: " + std::string(c.x) + "\r\n"), std::string::npos);
        EXPECT_NE(t.find("X-MSMail-Priority: " + std::string(c.ms) + "\r\n"), std::string::npos);
        EXPECT_EQ(t.find("From: \"Ops Desk\" <ops@example.org>\r\n"
                         "Organization: \"Orvanta\" \r\n"
                         "Reply-to: <back@example.org>\r\n"
                         "Cc: \"Cy\" <cy@example.org>\r\n"),
                  0u);
    }
}

// ComposeMessage keeps what the first call stored in m. X-Priority stays at the first value
// although priority is now 1, Date appears once, and MIME-Version now comes before X-Mailer. So a
// changed priority only shows in a message not yet composed.
TEST(ComposeMessage, SecondCompositionKeepsFirstEntriesAndMovesTheOthers) {
    MailMessage m = simpleMessage();
    ComposeMessage(m);
    m.priority = 1;
    std::string t = ComposeMessage(m);
    EXPECT_NE(t.find("X-Priority: 3 (Normal)"), std::string::npos);
    // Entries re-appended on the second pass are now written first.
    EXPECT_EQ(t.find("From: \"Ops Desk\" <ops@example.org>\r\nCc: \r\nTo: "), 0u);
    EXPECT_LT(t.find("MIME-Version"), t.find("X-Mailer"));
    EXPECT_EQ(count(t, "Date: "), 1u);
}

// The table is matched without regard to case, so doc.PDF is application/pdf. An extension missing
// from the table gives application/octet-stream, and a text attachment with non-ASCII bytes is
// labelled utf-8. A file that cannot be read is left out, with no trace of its name.
// kMultipartAuto becomes mixed here.
TEST(ComposeMessage, AttachmentsMakeMixedOrRelatedMultipart) {
    wdl::test::TempDir dir;
    wdl::test::writeFile(dir / "types", "text/plain txt\napplication/pdf pdf\n");
    SetContentTypeTable(dir / "types");
    std::string binary;
    for (int i = 0; i < 300; ++i)
        binary += char(i * 7);
    wdl::test::writeFile(dir / "data.bin", binary);
    wdl::test::writeFile(dir / "notes.txt", "caf\xc3\xa9\r\n");
    wdl::test::writeFile(dir / "doc.PDF", "%PDF");

    for (int subtype : {kMultipartAuto, kMultipartRelated}) {
        MailMessage m = simpleMessage();
        m.multipartSubtype = subtype;
        for (const char* f : {"data.bin", "notes.txt", "doc.PDF", "missing.txt"}) {
            MessagePart a;
            a.data = dir / f;
            a.contentId = "0000001";
            m.attachments.push_back(a);
        }
        std::string t = ComposeMessage(m);
        const char* sub = subtype == kMultipartAuto ? "mixed" : "related";
        EXPECT_NE(t.find(std::string("Content-Type: multipart/") + sub +
                         ";\r\n\tboundary=\"CSmtpMsgPart123X456_000_"),
                  std::string::npos);
        EXPECT_NE(t.find("\r\n\r\nThis is a multipart message in MIME format\r\n"),
                  std::string::npos);
        EXPECT_NE(t.find("Content-Type: application/octet-stream;\r\n\tname=\"data.bin\"\r\n"
                         "Content-Transfer-Encoding: base64\r\n"
                         "Content-Disposition: attachment;\r\n\tfilename=\"data.bin\"\r\n"
                         "Content-ID: <0000001>\r\n\r\n"),
                  std::string::npos);
        EXPECT_NE(
            t.find("Content-Type: text/plain;\r\n\tcharset=\"utf-8\";\r\n\tname=\"notes.txt\""),
            std::string::npos);
        EXPECT_NE(t.find("Content-Type: application/pdf;\r\n\tname=\"doc.PDF\""),
                  std::string::npos);
        EXPECT_EQ(t.find("missing.txt"), std::string::npos);
        // Three attachments and the body: four part boundaries and the closing one.
        auto b = t.find("boundary=\"") + 10;
        std::string boundary = t.substr(b, t.find('"', b) - b);
        EXPECT_EQ(count(t, "\r\n--" + boundary + "\r\n"), 4u);
        // The closing delimiter adds 8 characters around the boundary: "\r\n--" before it and
        // "--\r\n" after.
        EXPECT_EQ(t.substr(t.size() - boundary.size() - 8), "\r\n--" + boundary + "--\r\n");
    }
    // Restores the system table, so later tests do not depend on this test's file.
    SetContentTypeTable("/etc/mime.types");
}

// With two bodies and an attachment, the bodies nest in a multipart/alternative part whose
// boundary carries 001, after 000 for the outer part. Its boundary appears three times after "--":
// two part openers and the closing line.
TEST(ComposeMessage, TwoBodiesWithAttachmentNestAlternative) {
    wdl::test::TempDir dir;
    wdl::test::writeFile(dir / "a.bin", std::string(10, '\0'));
    MailMessage m = simpleMessage();
    MessagePart html;
    html.contentType = "text/html";
    html.data = "<p>Hi</p>";
    m.bodies.push_back(html);
    MessagePart a;
    a.data = dir / "a.bin";
    m.attachments.push_back(a);
    std::string t = ComposeMessage(m);
    EXPECT_NE(
        t.find("Content-Type: multipart/alternative;\r\n\tboundary=\"CSmtpMsgPart123X456_001_"),
        std::string::npos);
    EXPECT_EQ(count(t, "--CSmtpMsgPart123X456_001_"), 3u);
}

// A body with bytes above 127 is labelled utf-8 and sent 8bit. A line holding a single "." is
// doubled, so the server does not take it as the end of the data.
TEST(ComposeMessage, NonAsciiBodyIsLabelledUtf8) {
    MailMessage m = simpleMessage();
    m.bodies[0].data = "Viele Gr\xc3\xbc\xc3\x9f"
                       "e aus Bern und Basel, bis bald\r\n.\r\n";
    std::string t = ComposeMessage(m);
    EXPECT_NE(
        t.find(
            "charset=\"utf-8\"\r\nContent-Transfer-Encoding: 8bit\r\n\r\nViele Gr\xc3\xbc\xc3\x9f"
            "e aus Bern und Basel, bis bald\r\n..\r\n"),
        std::string::npos);
}

// A text body goes out with CRLF line ends whatever it was written with,
// and the encoding is chosen on those lines: short Unix lines stay 7bit, a
// long one makes the part quoted-printable.
TEST(ComposeMessage, TextBodiesGoOutWithCrlf) {
    // Only the tail is compared, so the headers do not matter. In the second case the 100-letter
    // line becomes 75 letters plus a soft-break "=", 76 characters in all.
    const std::pair<std::string, std::string> cases[] = {
        {"one\ntwo\rthree\r\n", "7bit\r\n\r\none\r\ntwo\r\nthree\r\n"},
        {"short\n" + std::string(100, 'a') + "\nend", "quoted-printable\r\n\r\nshort\r\n" +
                                                          std::string(75, 'a') + "=\r\n" +
                                                          std::string(25, 'a') + "\r\nend"},
    };
    for (const auto& [body, tail] : cases) {
        MailMessage m = simpleMessage();
        m.bodies[0].data = body;
        std::string text = ComposeMessage(m);
        ASSERT_GE(text.size(), tail.size());
        EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    }
}
