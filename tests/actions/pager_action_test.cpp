// The pager action against a fake modem: socat makes a pty whose other side
// is modem.py, reached as a port the test's registry maps. The 30-second
// call runs on the mock clock.
#include "config/globals.h"
#include "config/monitor_types.h"
#include "platform/registry.h"
#include "platform/serial_port.h"
#include "service/actions/action_notify_netsend.h"
#include "service/actions/action_notify_pager.h"
#include "service/report_thread.h"
#include "tests/actions/action_fixture.h"
#include "tests/actions/test_terminal.h"
#include "tests/support/mock_clock.h"

#include <atomic>
#include <fcntl.h>
#include <functional>
#include <linux/capability.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace wdl::test {
namespace {

using namespace std::chrono_literals;

// Mock time that also lets some real time pass at each step: socat notices
// the port's open by polling, and a port closed before that loses the
// command. Once armed, `onFirstCallStep` runs at the first one-second step,
// on the sleeper's thread: armed after the threads' start pause, that is the
// pager's call (a settings read that retries sleeps 500 ms).
class StepClock : public MockClock {
  public:
    void sleepMs(uint32_t ms) const override {
        if (ms == 1000 && armed && onFirstCallStep && !stepped_.exchange(true)) onFirstCallStep();
        MockClock::sleepMs(ms);
        std::this_thread::sleep_for(50ms);
    }
    std::function<void()> onFirstCallStep; // set before anything sleeps
    std::atomic<bool> armed{false};

  private:
    mutable std::atomic<bool> stepped_{false};
};

class PagerTest : public RootFixture {
  protected:
    void SetUp() override {
        if (findProgram("socat").empty()) GTEST_SKIP() << "socat is not installed";
        Clock::set(&clock_);
        auto key = reg::RegKey::Open(reg::kLocalMachine, serial::kSerialPortsKey, true);
        ASSERT_TRUE(key);
        ASSERT_TRUE(key->SetString("COM3", dir_ / "ttyS2"));
        ASSERT_TRUE(key->SetString("COM4", dir_ / "missing"));
    }
    void TearDown() override { Clock::set(nullptr); }

    // One socat per call: the port's close ends it.
    void StartModem(ChildProcess& modem, const std::string& link) {
        // After the hang-up socat gives the modem -t seconds to finish before
        // it kills it (and says so in its log); a loaded machine needs more
        // than the default half second.
        modem.start({"socat", "-t", "10", "PTY,link=" + link + ",raw,echo=0,wait-slave",
                     "SYSTEM:exec /usr/bin/python3 " + sourceDir() + "/tests/actions/modem.py " +
                         (dir_ / "modem.log")},
                    {}, dir_ / "socat.log");
        ASSERT_TRUE(waitUntil([&] { return access(link.c_str(), F_OK) == 0; }, 10s));
    }
    std::string ModemLog() {
        waitUntil([&] { return readFile(dir_ / "modem.log").find("EOF") != std::string::npos; },
                  10s);
        return readFile(dir_ / "modem.log") + readFile(dir_ / "socat.log");
    }
    void Configure(int port, int pulse, const std::string& prefix) {
        PagerSettings s;
        s.Port = port;
        s.Pulse = pulse;
        s.DialPrefix = prefix;
        s.BaudRate = 9600;
        ASSERT_EQ(WritePager(*store_, s), 1);
    }
    ConfigNode Item(const std::string& number) {
        ConfigNode item;
        item.id = 5;
        item.DisplayName = "Gateway";
        item.NotifyPagerOffline = {1, number};
        item.NotifyPagerOnline = {1, number + "#"};
        return item;
    }

    // The modem's log once the port is closed; "" when the port was not
    // closed within the bound.
    std::string HungUpLog() {
        const std::string log = ModemLog();
        return log.find("EOF") == std::string::npos ? "" : log;
    }

