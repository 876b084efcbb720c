// SMTP conversations against the scripted peer: each case lists what the
// server says, what the client must send, and the error the object ends with.
#include "mail/encoders.h"
#include "mail/smtp_connection.h"
#include "mail/smtp_mail.h"
#include "script_server.h"
#include "tests/support/harness.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

using namespace wdl::mail;
using wdl::test::ScriptServer;
using wdl::test::Step;

namespace {

// The expected EHLO and HELO lines are built from the same name the client announces, so the cases
// match on whatever machine runs them.
const std::string kHost = SmtpConnection::ComputerName();

// One scripted conversation, written as an aggregate: cases give name, script, lastError and
// clientLines in order and may stop there, leaving the later fields at these defaults.
struct Dialogue {
    const char* name;
    std::vector<Step> script;
    int lastError;
    // Compared with the peer's lines() as a whole, so an extra, missing or reordered command fails
    // the case.
    std::vector<std::string> clientLines; // every line the client sent, in order
    // Empty means mailTo sets no account name or password.
    std::string account = "";
    // An empty sender is allowed; the "empty sender" case expects no MAIL FROM line at all.
    std::string from = "ops@example.org";
    // How many of the three fixed addresses in mailTo are added, so it must stay between 0 and 3.
    int recipients = 1;
    // LastErrorText, when given: it quotes the reply that refused, not the
    // reply to the QUIT after it.
    std::string errorText = "";
};

// Builds the object the cases send from; every case uses the same subject and body and connects to
// the loopback peer by address.
std::shared_ptr<SmtpMail> mailTo(int port, const Dialogue& d) {
    auto m = std::make_shared<SmtpMail>();
    m->SetHostName("127.0.0.1");
    m->SetHostPort(port);
    // Short enough that cases where the peer stays silent, such as "no answer to DATA", end
    // quickly with -1.
    m->connection().replyTimeout = std::chrono::milliseconds(1500);
    m->SetFromAddress(d.from);
    m->SetSubject("Test");
    m->SetBody("Hello");
    // Only the account name varies; the password is always "s3cret", which the AUTH cases expect
    // in base64.
    if (!d.account.empty()) {
        m->SetAccountName(d.account);
        m->SetAccountPassword("s3cret");
    }
    // Recipients go in a, b, c order, which is the order of the RCPT TO lines in the expected
    // client lines.
    const char* rcpt[] = {"a@example.org", "b@example.org", "c@example.org"};
    for (int i = 0; i < d.recipients; ++i)
        m->AddTo(rcpt[i], "");
    return m;
}

// The peer's side of a successful exchange from MAIL to QUIT; the "<DATA>" step carries the reply
// to the message content.
std::vector<Step> happyTail() {
    return {{"MAIL FROM: <ops@example.org>", {"250 ok\r\n"}},
            {"RCPT TO: <a@example.org>", {"250 ok\r\n"}},
            {"DATA", {"354 go\r\n"}},
            {"<DATA>", {"250 queued\r\n"}},
            {"QUIT", {"221 bye\r\n"}}};
}

// Takes the left list by value and appends to it, so a case can be written as greeting steps +
// happyTail() without naming temporaries.
std::vector<Step> operator+(std::vector<Step> a, const std::vector<Step>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The client lines that match happyTail; the message content has no entry, only the DATA command
// does.
const std::vector<std::string> kHappyLines = {"MAIL FROM: <ops@example.org>",
                                              "RCPT TO: <a@example.org>", "DATA", "QUIT"};

// Same append for line lists, used as "{ehlo} + kHappyLines".
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Runs one case: the object sends, and the peer saw exactly the lines.
void expectDialogue(const Dialogue& d) {
    // Names the case in every failure message from the checks below.
    SCOPED_TRACE(d.name);
    // Each case gets its own peer, so steps left over from one case cannot leak into the next.
    ScriptServer server(d.script);
    auto mail = mailTo(server.port(), d);
    mail->Send();
    // Comes after Send and before the peer's record is read, so the checks below see the whole
    // conversation.
    server.finish();
    EXPECT_EQ(mail->LastError(), d.lastError);
    // The text is checked only for cases that set errorText; the others check the code alone.
    if (!d.errorText.empty()) EXPECT_EQ(mail->LastErrorText(), d.errorText);
    EXPECT_EQ(server.lines(), d.clientLines);
    // The streamed message is evaluated only on failure, so front() is called only when the list
    // is non-empty.
    EXPECT_TRUE(server.mismatches().empty()) << server.mismatches().front();
}

} // namespace

TEST(SmtpDialogue, Conversations) {
    const std::string ehlo = "EHLO " + kHost, helo = "HELO " + kHost;
    // Worked cases: with recipients refused 550, 250, 550 the send still ends at 0 because one was
    // accepted, while 550, 551, 550 ends at 550 and sends QUIT instead of DATA; a 535 to the user
    // name skips the password line and goes straight to MAIL FROM; three 530 replies to MAIL end
    // at 530; replies split into pieces, with pauses, must still be joined into whole lines.
    const Dialogue cases[] = {
        {"plain success",
         std::vector<Step>{{"", {"220 hi\r\n"}}, {"EHLO", {"250 ok\r\n"}}} + happyTail(), 0,
         std::vector<std::string>{ehlo} + kHappyLines},
        {"554 greeting ends at once", {{"", {"554 go away\r\n"}}}, 200, {}},
        {"502 to EHLO falls back to HELO and skips authentication",
         std::vector<Step>{
             {"", {"220 hi\r\n"}}, {"EHLO", {"502 no\r\n"}}, {"HELO", {"250 ok\r\n"}}} +
             happyTail(),
         0, std::vector<std::string>{ehlo, helo} + kHappyLines, "user"},
        {"HELO refused",
         {{"", {"220 hi\r\n"}}, {"EHLO", {"502 no\r\n"}}, {"HELO", {"501 no\r\n"}}},
         201,
         {ehlo, helo}},
        {"AUTH LOGIN",
         std::vector<Step>{{"", {"220 hi\r\n"}},
                           {"EHLO", {"250-hi\r\n250 AUTH LOGIN\r\n"}},
                           {"AUTH LOGIN", {"334 VXNlcm5hbWU6\r\n"}},
                           {EncodeBase64("user"), {"334 UGFzc3dvcmQ6\r\n"}},
                           {EncodeBase64("s3cret"), {"235 welcome\r\n"}}} +
             happyTail(),
         0,
         std::vector<std::string>{ehlo, "AUTH LOGIN", EncodeBase64("user"),
                                  EncodeBase64("s3cret")} +
             kHappyLines,
         "user"},
        {"authentication rejected does not stop the send",
         std::vector<Step>{{"", {"220 hi\r\n"}},
                           {"EHLO", {"250 ok\r\n"}},
                           {"AUTH LOGIN", {"334 VXNlcm5hbWU6\r\n"}},
                           {EncodeBase64("user"), {"535 bad\r\n"}}} +
             happyTail(),
         0, std::vector<std::string>{ehlo, "AUTH LOGIN", EncodeBase64("user")} + kHappyLines,
         "user"},
        {"empty sender sends no MAIL FROM",
         {{"", {"220 hi\r\n"}},
          {"EHLO", {"250 ok\r\n"}},
          {"RCPT", {"250 ok\r\n"}},
          {"DATA", {"354 go\r\n"}},
          {"<DATA>", {"250 ok\r\n"}},
          {"QUIT", {"221 bye\r\n"}}},
         0,
         {ehlo, "RCPT TO: <a@example.org>", "DATA", "QUIT"},
         "",
         ""},
        {"two of three recipients refused still send",
         {{"", {"220 hi\r\n"}},
          {"EHLO", {"250 ok\r\n"}},
          {"MAIL", {"250 ok\r\n"}},
          {"RCPT", {"550 no\r\n"}},
          {"RCPT", {"250 ok\r\n"}},
          {"RCPT", {"550 no\r\n"}},
          {"DATA", {"354 go\r\n"}},
          {"<DATA>", {"250 ok\r\n"}},
          {"QUIT", {"221 bye\r\n"}}},
         0,
         {ehlo, "MAIL FROM: <ops@example.org>", "RCPT TO: <a@example.org>",
          "RCPT TO: <b@example.org>", "RCPT TO: <c@example.org>", "DATA", "QUIT"},
         "",
         "ops@example.org",
         3},
        {"all three recipients refused",
         {{"", {"220 hi\r\n"}},
          {"EHLO", {"250 ok\r\n"}},
          {"MAIL", {"250 ok\r\n"}},
          {"RCPT", {"550 no\r\n"}},
          {"RCPT", {"551 no\r\n"}},
          {"RCPT", {"550 no\r\n"}},
          {"QUIT", {"221 bye\r\n"}}},
         550,
         {ehlo, "MAIL FROM: <ops@example.org>", "RCPT TO: <a@example.org>",
          "RCPT TO: <b@example.org>", "RCPT TO: <c@example.org>", "QUIT"},
         "",
         "ops@example.org",
         3,
         "server replied 550: 550 no"},
        {"sender refused",
         {{"", {"220 hi\r\n"}},
          {"EHLO", {"250 ok\r\n"}},
          {"MAIL", {"553 no\r\n"}},
          {"QUIT", {"221 bye\r\n"}}},
         553,
         {ehlo, "MAIL FROM: <ops@example.org>", "QUIT"}},
        {"530 loop ends after three attempts",
         {{"", {"220 hi\r\n"}},
          {"EHLO", {"250 ok\r\n"}},
          {"MAIL", {"530 auth first\r\n"}},
          {"MAIL", {"530 auth first\r\n"}},
          {"MAIL", {"530 auth first\r\n"}},
          {"QUIT", {"221 bye\r\n"}}},
         530,
         {ehlo, "MAIL FROM: <ops@example.org>", "MAIL FROM: <ops@example.org>",
          "MAIL FROM: <ops@example.org>", "QUIT"}},
        {"no answer to DATA",
         {{"", {"220 hi\r\n"}},
          {"EHLO", {"250 ok\r\n"}},
          {"MAIL", {"250 ok\r\n"}},
          {"RCPT", {"250 ok\r\n"}},
          {"DATA", {}}},
         -1,
         {ehlo, "MAIL FROM: <ops@example.org>", "RCPT TO: <a@example.org>", "DATA"}},
        {"message refused after transfer",
         {{"", {"220 hi\r\n"}},
          {"EHLO", {"250 ok\r\n"}},
          {"MAIL", {"250 ok\r\n"}},
          {"RCPT", {"250 ok\r\n"}},
          {"DATA", {"354 go\r\n"}},
          {"<DATA>", {"552 too big\r\n"}},
          {"QUIT", {"221 bye\r\n"}}},
         552,
         std::vector<std::string>{ehlo} + kHappyLines,
         "",
         "ops@example.org",
         1,
         "server replied 552: 552 too big"},
        {"failing QUIT after success leaves no error",
         {{"", {"220 hi\r\n"}},
          {"EHLO", {"250 ok\r\n"}},
          {"MAIL", {"250 ok\r\n"}},
          {"RCPT", {"250 ok\r\n"}},
          {"DATA", {"354 go\r\n"}},
          {"<DATA>", {"250 ok\r\n"}},
          {"QUIT", {"500 what\r\n"}}},
         0,
         std::vector<std::string>{ehlo} + kHappyLines},
        {"replies in pieces",
         {{"", {"2", "20 hi", "\r", "\n"}, 50},
          {"EHLO", {"250-first\r\n", "250-second\r\n", "250 last\r\n"}, 200},
          {"MAIL", {"25", "0 ok\r\n"}, 50},
          {"RCPT", {"250 ok\r\n"}},
          {"DATA", {"354 go\r\n"}},
          {"<DATA>", {"250 ok\r\n"}},
          {"QUIT", {"221 bye\r\n"}}},
         0,
         std::vector<std::string>{ehlo} + kHappyLines},
    };
    // Each case runs on its own peer through expectDialogue.
    for (const Dialogue& d : cases)
        expectDialogue(d);
}

// AUTH exchanges as servers word them: each case gives the EHLO reply, the
// challenges (decoded) the server sends, what follows, and the lines the
// client must send. The account is "user" with the password "s3cret".
TEST(SmtpDialogue, AuthExchanges) {
    // Only EHLO is needed here: every case gets a valid EHLO reply.
    const std::string ehlo = "EHLO " + kHost;
    // The base64 forms of the account and password that mailTo sets; the client must send these as
    // the LOGIN answers.
    const std::string user = EncodeBase64("user"), pass = EncodeBase64("s3cret");
    // LOGIN challenges travel in base64 after 334, so each wording under test is encoded here
    // before the peer sends it.
    auto challenge = [](const std::string& text) { return "334 " + EncodeBase64(text) + "\r\n"; };
    // A LOGIN exchange with the given two challenge wordings, answered user then password,
    // followed by a normal send.
    auto login = [&](const std::string& first, const std::string& second) {
        return std::vector<Step>{{"", {"220 hi\r\n"}},
                                 {"EHLO", {"250-hi\r\n250 AUTH LOGIN\r\n"}},
                                 {"AUTH LOGIN", {challenge(first)}},
                                 {user, {challenge(second)}},
                                 {pass, {"235 welcome\r\n"}}} +
               happyTail();
    };
    // The lines the client must send for any LOGIN exchange answered in the usual order.
    const std::vector<std::string> loginLines =
        std::vector<std::string>{ehlo, "AUTH LOGIN", user, pass} + kHappyLines;
    // The PLAIN response is NUL, "user", NUL, "s3cret": 1 + 4 + 1 + 6 = 12 bytes; the explicit
    // length keeps the NULs, which the literal alone would end at.
    const std::string plain = EncodeBase64(std::string("\0user\0s3cret", 12));
    // The client answers by challenge word, not by turn: "Password:" first gets the password
    // first; unknown wordings fall back to position; a third challenge gets "*" and a hang-up
    // after it ends at 334; LOGIN is chosen when both mechanisms are listed, and "AUTH=PLAIN"
    // counts as a listing.
    const Dialogue cases[] = {
        {"Username: and Password:", login("Username:", "Password:"), 0, loginLines, "user"},
        {"the SASL wording with NUL",
         login(std::string("User Name\0", 10), std::string("Password\0", 9)), 0, loginLines,
         "user"},
        {"lower case with blanks", login("  username ", "password"), 0, loginLines, "user"},
        {"unknown wording answered by position", login("Who are you?", "Prove it"), 0, loginLines,
         "user"},
        {"password asked first",
         std::vector<Step>{{"", {"220 hi\r\n"}},
                           {"EHLO", {"250 AUTH LOGIN\r\n"}},
                           {"AUTH LOGIN", {challenge("Password:")}},
                           {pass, {challenge("Username:")}},
                           {user, {"235 welcome\r\n"}}} +
             happyTail(),
         0, std::vector<std::string>{ehlo, "AUTH LOGIN", pass, user} + kHappyLines, "user"},
        {"a third challenge is cancelled and the dialogue stays in step",
         std::vector<Step>{{"", {"220 hi\r\n"}},
                           {"EHLO", {"250 AUTH LOGIN\r\n"}},
                           {"AUTH LOGIN", {challenge("Username:")}},
                           {user, {challenge("Password:")}},
                           {pass, {challenge("Token:")}},
                           {"*", {"501 cancelled\r\n"}}} +
             happyTail(),
         0, std::vector<std::string>{ehlo, "AUTH LOGIN", user, pass, "*"} + kHappyLines, "user"},
        {"no answer to the cancel ends the send with 334",
         {{"", {"220 hi\r\n"}},
          {"EHLO", {"250 AUTH LOGIN\r\n"}},
          {"AUTH LOGIN", {challenge("Username:")}},
          {user, {challenge("Password:")}},
          {pass, {challenge("Again:")}},
          Step::Hangup("*")},
         334,
         {ehlo, "AUTH LOGIN", user, pass, "*"},
         "user"},
        {"535 after the password: the send goes on",
         std::vector<Step>{{"", {"220 hi\r\n"}},
                           {"EHLO", {"250 AUTH LOGIN\r\n"}},
                           {"AUTH LOGIN", {challenge("Username:")}},
                           {user, {challenge("Password:")}},
                           {pass, {"535 5.7.8 bad credentials\r\n"}}} +
             happyTail(),
         0, loginLines, "user"},
        {"535 then the server insists: 530 recorded",
         {{"", {"220 hi\r\n"}},
          {"EHLO", {"250 AUTH LOGIN\r\n"}},
          {"AUTH LOGIN", {challenge("Username:")}},
          {user, {challenge("Password:")}},
          {pass, {"535 no\r\n"}},
          {"MAIL", {"530 auth first\r\n"}},
          {"AUTH LOGIN", {"535 no\r\n"}},
          {"MAIL", {"530 auth first\r\n"}},
          {"AUTH LOGIN", {"535 no\r\n"}},
          {"MAIL", {"530 auth first\r\n"}},
          {"QUIT", {"221 bye\r\n"}}},
         530,
         {ehlo, "AUTH LOGIN", user, pass, "MAIL FROM: <ops@example.org>", "AUTH LOGIN",
          "MAIL FROM: <ops@example.org>", "AUTH LOGIN", "MAIL FROM: <ops@example.org>", "QUIT"},
         "user"},
        {"PLAIN when only PLAIN is listed",
         std::vector<Step>{{"", {"220 hi\r\n"}},
                           {"EHLO", {"250-hi\r\n250-AUTH PLAIN\r\n250 8BITMIME\r\n"}},
                           {"AUTH PLAIN " + plain, {"235 ok\r\n"}}} +
             happyTail(),
         0, std::vector<std::string>{ehlo, "AUTH PLAIN " + plain} + kHappyLines, "user"},
        {"LOGIN first when both are listed",
         std::vector<Step>{{"", {"220 hi\r\n"}},
                           {"EHLO", {"250-hi\r\n250 AUTH PLAIN LOGIN\r\n"}},
                           {"AUTH LOGIN", {challenge("Username:")}},
                           {user, {challenge("Password:")}},
                           {pass, {"235 ok\r\n"}}} +
             happyTail(),
         0, loginLines, "user"},
        {"a challenge after PLAIN is cancelled",
         std::vector<Step>{{"", {"220 hi\r\n"}},
                           {"EHLO", {"250-hi\r\n250 AUTH=PLAIN\r\n"}},
                           {"AUTH PLAIN", {"334 \r\n"}},
                           {"*", {"501 cancelled\r\n"}}} +
             happyTail(),
         0, std::vector<std::string>{ehlo, "AUTH PLAIN " + plain, "*"} + kHappyLines, "user"},
    };
    // Each case runs on its own peer through expectDialogue.
    for (const Dialogue& d : cases)
        expectDialogue(d);
}

// STARTTLS as the mode asks for it, and what no TLS peer would do: each
// case ends with its code and never sends MAIL FROM in clear after STARTTLS.
TEST(SmtpDialogue, StartTlsDialogues) {
    // Only EHLO is needed here: no case in this test falls back to HELO without giving its line
    // explicitly.
    const std::string ehlo = "EHLO " + kHost;
    // 600 bytes from a fixed formula, so the run is repeatable; what matters is only that they are
    // no TLS handshake.
    std::string garbage;
    for (int i = 0; i < 600; ++i)
        garbage += char((i * 91 + 7) & 0xFF);
    // A TLS mode plus the usual script; no account is set, so no AUTH is expected.
    struct Case {
        const char* name;
        int tlsMode;
        std::vector<Step> script;
        int lastError;
        std::vector<std::string> clientLines;
    };
    // By these cases mode 0 ignores a listed STARTTLS, mode 1 uses it when listed and stays in
    // clear otherwise, mode 2 fails with kErrTlsUnavailable when it is missing or after HELO, and
    // mode 3 starts TLS at once.
    const Case cases[] = {
        {"mode 0 never asks for STARTTLS", 0,
         std::vector<Step>{{"", {"220 hi\r\n"}}, {"EHLO", {"250-hi\r\n250 STARTTLS\r\n"}}} +
             happyTail(),
         0, std::vector<std::string>{ehlo} + kHappyLines},
        {"mode 1 goes on in clear when STARTTLS is not listed", 1,
         std::vector<Step>{{"", {"220 hi\r\n"}}, {"EHLO", {"250-hi\r\n250 8BITMIME\r\n"}}} +
             happyTail(),
         0, std::vector<std::string>{ehlo} + kHappyLines},
        {"mode 2 without STARTTLS listed",
         2,
         {{"", {"220 hi\r\n"}}, {"EHLO", {"250-hi\r\n250 8BITMIME\r\n"}}},
         kErrTlsUnavailable,
         {ehlo}},
        {"mode 2 after HELO",
         2,
         {{"", {"220 hi\r\n"}}, {"EHLO", {"502 no\r\n"}}, {"HELO", {"250 ok\r\n"}}},
         kErrTlsUnavailable,
         {ehlo, "HELO " + kHost}},
        {"STARTTLS refused",
         1,
         {{"", {"220 hi\r\n"}},
          {"EHLO", {"250-hi\r\n250 STARTTLS\r\n"}},
          {"STARTTLS", {"454 TLS not available\r\n"}}},
         kErrTlsUnavailable,
         {ehlo, "STARTTLS"}},
        {"garbage instead of a handshake",
         1,
         {{"", {"220 hi\r\n"}},
          {"EHLO", {"250-hi\r\n250 STARTTLS\r\n"}},
          {"STARTTLS", {"220 go ahead\r\n", garbage}}},
         kErrTlsHandshake,
         {ehlo, "STARTTLS"}},
        {"a plain reply instead of a handshake",
         1,
         {{"", {"220 hi\r\n"}},
          {"EHLO", {"250-hi\r\n250 STARTTLS\r\n"}},
          {"STARTTLS", {"220 go ahead\r\n", "250 ok\r\n250 ok\r\n"}}},
         kErrTlsHandshake,
         {ehlo, "STARTTLS"}},
        {"silence instead of a handshake",
         1,
         {{"", {"220 hi\r\n"}},
          {"EHLO", {"250-hi\r\n250 STARTTLS\r\n"}},
          {"STARTTLS", {"220 go ahead\r\n"}}},
         kErrTlsHandshake,
         {ehlo, "STARTTLS"}},
        {"TLS from the first byte to a plain greeting",
         3,
         {{"", {"220 hi\r\n"}}},
         kErrTlsHandshake,
         {}},
    };
    // Each case gets its own peer.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptServer server(c.script);
        // Built only to reuse mailTo: its defaults give the sender, one recipient and no account;
        // its script and expectations are unused.
        Dialogue d{c.name, {}, 0, {}};
        auto mail = mailTo(server.port(), d);
        mail->SetTlsMode(c.tlsMode);
        // Overrides the 1500 ms from mailTo so that the "silence instead of a handshake" case ends
        // sooner.
        mail->connection().replyTimeout = std::chrono::milliseconds(800);
        mail->Send();
        server.finish();
        EXPECT_EQ(mail->LastError(), c.lastError) << mail->LastErrorText();
        // The TLS records the client sent are not lines; only commands count.
        std::vector<std::string> commands;
        // Every line the peer recorded is scanned, including any split out of TLS bytes; only
        // those starting with a verb are kept.
        for (const std::string& line : server.lines())
            for (const char* verb :
                 {"EHLO", "HELO", "STARTTLS", "AUTH", "MAIL", "RCPT", "DATA", "QUIT"})
                if (line.rfind(verb, 0) == 0) commands.push_back(line);
        // No expected list has MAIL after STARTTLS, which is how the test shows nothing went out
        // in clear after the TLS failure.
        EXPECT_EQ(commands, c.clientLines);
    }
}

