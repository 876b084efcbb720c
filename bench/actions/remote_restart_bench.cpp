// Restarting another computer's service, side by side with Samba's own tool:
//   N restarts of smbd's Spooler through the restart action (found by its
//   display name, stopped, started, with the account of the item)
//                           against  net rpc service stop + start    x N
// The action runs once with its described pauses (100 ms between opening the
// manager and the service, 1 s steps while a service is pending) on the real
// clock, and once on a mock clock, so the second figure is the work alone.
// Needs root (smbd in a network namespace of its own).
//
//   remote_restart_bench [N, default 20]
#include "service/actions/action_restart_service.h"
#include "tests/checks/samba_server.h"
#include "tests/support/harness.h"
#include "tests/support/mock_clock.h"

#include "config/config_store.h"
#include "platform/system_log.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

namespace wdl {
namespace {

double Seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Counts what the action logs: a restart that went wrong must not pass as fast.
class CountingLog : public SystemLogSink {
  public:
    void Write(int, const std::string& text) override {
        if (lines++ == 0) std::fprintf(stderr, "action logged: %s\n", text.c_str());
    }
    int lines = 0;
};

void Report(const char* what, double ours, double peer) {
    std::printf("%-46s ours %7.3f s  peer %7.3f s  ours/peer %5.2f  (goal <= 1)\n", what, ours,
                peer, ours / peer);
}

int Bench(int n, test::SambaServer& server) {
    const std::string d = server.Dir();
    test::writeFile(d + "/net.auth",
                    "username = root\npassword = " + std::string(test::kSambaPassword) + "\n");
    const std::string net = "/usr/bin/net rpc service %s Spooler -S " +
                            std::string(test::kSambaAddress) + " -A '" + d + "/net.auth' -s '" + d +
                            "/smb.conf' >/dev/null 2>&1";
    auto verb = [&](const char* v) {
        char line[1024];
        std::snprintf(line, sizeof line, net.c_str(), v);
        return std::string(line);
    };
    // One shell loop, so only the tool's own start and work count.
    const std::string loop = "i=0; while [ $i -lt " + std::to_string(n) + " ]; do " +
                             verb("stop") + " && " + verb("start") + " || exit 1; i=$((i+1)); done";
    int failed = 0;
    const double peer = Seconds([&] { failed = std::system(loop.c_str()); });
    if (failed != 0) {
        std::printf("net rpc service failed\n");
        return 1;
    }

    test::TempDir root("wdlbenchrestart");
    for (const char* sub : {"server/cfg", "server/res", "server/db", "server/ctrl", "server/logs"})
        std::filesystem::create_directories(root / sub);
    auto store = OpenStoreAt(root.path());
    ConfigNode item;
    item.id = 1;
    item.DisplayName = "Print server";
    item.RestartServiceOnFailure = 1;
    item.RestartThisComputer = "\\\\" + std::string(test::kSambaAddress);
    item.RestartThisService = "Print Spooler";
    item.ParamIsLogin = 1;
    item.ParamLogin = "root";
    item.ParamPassword = test::kSambaPassword;
    CountingLog log;
    SetSystemLogSink(&log);
    CActionRestartService action(*store);
    const double ours = Seconds([&] {
        for (int i = 0; i < n; ++i)
            action.Execute(item, true, false);
    });
    test::MockClock clock;
    Clock::set(&clock);
    const double work = Seconds([&] {
        for (int i = 0; i < n; ++i)
            action.Execute(item, true, false);
    });
    Clock::set(nullptr);
    SetSystemLogSink(nullptr);
    if (log.lines != 0) {
        std::printf("the action logged %d failures\n", log.lines);
        return 1;
    }
    const std::string what = std::to_string(n) + " Spooler restarts";
    Report((what + ", real pauses").c_str(), ours, peer);
    Report((what + ", pauses on a mock clock").c_str(), work, peer);
    return 0;
}

} // namespace
} // namespace wdl

int main(int argc, char** argv) {
    const int n = argc > 1 ? std::atoi(argv[1]) : 20;
    std::string reason;
    // Before any thread: smbd and the action share a namespace of their own.
    if (!wdl::test::EnterPrivateNetwork(reason)) {
        std::printf("skipped (%s)\n", reason.c_str());
        return 0;
    }
    wdl::test::SambaServer server;
    if (!server.Start() || !server.GrantRootAdministrators()) {
        std::printf("skipped (%s)\n", server.Reason().c_str());
        return 0;
    }
    return wdl::Bench(n > 0 ? n : 20, server);
}
