// libwdlhttp.so, loaded as the service loads it, against real servers and
// proxies on loopback: what HttpConnect answers and what the body reads.
#include "platform/plugin_library.h"
#include "service/checks/check_http.h"
#include "tests/http/peers.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

namespace wdl {
namespace {

using namespace test::http;
using test::TempDir;

// Which peer a fetch talks to; PortOf turns it into a loopback port.
enum class Peer {
    Http,
    Https,
    WrongName,
    UnknownCa,
    Ntlm,
    Negotiate,
    Silent,
    Endless,
    Headers,
    Closed
};
// Which proxy string open() receives; Malformed carries a path after the port.
enum class Via { None, Open, Digest, Basic, Ntlm, Closed, Malformed };

// Every server of the suite, started once in the constructor. Members are destroyed in reverse
// order, so the servers go before their TempDirs.
struct Peers {
    TempDir dir{"wdlhttp"};
    Lighttpd web;
    TempDir squidDirs[4] = {TempDir("wdlsquid"), TempDir("wdlsquid"), TempDir("wdlsquid"),
                            TempDir("wdlsquid")};
    Squid squids[4];
    ScriptPeer ntlm, negotiate, silent, endless, headers;
    // A free port nobody listens on, used both as a site and as a proxy.
    int closed = 0;
    std::string ntlmLog, negotiateLog;
    bool ok = false;

    Peers() {
        ntlmLog = dir / "ntlm.log";
        negotiateLog = dir / "negotiate.log";
        const ProxyAuth kinds[4] = {ProxyAuth::Open, ProxyAuth::Digest, ProxyAuth::Basic,
                                    ProxyAuth::Ntlm};
        // The Started call comes before `&& ok` so it still runs after an earlier failure, and
        // every peer that failed is reported.
        ok = Started("lighttpd", web.Start(dir.path()));
        for (int i = 0; i < 4; ++i)
            ok = Started("squid", squids[i].Start(squidDirs[i].path(), kinds[i])) && ok;
        ok = Started("ntlm peer", ntlm.Start("ntlm", ntlmLog)) && ok;
        ok = Started("negotiate peer", negotiate.Start("negotiate", negotiateLog)) && ok;
        ok = Started("socat", silent.StartSilent()) && ok;
        ok = Started("endless peer", endless.Start("endless")) && ok;
        ok = Started("headers peer", headers.Start("headers")) && ok;
        closed = test::freePort();
    }
    static bool Started(const char* what, bool ok) {
        if (!ok) ADD_FAILURE() << what << " did not start";
        return ok;
    }
    // The 0 after the switch is reached only by a value outside the enum.
    int PortOf(Peer p) const {
        switch (p) {
        case Peer::Http:
            return web.http;
        case Peer::Https:
            return web.https;
        case Peer::WrongName:
            return web.wrongName;
        case Peer::UnknownCa:
            return web.unknownCa;
        case Peer::Ntlm:
            return ntlm.port;
        case Peer::Negotiate:
            return negotiate.port;
        case Peer::Silent:
            return silent.port;
        case Peer::Endless:
            return endless.port;
        case Peer::Headers:
            return headers.port;
        case Peer::Closed:
            return closed;
        }
        return 0;
    }
    // Indexes 0 to 3 follow the constructor's kinds order: Open, Digest, Basic, Ntlm.
    std::string Proxy(Via v) const {
        switch (v) {
        case Via::None:
            return "";
        case Via::Open:
            return "127.0.0.1:" + std::to_string(squids[0].port);
        case Via::Digest:
            return "127.0.0.1:" + std::to_string(squids[1].port);
        case Via::Basic:
            return "127.0.0.1:" + std::to_string(squids[2].port);
        case Via::Ntlm:
            return "127.0.0.1:" + std::to_string(squids[3].port);
        case Via::Closed:
            return "127.0.0.1:" + std::to_string(closed);
        case Via::Malformed:
            return "127.0.0.1:80/path";
        }
        return "";
    }
};

// One Peers and one loaded plugin serve every test in the suite. fns_ is filled only when the
// library opened, so SetUp's null check on read prints library_->Error().
class PluginPeers : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        peers_ = new Peers;
        library_ = new PluginLibrary;
        if (library_->Open(test::binDir(), kHttpLibraryName)) BindHttpFunctions(*library_, fns_);
    }
    // The library is released before the peers stop.
    static void TearDownTestSuite() {
        delete library_;
        delete peers_;
    }
    // Each test starts with no proxy variables and the same limits the registry gives: CA file,
    // connect 3, receive 2, check 4.
    void SetUp() override {
        ASSERT_TRUE(peers_->ok) << "a peer did not start";
        ASSERT_NE(fns_.read, nullptr) << library_->Error();
        ClearProxyVariables();
        ASSERT_NE(fns_.setLimits, nullptr);
        // Short limits, so hostile peers end soon; the test CA is trusted.
        ASSERT_EQ(fns_.setLimits((peers_->dir / "ca.pem").c_str(), 3, 2, 4), 0);
    }

