// A stand-in for a script-host copy, built by the tests in variants that lack
// an export or report another engine version (see CMakeLists.txt). Its Run
// answers from the function name, so a test sees what the check thread
// passed and how it reads the result:
//   "Echo"  code 1, text "<file>|<arg1>|...|<arg5>|<temp dir>"
//   "Code"  code = arg1 as a number, text = arg2
//   "Long"  code 0, 254 letters then "é" and more: the cut falls inside it
#include <cstdlib>
#include <cstring>
#include <string>

#define STUB_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
int initialised = 0;
int shutdowns = 0;
} // namespace

STUB_EXPORT int Initialise(void) {
    ++initialised;
    return 0;
}

STUB_EXPORT int Shutdown(void) {
    ++shutdowns;
    return 0;
}

STUB_EXPORT int StubInitialiseCount(void) {
    return initialised;
}

STUB_EXPORT int StubShutdownCount(void) {
    return shutdowns;
}

#ifndef STUB_NO_RUN
STUB_EXPORT int Run(const char* file, const char* function, const char* a1, const char* a2,
                    const char* a3, const char* a4, const char* a5, const char* tempDir, char* text,
                    int size) {
    std::string out;
    int code = 99;
    std::string f = function;
    if (f == "Echo") {
        code = 1;
        for (const char* part : {file, a1, a2, a3, a4, a5, tempDir})
            out += std::string(part) + "|";
        out.pop_back();
    } else if (f == "Code") {
        code = std::atoi(a1);
        out = a2;
    } else if (f == "Long") {
        code = 0;
        out = std::string(254, 'a') + "\xC3\xA9" + std::string(40, 'b');
    }
    std::memset(text, 0, size_t(size));
    std::memcpy(text, out.data(), std::min(out.size(), size_t(size)));
    return code;
}
#endif

#ifndef STUB_NO_VERSION
STUB_EXPORT const char* ScriptEngineVersion(void) {
    return STUB_VERSION;
}
#endif