// By these cases ChallengeWord lowercases, drops blanks, NULs and a trailing colon, but keeps
// other marks: "Who are you?" becomes "whoareyou?".
TEST(SmtpDialogue, ChallengeWords) {
    const std::pair<std::string, std::string> cases[] = {
        {"Username:", "username"},
        {std::string("User Name\0", 10), "username"},
        {"USERNAME", "username"},
        {" Password: ", "password"},
        {std::string("Password\0", 9), "password"},
        {"Who are you?", "whoareyou?"},
    };
    // The input is streamed on failure so the bytes that were sent appear in the message.
    for (const auto& [in, out] : cases)
        EXPECT_EQ(ChallengeWord(in), out) << in;
}

// Hostile peers cost at most the reply timeouts, never a hang or a crash.
TEST(SmtpDialogue, HostileServersEndWithinTheTimeouts) {
    // 3000 bytes from a fixed formula, repeatable from run to run.
    std::string junk;
    for (int i = 0; i < 3000; ++i)
        junk += char((i * 37) & 0xFF);
    // 5000 bytes with no line end anywhere, so no reply can ever be completed from it.
    std::string noLf(5000, 'x');
    // Only the error code and the elapsed time are checked; no line list is expected.
    struct Case {
        const char* name;
        std::vector<Step> script;
        int lastError;
    };
    // Every case but the last fails before a usable greeting and ends at 200; with an empty script
    // the peer says nothing at all; the last greets and then answers EHLO with nothing, ending at
    // 201.
    const Case cases[] = {
        {"greeting without line feed", {Step("", {"220 hello"})}, 200},
        {"greeting longer than the buffer without line feed", {Step("", {noLf})}, 200},
        {"binary junk", {Step("", {junk})}, 200},
        {"binary junk flood", {Step::Flood("", junk)}, 200},
        {"endless multi-line reply", {Step::Flood("", "220-more to come\r\n")}, 200},
        {"silence", {}, 200},
        {"closes after greeting", {Step("", {"220 hi\r\n"}), Step("EHLO")}, 201},
    };
    // Each case gets its own peer and a fresh object.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptServer server(c.script);
        SmtpMail mail;
        mail.SetHostName("127.0.0.1");
        mail.SetHostPort(server.port());
        // The bound each wait is held to; a flood or a silent peer must end on it rather than
        // hang.
        mail.connection().replyTimeout = std::chrono::milliseconds(500);
        mail.SetFromAddress("ops@example.org");
        mail.AddTo("a@example.org", "");
        // Timed around Send only, so the peer's setup and teardown are not counted.
        auto start = std::chrono::steady_clock::now();
        mail.Send();
        auto took = std::chrono::steady_clock::now() - start;
        server.finish();
        EXPECT_EQ(mail.LastError(), c.lastError);
        // A generous bound that catches a hang, not a measure of the timeout itself.
        EXPECT_LT(took, std::chrono::seconds(60));
    }
}

