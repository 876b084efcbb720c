// An article posted to a real INN on a loopback port and read back over
// NNTP. The server runs from a private configuration in a temporary
// directory (its own spool, database, run and log directories).
#include "mail/nntp_news.h"
#include "tests/support/harness.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

using namespace wdl::test;

namespace {

const char* const kInnBin = "/usr/lib/news/bin";

// Builds a private INN setup in a temporary directory, runs innd attached to proc_, and stops it
// again through ctlinnd in the destructor.
class Inn {
  public:
    Inn() : dir_("wdlinn") {
        port_ = freePort();
        const std::string r = dir_.path();
        ::chmod(r.c_str(), 0755);
        for (const char* d :
             {"etc", "db", "run", "spool", "spool/articles", "spool/overview", "spool/incoming",
              "spool/incoming/tmp", "spool/outgoing", "spool/archive", "log", "http"})
            ::mkdir((r + "/" + d).c_str(), 0755);
        // The packaged configuration files are copied first, so everything that is not overridden
        // below comes from them. inn.conf is then rewritten.
        std::system(("cp -r /etc/news/. " + r + "/etc/").c_str());
        // The packaged settings with every path, the port and the names made private.
        std::ifstream in("/etc/news/inn.conf");
        std::ostringstream conf;
        const std::string overridden[] = {
            "pathetc",     "pathdb",       "pathrun",       "pathspool",     "pathlog",
            "pathtmp",     "patharticles", "pathoverview",  "pathincoming",  "pathoutgoing",
            "patharchive", "pathhttp",     "port",          "nnrpdpostport", "pathhost",
            "domain",      "doinnwatch",   "status",        "timer",         "docnfsstat",
            "htmlstatus",  "bindaddress",  "nnrpdloadlimit"};
        // A line is dropped when it begins with an overridden key and a colon; rfind at position 0
        // is a prefix test. For example "port: 119" is dropped, and the replacement lines are
        // appended after the loop.
        for (std::string line; std::getline(in, line);) {
            bool skip = false;
            for (const auto& key : overridden)
                if (line.rfind(key + ":", 0) == 0) skip = true;
            if (!skip) conf << line << "\n";
        }
        // port and nnrpdpostport get the same free port, so reading and posting both go to the one
        // innd listener.
        const std::string p = std::to_string(port_);
        conf << "pathetc: " << r << "/etc\npathdb: " << r << "/db\npathrun: " << r
             << "/run\npathspool: " << r << "/spool\npathlog: " << r << "/log\npathtmp: " << r
             << "/spool/incoming/tmp\npatharticles: " << r << "/spool/articles\npathoverview: " << r
             << "/spool/overview\npathincoming: " << r << "/spool/incoming\npathoutgoing: " << r
             << "/spool/outgoing\npatharchive: " << r << "/spool/archive\npathhttp: " << r
             << "/http\nport: " << p << "\nnnrpdpostport: " << p
             << "\nbindaddress: 127.0.0.1\npathhost: test.localdomain\ndomain: localdomain\n"
                "doinnwatch: false\nstatus: 0\ntimer: 0\ndocnfsstat: false\nhtmlstatus: false\n"
                // A busy test machine must not turn readers away.
                "nnrpdloadlimit: 0\n";
        writeFile(r + "/etc/inn.conf", conf.str());
        // No peers: loopback clients are readers and may post.
        writeFile(r + "/etc/incoming.conf", "streaming: true\nmax-connections: 8\n");
        // Each active line holds a group, its high and low article numbers, and a flag; 'y' groups
        // accept posts. High 0 with low 1 means the group is empty, so the first article posted
        // gets number 1, which the test fetches with ARTICLE 1.
        writeFile(r + "/db/active", "local.test 0000000000 0000000001 y\n"
                                    "local.other 0000000000 0000000001 y\n"
                                    "control 0000000000 0000000001 n\n"
                                    "control.cancel 0000000000 0000000001 n\n"
                                    "junk 0000000000 0000000001 n\n");
        writeFile(r + "/db/newsgroups", "local.test\tTest group\nlocal.other\tOther group\n");
        // history and active.times start empty. makedbz below builds the history database files
        // from that empty history.
        writeFile(r + "/db/history", "");
        writeFile(r + "/db/active.times", "");
        env_ = {{"INNCONF", r + "/etc/inn.conf"}};
        // The tree is given to user news, and makedbz runs as news, so the files it creates belong
        // to news too.
        std::system(("chown -R news:news " + r).c_str());
        std::string makedbz = "cd " + r + "/db && su news -s /bin/sh -c 'INNCONF=" + r +
                              "/etc/inn.conf " + kInnBin + "/makedbz -i -o'";
        // If makedbz fails, the constructor returns with started_ false. innd is never launched,
        // and the test stops at its started() check, printing the log.
        if (std::system(makedbz.c_str()) != 0) return;
        // innd runs in the foreground under proc_, with its output in innd.log. started_ needs
        // both the launch and the port answering within 20 s.
        started_ =
            proc_.start({std::string(kInnBin) + "/innd", "-d", "-f"}, env_, r + "/innd.log") &&
            waitForPort(port_, std::chrono::seconds(20));
    }
    // Shutdown runs only for a started server: ctlinnd gets 15 s to ask innd to stop, then innd
    // gets 10 s to exit.
    ~Inn() {
        if (started_) {
            ChildProcess ctl;
            if (ctl.start({std::string(kInnBin) + "/ctlinnd", "-t", "10", "shutdown", "test"},
                          env_))
                ctl.wait(std::chrono::seconds(15));
            proc_.wait(std::chrono::seconds(10));
        }
    }
    bool started() const { return started_; }
    int port() const { return port_; }
    std::string log() const { return readFile(dir_ / "innd.log"); }