    // Reads the whole body in chunks of `chunk`, at most `limit` bytes.
    static std::string ReadAll(int32_t chunk = 16384, size_t limit = 1 << 20) {
        // One byte more than `chunk`, since read writes a NUL after the data (see
        // BigPageReadsInExactChunks). The loop stops at a read of 0 or below. The limit is checked
        // only before a read, so the body can pass it by up to one chunk.
        std::string body;
        std::string buffer(size_t(chunk) + 1, '\0');
        for (int32_t n; body.size() < limit && (n = fns_.read(buffer.data(), chunk)) > 0;)
            body.append(buffer.data(), size_t(n));
        return body;
    }
    // The zeroed 400-byte buffer bounds what lastError may copy.
    static std::string LastError() {
        char text[400] = {};
        fns_.lastError(text, sizeof text);
        return text;
    }

    static Peers* peers_;
    static PluginLibrary* library_;
    static HttpFunctions fns_;
};

Peers* PluginPeers::peers_ = nullptr;
PluginLibrary* PluginPeers::library_ = nullptr;
HttpFunctions PluginPeers::fns_;

// `open` and `connect` are the return codes expected from those calls. bodyHas is checked only
// when connect returned 0, errorHas only when it did not.
struct FetchCase {
    const char* name;
    Peer peer;
    bool secure;
    const char* path;
    bool account;
    const char* password; // with `account`: nullptr is the right one
    Via via;
    bool proxyAccount;
    int32_t open;
    int32_t connect;
    const char* bodyHas;  // with connect 0
    const char* errorHas; // with connect -30
};