// The body is 1898 bytes before stuffing: 10 lines of 8 bytes, 90 of 9, 100 of 10, and 8 more.
TEST(SmtpDialogue, LongMessageGoesInChunksAndEndsWithOneTerminator) {
    std::string body;
    for (int i = 0; i < 200; ++i)
        body += "line " + std::to_string(i) + "\r\n";
    // A line holding a lone dot, which would end DATA if sent as is, and a line starting with a
    // dot; both must be doubled, and the last line, sent without a line end, gets CRLF before the
    // terminator.
    body += ".\r\n.last";
    ScriptServer server({Step("", {"220 hi\r\n"}), Step("EHLO", {"250 ok\r\n"}),
                         Step("MAIL", {"250 ok\r\n"}), Step("RCPT", {"250 ok\r\n"}),
                         Step("DATA", {"354 go\r\n"}), Step("<DATA>", {"250 ok\r\n"}),
                         Step("QUIT", {"221 bye\r\n"})});
    SmtpMail mail;
    mail.SetHostName("127.0.0.1");
    mail.SetHostPort(server.port());
    mail.SetFromAddress("ops@example.org");
    mail.AddTo("a@example.org", "");
    mail.SetBody(body);
    mail.Send();
    server.finish();
    EXPECT_EQ(mail.LastError(), 0);
    // Makes sure the whole content arrived, not just a first piece of it.
    ASSERT_GT(server.message().size(), 2048u);
    // The peer saw the stuffed lines and stopped at the one real terminator.
    EXPECT_NE(server.message().find("\r\n..\r\n..last\r\n"), std::string::npos);
    // QUIT as the last line shows the client went on in step after the one real terminator.
    EXPECT_EQ(server.lines().back(), "QUIT");
}