  private:
    TempDir dir_;
    int port_ = 0;
    std::map<std::string, std::string> env_;
    ChildProcess proc_;
    bool started_ = false;
};

// A minimal reader: sends commands, reads lines and multi-line blocks.
class Reader {
  public:
    // Connects once to the loopback port. ok_ records whether connect succeeded, and the
    // destructor closes fd_ either way.
    explicit Reader(int port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(uint16_t(port));
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ok_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
    }
    ~Reader() { ::close(fd_); }
    bool ok() const { return ok_; }
    // Returns one line including its "\n" and keeps any later bytes in buf_ for the next call. An
    // empty result means 20 s of silence, a closed connection or an error, since a real line
    // always holds at least "\n".
    std::string line() {
        for (;;) {
            auto lf = buf_.find('\n');
            if (lf != std::string::npos) {
                std::string l = buf_.substr(0, lf + 1);
                buf_.erase(0, lf + 1);
                return l;
            }
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 20000) <= 0) return "";
            char b[4096];
            ssize_t n = ::recv(fd_, b, sizeof b, 0);
            if (n <= 0) return "";
            buf_.append(b, size_t(n));
        }
    }
    std::string command(const std::string& c) {
        ::send(fd_, c.data(), c.size(), MSG_NOSIGNAL);
        return line();
    }
    // Reads up to the ".\r\n" terminator, or until line() fails. A leading doubled dot loses one
    // dot, so the body's "..\r\n" comes back as ".\r\n".
    std::string block() {
        std::string out;
        for (std::string l = line(); !l.empty() && l != ".\r\n"; l = line())
            out += l.rfind("..", 0) == 0 ? l.substr(1) : l;
        return out;
    }

  private:
    int fd_ = -1;
    bool ok_ = false;
    std::string buf_;
};

