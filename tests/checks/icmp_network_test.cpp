// The ping check against the kernel's own echo replies. Everything stays on
// loopback: either this machine's, or that of a network namespace the test
// makes (with netfilter rules only there).
#include "platform/icmp.h"
#include "service/checks/check_icmp.h"
#include "tests/support/harness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace wdl {
namespace {

struct Probe {
    int code = -1;
    std::string text;
};

// Runs icmp_probe in a fresh network namespace whose loopback is up, after
// the given shell setup (netfilter rules); `after` runs once the probe ended,
// its output follows the probe's. `wrapper` runs the probe (setpriv ...).
Probe ProbeInNamespace(const std::string& setup, const std::string& args, const std::string& after,
                       std::string* afterOutput = nullptr,
                       const std::vector<std::string>& wrapper = {}) {
    test::TempDir dir("wdlicmp");
    std::string out = dir / "out.txt";
    std::string prefix;
    for (const auto& w : wrapper)
        prefix += w + " ";
    std::string script = "set -e; PATH=$PATH:/usr/sbin:/sbin; ip link set lo up; " + setup + "; " +
                         prefix + "\"" + test::binDir() + "/../tests/icmp_probe\" " + args +
                         "; echo '--after--'; " + after;
    test::ChildProcess child;
    EXPECT_TRUE(child.start({"unshare", "--net", "sh", "-c", script}, {}, out));
    EXPECT_EQ(child.wait(std::chrono::seconds(60)), 0) << test::readFile(out);
    std::string all = test::readFile(out);
    Probe p;
    auto tab = all.find('\t');
    auto nl = all.find('\n');
    if (tab == std::string::npos || nl == std::string::npos || tab > nl) {
        ADD_FAILURE() << "probe printed: " << all;
        return p;
    }
    p.code = std::stoi(all.substr(0, tab));
    p.text = all.substr(tab + 1, nl - tab - 1);
    if (afterOutput) {
        auto mark = all.find("--after--\n");
        *afterOutput = mark == std::string::npos ? "" : all.substr(mark + 10);
    }
    return p;
}

class IcmpNetwork : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!test::isRoot()) GTEST_SKIP() << "raw ICMP sockets and namespaces need root";
    }
};

TEST_F(IcmpNetwork, LoopbackReplyIsSuccess) {
    long err = -1;
    auto socket = OpenIcmpSocket(&err);
    ASSERT_TRUE(socket->IsOpen()) << "error " << err;
    CheckOutcome out;
    uint32_t sendTick = 0;
    RunIcmpPing(*socket, 4242, "127.0.0.1", "1000", out, &sendTick);
    EXPECT_EQ(out.code, 1) << out.text;
    EXPECT_EQ(out.text.rfind("Reply from 127.0.0.1: ", 0), 0u) << out.text;
    EXPECT_NE(sendTick, 0u);
}

TEST_F(IcmpNetwork, Ipv6LoopbackReplyIsSuccess) {
    // In a namespace of its own, where ::1 is certainly configured.
    for (const char* server : {"::1", "[::1]"}) {
        Probe p = ProbeInNamespace("true", std::string("41 '") + server + "' 1000", "true");
        EXPECT_EQ(p.code, 1) << p.text;
        EXPECT_EQ(p.text.rfind(std::string("Reply from ") + server + ": ", 0), 0u) << p.text;
    }
}

TEST_F(IcmpNetwork, UnansweredIpv6AddressTimesOut) {
    // A link whose other end holds no address: neighbour discovery for the
    // target goes unanswered, so no packet ever comes back.
    Probe p = ProbeInNamespace("ip link add wdl0 type veth peer name wdl1; ip link set wdl0 up; "
                               "ip link set wdl1 up; ip -6 addr add fd00:57d1::1/64 dev wdl0 nodad",
                               "42 fd00:57d1::9 500", "true");
    EXPECT_EQ(p.code, 2);
    EXPECT_EQ(p.text, "Request from fd00:57d1::9 timed out");
}

TEST_F(IcmpNetwork, Ipv6WithoutRawPrivilegeUsesAPingSocket) {
    if (test::findProgram("setpriv").empty()) GTEST_SKIP() << "setpriv is not installed";
    // The namespace lets every group open ping sockets; the probe has no
    // CAP_NET_RAW. IPv6 goes through the kernel's ping socket, IPv4 keeps
    // its usual answer.
    const std::vector<std::string> noRaw = {"setpriv", "--inh-caps=-net_raw",
                                            "--bounding-set=-net_raw"};
    const std::string open = "sysctl -qw net.ipv4.ping_group_range='0 2147483647'";
    Probe v6 = ProbeInNamespace(open, "43 ::1 1000", "true", nullptr, noRaw);
    EXPECT_EQ(v6.code, 1) << v6.text;
    EXPECT_EQ(v6.text.rfind("Reply from ::1: ", 0), 0u) << v6.text;
    Probe v4 = ProbeInNamespace(open, "43 127.0.0.1 1000", "true", nullptr, noRaw);
    EXPECT_EQ(v4.code, 0);
    EXPECT_EQ(v4.text, "Unable to initialize socket");
}

TEST_F(IcmpNetwork, DroppedRepliesTimeOut) {
    if (test::findProgram("nft").empty()) GTEST_SKIP() << "nft is not installed";
    // The kernel answers the echo request, the rule drops the answer before
    // the raw socket sees it; its counter proves the reply existed.
    std::string rules = "nft add table ip wdl; "
                        "nft add chain ip wdl in '{ type filter hook input priority 0; }'; "
                        "nft add rule ip wdl in icmp type echo-reply counter drop";
    std::string counters;
    Probe p = ProbeInNamespace(rules, "31 127.0.0.1 500", "nft list chain ip wdl in", &counters);
    EXPECT_EQ(p.code, 2);
    EXPECT_EQ(p.text, "Request from 127.0.0.1 timed out");
    EXPECT_NE(counters.find("packets 1 "), std::string::npos) << counters;
}

TEST_F(IcmpNetwork, UnresolvableNames) {
    // In the namespace there is no way out, so the lookup cannot leave it.
    const std::string longName(384, 'h');
    struct {
        std::string server;
    } cases[] = {{"wardline-no-such-host.invalid"}, {longName + ".invalid"}};
    for (const auto& c : cases) {
        Probe p = ProbeInNamespace("true", "32 '" + c.server + "' 500", "true");
        EXPECT_EQ(p.code, 2);
        std::string head = "Computer " + c.server + " may be down (host not found, ERROR 110";
        EXPECT_EQ(p.text.substr(0, 60), head.substr(0, 60)) << p.text;
        if (c.server.size() < 300) {
            EXPECT_EQ(p.text.compare(0, head.size(), head), 0) << p.text;
            EXPECT_EQ(p.text.back(), ')');
        } else {
            // The text field holds 384 characters; the rest is cut.
            EXPECT_EQ(p.text.size(), kOutcomeTextMax);
        }
    }
}

TEST_F(IcmpNetwork, WithoutRawSocketPrivilege) {
    if (test::findProgram("setpriv").empty()) GTEST_SKIP() << "setpriv is not installed";
    // Root without CAP_NET_RAW, as a service started without the capability.
    Probe p = ProbeInNamespace("true", "5 127.0.0.1 100", "true", nullptr,
                               {"setpriv", "--inh-caps=-net_raw", "--bounding-set=-net_raw"});
    EXPECT_EQ(p.code, 0);
    EXPECT_EQ(p.text, "Unable to initialize socket");
}

} // namespace
} // namespace wdl