// Without a FromAddress the client sends no MAIL FROM, so the scripts here have no MAIL step.
TEST(SmtpDialogue, StickyErrorAndConnectFailures) {
    // Holds the port of a peer that is gone by the first Send, so connecting there fails.
    int closedPort;
    {
        // The block ends the probe, so its port stops listening before it is used.
        ScriptServer probe({});
        closedPort = probe.port();
    }
    SmtpMail mail;
    mail.SetHostName("127.0.0.1");
    mail.SetHostPort(closedPort);
    mail.AddTo("a@example.org", "");
    mail.Send();
    // 3 is the code for a failed connect, as the silent-host test below also expects.
    EXPECT_EQ(mail.LastError(), 3);

    // A failed send stays failed: nothing is contacted until Clear.
    ScriptServer server({Step("", {"220 hi\r\n"}), Step("EHLO", {"250 ok\r\n"}),
                         Step("RCPT", {"250 ok\r\n"}), Step("DATA", {"354 go\r\n"}),
                         Step("<DATA>", {"250 ok\r\n"}), Step("QUIT", {"221 bye\r\n"})});
    // The port now has a listening peer, yet the next Send still ends at 3 without connecting.
    mail.SetHostPort(server.port());
    mail.Send();
    EXPECT_EQ(mail.LastError(), 3);
    // Clear resets the host to "" and the port to 25, so both have to be set again before the next
    // send.
    mail.Clear();
    EXPECT_EQ(mail.HostName(), "");
    EXPECT_EQ(mail.HostPort(), 25);
    mail.SetHostName("127.0.0.1");
    mail.SetHostPort(server.port());
    mail.AddTo("a@example.org", "");
    mail.Send();
    server.finish();
    EXPECT_EQ(mail.LastError(), 0);
    // Only the send after Clear reached the peer; the earlier failed send never connected.
    EXPECT_EQ(server.connections(), 1);

    SmtpMail tooLong;
    // A 300-character host name ends at 1, not at the connect code 3.
    tooLong.SetHostName(std::string(300, 'h'));
    tooLong.AddTo("a@example.org", "");
    tooLong.Send();
    EXPECT_EQ(tooLong.LastError(), 1);
}

