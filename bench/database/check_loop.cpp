// Calls CheckDatabase of a plug-in N times in a row, as the ODBC check thread
// does, and prints the wall time and the resident memory after N/2 and N.
#include "platform/plugin_library.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {
long RssKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}
} // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: database_check_loop N SOURCE USER PASSWORD PLUGIN-DIR\n");
        return 2;
    }
    const int n = std::atoi(argv[1]);
    wdl::PluginLibrary plugin;
    if (!plugin.Open(argv[5], "libwdldbod.so")) {
        std::fprintf(stderr, "%s\n", plugin.Error().c_str());
        return 1;
    }
    plugin.Bind<int (*)()>("Initialise")();
    auto check = plugin.Bind<int (*)(const char*, const char*, const char*, char*, int)>(
        "CheckDatabase");
    char text[384];
    long half = 0;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i) {
        if (check(argv[2], argv[3], argv[4], text, sizeof text) != 1) {
            std::fprintf(stderr, "check %d failed: %s\n", i, text);
            return 1;
        }
        if (i == n / 2) half = RssKb();
    }
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%d checks %.3f s  RSS after %d: %ld kB, after %d: %ld kB\n", n, secs, n / 2, half,
                n, RssKb());
    return 0;
}
