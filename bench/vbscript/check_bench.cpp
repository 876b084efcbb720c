// What one VBScript check costs in the service compared with starting a
// script process per check: 200 calls of Sample.vbs IsWeekend through Run of
// a loaded copy of the script host, then 200 wdlcscript processes on the same
// file plus a line that calls the function. Prints wall and processor time per
// check for both (the calling thread's time for Run; the children's usage
// for the processes) and the raw ratios.
//   vbscript_check_bench [runs [directory for the temporary files]]
#include "platform/plugin_library.h"
#include "scripthost/host/scriptel.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

namespace {

using Steady = std::chrono::steady_clock;

double Seconds(Steady::duration d) {
    return std::chrono::duration<double>(d).count();
}

double ThreadCpu() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

double ChildrenCpu() {
    rusage ru{};
    getrusage(RUSAGE_CHILDREN, &ru);
    auto s = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return s(ru.ru_utime) + s(ru.ru_stime);
}

struct Figures {
    double wall = 0, cpu = 0; // per check, seconds
};

bool ThroughCopy(int runs, const std::string& script, const std::string& temp, Figures& f) {
    wdl::PluginLibrary copy;
    if (!copy.Open(WDL_BENCH_BIN_DIR, "libscriptla.so")) {
        std::fprintf(stderr, "%s\n", copy.Error().c_str());
        return false;
    }
    auto initialise = copy.Bind<ScriptelInitialiseFn>("Initialise");
    auto run = copy.Bind<ScriptelRunFn>("Run");
    auto shutdown = copy.Bind<ScriptelShutdownFn>("Shutdown");
    if (!initialise || !run || !shutdown) return false;
    initialise();
    char text[256];
    const double cpu0 = ThreadCpu();
    const auto t0 = Steady::now();
    for (int i = 0; i < runs; ++i) {
        int code = run(script.c_str(), "IsWeekend", "", "", "", "", "", temp.c_str(), text, 255);
        if (code != 0 && code != 1) {
            std::fprintf(stderr, "Run: %d %s\n", code, text);
            return false;
        }
    }
    f.wall = Seconds(Steady::now() - t0) / runs;
    f.cpu = (ThreadCpu() - cpu0) / runs;
    shutdown();
    return true;
}

bool AsProcesses(int runs, const std::string& file, Figures& f) {
    const std::string program = std::string(WDL_BENCH_BIN_DIR) + "/wdlcscript";
    const double cpu0 = ChildrenCpu();
    const auto t0 = Steady::now();
    for (int i = 0; i < runs; ++i) {
        char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("//Nologo"),
                        const_cast<char*>(file.c_str()), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        int err = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        if (err != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "wdlcscript failed\n");
            return false;
        }
    }
    f.wall = Seconds(Steady::now() - t0) / runs;
    f.cpu = (ChildrenCpu() - cpu0) / runs;
    return true;
}

} // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    // The file system matters: the host writes, renames and deletes files
    // there at every run.
    std::string pattern = std::string(argc > 2 ? argv[2] : "/tmp") + "/wdlvbsbench-XXXXXX";
    char* dir = pattern.data();
    if (!mkdtemp(dir)) return 1;
    const std::string script = std::string(WDL_BENCH_SCRIPT_DIR) + "/Sample.vbs";
    std::ifstream in(script, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // The same file with what the host would add: the global and the call.
    const std::string file = std::string(dir) + "/call.vbs";
    std::ofstream(file)
        << text.str()
        << "\r\nDim EXPLANATION\r\nIf IsWeekend() Then\r\n  WScript.Echo \"TRUE\"\r\n"
           "Else\r\n  WScript.Echo \"FALSE\"\r\nEnd If\r\nWScript.Echo EXPLANATION\r\n";

    Figures copy, process;
    bool ok = ThroughCopy(runs, script, dir, copy) && AsProcesses(runs, file, process);
    std::system(("rm -rf '" + std::string(dir) + "'").c_str());
    if (!ok) return 1;
    std::printf("%d checks of Sample.vbs IsWeekend, temporary files in %s\n", runs,
                argc > 2 ? argv[2] : "/tmp");
    std::printf("%-22s %12s %12s\n", "", "wall/check", "cpu/check");
    std::printf("%-22s %10.2fms %10.2fms\n", "Run of a loaded copy", copy.wall * 1e3,
                copy.cpu * 1e3);
    std::printf("%-22s %10.2fms %10.2fms\n", "wdlcscript process", process.wall * 1e3,
                process.cpu * 1e3);
    std::printf("cpu ratio  copy/process: %.3f (goal <= 0.25)\n", copy.cpu / process.cpu);
    std::printf("wall ratio copy/process: %.3f; copy wall - 100 ms pause = %.2f ms, "
                "goal <= 0.25 x process wall = %.2f ms\n",
                copy.wall / process.wall, (copy.wall - 0.1) * 1e3, 0.25 * process.wall * 1e3);
    return 0;
}
