// CThreadCheckIpHttp on a real thread with the real plug-in against
// lighttpd: the outcome texts items get, held items that send nothing, and
// the plug-in missing, incomplete, unloaded and loaded again.
#include "config/monitor_types.h"
#include "service/checks/check_http.h"
#include "service/checks/thread_check_http.h"
#include "tests/http/peers.h"
#include "tests/support/check_thread_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace wdl {
namespace {

using namespace test::http;
using test::Collector;
using test::RoundTrip;

// The temporary root and the lighttpd server are shared by every test of the suite. Whether the
// server started is kept in started_ so that each test fails in SetUp rather than the whole suite
// failing in its setup.
class HttpThread : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir_ = new test::TempDir("wdlhttpthread");
        Shell("mkdir -p '" + dir_->path() + "/server/cfg' '" + dir_->path() + "/server/res' '" +
              dir_->path() + "/server/db' '" + dir_->path() + "/server/ctrl'");
        web_ = new Lighttpd;
        started_ = web_->Start(dir_->path());
    }
    static void TearDownTestSuite() {
        delete web_;
        delete dir_;
    }
    // The registry is pointed at the shared root before each test; its HttpReceiveTimeLimit is
    // what the silent-peer test relies on.
    void SetUp() override {
        ASSERT_TRUE(started_);
        UseRegistry(dir_->path(), "RootDirectory=" + dir_->path() + "\n");
    }

    // Ids count up from 101 within a test, since gtest makes a new fixture for each test. The port
    // is the server's HTTP or HTTPS one depending on secure.
    std::unique_ptr<ConfigNode> Item(const char* codes, const std::string& path,
                                     const std::string& text, bool secure = false) {
        auto n = std::make_unique<ConfigNode>(++id_);
        n->DisplayName = "web";
        n->Type = MonitorHttp;
        n->ParamByteCodes = codes;
        n->ParamServer = "127.0.0.1:" + std::to_string(secure ? web_->https : web_->http);
        n->Param[1] = path;
        n->Param[2] = text;
        return n;
    }

    static test::TempDir* dir_;
    static Lighttpd* web_;
    static bool started_;
    int32_t id_ = 100;
};

test::TempDir* HttpThread::dir_ = nullptr;
Lighttpd* HttpThread::web_ = nullptr;
bool HttpThread::started_ = false;

// One thread checks every row in turn; only the outcome text of the certificate row may vary, and
// its code is still compared.
TEST_F(HttpThread, OutcomesOfRealPages) {
    struct Row {
        const char* name;
        const char* codes;
        const char* path;
        std::string text;
        bool secure;
        int32_t code;
        std::string outcome;
    };
    const Row rows[] = {
        {"text at 20000", "10000", "/big.html", kBigText, false, StatusSuccess, kHttpMatchedText},
        {"text across the seam", "10000", "/big.html", kSeamText, false, StatusSuccess,
         kHttpMatchedText},
        {"text in lower case", "10000", "/big.html", "marker-at-20000", false, StatusSuccess,
         kHttpMatchedText},
        {"text absent", "10000", "/big.html", "not on the page", false, StatusError,
         kHttpNotMatchedText},
        {"404 without content check", "00000", "/missing.html", "", false, StatusError,
         std::string(kHttpNoConnectionText) + " (HTTP status 404)"},
        {"HTTPS page", "10001", "/page.html", kWelcome, true, StatusSuccess, kHttpMatchedText},
        {"HTTPS certificate days", "000011", "/page.html", "", true, StatusSuccess,
         "Website available (certificate expires in 44 days)"},
    };
    Collector owner;
    // The third argument is the directory the plug-in is loaded from; the plug-in test passes an
    // empty directory and a stub directory here. Start returns 1 on success.
    CThreadCheckIpHttp thread(&owner, 0, test::binDir());
    ASSERT_EQ(thread.Start(), 1);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ConfigNode got = RoundTrip(thread, owner, Item(r.codes, r.path, r.text, r.secure));
        EXPECT_EQ(got.run.outcomeCode, r.code);
        if (std::string(r.name) == "HTTPS certificate days" &&
            got.run.outcomeText.find("45 days") != std::string::npos)
            continue; // issued moments ago: 45 days less a few seconds, or just 45
        EXPECT_EQ(got.run.outcomeText, r.outcome);
    }
    thread.Stop();
}

