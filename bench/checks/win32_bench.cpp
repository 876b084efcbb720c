// The Win32 checks side by side with the command-line tools that answer the
// same question, one run each, every line with its ratio:
//   1000 local disk checks           against  df <dir>            x1000
//   1000 SMB disk checks, account    against  smbclient -c du     x1000
//   1000 local service checks        against  busctl get-property x1000
//   a description search over 200,000 journal entries
//                                    against  journalctl --grep
// plus SMB disk checks from eight threads at once. The checks' own waits
// (100 ms between service steps, the journal pause) run on a mock clock, so
// the figures are the work alone. Needs root (smbd in a network namespace).
//
//   win32_bench [disk|smb|service|journal]...
#include "config/monitor_types.h"
#include "service/checks/check_disk.h"
#include "service/checks/check_eventlog.h"
#include "service/checks/check_service.h"
#include "service/checks/thread_check_win32.h"
#include "service/checks/win32_logon.h"
#include "tests/checks/samba_server.h"
#include "tests/checks/systemd_bus.h"
#include "tests/support/harness.h"
#include "tests/support/mock_clock.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace wdl {
namespace {

using Clock = std::chrono::steady_clock;

double Seconds(const std::function<void()>& work) {
    auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Runs a command line through the shell, its output thrown away.
bool Run(const std::string& command) {
    std::string line = command + " > /dev/null 2>&1";
    const char* argv[] = {"/bin/sh", "-c", line.c_str(), nullptr};
    pid_t pid;
    if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
        return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The peer runs its command n times from one shell loop, so only the tool's
// own start and work count, not a shell per call.
double PeerLoop(const std::string& command, int n) {
    return Seconds([&] {
        Run("i=0; while [ $i -lt " + std::to_string(n) + " ]; do " + command +
            " >/dev/null 2>&1; i=$((i+1)); done");
    });
}

void Report(const char* what, double ours, double peer, const char* goal) {
    std::printf("%-44s ours %8.3f s  peer %8.3f s  peer/ours %6.2f  ours/peer %5.2f  (goal %s)\n",
                what, ours, peer, peer / ours, ours / peer, goal);
}

void BenchDisk(int n) {
    test::TempDir dir("wdlbenchdisk");
    test::writeFile(
        dir / "registry.ini",
        "[HKEY_LOCAL_MACHINE\\Software\\Orvanta\\Wardline\\Shares]\r\nD$=" + dir.path() + "\r\n");
    test::ScopedEnv reg("WDL_REGISTRY", dir / "registry.ini");
    ConfigNode r;
    r.Type = MonitorDiskSpace;
    r.ParamServer = "localhost";
    r.ParamByteCodes = "DF";
    r.Param[0] = "1";
    double ours = Seconds([&] {
        for (int i = 0; i < n; ++i) {
            Win32Env env;
            CheckOutcome out;
            CheckDisk(r, env, out);
            if (out.code != StatusSuccess) std::abort();
        }
    });
    Report("local disk checks vs df", ours, PeerLoop("df '" + dir.path() + "'", n),
           "peer/ours >= 20");
}

void BenchSmb(int n, test::SambaServer& server) {
    ConfigNode r;
    r.Type = MonitorDiskSpace;
    r.ParamServer = test::kSambaAddress;
    r.ParamByteCodes = "CF";
    r.Param[0] = "1";
    r.ParamIsLogin = 1;
    r.ParamLogin = "root";
    r.ParamPassword = test::kSambaPassword;
    auto one = [&] {
        Win32Env env;
        CheckOutcome out;
        if (!RemoteLogon(r, env, out)) std::abort();
        CheckDisk(r, env, out);
        if (out.code != StatusSuccess) std::abort();
    };
    double ours = Seconds([&] {
        for (int i = 0; i < n; ++i)
            one();
    });
    const std::string peer = "smbclient -s '" + server.Dir() + "/smb.conf' //" +
                             test::kSambaAddress + "/C$ -U root%" + test::kSambaPassword + " -c du";
    Report("SMB disk checks (account) vs smbclient du", ours, PeerLoop(peer, n),
           "ours/peer <= 1.0");
    double eight = Seconds([&] {
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t)
            threads.emplace_back([&] {
                for (int i = 0; i < n / 8; ++i)
                    one();
            });
        for (auto& t : threads)
            t.join();
    });
    std::printf("%-44s %.0f checks/s with 1 thread, %.0f checks/s with 8\n",
                "SMB disk checks, throughput", n / ours, (n / 8 * 8) / eight);
}

void BenchService(int n, test::SystemdMockBus& bus) {
    test::ScopedEnv address("DBUS_SYSTEM_BUS_ADDRESS", bus.Address());
    test::MockClock clock;
    test::ScopedClock scoped(clock);
    ServiceNameCache cache;
    ConfigNode r;
    r.Type = MonitorService;
    r.Param[0] = "running";
    double ours = Seconds([&] {
        for (int i = 0; i < n; ++i) {
            Win32Env env;
            env.serviceManagers = CThreadCheckWin32::DefaultServiceManager;
            CheckOutcome out;
            CheckService(r, env, cache, out);
            if (out.code != StatusSuccess) std::abort();
        }
    });
    const std::string peer = "busctl --address='" + bus.Address() +
                             "' get-property org.freedesktop.systemd1 "
                             "/org/freedesktop/systemd1/unit/running_service "
                             "org.freedesktop.systemd1.Unit ActiveState";
    Report("local service checks vs busctl", ours, PeerLoop(peer, n), "peer/ours >= 10");
}

void BenchJournal(int entries) {
    test::TempDir dir("wdlbenchjournal");
    // Six fields an entry, as a syslog line carries them.
    {
        FILE* f = std::fopen((dir / "in.export").c_str(), "w");
        for (int i = 0; i < entries; ++i)
            std::fprintf(f,
                         "__REALTIME_TIMESTAMP=%llu\n__MONOTONIC_TIMESTAMP=%d\n"
                         "_BOOT_ID=0123456789abcdef0123456789abcdef\nSYSLOG_IDENTIFIER=app%d\n"
                         "PRIORITY=6\nSYSLOG_FACILITY=3\n_UID=0\n_HOSTNAME=bench\n"
                         "MESSAGE=request %d served in %d ms\n\n",
                         1700000000000000ull + i * 1000ull, i + 1, i % 7, i, i % 500);
        std::fclose(f);
    }
    std::filesystem::create_directories(dir / "journal");
    if (!Run("/usr/lib/systemd/systemd-journal-remote --output='" + (dir / "journal/b.journal") +
             "' - < '" + (dir / "in.export") + "'"))
        std::abort();
    test::MockClock clock;
    test::ScopedClock scoped(clock);
    ConfigNode r;
    r.Type = MonitorEventLog;
    r.Param[0] = dir / "journal";
    r.Param[5] = "no entry says this";
    r.ParamByteCodes = "00111111";
    double ours = Seconds([&] {
        Win32Env env;
        CheckOutcome out;
        CheckEventLog(r, env, out);
        if (out.text != kEventNotFoundText) std::abort();
    });
    double peer = Seconds([&] {
        Run("journalctl --directory='" + (dir / "journal") + "' --grep 'no entry says this'");
    });
    Report("journal description search vs journalctl", ours, peer, "ours/peer <= 3");
    std::printf("%-44s %.0f s for %d entries (100 ms every 10)\n", "the pause the check makes adds",
                entries / 10 * 0.1, entries);
}

} // namespace
} // namespace wdl

int main(int argc, char** argv) {
    std::set<std::string> parts(argv + 1, argv + argc);
    auto want = [&](const char* p) { return parts.empty() || parts.count(p); };
    std::string reason;
    // Before any thread: smbd and the checks share a namespace of their own.
    bool isolated = wdl::test::EnterPrivateNetwork(reason);
    if (want("disk")) wdl::BenchDisk(1000);
    if (want("smb")) {
        wdl::test::SambaServer server;
        if (isolated && server.Start())
            wdl::BenchSmb(1000, server);
        else
            std::printf("smb: skipped (%s)\n", isolated ? server.Reason().c_str() : reason.c_str());
    }
    if (want("service")) {
        wdl::test::SystemdMockBus bus;
        if (bus.Start())
            wdl::BenchService(1000, bus);
        else
            std::printf("service: skipped (%s)\n", bus.Reason().c_str());
    }
    if (want("journal")) wdl::BenchJournal(200000);
    return 0;
}
