// Small helpers the libFuzzer harnesses share: a scratch directory that lives
// as long as the process, whole-file writes, and a check that stops the run
// with a message libFuzzer reports as a crash.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <sys/stat.h>

namespace wdl::fuzz {

// Makes every directory of `path` (like mkdir -p).
inline void MakeDirs(const std::string& path) {
    for (size_t i = 1; i <= path.size(); ++i)
        if (i == path.size() || path[i] == '/') ::mkdir(path.substr(0, i).c_str(), 0755);
}

inline void WriteWholeFile(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

// A failed property: abort so that libFuzzer keeps the input as a crash.
inline void Require(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "fuzz property failed: %s\n", what);
    std::abort();
}

// Cuts the input at the first "\n--\n" into two parts (the second empty when
// there is no separator): harnesses that need a file and a second value,
// such as a name to look up, take them from one input.
inline std::pair<std::string_view, std::string_view> SplitInput(std::string_view in) {
    constexpr std::string_view kSep = "\n--\n";
    size_t at = in.find(kSep);
    if (at == std::string_view::npos) return {in, {}};
    return {in.substr(0, at), in.substr(at + kSep.size())};
}

} // namespace wdl::fuzz
