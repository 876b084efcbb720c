// The socket-based checks against real servers: dovecot (POP3), aiosmtpd
// (SMTP), telnetd, in.rshd on loopback; vsftpd on port 21, a connect that
// times out and the remote shell's privileges inside network namespaces the
// tests make, through socket_probe (the same item run as the check thread's).
#include "config/monitor_types.h"
#include "service/checks/check_socket.h"
#include "service/checks/socket_item.h"
#include "socket/rsh_object.h"
#include "socket/socket_object.h"
#include "tests/support/harness.h"
#include "tests/support/pop3_server.h"
#include "tests/support/rshd_server.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

namespace wdl {
namespace {

using namespace std::chrono_literals;

// The outcome of one run, together with the Socket's LastError read right after it, so a test can
// check an error code such as 10061 beside the text.
struct ItemRun {
    CheckOutcome outcome;
    int32_t lastError = 0;
};

// One item run in this process with the component's objects, as the check
// thread runs it. `rshPort` points the remote shell at a test server.
ItemRun RunItem(int32_t type, const std::string& server, const std::string& param1,
                const std::string& codes, const std::string& param2, const std::string& param3,
                int rshPort = 0) {
    // The arguments fill the item by position: param1 goes to Param[0], param2 to Param[1] and
    // param3 to Param[2]; the RSh items below pass the command, the pattern and a number in those
    // places.
    NodeConfig item;
    item.Type = type;
    item.ParamServer = server;
    item.Param[0] = param1;
    item.ParamByteCodes = codes;
    item.Param[1] = param2;
    item.Param[2] = param3;
    tethra::Socket socket;
    tethra::RSh rsh;
    // Only a nonzero rshPort replaces the engine's service lookup: "shell" resolves to that port
    // and every other name to -1. With 0, the engine keeps its own lookup.
    if (rshPort)
        rsh.Engine().SetServiceLookup([rshPort](const std::string& s, const std::string&) {
            return s == "shell" ? rshPort : -1;
        });
    ItemRun r;
    // A false return fails the test, but r is still filled and returned, so the caller's checks
    // also run.
    EXPECT_TRUE(RunSocketItem(socket, rsh, item, r.outcome));
    r.lastError = socket.LastError();
    return r;
}

// The type's console defaults with server and port.
ItemRun RunDefaults(int32_t type, int port) {
    NodeConfig d;
    // Only the defaults' byte codes, Param[1] and Param[2] are taken; server and port come from
    // the arguments.
    ApplyTypeDefaults(d, type, "/nonexistent");
    return RunItem(type, "127.0.0.1", std::to_string(port), d.ParamByteCodes, d.Param[1],
                   d.Param[2]);
}

// The -1 values stay when the probe's line cannot be parsed, so each later field check also fails
// visibly.
struct Probe {
    int code = -1;
    std::string text;
    int lastError = -1;
    long ms = -1;
    std::string after; // what the script printed once the probe ended
};

// Runs a shell script in a fresh network namespace with its loopback up.
// The script runs the probe as $PROBE and prints "--after--" after it.
Probe InNamespace(const std::string& script, const std::map<std::string, std::string>& env = {}) {
    test::TempDir dir("wdlsockns");
    const std::string out = dir / "out.txt";
    // A new network namespace starts with its loopback down, so "ip link set lo up" runs before
    // the test's script. PATH gains the sbin directories for ip and nft, and PROBE names the probe
    // binary.
    const std::string all = "PATH=$PATH:/usr/sbin:/sbin; PROBE='" + test::binDir() +
                            "/../tests/socket_probe'; ip link set lo up; " + script;
    test::ChildProcess child;
    // unshare --net runs bash in its own network namespace; env adds variables and all output goes
    // to out.txt.
    EXPECT_TRUE(child.start({"unshare", "--net", "bash", "-c", all}, env, out));
    EXPECT_EQ(child.wait(90s), 0) << test::readFile(out);
    const std::string text = test::readFile(out);
    Probe p;
    // "--after--\n" is 10 characters, so the substring starting at mark + 10 is everything the
    // script printed after the marker line.
    const size_t mark = text.find("--after--\n");
    p.after = mark == std::string::npos ? "" : text.substr(mark + 10);
    // The probe's line: four fields separated by tabs.
    std::vector<std::string> f;
    size_t at = 0;
    // Only the first line is split. For "1\tText\t0\t42\n", the last field has no tab before the
    // newline, so tab becomes end, "42" is taken and at passes end. With no newline at all, f
    // stays empty.
    const size_t end = text.find('\n');
    while (end != std::string::npos && at <= end) {
        size_t tab = text.find('\t', at);
        if (tab == std::string::npos || tab > end) tab = end;
        f.push_back(text.substr(at, tab - at));
        at = tab + 1;
    }
    // Any count other than four fails the test and returns the -1 defaults.
    if (f.size() != 4) {
        ADD_FAILURE() << "probe printed: " << text;
        return p;
    }
    p.code = std::stoi(f[0]);
    p.text = f[1];
    p.lastError = std::stoi(f[2]);
    p.ms = std::stol(f[3]);
    return p;
}

const char* kMatched = "Server available, response string matched successfully";
const char* kNotMatched = "Server available, but response string not matched";

TEST(SocketPeers, Pop3DefaultsAgainstDovecot) {
    if (!test::Pop3Server::Available()) GTEST_SKIP() << "dovecot-pop3d is not installed";
    if (!test::isRoot()) GTEST_SKIP() << "dovecot's login processes change user: needs root";
    test::Pop3Server dovecot;
    // An empty string from Start counts as started; any other string is printed as the failure.
    ASSERT_EQ(dovecot.Start(), "");
    ItemRun r = RunDefaults(MonitorPop3, dovecot.port());
    EXPECT_EQ(r.outcome.code, StatusSuccess);
    EXPECT_EQ(r.outcome.text, kMatched);
}

TEST(SocketPeers, SmtpDefaultsAgainstAiosmtpd) {
    // The test is skipped when python3 is missing or cannot import aiosmtpd.
    if (access("/usr/bin/python3", X_OK) != 0 ||
        std::system("/usr/bin/python3 -c 'import aiosmtpd' 2>/dev/null") != 0)
        GTEST_SKIP() << "python3-aiosmtpd is not installed";
    test::TempDir dir("wdlsmtpd");
    const int port = test::freePort();
    test::ChildProcess smtpd;
    ASSERT_TRUE(smtpd.start(
        {"/usr/bin/python3", "-m", "aiosmtpd", "-n", "-l", "127.0.0.1:" + std::to_string(port)}, {},
        dir / "out.txt"));
    // The check runs only once the port accepts, so a slow interpreter start is not read as a
    // refused connection.
    ASSERT_TRUE(test::waitForPort(port)) << test::readFile(dir / "out.txt");
    ItemRun r = RunDefaults(MonitorSmtp, port);
    EXPECT_EQ(r.outcome.code, StatusSuccess);
    EXPECT_EQ(r.outcome.text, kMatched);
}

TEST(SocketPeers, TelnetLoginPromptThroughTheFilter) {
    std::string telnetd = test::findProgram("telnetd");
    if (telnetd.empty()) telnetd = "/usr/sbin/telnetd";
    const std::string socat = test::findProgram("socat");
    ASSERT_FALSE(socat.empty()) << "socat is in scripts/deps/socket.txt";
    ASSERT_EQ(access(telnetd.c_str(), X_OK), 0) << "inetutils-telnetd is in scripts/deps";
    const int port = test::freePort();
    test::ChildProcess server;
    // socat forks one telnetd per connection on 127.0.0.1. "login" matches only if the Telnet
    // negotiation telnetd sends first is filtered out of the reply.
    ASSERT_TRUE(server.start(
        {socat, "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr,fork",
         "EXEC:" + telnetd + " -h,nofork"}));
    ASSERT_TRUE(test::waitForPort(port));
    ItemRun r = RunItem(MonitorTcpIp, "127.0.0.1", std::to_string(port), "01", "", "login");
    EXPECT_EQ(r.outcome.code, StatusSuccess);
    EXPECT_EQ(r.outcome.text, kMatched);
}

TEST(SocketPeers, RefusedPortGivesTheConnectText) {
    // The port is free when chosen and nothing binds it, so the connect is refused; 10061 is the
    // Winsock-numbered refused error.
    const int port = test::freePort(); // nothing listens there now
    ItemRun r = RunItem(MonitorTcpIp, "127.0.0.1", std::to_string(port), "01", "", "+OK");
    EXPECT_EQ(r.outcome.code, StatusError);
    EXPECT_EQ(r.outcome.text, "Unable to connect to host 127.0.0.1:" + std::to_string(port));
    EXPECT_EQ(r.lastError, 10061);
}

TEST(SocketPeers, RemoteShellAgainstInRshd) {
    if (!test::isRoot()) GTEST_SKIP() << "in.rshd and the client's reserved ports need root";
    test::RshdServer server;
    ASSERT_EQ(server.Start(), "");
    // In "output matched", "disk ok" is expected to match "Disk OK" while the stderr noise is
    // ignored. "true" prints nothing, so even "*" fails. A free port has no rsh service, which
    // gives StatusUnknown, not StatusError.
    struct Case {
        const char* name;
        int port;
        std::string command, pattern;
        int32_t code;
        std::string text;
    } cases[] = {
        {"output matched", server.port(), "echo Disk OK; echo noise >&2", "disk ok", StatusSuccess,
         "RSH Script output was matched"},
        {"no output for the star", server.port(), "true", "*", StatusError,
         "RSH Script output was NOT matched"},
        {"no rsh service", test::freePort(), "echo x", "*", StatusUnknown,
         "Unable to connect to remote computer (Socket Error: The connection attempt was "
         "refused)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case's port goes in as rshPort, so "shell" resolves to in.rshd's port, or to the
        // free one.
        ItemRun r = RunItem(MonitorRsh, "127.0.0.1", c.command, "0", c.pattern, "3000", c.port);
        EXPECT_EQ(r.outcome.code, c.code);
        EXPECT_EQ(r.outcome.text, c.text) << server.Log();
    }
}

// A GTEST_SKIP in SetUp skips the test body, so each namespace test needs root, unshare and ip.
class SocketNamespace : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!test::isRoot()) GTEST_SKIP() << "network namespaces need root";
        for (const char* tool : {"unshare", "ip"})
            if (test::findProgram(tool).empty()) GTEST_SKIP() << tool << " is not installed";
    }
};

