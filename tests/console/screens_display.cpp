// console_screens draws the console's windows on a real X server with the
// smallest screen the console is made for (1366x768). Started without one,
// the binary runs itself again under xvfb-run on the xcb platform; without
// Xvfb every test skips.
#include "tests/console/screens_display.h"

#include "tests/console/ui_platform.h"
#include "tests/support/harness.h"

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

namespace wdl::console::test {

namespace {

constexpr const char* kMarker = "WDL_SCREENS_UNDER_XVFB";

std::string& Reason() {
    static std::string reason;
    return reason;
}

// The local socket of DISPLAY (":N" or ":N.S"), which xvfb-run waits for.
bool DisplayServes() {
    const char* d = std::getenv("DISPLAY");
    if (!d || d[0] != ':') return false;
    std::string number = d + 1;
    number = number.substr(0, number.find('.'));
    return !number.empty() && ::access(("/tmp/.X11-unix/X" + number).c_str(), F_OK) == 0;
}

} // namespace

const std::string& NoDisplayReason() {
    return Reason();
}

const char* UiPlatform(int argc, char** argv) {
    if (std::getenv(kMarker)) {
        if (DisplayServes()) return "xcb";
        Reason() = "xvfb-run started no X server";
        return "offscreen";
    }
    for (const char* tool : {"xvfb-run", "Xvfb", "xauth"})
        if (wdl::test::findProgram(tool).empty()) {
            Reason() = std::string(tool) + " is not installed";
            return "offscreen";
        }
    char self[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) {
        Reason() = "the test cannot find its own program";
        return "offscreen";
    }
    self[n] = '\0';
    std::vector<std::string> args = {wdl::test::findProgram("xvfb-run"), "-a", "-s",
                                     "-screen 0 1366x768x24 -nolisten tcp", self};
    for (int i = 1; i < argc; ++i)
        args.emplace_back(argv[i]);
    std::vector<char*> raw;
    for (std::string& a : args)
        raw.push_back(a.data());
    raw.push_back(nullptr);
    ::setenv(kMarker, "1", 1);
    ::execv(raw[0], raw.data());
    ::unsetenv(kMarker);
    Reason() = "xvfb-run could not be started";
    return "offscreen";
}

} // namespace wdl::console::test
