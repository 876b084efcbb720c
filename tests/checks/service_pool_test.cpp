// The real wdlsrvc program with its check threads: all 27 run under their
// names, and a service without the raw-socket privilege keeps running and
// stops cleanly.
#include "tests/support/harness.h"

#include <gtest/gtest.h>

#include <csignal>
#include <dirent.h>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace wdl {
namespace {

using namespace std::chrono_literals;

// Thread names as the kernel keeps them (15 characters), counted.
std::map<std::string, int> ThreadNames(pid_t pid) {
    // Each entry under /proc/<pid>/task is one thread. Its comm file holds the name plus a
    // newline, which is stripped so names compare as plain strings. An unreadable directory gives
    // an empty map.
    std::map<std::string, int> names;
    std::string dir = "/proc/" + std::to_string(pid) + "/task";
    DIR* d = opendir(dir.c_str());
    if (!d) return names;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        std::string comm = test::readFile(dir + "/" + e->d_name + "/comm");
        if (!comm.empty() && comm.back() == '\n') comm.pop_back();
        names[comm]++;
    }
    closedir(d);
    return names;
}

struct Case {
    const char* name;
    std::vector<std::string> wrapper;
};

TEST(ServicePool, AllCheckThreadsRunAndStop) {
    if (!test::isRoot()) GTEST_SKIP() << "needs root to drop the raw-socket privilege";
    if (test::findProgram("setpriv").empty()) GTEST_SKIP() << "setpriv is not installed";
    // The second run starts the service under setpriv with net_raw removed from the inheritable
    // and bounding sets, so the process cannot gain the raw-socket capability.
    const Case cases[] = {
        {"with the raw-socket privilege", {}},
        {"without it", {"setpriv", "--inh-caps=-net_raw", "--bounding-set=-net_raw"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir("wdlpool");
        std::string root = dir / "root";
        for (const char* d :
             {"server/cfg", "server/res", "server/db", "server/ctrl", "server/logs"})
            std::filesystem::create_directories(root + "/" + d);
        std::string registry = dir / "registry.ini";
        test::writeFile(registry, "[HKEY_LOCAL_MACHINE\\Software\\Orvanta\\Wardline]\r\n"
                                  "RootDirectory=" +
                                      root + "\r\n");
        std::string out = dir / "output.txt";
        std::vector<std::string> argv = c.wrapper;
        argv.push_back(test::binDir() + "/wdlsrvc");
        argv.push_back("--foreground");
        test::ChildProcess service;
        // NOTIFY_SOCKET is passed empty so no inherited value reaches the service. Readiness is
        // taken from "Status: Running" in its output instead.
        ASSERT_TRUE(service.start(argv, {{"WDL_REGISTRY", registry}, {"NOTIFY_SOCKET", ""}}, out));
        ASSERT_TRUE(test::waitUntil(
            [&] { return test::readFile(out).find("Status: Running") != std::string::npos; }, 60s))
            << test::readFile(out);

        // Seven thread names whose counts add up to 27.
        const std::map<std::string, int> expected = {{"CThreadCheckVbS", 8}, {"CThreadCheckWin", 8},
                                                     {"CThreadCheckOra", 1}, {"CThreadCheckMsD", 1},
                                                     {"CThreadCheckIpI", 4}, {"CThreadCheckIpS", 4},
                                                     {"CThreadCheckIpH", 1}};
        std::map<std::string, int> checks;
        // Polls until every check thread has started. checks is refilled on each pass, so the
        // failure message below shows the last poll's counts.
        EXPECT_TRUE(test::waitUntil(
            [&] {
                checks.clear();
                for (const auto& [name, n] : ThreadNames(service.pid()))
                    if (name.rfind("CThreadCheck", 0) == 0) checks[name] = n;
                return checks == expected;
            },
            20s));
        EXPECT_EQ(checks, expected);

        // SIGTERM must end the service with exit status 0 and "Status: Stopped" in its output,
        // with or without the privilege.
        ASSERT_TRUE(service.signal(SIGTERM));
        EXPECT_EQ(service.wait(60s), 0) << test::readFile(out);
        EXPECT_NE(test::readFile(out).find("Status: Stopped"), std::string::npos);
    }
}

} // namespace
} // namespace wdl