TEST_F(SocketNamespace, FtpGreetingOnPort21FromVsftpd) {
    if (access("/usr/sbin/vsftpd", X_OK) != 0) GTEST_SKIP() << "vsftpd is not installed";
    test::TempDir dir("wdlvsftpd");
    const std::string empty = dir / "empty";
    ASSERT_EQ(mkdir(empty.c_str(), 0755), 0);
    struct Case {
        const char* name;
        const char* logins;
        int32_t code;
        const char* text;
    } cases[] = {
        {"anonymous login on", "anonymous_enable=YES\n", StatusSuccess, kMatched},
        // The server then greets "500 OOPS: vsftpd: both local and anonymous
        // access disabled!".
        {"both logins off", "anonymous_enable=NO\nlocal_enable=NO\n", StatusError, kNotMatched},
    };
    // Each case starts a new namespace with its own port space, so port 21 from the previous
    // case's vsftpd is never in the way.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string conf = dir / "vsftpd.conf";
        test::writeFile(conf, std::string("background=NO\nlisten=YES\nlisten_ipv6=NO\n"
                                          "listen_address=127.0.0.1\nlisten_port=21\n") +
                                  c.logins + "anon_root=" + empty + "\nsecure_chroot_dir=" + empty +
                                  "\nftpd_banner=Wardline test server\n");
        // Path, account and the proxy flags are set, and count for nothing.
        Probe p = InNamespace("/usr/sbin/vsftpd '" + conf +
                              "' & for i in $(seq 100); do (exec 3<>/dev/tcp/127.0.0.1/21) "
                              "2>/dev/null && break; sleep 0.05; done; "
                              "$PROBE 34 127.0.0.1 /pub 1100 127.0.0.1:80 proxyuser anonymous; "
                              "echo --after--; kill %1");
        EXPECT_EQ(p.code, c.code);
        EXPECT_EQ(p.text, c.text);
    }
}