    ScopedEnv registry_{"WDL_REGISTRY", dir_ / "registry.ini"};
    StepClock clock_;
};

TEST_F(PagerTest, DialsExactCommandAndHangsUpAfterThirtySeconds) {
    struct Case {
        int pulse;
        bool failure;
        std::string prefix, number, expected;
    };
    const std::vector<Case> cases = {
        {0, true, "9,", "5551234", "b'ATDT9,5551234\\r'\n"},
        {1, false, "", "555\r\nATH", "b'ATDP555ATH#\\r'\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        ::unlink((dir_ / "modem.log").c_str());
        ChildProcess modem;
        StartModem(modem, dir_ / "ttyS2");
        Configure(3, c.pulse, c.prefix);
        const uint64_t before = clock_.tickMs();
        CActionNotifyPager(*store_).Execute(Item(c.number), c.failure, !c.failure);
        EXPECT_GE(clock_.tickMs() - before, 30'000u);
        EXPECT_LE(clock_.tickMs() - before, 31'000u);
        EXPECT_EQ(ModemLog(), c.expected + "EOF\n");
        EXPECT_TRUE(log_.Lines().empty());
    }
}

TEST_F(PagerTest, FailedOpenWritesNothingAndTheNextDialOpensAgain) {
    Configure(4, 0, "");
    CActionNotifyPager action(*store_);
    const uint64_t before = clock_.tickMs();
    action.Execute(Item("123"), true, false);
    EXPECT_EQ(clock_.tickMs(), before) << "no call to wait for";
    EXPECT_EQ(log_.Containing("port 4: error 2 (open failed").size(), 1u);

    ChildProcess modem;
    StartModem(modem, dir_ / "missing");
    action.Execute(Item("123"), true, false);
    EXPECT_EQ(ModemLog(), "b'ATDT123\\r'\nEOF\n");
}

TEST_F(PagerTest, PortSettingsReadBackAndBadSettingsFail) {
    ChildProcess modem;
    StartModem(modem, dir_ / "ttyS2");
    serial::SerialPort port;
    port.SetPort(3);
    port.SetBaudRate(38400);
    port.SetHardwareFlowControl(1);
    port.SetSoftwareFlowControl(0);
    port.Open();
    ASSERT_EQ(port.LastError(), 0);
    // Root passes TIOCEXCL: the settings can be read beside the port.
    if (::geteuid() == 0) {
        const int fd = ::open((dir_ / "ttyS2").c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(fd, 0);
        termios t{};
        ASSERT_EQ(::tcgetattr(fd, &t), 0);
        ::close(fd);
        EXPECT_EQ(::cfgetospeed(&t), speed_t(B38400));
        EXPECT_EQ(t.c_cflag & (CSIZE | PARENB | CSTOPB), tcflag_t(CS8));
        EXPECT_NE(t.c_cflag & CLOCAL, 0u);
        EXPECT_NE(t.c_cflag & HUPCL, 0u);
        EXPECT_NE(t.c_cflag & CRTSCTS, 0u);
        EXPECT_EQ(t.c_iflag & (IXON | IXOFF), 0u);
    }
    port.Close();

    struct Bad {
        int port, baud, error;
    };
    for (const Bad& b : std::vector<Bad>{
             {3, 12345, EINVAL}, {0, 9600, EINVAL}, {-1, 9600, EINVAL}, {4, 9600, ENOENT}}) {
        serial::SerialPort p;
        p.SetPort(b.port);
        p.SetBaudRate(b.baud);
        p.Open();
        EXPECT_EQ(p.LastError(), b.error) << b.port << " " << b.baud;
        EXPECT_FALSE(p.IsOpen());
    }
}

TEST_F(PagerTest, PortHeldByAnotherProgramIsBusyAndGetsNothing) {
    ChildProcess modem;
    StartModem(modem, dir_ / "ttyS2");
    Configure(3, 0, "");
    // Another program has the port, for itself alone.
    serial::SerialPort holder;
    holder.SetPort(3);
    holder.SetBaudRate(9600);
    holder.Open();
    ASSERT_EQ(holder.LastError(), 0);
    holder.WriteString("ATZ");
    ASSERT_TRUE(waitUntil(
        [&] { return readFile(dir_ / "modem.log").find("ATZ") != std::string::npos; }, 10s));

    // CAP_SYS_ADMIN opens a port past TIOCEXCL, so the dial runs on a thread
    // without it, as the service runs.
    const uint64_t before = clock_.tickMs();
    bool dropped = false;
    std::thread([&] {
        dropped = dropEffectiveCapability(CAP_SYS_ADMIN);
        if (dropped) CActionNotifyPager(*store_).Execute(Item("5551234"), true, false);
    }).join();
    ASSERT_TRUE(dropped);
    EXPECT_EQ(clock_.tickMs(), before) << "no call to wait for";
    EXPECT_EQ(log_.Containing("port 3: error 16 (open failed: Device or resource busy)").size(),
              1u);

    // The holder's hang-up ends the modem's log: nothing of the dial in it.
    holder.Close();
    EXPECT_EQ(HungUpLog(), "b'ATZ\\r'\nEOF\n");
}

TEST_F(PagerTest, NetworkMessageGoesBeforeThePagerCall) {
    // Both actions of one failure event, through the report thread and the
    // action thread.
    TestTerminal terminal{0620};
    const std::string user = CurrentUser();
    writeFile(dir_ / "utmp", UtmpRecord(USER_PROCESS, user, terminal.Line()));
    NetSendTemplate message;
    message.Message = "<%DISPLAYNAME%> is down";
    ASSERT_EQ(WriteNetSendTemplate(*store_, message), 1);
    ChildProcess modem;
    StartModem(modem, dir_ / "ttyS2");
    Configure(3, 0, "");

    // The pager's first step of its call comes after its dial command: by
    // then the message must be on the terminal. Read on the action thread,
    // which holds the pager there meanwhile.
    std::string atCall;
    std::atomic<bool> called{false};
    clock_.onFirstCallStep = [&] {
        atCall = terminal.Read();
        called = true;
    };

    auto report = std::make_unique<CThreadReport>(OpenStoreAt(dir_.path()), 10);
    term::TerminalOptions terminals;
    terminals.utmpPath = dir_ / "utmp";
    report->SetAction(ActionSlot::NetworkMessage,
                      std::make_unique<CActionNotifyNetSend>(*report->ActionStore(), terminals));
    report->SetAction(ActionSlot::Pager,
                      std::make_unique<CActionNotifyPager>(*report->ActionStore()));
    ASSERT_EQ(report->Start(), 1);
    ASSERT_TRUE(waitUntil(
        [&] { return report->IsInitialised() && report->ActionThread()->IsInitialised(); }, 10s));
    clock_.armed = true;
    ConfigNode item = Item("5551234");
    item.NotifyNetworkOffline = {1, 0, user};
    item.Errors2Failure = 1;
    item.run.reported = 1;
    item.run.status = StatusFailure;
    item.run.previousStatus = StatusError;
    item.run.errorCount = 1;
    report->PostWorkCopy(item);

    EXPECT_EQ(HungUpLog(), "b'ATDT5551234\\r'\n"
                           "EOF\n");
    ASSERT_TRUE(waitUntil([&] { return called.load(); }, 10s));
    EXPECT_EQ(atCall, "\r\n\aGateway is down\r\n");
    EXPECT_EQ(terminal.Read(), "") << "one message only";
    report->Stop();
    report.reset();
    EXPECT_TRUE(log_.Lines().empty()) << log_.Lines().front();
}

} // namespace
} // namespace wdl::test
