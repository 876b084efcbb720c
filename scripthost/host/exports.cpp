// The exported C functions. Each loaded copy of the library has its own
// ScriptHost (the library is linked so that nothing of it is shared between
// copies), so eight copies run eight scripts at once.
#include "scripthost/host/script_host.h"
#include "scripthost/host/scriptel.h"

#include <algorithm>
#include <cstring>
#include <string>

#define SCRIPTEL_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

wdl::scriptel::ScriptHost& Host() {
    static wdl::scriptel::ScriptHost host;
    return host;
}

std::string Str(const char* s) {
    return s ? s : "";
}

} // namespace

SCRIPTEL_EXPORT int Initialise(void) {
    Host();
    return 0;
}

SCRIPTEL_EXPORT int Shutdown(void) {
    try {
        Host().Shutdown();
    } catch (...) {
    }
    return 0;
}

SCRIPTEL_EXPORT int Run(const char* scriptFile, const char* function, const char* arg1,
                        const char* arg2, const char* arg3, const char* arg4, const char* arg5,
                        const char* tempDir, char* text, int size) {
    wdl::scriptel::RunResult result;
    try {
        wdl::scriptel::RunRequest req;
        req.scriptFile = Str(scriptFile);
        req.function = Str(function);
        req.args[0] = Str(arg1);
        req.args[1] = Str(arg2);
        req.args[2] = Str(arg3);
        req.args[3] = Str(arg4);
        req.args[4] = Str(arg5);
        req.tempDir = Str(tempDir);
        result = Host().Run(req);
    } catch (...) {
    }
    if (text && size > 0) {
        std::memset(text, 0, size_t(size));
        std::memcpy(text, result.text.data(), std::min(size_t(size), result.text.size()));
    }
    return result.code;
}

SCRIPTEL_EXPORT const char* ScriptEngineVersion(void) {
    // Kept in step with the engine's ScriptEngine*Version functions.
    return "5.8.1";
}
