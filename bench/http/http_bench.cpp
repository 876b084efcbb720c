// The Http/Https check side by side with curl: 1000 checks, each the whole
// call sequence through the loaded plug-in (limits, session, connect, read
// until the text, disconnect, close), of a 40 KB page on a loopback lighttpd
// whose text sits in the second 16 KB chunk; against `curl -s -o /dev/null`
// of the same page in a shell loop. HTTP and HTTPS, wall-time ratios.
// Then the resident memory the plug-in and one check add, and its growth
// from 1000 to 2000 checks.
//
//   http_bench [checks, default 1000]
#include "config/monitor_types.h"
#include "platform/plugin_library.h"
#include "service/checks/check_http.h"
#include "tests/http/peers.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

using namespace wdl;
using Clock = std::chrono::steady_clock;

long RssKb() {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

struct Bench {
    HttpFunctions fns;
    std::string caFile;

    bool Check(const ConfigNode& item) {
        fns.setLimits(caFile.c_str(), 0, 0, 0);
        CheckOutcome outcome;
        RunHttpCheck(fns, item, outcome);
        return outcome.code == StatusSuccess;
    }
};

ConfigNode Item(int port, bool secure) {
    ConfigNode n(1);
    n.Type = MonitorHttp;
    n.ParamServer = "127.0.0.1:" + std::to_string(port);
    n.Param[1] = "/big.html";
    n.Param[2] = test::http::kBigText;
    n.ParamByteCodes = secure ? "10001" : "10000";
    return n;
}

} // namespace

int main(int argc, char** argv) {
    const int checks = argc > 1 ? std::atoi(argv[1]) : 1000;
    test::http::ClearProxyVariables();
    test::TempDir dir("wdlhttpbench");
    test::http::Lighttpd web;
    if (!web.Start(dir.path())) {
        std::fprintf(stderr, "lighttpd did not start\n");
        return 2;
    }
    const long rssBefore = RssKb();
    std::string binDir = ProgramDirectory() + "/../bin";
    if (const char* d = std::getenv("WDL_BIN_DIR")) binDir = d;
    PluginLibrary library;
    Bench bench;
    bench.caFile = dir / "ca.pem";
    if (!library.Open(binDir, kHttpLibraryName) || !BindHttpFunctions(library, bench.fns) ||
        !bench.fns.setLimits) {
        std::fprintf(stderr, "cannot load %s: %s\n", library.Path().c_str(),
                     library.Error().c_str());
        return 2;
    }

    std::printf("%-6s %8s %12s %12s %8s\n", "scheme", "checks", "plug-in s", "curl s", "ratio");
    long rssOne = 0;
    for (bool secure : {false, true}) {
        ConfigNode item = Item(secure ? web.https : web.http, secure);
        if (!bench.Check(item)) {
            std::fprintf(stderr, "the check failed\n");
            return 1;
        }
        if (!secure) rssOne = RssKb();
        auto start = Clock::now();
        int failed = 0;
        for (int i = 0; i < checks; ++i)
            failed += bench.Check(item) ? 0 : 1;
        double plugin = Seconds(start);
        std::string url = std::string(secure ? "https" : "http") +
                          "://127.0.0.1:" + std::to_string(secure ? web.https : web.http) +
                          "/big.html";
        std::string loop = "for i in $(seq " + std::to_string(checks) +
                           "); do curl -s -o /dev/null --noproxy '*' --cacert '" + bench.caFile +
                           "' '" + url + "'; done";
        start = Clock::now();
        int rc = std::system(loop.c_str());
        double curl = Seconds(start);
        std::printf("%-6s %8d %12.3f %12.3f %8.3f%s%s\n", secure ? "https" : "http", checks, plugin,
                    curl, plugin / curl, failed ? "  (checks failed!)" : "",
                    rc ? "  (curl failed!)" : "");
    }

    // Growth: from checks (the runs above did 2 × checks + 2) to twice that.
    ConfigNode item = Item(web.http, false);
    const long rssAt1000 = RssKb();
    for (int i = 0; i < checks; ++i)
        bench.Check(item);
    const long rssAt2000 = RssKb();
    std::printf("\nresident memory (KB): before load %ld, plug-in + one check %ld (+%ld)\n",
                rssBefore, rssOne, rssOne - rssBefore);
    std::printf("growth over %d more checks: %ld -> %ld (%+ld)\n", checks, rssAt1000, rssAt2000,
                rssAt2000 - rssAt1000);
    return 0;
}