TEST_F(SocketNamespace, DroppedSynsEndAtTheConnectTimeLimit) {
    if (test::findProgram("nft").empty()) GTEST_SKIP() << "nft is not installed";
    test::TempDir dir("wdlconnlimit");
    // WDL_REGISTRY points the probe at this file, which sets ConnectTimeLimit to 1.
    const std::string registry = dir / "registry.ini";
    test::writeFile(registry,
                    "[HKEY_LOCAL_MACHINE\\Software\\Orvanta\\Wardline]\r\nConnectTimeLimit=1\r\n");
    // Every packet to port 4711 is counted and dropped, so the connect gets no answer and can only
    // end at the time limit.
    const std::string rules = "nft add table ip wdl; "
                              "nft add chain ip wdl in '{ type filter hook input priority 0; }'; "
                              "nft add rule ip wdl in tcp dport 4711 counter drop; ";
    Probe p = InNamespace(rules + "$PROBE 30 127.0.0.1 4711 01 '' +OK; echo --after--; "
                                  "nft list chain ip wdl in",
                          {{"WDL_REGISTRY", registry}});
    EXPECT_EQ(p.code, StatusError);
    EXPECT_EQ(p.text, "Unable to connect to host 127.0.0.1:4711");
    // 10060 is the timeout error, where a refused port gives 10061.
    EXPECT_EQ(p.lastError, 10060);
    // The bounds sit around the 1 s limit, so a connect that ended at once or hung longer fails.
    EXPECT_GE(p.ms, 900);
    EXPECT_LT(p.ms, 2500);
    // A nonzero counter shows the dropped packets really reached the rule.
    EXPECT_TRUE(p.after.find("packets 0 ") == std::string::npos &&
                p.after.find("counter packets ") != std::string::npos)
        << p.after;
}

