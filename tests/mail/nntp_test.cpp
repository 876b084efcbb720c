// News articles: composition, uuencoding and the posting dialogue against
// the scripted peer.
#include "automation/class_registry.h"
#include "mail/news_article.h"
#include "mail/nntp_news.h"
#include "script_server.h"
#include "tests/support/harness.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace wdl::mail;
using wdl::test::ScriptServer;
using wdl::test::Step;

TEST(ComposeArticle, HeadersBodyAndAttachment) {
    wdl::test::TempDir dir;
    std::string data;
    for (int i = 0; i < 100; ++i)
        data += char(i);
    wdl::test::writeFile(dir / "blob.bin", data);
    // The file mode is set explicitly because it reappears as "644" in the begin line checked
    // below.
    chmod((dir / "blob.bin").c_str(), 0644);

    NewsArticle a;
    // The expected Date header below shows how these values come out: "Tue, 4 Feb 2003 9:05:07
    // -0500", with the hour not zero-padded.
    a.date = MessageDate{2003, 2, 4, 2, 9, 5, 7, -500};
    a.subject = "Status";
    a.from = {"Monitor", "mon@example.org"};
    // With a reply address set, Reply-To comes first and reuses the From display name.
    a.replyAddress = "back@example.org";
    a.newsgroups = {"local.test", "local.other"};
    MessagePart body;
    // The 80-character line is longer than the quoted-printable line limit, and the lone "." line
    // must come out dot-stuffed. As expected below, 75 x's go on the first line, the other 5 on
    // the next, and the dot line becomes "..".
    body.data = std::string(80, 'x') + "\r\n.\r\n";
    a.bodies.push_back(body);
    MessagePart att;
    att.data = dir / "blob.bin";
    a.attachments.push_back(att);

    std::string t = ComposeArticle(a);
    const std::string head = "Reply-To: \"Monitor\" <back@example.org>\r\n"
                             "From: \"Monitor\" <mon@example.org>\r\n"
                             "Newsgroups: local.test,local.other\r\n"
                             "Date: Tue, 4 Feb 2003 9:05:07 -0500\r\n"
                             "Subject: Status\r\n\r\n";
    // ASSERT, so the offsets used for the rest of the checks are only taken when the headers
    // match.
    ASSERT_EQ(t.substr(0, head.size()), head);
    // Quoted-printable with a plain break where the long line is cut.
    std::string rest = t.substr(head.size());
    const std::string bodyText = std::string(75, 'x') + "\r\nxxxxx\r\n..\r\n\r\n\r\nbegin ";
    EXPECT_EQ(rest.substr(0, bodyText.size()), bodyText);
    std::string uu = rest.substr(rest.find("begin "));
    std::vector<std::string> lines;
    for (size_t p = 0, n; (n = uu.find('\n', p)) != std::string::npos; p = n + 1)
        lines.push_back(uu.substr(p, n - p));
    // 100 bytes split into 45 + 45 + 10. That gives six lines: begin, two full lines, one 10-byte
    // line, the zero-length "`" line and end.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "begin 644 blob.bin");
    EXPECT_EQ(lines[1][0], 'M'); // 45 bytes
    // One length character plus 15 groups of four characters for 45 bytes: 1 + 60 = 61.
    EXPECT_EQ(lines[1].size(), 61u);
    EXPECT_EQ(lines[2][0], 'M');
    // '*' is 42, which is 32 + 10.
    EXPECT_EQ(lines[3][0], '*'); // 10 bytes
    EXPECT_EQ(lines[4], "`");
    // Lines are split on line feeds alone, so the end line keeps its carriage return.
    EXPECT_EQ(lines[5], "end\r");
    EXPECT_EQ(uu.back(), '\n');
}

TEST(ComposeArticle, UuencodeMatchesAnIndependentDecoder) {
    wdl::test::TempDir dir;
    // These sizes sit around the 45-byte line size: empty, one short line, one byte below and
    // above a full line, exactly two lines, and many lines.
    for (size_t size : {0, 1, 14, 44, 45, 46, 59, 90, 1000}) {
        std::string data;
        for (size_t i = 0; i < size; ++i)
            data += char((i * 131 + 7) & 0xFF);
        wdl::test::writeFile(dir / "f", data);
        std::string uu = UuencodeFile(dir / "f", "f");
        // The encoding must end exactly with "end\r\n".
        ASSERT_EQ(uu.rfind("end\r\n"), uu.size() - 5);
        // Decode: the length character, then groups of four.
        std::string decoded;
        // Decoding starts after the begin line and stops at "end\r". It uses the same
        // length-then-groups rule as the INN test.
        size_t p = uu.find('\n') + 1;
        for (;;) {
            size_t n = uu.find('\n', p);
            std::string line = uu.substr(p, n - p);
            p = n + 1;
            if (line == "end\r") break;
            size_t len = size_t((line[0] - 32) & 63);
            std::string bytes;
            for (size_t i = 1; i + 4 <= line.size(); i += 4) {
                unsigned v[4];
                for (int k = 0; k < 4; ++k)
                    v[k] = unsigned(line[i + k] - 32) & 63;
                bytes += char((v[0] << 2) | (v[1] >> 4));
                bytes += char((v[1] << 4) | (v[2] >> 2));
                bytes += char((v[2] << 6) | v[3]);
            }
            decoded += bytes.substr(0, len);
        }
        EXPECT_EQ(decoded, data) << size;
    }
    // An unreadable file yields an empty string.
    EXPECT_EQ(UuencodeFile(dir / "missing", "x"), "");
}