namespace {

// A listener whose accept queue is full: the kernel drops further SYNs, so
// a connect to it hangs as it would to a host that does not answer.
class SilentListener {
  public:
    // Fills the listener's accept queue with up to 16 non-blocking connects that nobody accepts;
    // the first one still pending after 200 ms shows the queue is full.
    SilentListener() {
        // Port 0 asks for any free loopback port; the one chosen is written into port_.
        listen_ = wdl::test::listenLoopback(0, port_);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        sa.sin_port = htons(uint16_t(port_));
        for (int i = 0; i < 16; ++i) {
            // Non-blocking, so connect returns at once and only poll shows whether it completed.
            int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            // Every socket is kept, including the one left pending, because closing them would
            // free room in the queue.
            fillers_.push_back(fd);
            ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
            pollfd p{fd, POLLOUT, 0};
            // poll returns 0 on timeout: the connect has not completed, so the kernel is no longer
            // completing new connections.
            if (::poll(&p, 1, 200) == 0) {
                // Stays false if all 16 connects complete; the test then stops on its assertion.
                full_ = true;
                break;
            }
        }
    }
    // Closes the fillers before the listener they are queued on.
    ~SilentListener() {
        for (int fd : fillers_)
            ::close(fd);
        ::close(listen_);
    }
    int port() const { return port_; }
    bool full() const { return full_; }