TEST_F(SocketNamespace, RemoteShellNeedsTheReservedPortPrivilege) {
    if (test::findProgram("setpriv").empty()) GTEST_SKIP() << "setpriv is not installed";
    // As nobody the probe has no capabilities, so the rsh client cannot bind its reserved source
    // port. With net_bind_service inherited and ambient, the bind succeeds and the connect is
    // refused instead.
    const std::string asNobody = "setpriv --reuid=nobody --regid=nogroup --clear-groups ";
    const std::string withBind = "--inh-caps=+net_bind_service --ambient-caps=+net_bind_service ";
    // Nothing listens on the "shell" port in the namespace.
    const std::string item = " $PROBE 35 127.0.0.1 id 0 '*' 1000";
    struct Case {
        const char* name;
        std::string wrapper;
        std::string textHead;
    } cases[] = {
        {"without the capability", asNobody,
         "Cannot allocate socket for the rsh client (Socket Error: "},
        {"with it", asNobody + withBind,
         "Unable to connect to remote computer (Socket Error: The connection attempt was "
         "refused)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Probe p = InNamespace(c.wrapper + item + "; echo --after--");
        EXPECT_EQ(p.code, StatusUnknown);
        // Only the head is compared because the first case's text ends with the bind error's own
        // wording.
        EXPECT_EQ(p.text.substr(0, c.textHead.size()), c.textHead) << p.text;
    }

    // The capability stays with the process; what it starts gets none.
    Probe caps = InNamespace("echo '0\tx\t0\t0'; echo --after--; " + asNobody + withBind +
                             "grep CapEff /proc/self/status; " + asNobody + withBind +
                             "$PROBE --child-caps");
    // The echoed line gives InNamespace four fields to parse. grep under setpriv shows bit 10,
    // net_bind_service, in CapEff; the probe clears its ambient set before spawning grep, so the
    // child shows none.
    EXPECT_EQ(caps.after, "CapEff:\t0000000000000400\nCapEff:\t0000000000000000\n");
}

} // namespace
} // namespace wdl