// Cases expecting connect 0 with "401" in the body show that a refused site login is read as a
// page, not as a connect error. MalformedProxy already fails in open with -11. An empty errorHas
// accepts any error text.
const FetchCase kFetches[] = {
    {"Page", Peer::Http, false, "/page.html", false, nullptr, Via::None, false, 0, 0, kWelcome, ""},
    {"EmptyPathIsRoot", Peer::Http, false, "", false, nullptr, Via::None, false, 0, 0, "root index",
     ""},
    {"NotFound", Peer::Http, false, "/missing.html", false, nullptr, Via::None, false, 0, -30,
     nullptr, "HTTP status 404"},
    {"Redirect", Peer::Http, false, "/moved", false, nullptr, Via::None, false, 0, 0, kWelcome, ""},
    {"RedirectLoop", Peer::Http, false, "/loop", false, nullptr, Via::None, false, 0, -30, nullptr,
     "redirect"},
    {"HttpsDowngrade", Peer::Https, true, "/tohttp", false, nullptr, Via::None, false, 0, -30,
     nullptr, ""},
    {"BasicAreaAnswers", Peer::Http, false, "/basic/", true, nullptr, Via::None, false, 0, 0, "401",
     ""},
    {"DigestRight", Peer::Http, false, "/digest/", true, nullptr, Via::None, false, 0, 0,
     "digest area", ""},
    {"DigestWrong", Peer::Http, false, "/digest/", true, "wrong", Via::None, false, 0, 0, "401",
     ""},
    {"Ntlm", Peer::Ntlm, false, "/", true, nullptr, Via::None, false, 0, 0, "hello wardline", ""},
    {"NegotiateFallsBackToNtlm", Peer::Negotiate, false, "/", true, nullptr, Via::None, false, 0, 0,
     "hello wardline", ""},
    {"TlsTrusted", Peer::Https, true, "/page.html", false, nullptr, Via::None, false, 0, 0,
     kWelcome, ""},
    {"TlsUnknownCa", Peer::UnknownCa, true, "/page.html", false, nullptr, Via::None, false, 0, -30,
     nullptr, "certificate"},
    {"TlsNameMismatch", Peer::WrongName, true, "/page.html", false, nullptr, Via::None, false, 0,
     -30, nullptr, ""},
    {"OpenProxy", Peer::Http, false, "/page.html", false, nullptr, Via::Open, false, 0, 0, kWelcome,
     ""},
    {"DigestProxy", Peer::Http, false, "/page.html", false, nullptr, Via::Digest, true, 0, 0,
     kWelcome, ""},
    {"DigestProxyNoAccount", Peer::Http, false, "/page.html", false, nullptr, Via::Digest, false, 0,
     -30, nullptr, "407"},
    {"BasicOnlyProxy", Peer::Http, false, "/page.html", false, nullptr, Via::Basic, true, 0, 0,
     kWelcome, ""},
    {"NtlmProxy", Peer::Http, false, "/page.html", false, nullptr, Via::Ntlm, true, 0, 0, kWelcome,
     ""},
    {"HttpsViaDigestProxy", Peer::Https, true, "/page.html", false, nullptr, Via::Digest, true, 0,
     0, kWelcome, ""},
    {"HttpsViaDigestProxyNoAccount", Peer::Https, true, "/page.html", false, nullptr, Via::Digest,
     false, 0, -30, nullptr, "407"},
    {"ClosedProxyPort", Peer::Http, false, "/page.html", false, nullptr, Via::Closed, false, 0, -30,
     nullptr, ""},
    {"MalformedProxy", Peer::Http, false, "/page.html", false, nullptr, Via::Malformed, false, -11,
     0, nullptr, nullptr},
    {"ClosedPort", Peer::Closed, false, "/", false, nullptr, Via::None, false, 0, -30, nullptr, ""},
    {"SilentPeer", Peer::Silent, false, "/", false, nullptr, Via::None, false, 0, -30, nullptr, ""},
    {"EndlessHeaders", Peer::Headers, false, "/", false, nullptr, Via::None, false, 0, -30, nullptr,
     ""},
};

TEST_F(PluginPeers, FetchTable) {
    for (const FetchCase& c : kFetches) {
        SCOPED_TRACE(c.name);
        std::string proxy = peers_->Proxy(c.via);
        const char* proxyUser = c.proxyAccount ? kUser : "";
        const char* proxyPassword = c.proxyAccount ? kPassword : "";
        // ASSERT ends the whole table on a mismatch. A session left open would make every later
        // open return -10, as CallsOutOfOrder shows.
        ASSERT_EQ(fns_.open(proxy.c_str(), proxyUser, proxyPassword), c.open);
        // A failed open leaves nothing to close.
        if (c.open != 0) continue;
        std::string host = "127.0.0.1:" + std::to_string(peers_->PortOf(c.peer));
        // With `account`, the user is kUser and the password is the case's own or kPassword;
        // without it, both are empty.
        const char* password = c.password ? c.password : kPassword;
        int32_t rc = fns_.connect(c.secure, host.c_str(), c.path, c.account ? kUser : "",
                                  c.account ? password : "");
        EXPECT_EQ(rc, c.connect) << LastError();
        // After a connect of 0, disconnect comes before close; after a failed connect, only close
        // is called.
        if (rc == 0) {
            std::string body = ReadAll();
            EXPECT_NE(body.find(c.bodyHas), std::string::npos) << body.substr(0, 300);
            fns_.disconnect();
        } else {
            // find("") is always 0, so an empty errorHas checks the return code alone.
            EXPECT_NE(LastError().find(c.errorHas), std::string::npos) << LastError();
        }
        fns_.close();
    }
}

