// What the console benchmarks share: an offscreen installation root of their
// own and the timing helpers.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace wdl::bench {

using Clock = std::chrono::steady_clock;

inline double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

inline double SinceMs(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A fresh root under /tmp with the data directories and a private runtime
// directory, for the offscreen platform; call before making the QApplication.
inline std::string OffscreenRoot(const std::string& prefix) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::string tmpl = "/tmp/" + prefix + "-XXXXXX";
    const std::string root = mkdtemp(tmpl.data());
    for (const char* d : {"server/cfg", "server/res", "server/ctrl", "runtime"})
        std::filesystem::create_directories(root + "/" + d);
    setenv("XDG_RUNTIME_DIR", (root + "/runtime").c_str(), 1);
    std::filesystem::permissions(root + "/runtime", std::filesystem::perms::owner_all);
    return root;
}

} // namespace wdl::bench
