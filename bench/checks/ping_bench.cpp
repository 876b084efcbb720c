// What one ping of loopback costs, alone and as a check thread's request:
// the per-check cost that bounds how many ping items the four ping threads
// can serve. Needs root (raw ICMP sockets).
//
//   checks_bench --benchmark_filter=Ping
#include "config/config_node.h"
#include "config/monitor_types.h"
#include "platform/icmp.h"
#include "service/checks/check_icmp.h"
#include "service/checks/thread_check_icmp.h"

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <unistd.h>

namespace wdl {
namespace {

// The echo exchange itself: build, send, wait for the kernel's reply; over
// IPv4 and over IPv6, side by side.
void PingLoopback(benchmark::State& state, const char* server, int family) {
    auto socket = OpenIcmpSocket();
    if (!socket->IsOpen(family)) {
        state.SkipWithError("no raw ICMP socket (needs root or CAP_NET_RAW)");
        return;
    }
    int32_t id = 1;
    for (auto _ : state) {
        CheckOutcome out;
        RunIcmpPing(*socket, id++, server, "1000", out, nullptr);
        if (out.code != StatusSuccess) state.SkipWithError(out.text.c_str());
    }
}
void BM_PingLoopback(benchmark::State& state) {
    PingLoopback(state, "127.0.0.1", AF_INET);
}
void BM_PingLoopback6(benchmark::State& state) {
    PingLoopback(state, "::1", AF_INET6);
}
BENCHMARK(BM_PingLoopback)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PingLoopback6)->Unit(benchmark::kMicrosecond);

// Receives the hand-backs as the dispatcher would, one at a time.
class Sink : public CThreadBase {
  public:
    Sink() : CThreadBase("CThreadDispatcher", kThreadInterval) {}
    int PostWork(std::unique_ptr<ConfigNode> item) override {
        std::lock_guard<std::mutex> g(lock_);
        last_ = std::move(item);
        cv_.notify_all();
        return 1;
    }
    std::unique_ptr<ConfigNode> Wait() {
        std::unique_lock<std::mutex> l(lock_);
        cv_.wait(l, [&] { return last_ != nullptr; });
        return std::move(last_);
    }

  private:
    std::mutex lock_;
    std::condition_variable cv_;
    std::unique_ptr<ConfigNode> last_;
};

// One request through a ping thread: reserve, post a copy, check, hand back.
void BM_PingThreadRoundTrip(benchmark::State& state) {
    if (geteuid() != 0) {
        state.SkipWithError("needs root for the raw ICMP socket");
        return;
    }
    // The thread opens its own store: give it an installation root.
    char dir[] = "/tmp/wdlpingbenchXXXXXX";
    if (!mkdtemp(dir)) {
        state.SkipWithError("no temporary directory");
        return;
    }
    std::string registry = std::string(dir) + "/registry.ini";
    if (FILE* f = std::fopen(registry.c_str(), "w")) {
        std::fprintf(f, "[HKEY_LOCAL_MACHINE\\Software\\Orvanta\\Wardline]\r\nRootDirectory=%s\r\n",
                     dir);
        std::fclose(f);
    }
    setenv("WDL_REGISTRY", registry.c_str(), 1);
    Sink owner;
    CThreadCheckIpIcmp thread(&owner, 0);
    if (!thread.Store()) {
        state.SkipWithError("the installation root could not be opened");
        return;
    }
    thread.Start();
    while (!thread.IsInitialised())
        usleep(10000);
    ConfigNode item(4242);
    item.Type = MonitorIcmpPing;
    item.ParamServer = "127.0.0.1";
    item.Param[0] = "1000";
    for (auto _ : state) {
        thread.Reserve();
        thread.PostWork(std::make_unique<ConfigNode>(item));
        auto back = owner.Wait();
        if (back->run.outcomeCode != StatusSuccess) state.SkipWithError("ping failed");
    }
    thread.Stop();
    thread.EndThread();
    std::remove(registry.c_str());
    rmdir(dir);
}
BENCHMARK(BM_PingThreadRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
} // namespace wdl

BENCHMARK_MAIN();