TEST_F(PluginPeers, ProxyAccountsReachTheProxyLogs) {
    struct Row {
        Via via;
        int squid;
    };
    // Only log lines added after this size are searched at the end.
    const size_t siteLogBefore = peers_->web.AccessLog().size();
    // `squid` is the index Proxy uses for the same Via.
    for (Row row : {Row{Via::Digest, 1}, Row{Via::Basic, 2}, Row{Via::Ntlm, 3}}) {
        std::string proxy = peers_->Proxy(row.via);
        ASSERT_EQ(fns_.open(proxy.c_str(), kUser, kPassword), 0);
        std::string host = "127.0.0.1:" + std::to_string(peers_->web.http);
        ASSERT_EQ(fns_.connect(0, host.c_str(), "/page.html?who", "", ""), 0) << LastError();
        fns_.disconnect();
        fns_.close();
        const Squid& squid = peers_->squids[row.squid];
        // A squid may write its access log after answering, so each log is polled for up to 5 s
        // for the user name.
        EXPECT_TRUE(
            test::waitUntil([&] { return squid.AccessLog().find(kUser) != std::string::npos; },
                            std::chrono::seconds(5)))
            << squid.AccessLog();
    }
    // The proxy account never reached the site.
    EXPECT_EQ(peers_->web.AccessLog().substr(siteLogBefore).find(kUser), std::string::npos);
}

TEST_F(PluginPeers, NtlmPeerSawTheUserName) {
    std::string host = "127.0.0.1:" + std::to_string(peers_->ntlm.port);
    ASSERT_EQ(fns_.open("", "", ""), 0);
    ASSERT_EQ(fns_.connect(0, host.c_str(), "/", kUser, kPassword), 0) << LastError();
    fns_.disconnect();
    fns_.close();
    // The NTLM exchange must carry the user name to the peer, which writes it to ntlmLog.
    EXPECT_NE(test::readFile(peers_->ntlmLog).find(kUser), std::string::npos);
}

TEST_F(PluginPeers, BigPageReadsInExactChunks) {
    std::string host = "127.0.0.1:" + std::to_string(peers_->web.http);
    ASSERT_EQ(fns_.open("", "", ""), 0);
    ASSERT_EQ(fns_.connect(0, host.c_str(), "/big.html", "", ""), 0) << LastError();
    // The buffer is filled with 'z' so the NUL read must write is visible.
    std::string buffer(16385, 'z');
    std::vector<int32_t> counts;
    for (int i = 0; i < 4; ++i) {
        counts.push_back(fns_.read(buffer.data(), 16384));
        // For a count of 0 the NUL must be at buffer[0]; std::max keeps a negative count from
        // indexing before the buffer.
        EXPECT_EQ(buffer[size_t(std::max(counts.back(), 0))], '\0');
    }
    // 40960 bytes read in chunks of 16384 give 16384, 16384, 8192 and then 0 at the end.
    EXPECT_EQ(counts, (std::vector<int32_t>{16384, 16384, int32_t(kBigSize - 32768), 0}));
    fns_.disconnect();
    fns_.close();
}

TEST_F(PluginPeers, EndlessBodyEndsAtTheCheckTimeLimit) {
    std::string host = "127.0.0.1:" + std::to_string(peers_->endless.port);
    ASSERT_EQ(fns_.open("", "", ""), 0);
    ASSERT_EQ(fns_.connect(0, host.c_str(), "/", "", ""), 0) << LastError();
    auto start = std::chrono::steady_clock::now();
    // A limit of 2^34 bytes leaves only the plugin's 4 s check limit to end the read, and more
    // than one chunk must arrive before it does.
    std::string body = ReadAll(16384, size_t(1) << 34);
    EXPECT_GT(body.size(), 16384u);
    // The check limit is 4 s; the bound only catches a hang.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    fns_.disconnect();
    fns_.close();
}