// The query strings make the two requests tell apart in the server's access log.
TEST_F(HttpThread, HeldItemSendsNothing) {
    Collector owner;
    CThreadCheckIpHttp thread(&owner, 0, test::binDir());
    ASSERT_EQ(thread.Start(), 1);
    auto item = Item("00000", "/page.html?held", "");
    item->OnHold = 1;
    ConfigNode got = RoundTrip(thread, owner, std::move(item));
    EXPECT_EQ(got.run.outcomeCode, StatusOnHold);
    // The server logs in order: once a later request is there, a request of
    // the held item would be there too.
    got = RoundTrip(thread, owner, Item("00000", "/page.html?later", ""));
    EXPECT_EQ(got.run.outcomeCode, StatusSuccess);
    // The server may write its log after answering, so the later request is waited for before the
    // held one is looked up.
    EXPECT_TRUE(
        test::waitUntil([&] { return web_->AccessLog().find("?later") != std::string::npos; },
                        std::chrono::seconds(10)));
    EXPECT_EQ(web_->AccessLog().find("?held"), std::string::npos);
    thread.Stop();
}

// An empty directory gives the not-loaded text; the stub directory gives the not-bound text. Both
// report StatusUnknown.
TEST_F(HttpThread, PluginMissingOrIncomplete) {
    test::TempDir empty("wdlhttpempty");
    struct Row {
        std::string directory;
        const char* text;
    };
    for (const Row& r :
         {Row{empty.path(), kHttpNotLoadedText}, Row{WDL_HTTP_STUB_DIR, kHttpNotBoundText}}) {
        SCOPED_TRACE(r.directory);
        Collector owner;
        CThreadCheckIpHttp thread(&owner, 0, r.directory);
        ASSERT_EQ(thread.Start(), 1);
        ConfigNode got = RoundTrip(thread, owner, Item("00000", "/page.html", ""));
        EXPECT_EQ(got.run.outcomeCode, StatusUnknown);
        EXPECT_EQ(got.run.outcomeText, r.text);
        thread.Stop();
    }
}

// The registry's HttpReceiveTimeLimit (2 s here) reaches the plug-in: a
// peer that accepts and never answers fails with libcurl's reason naming it.
TEST_F(HttpThread, SilentPeerEndsAtTheRegistryLimit) {
    ScriptPeer silent;
    ASSERT_TRUE(silent.StartSilent());
    Collector owner;
    CThreadCheckIpHttp thread(&owner, 0, test::binDir());
    ASSERT_EQ(thread.Start(), 1);
    auto item = Item("00000", "/", "");
    item->ParamServer = "127.0.0.1:" + std::to_string(silent.port);
    ConfigNode got = RoundTrip(thread, owner, std::move(item));
    EXPECT_EQ(got.run.outcomeCode, StatusError);
    // rfind at position 0 checks that the text begins with the no-connection text, with the reason
    // following it.
    EXPECT_EQ(got.run.outcomeText.rfind(kHttpNoConnectionText, 0), 0u) << got.run.outcomeText;
    EXPECT_NE(got.run.outcomeText.find("last 2 seconds"), std::string::npos) << got.run.outcomeText;
    thread.Stop();
}

// The library is closed when a thread stops and opened again by the next
// one: libcurl and OpenSSL must survive being unloaded and loaded.
TEST_F(HttpThread, UnloadedAndLoadedAgain) {
    // Each round uses an HTTPS page with a content search, so both the TLS path and reading are
    // exercised after a reload.
    for (int round = 0; round < 2; ++round) {
        Collector owner;
        CThreadCheckIpHttp thread(&owner, 0, test::binDir());
        ASSERT_EQ(thread.Start(), 1);
        // Loading happens on the thread itself, so IsLoaded is asked only once the thread reports
        // being initialised.
        ASSERT_TRUE(
            test::waitUntil([&] { return thread.IsInitialised(); }, std::chrono::seconds(10)));
        EXPECT_TRUE(thread.IsLoaded());
        ConfigNode got = RoundTrip(thread, owner, Item("10001", "/page.html", kWelcome, true));
        EXPECT_EQ(got.run.outcomeText, kHttpMatchedText) << "round " << round;
        thread.Stop();
        // The library is closed only as the thread stops, so the test waits for kThreadStopped
        // before expecting it unloaded.
        ASSERT_TRUE(test::waitUntil([&] { return thread.GetState() == kThreadStopped; },
                                    std::chrono::seconds(10)));
        EXPECT_FALSE(thread.IsLoaded());
    }
}

} // namespace
} // namespace wdl
