// Runs the built wdlctl as a user would: arguments, standard input, and
// what it prints and returns.
#pragma once

#include <string>
#include <vector>

namespace wdl::test {

struct CtlRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// `wdlctl --root ROOT ARGS...` with `input` on standard input; an empty
// root leaves --root out (the registry file decides).
CtlRun RunCtl(const std::string& root, const std::vector<std::string>& args,
              const std::string& input = "");

} // namespace wdl::test