TEST_F(PluginPeers, CertificateDaysOfTheLeaf) {
    std::string host = "127.0.0.1:" + std::to_string(peers_->web.https);
    ASSERT_EQ(fns_.open("", "", ""), 0);
    ASSERT_EQ(fns_.connect(1, host.c_str(), "/page.html", "", ""), 0) << LastError();
    int32_t days = fns_.daysLeft();
    // good.pem was signed for 45 days. 44 is accepted too, as part of a day may already count as
    // gone.
    EXPECT_TRUE(days == 44 || days == 45) << days;
    fns_.disconnect();
    fns_.close();
    // Plain HTTP has no certificate.
    host = "127.0.0.1:" + std::to_string(peers_->web.http);
    ASSERT_EQ(fns_.open("", "", ""), 0);
    ASSERT_EQ(fns_.connect(0, host.c_str(), "/page.html", "", ""), 0);
    EXPECT_EQ(fns_.daysLeft(), -1);
    fns_.disconnect();
    fns_.close();
}

TEST_F(PluginPeers, CallsOutOfOrder) {
    char buffer[8];
    std::string host = "127.0.0.1:" + std::to_string(peers_->web.http);
    // The codes traced below: connect before open gives -20, read with no connection -40, a second
    // open -10, a second connect -21, and read with a size of 0 or below gives 0.
    EXPECT_EQ(fns_.connect(0, host.c_str(), "/page.html", "", ""), -20);
    EXPECT_EQ(fns_.read(buffer, 4), -40);
    fns_.disconnect(); // nothing open: no-op
    fns_.close();
    ASSERT_EQ(fns_.open("", "", ""), 0);
    EXPECT_EQ(fns_.open("", "", ""), -10);
    EXPECT_EQ(fns_.read(buffer, 4), -40);
    ASSERT_EQ(fns_.connect(0, host.c_str(), "/page.html", "", ""), 0);
    EXPECT_EQ(fns_.connect(0, host.c_str(), "/page.html", "", ""), -21);
    EXPECT_EQ(fns_.read(buffer, 0), 0);
    EXPECT_EQ(fns_.read(buffer, -5), 0);
    EXPECT_EQ(fns_.read(buffer, 4), 4);
    fns_.disconnect();
    EXPECT_EQ(fns_.read(buffer, 4), -40);
    fns_.close();
    // A second close is accepted.
    fns_.close();
    EXPECT_EQ(fns_.open(nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(fns_.connect(0, host.c_str(), nullptr, nullptr, nullptr), 0); // null reads as empty
    EXPECT_EQ(fns_.read(buffer, 4), 4);
    fns_.disconnect();
    fns_.close();
}

// Two callers at once: one wins each step, the other gets the code for
// "already open", and nothing races (run under TSan too).
TEST_F(PluginPeers, TwoCallersNeverRace) {
    std::string host = "127.0.0.1:" + std::to_string(peers_->web.http);
    // Atomic counters, since both threads count.
    std::atomic<int> opened{0}, refused{0};
    auto caller = [&] {
        // Each thread makes 20 attempts, so opened plus refused must reach 40. Any open that fails
        // must give -10.
        for (int i = 0; i < 20; ++i) {
            int32_t rc = fns_.open("", "", "");
            if (rc == 0) {
                ++opened;
                int32_t c = fns_.connect(0, host.c_str(), "/page.html", "", "");
                if (c == 0) {
                    // 64 bytes of data plus the NUL read writes after them.
                    char buffer[65];
                    fns_.read(buffer, 64);
                    fns_.disconnect();
                }
                fns_.close();
            } else {
                EXPECT_EQ(rc, -10);
                ++refused;
            }
        }
    };
    std::thread a(caller), b(caller);
    a.join();
    b.join();
    // At least one open must have won, so the connect path ran too.
    EXPECT_GT(opened.load(), 0);
    EXPECT_EQ(opened + refused, 40);
}

} // namespace
} // namespace wdl
