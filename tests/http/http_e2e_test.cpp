// The whole service with Http/Https items: the real wdlsrvc loads the real
// plug-in from its program directory and checks an HTTPS page for its text
// and a page that is not there, both on a lighttpd on loopback. Both texts
// reach the result file and the history.
#include "config/config_store.h"
#include "config/history.h"
#include "config/monitor_types.h"
#include "config/results_file.h"
#include "config/tree_file.h"
#include "config/tree_ops.h"
#include "service/checks/check_http.h"
#include "tests/http/peers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <map>
#include <sstream>

namespace wdl {
namespace {

using namespace std::chrono_literals;
using namespace test::http;
namespace fs = std::filesystem;

// The two ids key both the results map and the history texts below. Each item's outcome is looked
// up by its own id, so the two must differ.
constexpr int32_t kSecurePage = 10;
constexpr int32_t kMissingPage = 11;

// Builds an Http item that fetches `path` from `server` and looks for kWelcome there (Param[2]).
// In big.html that text stands only at byte 30000, so the secure item passes only if the check
// reads past the first chunks of the body.
std::unique_ptr<ConfigNode> WebItem(int32_t id, const char* name, const std::string& server,
                                    const char* path, const char* codes) {
    auto n = std::make_unique<ConfigNode>(id);
    n->DisplayName = name;
    n->Type = MonitorHttp;
    n->ParamServer = server;
    n->Param[1] = path;
    n->Param[2] = kWelcome;
    n->ParamByteCodes = codes;
    n->Interval = 5;
    for (NotifyGroup* g : {&n->NotifyMailOffline, &n->NotifyMailOnline, &n->NotifyNetworkOffline,
                           &n->NotifyNetworkOnline, &n->NotifySmsOffline, &n->NotifySmsOnline})
        g->Enabled = 0;
    return n;
}

TEST(HttpServiceEndToEnd, ResultsAndHistoryHoldBothTexts) {
    test::TempDir dir("wdlhttpe2e");
    Lighttpd web;
    ASSERT_TRUE(web.Start(dir.path()));
    // Root directory of the service, named to it through the RootDirectory registry value below;
    // its server/ subdirectories are made before the service starts.
    const std::string root = dir / "root";
    for (const char* d : {"server/cfg", "server/res", "server/db", "server/ctrl", "server/logs",
                          "server/scripts/monitor", "server/scripts/action"})
        fs::create_directories(root + "/" + d);
    // UseRegistry sets $WDL_REGISTRY, and the service is handed that variable at start. So this
    // call must come before the start.
    UseRegistry(dir.path(), "RootDirectory=" + root + "\n");
    auto store = OpenStoreAt(root);
    ASSERT_TRUE(store);

    ConfigNode tree(kRootId);
    tree.DisplayName = "Root";
    tree.Type = MonitorFolder;
    // The https port presents good.pem, signed by the test CA that the registry's HttpCaFile
    // trusts, so the TLS check can pass.
    AppendChild(tree, WebItem(kSecurePage, "Secure page", "127.0.0.1:" + std::to_string(web.https),
                              "/big.html", "10001"));
    // The plain port has no /missing.html, so lighttpd answers 404 and the item must end with the
    // error text built below.
    AppendChild(tree, WebItem(kMissingPage, "Missing page", "127.0.0.1:" + std::to_string(web.http),
                              "/missing.html", "00000"));
    // WriteTree reports success here as 1.
    ASSERT_EQ(WriteTree(*store, tree), 1);

    const std::string out = dir / "service-output.txt";
    test::ChildProcess service;
    // The service runs in the foreground as a child process, with NOTIFY_SOCKET emptied. Its
    // output goes to `out` for the failure messages.
    ASSERT_TRUE(service.start({test::binDir() + "/wdlsrvc", "--foreground"},
                              {{"WDL_REGISTRY", getenv("WDL_REGISTRY")}, {"NOTIFY_SOCKET", ""}},
                              out));
    // The same "HTTP status 404" suffix that the plugin's NotFound case expects, behind the
    // no-connection text.
    const std::string missingText = std::string(kHttpNoConnectionText) + " (HTTP status 404)";
    // Polls the result file for up to 120 s until both items carry their expected text at the same
    // time.
    bool seen = test::waitUntil(
        [&] {
            auto results = ReadResults(*store);
            return results[kSecurePage].resultText == kHttpMatchedText &&
                   results[kMissingPage].resultText == missingText;
        },
        120s);
    auto results = ReadResults(*store);
    // On a timeout, the service output and the raw result file are printed so the last state can
    // be seen.
    EXPECT_TRUE(seen) << test::readFile(out) << "\n" << test::readFile(store->resultFile);
    EXPECT_EQ(results[kSecurePage].status, StatusSuccess);
    // Error, or Failure once enough errors came in.
    EXPECT_TRUE(results[kMissingPage].status == StatusError ||
                results[kMissingPage].status == StatusFailure);

    // The history files are read only after the service has stopped and exited with 0.
    ASSERT_TRUE(service.signal(SIGTERM));
    EXPECT_EQ(service.wait(90s), 0) << test::readFile(out);

    std::map<int32_t, std::vector<std::string>> texts;
    std::string all;
    // Every file in server/db is parsed. A trailing CR is cut so CRLF lines parse too, and lines
    // ParseHistoryLine rejects are skipped. `all` keeps the raw text for the messages.
    for (const auto& f : fs::directory_iterator(root + "/server/db")) {
        all += test::readFile(f.path());
        std::istringstream in(test::readFile(f.path()));
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            HistoryRecord r;
            if (ParseHistoryLine(line, r)) texts[r.id].push_back(r.text);
        }
    }
    // texts[id] inserts an empty vector for an id with no records, so has() then returns false
    // instead of failing.
    auto has = [&](int32_t id, const std::string& text) {
        return std::find(texts[id].begin(), texts[id].end(), text) != texts[id].end();
    };
    EXPECT_TRUE(has(kSecurePage, kHttpMatchedText)) << all;
    EXPECT_TRUE(has(kMissingPage, missingText)) << all;
}

} // namespace
} // namespace wdl