// Decodes the uuencoded block of an article (lines now end in "\r\n").
std::string uudecode(const std::string& article) {
    std::string out;
    // The begin line must follow a line feed. Its remainder, the mode and the file name, is
    // skipped by jumping past the next line feed. If begin or end is missing, a marker string is
    // returned so the comparison fails visibly.
    size_t p = article.find("\nbegin ");
    if (p == std::string::npos) return "<no begin line>";
    p = article.find('\n', p + 1) + 1;
    for (;;) {
        size_t n = article.find('\n', p);
        if (n == std::string::npos) return "<no end line>";
        std::string line = article.substr(p, n - p);
        p = n + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line == "end") return out;
        if (line.empty()) continue;
        // The first character encodes the byte count as (c - 32) & 63: 'M' gives 45, and '`' (96)
        // gives 0.
        size_t len = size_t((line[0] - 32) & 63);
        std::string bytes;
        // Each group of four characters carries 24 bits, giving three bytes. The decoded bytes are
        // cut to the stated length, because the last group can be padded: a 14-byte line has five
        // groups, which yield 15 bytes, and one is dropped.
        for (size_t i = 1; i + 4 <= line.size(); i += 4) {
            unsigned v[4];
            for (int k = 0; k < 4; ++k)
                v[k] = unsigned(line[i + k] - 32) & 63;
            bytes += char((v[0] << 2) | (v[1] >> 4));
            bytes += char((v[1] << 4) | (v[2] >> 2));
            bytes += char((v[2] << 6) | v[3]);
        }
        out += bytes.substr(0, len);
    }
}

} // namespace

TEST(RealInn, PostedArticleCanBeReadBack) {
    // The test is skipped unless it runs as root and innd is installed.
    if (!isRoot() || findProgram(std::string(kInnBin) + "/innd").empty())
        GTEST_SKIP() << "needs root and INN (scripts/bootstrap installs inn2)";
    Inn inn;
    ASSERT_TRUE(inn.started()) << inn.log();

    TempDir files;
    std::string data;
    // 104 bytes: two full lines and a 14-byte line, whose length character is a full stop.
    for (int i = 0; i < 104; ++i)
        data += char(i * 3);
    writeFile(files / "data.bin", data);
    wdl::mail::NntpNews news;
    news.SetHostName("127.0.0.1");
    news.SetHostPort(inn.port());
    news.SetFromAddress("monitor@example.org");
    news.SetSubject("Nightly report");
    // The lone "." line in the body must survive dot-stuffing on the way in and its removal on the
    // way out; the check below expects it unchanged.
    news.SetBody("All checks passed.\r\n.\r\nEnd of report.\r\n");
    news.AddTo("local.test");
    news.AddTo("local.other");
    news.AddAttachment(files / "data.bin");
    news.Send();
    ASSERT_EQ(news.LastError(), 0) << inn.log();

    // Both groups are read, each on a fresh connection. The article was posted to both, so each
    // group holds it as article 1.
    for (const char* group : {"local.test", "local.other"}) {
        Reader reader(inn.port());
        ASSERT_TRUE(reader.ok());
        EXPECT_EQ(reader.line().substr(0, 3), "200");
        // In "211 1", the first number after the code is the group's article count, here one.
        EXPECT_EQ(reader.command("GROUP " + std::string(group) + "\r\n").substr(0, 5), "211 1");
        ASSERT_EQ(reader.command("ARTICLE 1\r\n").substr(0, 3), "220");
        std::string article = reader.block();
        EXPECT_NE(article.find("Subject: Nightly report\r\n"), std::string::npos) << article;
        // No FromName is set, so the host name appears as the display name.
        EXPECT_NE(article.find("From: \"127.0.0.1\" <monitor@example.org>\r\n"), std::string::npos);
        EXPECT_NE(article.find("Newsgroups: local.test,local.other\r\n"), std::string::npos);
        EXPECT_NE(article.find("\r\n\r\nAll checks passed.\r\n.\r\nEnd of report.\r\n"),
                  std::string::npos)
            << article;
        // EXPECT_TRUE is used instead of EXPECT_EQ so a failure prints only the decoded size, not
        // the binary data.
        EXPECT_TRUE(uudecode(article) == data) << uudecode(article).size();
        EXPECT_NE(article.find(" data.bin\r\n"), std::string::npos);
        reader.command("QUIT\r\n");
    }
}
