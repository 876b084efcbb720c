// The network message action on private terminals: ptys the test opens,
// listed in a utmp file of its own, read back from their master side.
#include "config/globals.h"
#include "platform/terminal_message.h"
#include "platform/unc_path.h"
#include "service/actions/action_notify_netsend.h"
#include "tests/actions/action_fixture.h"
#include "tests/actions/test_terminal.h"

#include <unistd.h>
#include <utmp.h>

namespace wdl::test {
namespace {

TEST(TerminalText, ShowsTextAsWriteDoes) {
    struct Case {
        std::string in, out;
    };
    const std::vector<Case> cases = {
        {"plain", "plain"},
        {"a\r\nb\nc", "a\r\nb\r\nc"},
        {"esc \x1b[2J bell \a del \x7f", "esc ^[[2J bell ^G del ^?"},
        {"tab\there", "tab\there"},
        {"caf\xc3\xa9 \xe2\x82\xac", "caf\xc3\xa9 \xe2\x82\xac"},
        {"bad \xff \xc3 \xed\xa0\x80 end", "bad ? ? ??? end"},
        {"c1 \xc2\x9b"
         "2J",
         "c1 ??2J"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(term::TerminalText(c.in), "\r\n\a" + c.out + "\r\n") << c.in;
}

TEST(CutToCharacters, NeverSplitsACharacter) {
    EXPECT_EQ(CutToCharacters(std::string(800, 'x'), 511), std::string(511, 'x'));
    EXPECT_EQ(CutToCharacters("\xc3\xa9\xc3\xa9\xc3\xa9", 2), "\xc3\xa9\xc3\xa9");
    EXPECT_EQ(CutToCharacters("ab", 5), "ab");
}

class NetSendTest : public RootFixture {
  protected:
    void WriteUtmp(const std::vector<term::Terminal>& entries) {
        std::string data;
        for (const term::Terminal& t : entries)
            data += UtmpRecord(USER_PROCESS, t.user, t.line);
        // A dead entry for the open terminal, which must not count.
        data += UtmpRecord(DEAD_PROCESS, user_, open_.Line());
        writeFile(utmp_, data);
    }

    void Configure(const std::string& message, const std::string& defaults) {
        NetSendTemplate t;
        t.Message = message;
        ASSERT_EQ(WriteNetSendTemplate(*store_, t), 1);
        NetSendSettings s;
        s.DefaultRecipients = defaults;
        ASSERT_EQ(WriteNetSend(*store_, s), 1);
    }

    void Send(const std::string& recipients, bool failure = true) {
        ConfigNode item;
        item.id = 4;
        item.DisplayName = "Router";
        NotifyGroup& g = failure ? item.NotifyNetworkOffline : item.NotifyNetworkOnline;
        g = {1, 0, recipients};
        term::TerminalOptions o;
        o.utmpPath = utmp_;
        CActionNotifyNetSend(*store_, o).Execute(item, failure, !failure);
    }

    const std::string user_ = CurrentUser();
    const std::string utmp_ = dir_ / "utmp";
    TestTerminal open_{0620};   // "mesg y"
    TestTerminal closed_{0600}; // "mesg n"
};

TEST_F(NetSendTest, OnlyTerminalsAcceptingMessagesOfThatUserGetTheText) {
    // The open terminal also under paths that leave /dev or are absolute:
    // those entries must not deliver a second copy.
    WriteUtmp({{user_, open_.Line()},
               {user_, closed_.Line()},
               {user_, "../dev/" + open_.Line()},
               {user_, open_.path},
               {"someoneelse", open_.Line()}});
    Configure("Down: <%DISPLAYNAME%>||see \x1b[31m", "");
    std::string upper = user_;
    for (char& c : upper)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    Send(upper);
    EXPECT_EQ(open_.Read(), "\r\n\aDown: Router\r\nsee ^[[31m\r\n");
    EXPECT_EQ(closed_.Read(), "");
    EXPECT_TRUE(log_.Containing("Network message action").empty());
}

TEST_F(NetSendTest, ThisComputerReachesEveryTerminalAcceptingMessages) {
    TestTerminal second{0620};
    WriteUtmp({{user_, open_.Line()}, {user_, closed_.Line()}, {"nobody", second.Line()}});
    // The terminal of "nobody" is not nobody's: skipped.
    Configure("all", "");
    for (const std::string& name :
         {std::string("localhost"), std::string("\\\\LOCALHOST"), unc::HostName()}) {
        Send(name);
        EXPECT_EQ(open_.Read(), "\r\n\aall\r\n") << name;
        EXPECT_EQ(closed_.Read(), "") << name;
    }
    if (::getuid() == 0) {
        ASSERT_EQ(::fchown(second.slave, ::getpwnam("nobody")->pw_uid, -1), 0);
        Send("localhost");
        EXPECT_EQ(second.Read(), "\r\n\aall\r\n");
    }
}

TEST_F(NetSendTest, LongTextIsCutAndEveryPieceIsOneSend) {
    WriteUtmp({{user_, open_.Line()}});
    Configure(std::string(800, 'm'), user_ + ";;");
    ConfigNode item;
    item.NotifyNetworkOnline = {1, 1, "ignored"};
    term::TerminalOptions o;
    o.utmpPath = utmp_;
    CActionNotifyNetSend(*store_, o).Execute(item, false, true);
    // The default list: the user, then two empty names.
    EXPECT_EQ(open_.Read(), "\r\n\a" + std::string(511, 'm') + "\r\n");
    EXPECT_EQ(log_.Containing("to \"\": error").size(), 2u);

    Send("nosuchuser;\\\\fileserver;");
    EXPECT_EQ(log_.Containing("to \"nosuchuser\": error").size(), 1u);
    EXPECT_EQ(log_.Containing("to \"\\\\fileserver\": error 66 (not sent").size(), 1u);
    EXPECT_EQ(log_.Containing("to \"\": error").size(), 3u);
    EXPECT_EQ(open_.Read(), "");
}

TEST_F(NetSendTest, UnreadTerminalIsGivenUp) {
    WriteUtmp({{user_, open_.Line()}});
    Configure(std::string(500, 'f') + "<%DISPLAYNAME%>", "");
    // The master never reads: the pty fills, and every send gives up after
    // the timeout instead of blocking the action thread.
    term::TerminalOptions o;
    o.utmpPath = utmp_;
    o.timeout = std::chrono::milliseconds(100);
    ConfigNode item;
    item.NotifyNetworkOffline = {1, 0, user_};
    CActionNotifyNetSend action(*store_, o);
    for (int i = 0; i < 60; ++i)
        action.Execute(item, true, false);
    EXPECT_FALSE(log_.Containing("no terminal accepted it").empty());
}

} // namespace
} // namespace wdl::test
