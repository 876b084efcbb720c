// The peak resident memory of a piece of work: the kernel's high-water mark
// is reset before it, so what the set-up of the benchmark took does not hide
// what the work itself takes.
#pragma once

#include "ini/profile.h"

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace wdl::bench {

// A line of /proc/self/status in kB (VmRSS: now, VmHWM: peak since reset).
inline long StatusKb(const char* key) {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return 0;
    char line[256];
    long kb = 0;
    const size_t n = std::strlen(key);
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, key, n) == 0 && line[n] == ':') {
            kb = std::atol(line + n + 1);
            break;
        }
    std::fclose(f);
    return kb;
}

class PeakMemory {
  public:
    PeakMemory() {
        // Parses the set-up left in the cache and memory it freed go first,
        // or the work would reuse them unseen.
        wdl::ini::ClearCache();
        malloc_trim(0);
        std::ofstream("/proc/self/clear_refs") << "5";
        before_ = StatusKb("VmRSS");
    }
    // How far the peak rose above the memory in use at construction, in MB.
    double growthMb() const { return double(StatusKb("VmHWM") - before_) / 1024.0; }

  private:
    long before_;
};

} // namespace wdl::bench
