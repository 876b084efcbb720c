// The socket checks side by side with the monitoring-plugins programs, in
// one run against one dovecot on loopback:
//   - connect-only Tcp/Ip checks vs runs of check_tcp -H 127.0.0.1 -p N
//     (goal: at least 10 times faster);
//   - POP3 checks with the type's defaults vs runs of check_pop (goals: the
//     time above the dialogue's own 750 ms of waits at most check_pop's
//     whole time; processor time per check at most a quarter of check_pop's).
// Needs root (dovecot's login processes change user).
//
//   socket_side_by_side [tcp runs (1000)] [pop3 runs (50)]
#include "config/monitor_types.h"
#include "service/checks/socket_item.h"
#include "socket/rsh_object.h"
#include "socket/socket_object.h"
#include "tests/support/pop3_server.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr const char* kPlugins = "/usr/lib/nagios/plugins";
constexpr double kDialogueWaitsMs = 750;

// Loopback connects now and then wait a second for a retransmitted SYN (a
// client port reused from TIME_WAIT while the server's side still closes);
// both sides meet them alike, so the median shows the cost of a run and the
// mean what those waits add.
struct Cost {
    double wallMs = 0;   // mean per run
    double medianMs = 0; // median per run
    double cpuMs = 0;    // per run, user + system
    int failures = 0;
};

double CpuMs(int who) {
    rusage u{};
    getrusage(who, &u);
    auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
    return ms(u.ru_utime) + ms(u.ru_stime);
}

// Runs `once` n times; CPU of this process or of its children.
Cost Measure(int n, int who, const std::function<bool()>& once) {
    const double cpu0 = CpuMs(who);
    const auto t0 = std::chrono::steady_clock::now();
    Cost c;
    std::vector<double> samples;
    for (int i = 0; i < n; ++i) {
        const auto s0 = std::chrono::steady_clock::now();
        c.failures += once() ? 0 : 1;
        samples.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - s0)
                .count());
    }
    const auto t1 = std::chrono::steady_clock::now();
    c.wallMs = std::chrono::duration<double, std::milli>(t1 - t0).count() / n;
    c.cpuMs = (CpuMs(who) - cpu0) / n;
    std::sort(samples.begin(), samples.end());
    c.medianMs = samples[samples.size() / 2];
    return c;
}

bool RunItem(wdl::tethra::Socket& socket, wdl::tethra::RSh& rsh, int32_t type, int port) {
    wdl::NodeConfig item;
    wdl::ApplyTypeDefaults(item, type, "/nonexistent");
    item.Type = type;
    item.ParamServer = "127.0.0.1";
    item.Param[0] = std::to_string(port);
    wdl::CheckOutcome outcome;
    wdl::RunSocketItem(socket, rsh, item, outcome);
    return outcome.code == wdl::StatusSuccess;
}

bool RunPlugin(const std::string& program, int port) {
    std::string p = std::to_string(port);
    std::vector<std::string> args = {program, "-H", "127.0.0.1", "-p", p};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, program.c_str(), &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void Print(const char* name, const Cost& c) {
    std::printf("  %-30s median %9.3f ms  mean %9.3f ms  cpu %7.3f ms  (%d failed)\n", name,
                c.medianMs, c.wallMs, c.cpuMs, c.failures);
}

} // namespace

int main(int argc, char** argv) {
    const int tcpRuns = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int popRuns = argc > 2 ? std::atoi(argv[2]) : 50;
    const std::string checkTcp = std::string(kPlugins) + "/check_tcp";
    const std::string checkPop = std::string(kPlugins) + "/check_pop";
    if (access(checkTcp.c_str(), X_OK) != 0 || access(checkPop.c_str(), X_OK) != 0) {
        std::fprintf(stderr, "monitoring-plugins-basic is not installed\n");
        return 2;
    }
    wdl::test::Pop3Server dovecot;
    const std::string failure = dovecot.Start();
    if (!failure.empty()) {
        std::fprintf(stderr, "%s\n", failure.c_str());
        return 2;
    }
    const int port = dovecot.port();
    wdl::tethra::Socket socket;
    wdl::tethra::RSh rsh;
    std::printf("dovecot on 127.0.0.1:%d\n", port);

    std::printf("connect-only, %d runs each:\n", tcpRuns);
    Cost ours = Measure(tcpRuns, RUSAGE_SELF,
                        [&] { return RunItem(socket, rsh, wdl::MonitorTcpIp, port); });
    Cost plugin = Measure(tcpRuns, RUSAGE_CHILDREN, [&] { return RunPlugin(checkTcp, port); });
    Print("Tcp/Ip check (Param flags 00)", ours);
    Print("check_tcp", plugin);
    const double speedup = plugin.medianMs / ours.medianMs;
    std::printf("  speed-up %.1fx by median, %.1fx by mean (goal >= 10x): %s\n", speedup,
                plugin.wallMs / ours.wallMs, speedup >= 10 ? "met" : "MISSED");

    std::printf("POP3 greeting, %d runs each:\n", popRuns);
    Cost pop =
        Measure(popRuns, RUSAGE_SELF, [&] { return RunItem(socket, rsh, wdl::MonitorPop3, port); });
    Cost popPlugin = Measure(popRuns, RUSAGE_CHILDREN, [&] { return RunPlugin(checkPop, port); });
    Print("Pop3 check (defaults)", pop);
    Print("check_pop", popPlugin);
    const double above = pop.medianMs - kDialogueWaitsMs;
    const double wallRatio = above / popPlugin.medianMs;
    const double cpuRatio = pop.cpuMs / popPlugin.cpuMs;
    std::printf("  time above the 750 ms of waits %.3f ms = %.2fx check_pop's, by median "
                "(goal <= 1.0x): %s\n",
                above, wallRatio, wallRatio <= 1.0 ? "met" : "MISSED");
    std::printf("  cpu per check %.2fx check_pop's (goal <= 0.25x): %s\n", cpuRatio,
                cpuRatio <= 0.25 ? "met" : "MISSED");
    const bool failed = ours.failures || plugin.failures || pop.failures || popPlugin.failures;
    return failed ? 1 : 0;
}