TEST(NntpDialogue, Conversations) {
    struct Case {
        const char* name;
        std::vector<Step> script;
        int lastError;
        std::vector<std::string> lines;
    };
    // Each case gives the peer's script, the expected LastError and the command lines the peer
    // records. DATA content is read as a message, not as lines. With "201", no POST is sent. After
    // two refusals the client stops without QUIT. A number in parentheses after 441 becomes
    // LastError, and without one the code 441 itself is kept.
    const Case cases[] = {
        {"posted",
         {Step("", {"200 welcome\r\n"}), Step("POST", {"340 go\r\n"}),
          Step("<DATA>", {"240 ok\r\n"}), Step("QUIT", {"205 bye\r\n"})},
         0,
         {"POST", "QUIT"}},
        {"posting not allowed", {Step("", {"201 read only\r\n"})}, 201, {}},
        {"POST refused twice",
         {Step("", {"200 hi\r\n"}), Step("POST", {"440 no\r\n"}), Step("POST", {"440 no\r\n"})},
         440,
         {"POST", "POST"}},
        {"POST accepted the second time",
         {Step("", {"200 hi\r\n"}), Step("POST", {"500 what\r\n"}), Step("POST", {"340 go\r\n"}),
          Step("<DATA>", {"240 ok\r\n"}), Step("QUIT", {"205 bye\r\n"})},
         0,
         {"POST", "POST", "QUIT"}},
        {"441 with a number in parentheses",
         {Step("", {"200 hi\r\n"}), Step("POST", {"340 go\r\n"}),
          Step("<DATA>", {"441 rejected (437) duplicate\r\n"}), Step("QUIT", {"205 bye\r\n"})},
         437,
         {"POST", "QUIT"}},
        {"441 without a number",
         {Step("", {"200 hi\r\n"}), Step("POST", {"340 go\r\n"}),
          Step("<DATA>", {"441 rejected (none)\r\n"}), Step("QUIT", {"205 bye\r\n"})},
         441,
         {"POST", "QUIT"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptServer server(c.script);
        NntpNews news;
        news.SetHostName("127.0.0.1");
        news.SetHostPort(server.port());
        // A short reply timeout keeps the failing dialogues quick.
        news.connection().replyTimeout = std::chrono::milliseconds(1500);
        news.AddTo("local.test");
        news.AddTo("local.other");
        news.SetSubject("Hi");
        news.Send();
        // finish joins the peer's thread, so lines() and message() are not read while that thread
        // may still write them.
        server.finish();
        EXPECT_EQ(news.LastError(), c.lastError);
        EXPECT_EQ(server.lines(), c.lines);
        if (c.lastError == 0) {
            // The host name stood in for the missing sender name.
            EXPECT_NE(server.message().find("From: \"127.0.0.1\" <>\r\n"), std::string::npos);
            EXPECT_NE(server.message().find("Newsgroups: local.test,local.other\r\n"),
                      std::string::npos);
        }
    }
}

TEST(NntpNewsObject, ValidationAndDispatchIds) {
    NntpNews n;
    // A fresh object reports port 119 and returns 7 from Send. After Clear and one newsgroup, an
    // unreadable attachment makes Send return 9.
    EXPECT_EQ(n.HostPort(), 119);
    n.Send();
    EXPECT_EQ(n.LastError(), 7);
    n.Clear();
    n.AddTo("local.test");
    n.AddAttachment("/nonexistent/file");
    n.Send();
    EXPECT_EQ(n.LastError(), 9);
    // These are the dispatch ids each member name must resolve to; no member here maps to 8.
    const std::pair<const char*, int> ids[] = {
        {"HostName", 1},       {"HostPort", 2}, {"FromAddress", 3}, {"FromName", 4},
        {"ReplyAddress", 5},   {"Subject", 6},  {"Version", 7},     {"LastError", 9},
        {"AddTo", 0xa},        {"Clear", 0xb},  {"Send", 0xc},      {"Body", 0xd},
        {"AddAttachment", 0xe}};
    for (const auto& [name, id] : ids) {
        int32_t got = -1;
        EXPECT_EQ(n.GetIDsOfNames(name, got), 0);
        EXPECT_EQ(got, id) << name;
    }
    wdl::automation::DispatchPtr obj;
    // The object can be created both by its name and by its class id string.
    EXPECT_EQ(wdl::automation::CreateObject("Orvanta.NntpNews.1", obj), 0);
    EXPECT_EQ(wdl::automation::CreateObject("{13dd0259-c20e-4867-b6a4-fdc4c225114e}", obj), 0);
}