  private:
    // Set by listenLoopback in the constructor and closed in the destructor.
    int listen_ = -1;
    // The port chosen for port 0, filled in by listenLoopback.
    int port_ = 0;
    // Set only when a connect stayed pending; the test asserts on it before using the port.
    bool full_ = false;
    // Every filler socket opened, kept open until destruction.
    std::vector<int> fillers_;
};

} // namespace

// A connect that never completes must end on the reply timeout, with the same code 3 as a refused
// connect.
TEST(SmtpDialogue, ConnectToASilentHostEndsAtTheReplyTimeout) {
    SilentListener silent;
    // Without a full queue the connect would simply complete, and the test would not be testing a
    // silent host.
    ASSERT_TRUE(silent.full()) << "the accept queue never filled";
    SmtpMail mail;
    mail.SetHostName("127.0.0.1");
    mail.SetHostPort(silent.port());
    // 700 ms here, while the bound checked below is 20 s.
    mail.connection().replyTimeout = std::chrono::milliseconds(700);
    mail.AddTo("a@example.org", "");
    auto start = std::chrono::steady_clock::now();
    mail.Send();
    auto took = std::chrono::steady_clock::now() - start;
    // The silent host counts as a connect failure, the same 3 as a closed port.
    EXPECT_EQ(mail.LastError(), 3);
    // A hang bound only: the kernel alone would wait about two minutes.
    EXPECT_LT(took, std::chrono::seconds(20));
}
