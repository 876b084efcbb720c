// Header values as a reader gets them back: each case composes a message,
// lets Python's email package read it, and compares the decoded subject and
// display names with what was set. ASCII values that fit keep their
// bytes; nothing set can add a header line or a line over 998 characters.
#include "mail/compose.h"
#include "mail/header_encoding.h"
#include "mail_fixtures.h"
#include "tests/support/harness.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace wdl::mail;
using namespace wdl::test;
using namespace wdl::mailtest;

namespace {

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

MailMessage messageWith(const std::string& subject, const std::string& fromName,
                        const std::string& toName) {
    MailMessage m;
    m.from = {fromName, "ops@example.org"};
    m.subject = subject;
    m.to.push_back({toName, "ann@example.org"});
    MessagePart body;
    body.contentType = "text/plain";
    body.data = "Hello\r\n";
    m.bodies.push_back(body);
    return m;
}

// What a reader should see: line breaks and NUL read as blanks.
std::string asRead(std::string s) {
    for (char& c : s)
        if (c == '\r' || c == '\n' || c == '\0') c = ' ';
    return s;
}

} // namespace

TEST(HeaderEncoding, ReadersDecodeWhatWasSet) {
    struct Case {
        const char* name;
        std::string subject, fromName, toName;
        size_t longestLine; // bound on every header line
    };
    const Case cases[] = {
        {"ASCII", "Server DB1 is down", "Wardline Monitor", "Ann", 998},
        {"accented",
         "Gr\xc3\xb6\xc3\x9f"
         "e der Platte C: 95 % voll",
         "J\xc3\xbcrgen M\xc3\xbcller", "Zo\xc3\xab", 78},
        {"Cyrillic and CJK",
         "\xd0\xa1\xd0\xb5\xd1\x80\xd0\xb2\xd0\xb5\xd1\x80 \xe6\x9c\x8d\xe5\x8a\xa1",
         "\xe7\x9b\x91\xe8\xa7\x86", "\xd0\x90\xd0\xbd\xd0\xbd\xd0\xb0", 78},
        {"long accented subject", repeat("caf\xc3\xa9 cr\xc3\xa8me ", 60), "Ops", "Ann", 78},
        {"emoji across word limits", repeat("\xf0\x9f\x94\xa5", 50), "Ops", "Ann", 78},
        {"long ASCII with blanks", repeat("disk nearly full ", 150), "Ops", "Ann", 998},
        {"long ASCII without blanks", std::string(3000, 'x'), repeat("Ops Desk ", 130), "Ann", 998},
        {"line breaks and NUL", std::string("Down\r\nBcc: evil@example.org\0X", 30),
         "Ops\r\nX-Evil: 1", std::string("A\nB", 3), 998},
        {"accented with line break",
         "Gr\xc3\xbc\xc3\x9f"
         "e\r\nBcc: evil@example.org",
         "Ops", "Ann", 78},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MailMessage m = messageWith(c.subject, c.fromName, c.toName);
        writeFile(dir / "msg.eml", ComposeMessage(m));
        ParsedMail p = ParseWithPython(dir / "msg.eml");
        EXPECT_EQ(Value(p, "subject_hex"), Hex(asRead(c.subject)));
        EXPECT_EQ(Value(p, "from_name_hex"), Hex(asRead(c.fromName)));
        EXPECT_EQ(Value(p, "to_names_hex"), Hex(asRead(c.toName)));
        EXPECT_EQ(Value(p, "header_names"),
                  "From,Cc,To,Subject,Date,X-Mailer,X-MSMail-Priority,X-Priority,MIME-Version,"
                  "Content-Type,Content-Transfer-Encoding");
        EXPECT_LE(std::stoul(Value(p, "longest_header_line")), c.longestLine);
        EXPECT_EQ(Value(p, "defects"), "0");
    }
}

