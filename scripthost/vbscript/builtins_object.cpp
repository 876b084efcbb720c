// CreateObject, GetObject and the engine identification functions.
#include "scripthost/vbscript/builtin_args.h"

namespace wdl::vbs {

using namespace automation;

namespace {

Value CreateObjectFn(BuiltinCall& c) {
    std::string progId = ToStr(ArgValue(c, 0));
    if (HasArg(c, 1)) {
        // Objects on other computers are not reachable from here.
        std::string server = ToStr(ArgValue(c, 1));
        // An empty name, "." or "localhost" all mean this computer. Any other server raises error
        // 462 before any object is made.
        if (!server.empty() && server != "." && server != "localhost") Raise(462);
    }
    return Value(CreateScriptObject(progId));
}

Value GetObjectFn(BuiltinCall& c) {
    // No running-object table or monikers on this system: say so cleanly.
    (void)c;
    // Every call raises error 429; the function never reaches a return.
    Raise(429);
}

Value ScriptEngine(BuiltinCall&) {
    return Value("VBScript");
}
// The reported engine version is fixed at 5.8, build 1.
Value ScriptEngineMajorVersion(BuiltinCall&) {
    return Value(int32_t(5));
}
Value ScriptEngineMinorVersion(BuiltinCall&) {
    return Value(int32_t(8));
}
Value ScriptEngineBuildVersion(BuiltinCall&) {
    return Value(int32_t(1));
}

Value Rgb(BuiltinCall& c) {
    auto part = [&](size_t i) {
        int32_t v = ToLong(ArgValue(c, i));
        if (v < 0) Raise(5);
        // Values above 255 clamp to 255, and negatives raise error 5.
        return v > 255 ? 255 : v;
    };
    // Red fills the low byte, so RGB(255, 128, 0) gives 255 | 32768 = 33023. This is the same
    // layout that vbRed and vbBlue use in the constants.
    return Value(int32_t(part(0) | part(1) << 8 | part(2) << 16));
}

const BuiltinDef kObjects[] = {
    {"CreateObject", 1, 2, CreateObjectFn},
    {"GetObject", 0, 2, GetObjectFn},
    {"ScriptEngine", 0, 0, ScriptEngine},
    {"ScriptEngineMajorVersion", 0, 0, ScriptEngineMajorVersion},
    {"ScriptEngineMinorVersion", 0, 0, ScriptEngineMinorVersion},
    {"ScriptEngineBuildVersion", 0, 0, ScriptEngineBuildVersion},
    {"RGB", 3, 3, Rgb},
};

} // namespace

std::span<const BuiltinDef> ObjectBuiltins() {
    return kObjects;
}

} // namespace wdl::vbs
