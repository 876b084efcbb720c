// Times fib(27), a 10-million-iteration integer loop and 100,000 string
// concatenations in our engine and, on the same programs, in lua5.4 and
// python3 (each reports its own processor time, so start-up is not counted). Prints
// the times and our time as a multiple of theirs. Each figure is the best
// of three runs.
//
// Then the work of administrators' scripts against python3: walking a
// generated 20,000-line log (about 1 MB) with InStr/Mid, building a
// 20,000-line report with "s = s & a & b & c", and growing an array to
// 20,000 elements with ReDim Preserve. Last, the 10M loop with and
// without a run deadline: what watching the clock costs.
#include "scripthost/vbscript/engine.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <time.h>
#include <unistd.h>

namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Processor time, not wall time: the machine may be busy with other work,
// and the other interpreters report processor time too.
double cpuSeconds() {
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// The generated log the log-walking programs read ("@LOG@" in their text,
// the first argument of the others).
std::string gLogPath;

void writeLog() {
    char dir[] = "/tmp/wdl-vbs-bench-XXXXXX";
    if (!mkdtemp(dir)) return;
    gLogPath = std::string(dir) + "/app.log";
    std::ofstream out(gLogPath);
    for (int i = 1; i <= 20000; ++i) {
        if (i % 7 == 0)
            out << "2026-12-15 07:00:" << (i % 60) << " ERROR disk " << i << " is full\n";
        else
            out << "2026-12-15 07:00:" << (i % 60) << " INFO check " << i << " answered in "
                << (i % 97) << " ms, all is well\n";
    }
}

double runOurs(const std::string& program, bool deadline = false) {
    std::string text = readFile(std::string(WDL_VBS_BENCH_DIR) + "/" + program + ".vbs");
    for (size_t p; (p = text.find("@LOG@")) != std::string::npos;)
        text.replace(p, 5, gLogPath);
    double best = 1e9;
    for (int i = 0; i < 3; ++i) {
        wdl::vbs::Engine engine;
        if (deadline) engine.SetTimeout(std::chrono::hours(1));
        double t0 = cpuSeconds();
        if (!engine.Execute(text)) {
            std::fprintf(stderr, "%s: %s\n", program.c_str(),
                         engine.LastError().description.c_str());
            return -1;
        }
        double s = cpuSeconds() - t0;
        best = std::min(best, s);
    }
    return best;
}

std::string findInterpreter(const char* name) {
    for (const char* dir : {"/usr/bin/", "/usr/local/bin/", "/bin/"}) {
        std::string p = std::string(dir) + name;
        if (access(p.c_str(), X_OK) == 0) return p;
    }
    return {};
}

// The program prints its own elapsed seconds first.
double runTheirs(const std::string& interpreter, const std::string& program, const char* ext) {
    if (interpreter.empty()) return -1;
    std::string cmd = interpreter + " " + WDL_VBS_BENCH_DIR + "/" + program + ext + " " + gLogPath;
    double best = 1e9;
    for (int i = 0; i < 3; ++i) {
        FILE* p = popen(cmd.c_str(), "r");
        if (!p) return -1;
        double s = -1;
        if (std::fscanf(p, "%lf", &s) != 1) s = -1;
        char rest[256];
        while (std::fgets(rest, sizeof rest, p)) {
        }
        pclose(p);
        if (s < 0) return -1;
        best = std::min(best, s);
    }
    return best;
}

} // namespace

int main(int argc, char** argv) {
    writeLog();
    // "vbscript_bench <program>" runs only our engine on one program (profiling).
    if (argc == 2) {
        std::printf("%s %.3fs\n", argv[1], runOurs(argv[1]));
        return 0;
    }
    std::string lua = findInterpreter("lua5.4");
    std::string python = findInterpreter("python3");
    std::printf("%-8s %10s %10s %10s %10s %10s\n", "program", "vbscript", "lua5.4", "python3",
                "/lua", "/python");
    for (const char* program : {"fib", "loop", "concat", "logwalk", "report", "redim"}) {
        bool withLua = std::string(program) != "logwalk" && std::string(program) != "report" &&
                       std::string(program) != "redim";
        double ours = runOurs(program);
        double l = withLua ? runTheirs(lua, program, ".lua") : -1;
        double py = runTheirs(python, program, ".py");
        // "-" where a program has no counterpart or an interpreter is missing.
        auto secs = [](double t) {
            char b[32];
            std::snprintf(b, sizeof b, t >= 0 ? "%.3fs" : "-", t);
            return std::string(b);
        };
        auto ratio = [&](double theirs) {
            char b[32];
            std::snprintf(b, sizeof b, theirs > 0 && ours > 0 ? "%.2fx" : "-", ours / theirs);
            return std::string(b);
        };
        std::printf("%-8s %10s %10s %10s %10s %10s\n", program, secs(ours).c_str(), secs(l).c_str(),
                    secs(py).c_str(), ratio(l).c_str(), ratio(py).c_str());
    }
    double free = runOurs("loop"), watched = runOurs("loop", true);
    std::printf("loop without deadline %.3fs, with deadline %.3fs: %+.1f%%\n", free, watched,
                free > 0 ? (watched - free) / free * 100 : 0.0);
    if (!gLogPath.empty()) {
        std::remove(gLogPath.c_str());
        ::rmdir(gLogPath.substr(0, gLogPath.rfind('/')).c_str());
    }
    return 0;
}
