// Mail sent through a real MTA (OpenSMTPD on a loopback port, delivering
// into a maildir) and read back with Python's email package: once from C++
// through the automation layer, once from a C program through the C entry
// point.
#include "automation/class_registry.h"
#include "mail_fixtures.h"
#include "tests/support/harness.h"
#include "tests/support/mail_peer.h"

#include <gtest/gtest.h>

#include <random>

using namespace wdl::automation;
using namespace wdl::test;
using namespace wdl::mailtest;

namespace {

// One private OpenSMTPD: every recipient is delivered to the maildir as the
// unprivileged user "nobody". The daemon keeps a fixed spool and control
// socket, so these tests run one at a time.
class Smtpd {
  public:
    // Picks a free port, writes a configuration listening on it and starts the daemon in the
    // foreground with its output in smtpd.log; started_ is true only if the process starts and the
    // port then accepts connections within 20 seconds.
    Smtpd() : dir_("wdlsmtpd") {
        port_ = freePort();
        const std::string conf =
            WriteOpenSmtpdConfig(dir_, "127.0.0.1 port " + std::to_string(port_));
        started_ = proc_.start({findProgram("smtpd"), "-d", "-f", conf}, {}, dir_ / "smtpd.log") &&
                   waitForPort(port_, std::chrono::seconds(20));
    }
    bool started() const { return started_; }
    int port() const { return port_; }
    std::string log() const { return readFile(dir_ / "smtpd.log"); }

    // Waits for `count` delivered messages and returns their paths.
    std::vector<std::string> delivered(size_t count) {
        return WaitForMessages(OpenSmtpdMaildir(dir_), count, std::chrono::seconds(30));
    }

  private:
    TempDir dir_;
    int port_ = 0;
    ChildProcess proc_;
    bool started_ = false;
};

std::string randomBinary(size_t n) {
    // The fixed seed gives the same bytes on every run; keeping the low eight bits of each draw
    // covers every byte value, NUL, CR and LF included.
    std::mt19937 gen(42);
    std::string s(n, '\0');
    for (char& c : s)
        c = char(gen() & 0xFF);
    return s;
}

class RealMta : public ::testing::Test {
  protected:
    // The skip comes before the daemon is made, so no port is taken and no process is started
    // without root or OpenSMTPD; a daemon that fails to start stops the test and shows its log.
    void SetUp() override {
        if (!isRoot() || findProgram("smtpd").empty())
            GTEST_SKIP() << "needs root and OpenSMTPD (scripts/bootstrap installs it)";
        smtpd_ = std::make_unique<Smtpd>();
        ASSERT_TRUE(smtpd_->started()) << smtpd_->log();
    }
    std::unique_ptr<Smtpd> smtpd_;
};

HRESULT put(IDispatch& o, const char* name, Variant v) {
    std::vector<Variant> args{std::move(v)};
    return InvokeByName(o, name, DISPATCH_PROPERTYPUT, args, nullptr);
}

HRESULT call(IDispatch& o, const char* name, std::vector<Variant> args = {}) {
    Variant r;
    return InvokeByName(o, name, DISPATCH_METHOD, args, &r);
}

} // namespace