TEST(HeaderEncoding, AsciiThatFitsKeepsItsBytes) {
    MailMessage m = messageWith("Server DB1 is down", "Wardline Monitor", "Ann");
    m.organization = "Orvanta";
    std::string text = ComposeMessage(m);
    EXPECT_NE(text.find("\r\nSubject: Server DB1 is down\r\n"), std::string::npos);
    EXPECT_EQ(text.find("From: \"Wardline Monitor\" <ops@example.org>\r\n"), 0u);
    EXPECT_NE(text.find("To: \"Ann\" <ann@example.org>\r\n"), std::string::npos);
    EXPECT_NE(text.find("Organization: \"Orvanta\" \r\n"), std::string::npos);
}

TEST(HeaderEncoding, ShorterFormAndWordLimits) {
    // Mostly ASCII: Q is shorter; all multi-byte: B is shorter.
    std::string q = EncodeWords("Disk C: f\xc3\xbcll", 9);
    EXPECT_EQ(q, "=?utf-8?Q?Disk_C=3A_f=C3=BCll?=");
    std::string b = EncodeWords(repeat("\xe6\x9c\x8d", 10), 9);
    EXPECT_EQ(b.substr(0, 10), "=?utf-8?B?");
    // A name too long for one line and without blanks to fold at goes out
    // as encoded-words, never as one line over the limit.
    EXPECT_EQ(DisplayNamePhrase(std::string(1200, 'n'), 6).substr(0, 10), "=?utf-8?Q?");
    // Every word is at most 75 characters and every line at most 76.
    std::string folded = EncodeWords(repeat("\xc3\xa9t\xc3\xa9 ", 80), 9);
    size_t start = 0, first = true;
    while (start <= folded.size()) {
        size_t end = folded.find("\r\n", start);
        std::string line = folded.substr(start, end == std::string::npos ? end : end - start);
        EXPECT_LE(line.size() + (first ? 9 : 0), 76u) << line;
        EXPECT_LE(line.size() - (first ? 0 : 1), kMaxEncodedWord) << line;
        first = false;
        if (end == std::string::npos) break;
        start = end + 2;
    }
}

// Attachment names: plain ASCII keeps the quoted form; anything
// else goes out in the RFC 2231 form and a reader gets the name back.
TEST(HeaderEncoding, AttachmentNames) {
    struct Case {
        const char* name;
        std::string file;
        std::string expected; // what the reader gets
        bool quoted;          // name="..." as written before
    };
    const Case cases[] = {
        {"ASCII", "report.csv", "report.csv", true},
        {"accented", "r\xc3\xa9sultat.bin", "r\xc3\xa9sultat.bin", false},
        {"quote and blank", "say \"hi\".txt", "say \"hi\".txt", false},
        {"line break", "a\r\nX-Evil: 1.bin", "a  X-Evil: 1.bin", false},
        {"long Cyrillic", repeat("\xd0\xb4\xd0\xb0\xd0\xbd\xd0\xbd\xd1\x8b\xd0\xb5", 20) + ".bin",
         repeat("\xd0\xb4\xd0\xb0\xd0\xbd\xd0\xbd\xd1\x8b\xd0\xb5", 20) + ".bin", false},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::mkdir((dir / "files").c_str(), 0700);
        writeFile(dir / ("files/" + c.file), "payload");
        MailMessage m = messageWith("Files", "Ops", "Ann");
        MessagePart att;
        att.data = dir / ("files/" + c.file);
        att.contentType = "application/octet-stream";
        m.attachments.push_back(att);
        std::string text = ComposeMessage(m);
        EXPECT_EQ(text.find("\r\nX-Evil"), std::string::npos);
        EXPECT_EQ(text.find("\tname=\"" + c.file + "\"\r\n") != std::string::npos, c.quoted);
        writeFile(dir / "msg.eml", text);
        ParsedMail p = ParseWithPython(dir / "msg.eml");
        EXPECT_EQ(Value(p, "attachment"),
                  c.expected + "\tapplication/octet-stream\t" + Hex("payload"));
        EXPECT_LE(std::stoul(Value(p, "longest_header_line")), 998u);
        ::unlink((dir / ("files/" + c.file)).c_str());
    }
}
