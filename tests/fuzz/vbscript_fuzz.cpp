// The VBScript engine on a hostile script: compiled and run under a short
// deadline and a small memory budget, it ends with a result or an error and
// within a bounded time after its deadline, never with a crash.
//
// Scripts that could reach outside the process are skipped: the only objects
// allowed are the dictionary and the regular expression, named literally, and
// Execute/Eval (which could assemble any other call) are left out.
#include "scripthost/vbscript/engine.h"
#include "tests/fuzz/fuzz_support.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace {

bool Contained(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    for (const char* allowed :
         {"createobject(\"scripting.dictionary\")", "createobject(\"vbscript.regexp\")"}) {
        const std::string a = allowed;
        for (size_t at; (at = text.find(a)) != std::string::npos;)
            text.erase(at, a.size());
    }
    for (const char* banned : {"object", "execute", "eval"})
        if (text.find(banned) != std::string::npos) return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string script(reinterpret_cast<const char*>(data), size);
    if (!Contained(script)) return -1; // not kept in the corpus

    const auto start = std::chrono::steady_clock::now();
    {
        wdl::vbs::Engine engine;
        engine.SetMemoryLimit(size_t(32) << 20);
        engine.SetMaxStringLength(size_t(4) << 20);
        engine.SetTimeout(std::chrono::milliseconds(200));
        if (engine.Execute(script)) {
            std::vector<wdl::vbs::Value> args;
            if (engine.HasProcedure("Main")) engine.Call("Main", args);
        }
    } // the engine and every value it made are freed inside the bound too
    const auto spent = std::chrono::steady_clock::now() - start;
    // Generous against a loaded machine and the sanitizers: the point is a run
    // that ignores its deadline, not a late one.
    wdl::fuzz::Require(spent < std::chrono::seconds(5), "a run ends soon after its deadline");
    return 0;
}