TEST_F(RealMta, CppProgramSendsBodyAndBinaryAttachment) {
    TempDir files;
    const std::string binary = randomBinary(5000);
    writeFile(files / "payload.bin", binary);
    // A line holding only a dot would end the DATA section if sent unchanged, so its arrival tests
    // dot handling; the non-ASCII letters test the charset.
    const std::string body = "Disk C: is full.\r\n.\r\nA line with a dot above.\r\n"
                             "Gr\xc3\xbc\xc3\x9f"
                             "e, the monitoring service, and some more text.\r\n";

    DispatchPtr mail;
    ASSERT_EQ(CreateObject("Orvanta.SmtpMail", mail), S_OK);
    put(*mail, "HostName", Variant("127.0.0.1"));
    put(*mail, "HostPort", Variant(int32_t(smtpd_->port())));
    put(*mail, "FromAddress", Variant("monitor@example.org"));
    put(*mail, "FromName", Variant("Wardline Monitor"));
    put(*mail, "Subject", Variant("Server DB1 is down"));
    put(*mail, "Body", Variant(body));
    call(*mail, "AddTo", {Variant("ann@example.org"), Variant("Ann")});
    call(*mail, "AddCc", {Variant("bob@example.net"), Variant("")});
    call(*mail, "AddBcc", {Variant("hidden@example.com"), Variant("")});
    call(*mail, "AddAttachment", {Variant(files / "payload.bin")});
    // Besides the HRESULT of Send, LastError must be 0; this file has no property getter helper,
    // so it calls InvokeByName directly.
    ASSERT_EQ(call(*mail, "Send"), S_OK);
    std::vector<Variant> none;
    Variant lastError;
    InvokeByName(*mail, "LastError", DISPATCH_PROPERTYGET, none, &lastError);
    ASSERT_EQ(lastError.integer(), 0) << smtpd_->log();

    // One copy per recipient, Bcc included; all three carry the same text.
    auto delivered = smtpd_->delivered(3);
    ASSERT_EQ(delivered.size(), 3u) << smtpd_->log();
    // Each copy must show To and Cc exactly as set, so the Bcc address appears in neither header.
    for (const std::string& file : delivered) {
        ParsedMail p = ParseWithPython(file);
        EXPECT_EQ(Value(p, "subject"), "Server DB1 is down");
        EXPECT_EQ(Value(p, "from"), "monitor@example.org");
        EXPECT_EQ(Value(p, "to"), "ann@example.org");
        EXPECT_EQ(Value(p, "cc"), "bob@example.net");
        // The attachment makes the message multipart/mixed; the body is compared in hex against
        // the sent text passed through UnixLines and must be labelled utf-8.
        EXPECT_EQ(Value(p, "multipart"), "multipart/mixed");
        EXPECT_EQ(Value(p, "body"), Hex(UnixLines(body)));
        EXPECT_EQ(Value(p, "body_charset"), "utf-8");
        // Byte for byte (compared quietly: the hex is long).
        EXPECT_TRUE(Value(p, "attachment") ==
                    "payload.bin\tapplication/octet-stream\t" + Hex(binary))
            << Value(p, "attachment").substr(0, 80);
    }
}

TEST_F(RealMta, CProgramSendsThroughTheCEntryPoint) {
    TempDir files;
    const std::string text = "name;value\r\nalpha;1\r\n";
    writeFile(files / "report.csv", text);
    ChildProcess program;
    // The C program takes host, port, sender, recipient and attachment path as arguments; its
    // output goes to out.txt, which is shown if it fails.
    ASSERT_TRUE(program.start({binDir() + "/../tests/mail_send_c", "127.0.0.1",
                               std::to_string(smtpd_->port()), "c@example.org",
                               "receiver@example.org", files / "report.csv"},
                              {}, files / "out.txt"));
    // The exit code must be 0 within 120 seconds, and the program prints the LastError and Version
    // it read.
    EXPECT_EQ(program.wait(std::chrono::seconds(120)), 0) << readFile(files / "out.txt");
    EXPECT_NE(readFile(files / "out.txt").find("LastError=0 Version=2.1"), std::string::npos);

    auto delivered = smtpd_->delivered(1);
    ASSERT_EQ(delivered.size(), 1u) << smtpd_->log();
    ParsedMail p = ParseWithPython(delivered[0]);
    // Subject and body are not passed in, so these values come from the C program itself.
    EXPECT_EQ(Value(p, "subject"), "Sent from C");
    EXPECT_EQ(Value(p, "from"), "c@example.org");
    EXPECT_EQ(Value(p, "to"), "receiver@example.org");
    EXPECT_EQ(Value(p, "body"), Hex("Hello from a C program.\nSecond line.\n"));
    // The attachment value is tab-separated: the file name before the first tab, the content in
    // hex after the last one.
    auto att = Value(p, "attachment");
    EXPECT_EQ(att.substr(0, att.find('\t')), "report.csv");
    EXPECT_EQ(att.substr(att.rfind('\t') + 1), Hex(UnixLines(text)));
}
