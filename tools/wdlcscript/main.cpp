// wdlcscript: runs a VBScript file from the command line.
//
//   wdlcscript [//T:seconds] [//Nologo] file.vbs [arguments...]
//
// Exits with the code the script passes to WScript.Quit (0 when it ends by
// itself) or 1 after an error, which is printed as
// "file(line, char) source: description".
#include "tools/wdlcscript/wscript_object.h"

#include "platform/clock.h"
#include "scripthost/vbscript/script_objects.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char kUsage[] =
    "Usage: wdlcscript [//T:seconds] [//Nologo] file.vbs [arguments...]\n"
    "\n"
    "Options:\n"
    " //B         Batch mode\n"
    " //Nologo    Prevent logo display\n"
    " //T:nn      Time out in seconds: maximum time a script is permitted to run\n"
    " //?         Show this usage (also --help; --version prints the version)\n";

int Usage() {
    std::fputs(kUsage, stderr);
    return 1;
}

// Only the input is lowered, so `prefix` must be given in lower case; a string shorter than the
// prefix never matches.
bool StartsWithNoCase(const std::string& s, const char* prefix) {
    size_t n = std::strlen(prefix);
    if (s.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
    return true;
}

} // namespace

int main(int argc, char** argv) {
    // --help and --version are recognised only as the first argument, before any // option.
    if (argc > 1 && !std::strcmp(argv[1], "--help")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc > 1 && !std::strcmp(argv[1], "--version")) {
        std::printf("wdlcscript (Orvanta Wardline) %s\n", WDL_VERSION);
        return 0;
    }
    int timeLimit = 0;
    int i = 1;
    // Options are read only until the first argument that does not start with "//"; that argument
    // is the script, and everything after it goes to the script untouched, even words that look
    // like options.
    for (; i < argc && std::strncmp(argv[i], "//", 2) == 0; ++i) {
        std::string opt = argv[i];
        if (opt == "//?") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        // atoi gives 0 for text that is not a number, and a limit of 0 or below sets no timeout,
        // so "//T:x" runs without one.
        if (StartsWithNoCase(opt, "//t:")) {
            timeLimit = std::atoi(opt.c_str() + 4);
        } else if (!StartsWithNoCase(opt, "//nologo") && !StartsWithNoCase(opt, "//b")) {
            std::fprintf(stderr, "Input Error: Unknown option \"%s\" specified.\n", opt.c_str());
            return 1;
        }
    }
    if (i >= argc) return Usage();
    std::string path = argv[i++];
    std::vector<std::string> args(argv + i, argv + argc);

    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "Input Error: Can not find script file \"%s\".\n", path.c_str());
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();

    wdl::vbs::Engine engine;
    auto host = std::make_shared<wdl::cscript::WScriptObject>(engine, path, std::move(args));
    engine.AddObject("WScript", host);
    if (timeLimit > 0) {
        engine.SetTimeout(std::chrono::seconds(timeLimit));
        // The deadline is an absolute tick, so with //T:5 it is now + 5000 ms; blocking waits such
        // as WScript.Sleep check it, which the engine timeout alone would not cover.
        wdl::vbs::SetWaitDeadline(wdl::Clock::get().tickMs() + uint64_t(timeLimit) * 1000);
    }
    bool ok = engine.Load(text.str()) && engine.Run();
    // Checked before `ok`, so a script that called WScript.Quit exits with its own code whatever
    // Load and Run returned.
    if (host->quitRequested()) return host->exitCode();
    if (ok) return 0;
    const wdl::vbs::EngineError& e = engine.LastError();
    if (e.timedOut) {
        std::fprintf(stderr, "%s: Script execution time was exceeded on script \"%s\".\n",
                     path.c_str(), path.c_str());
        return 1;
    }
    std::fprintf(stderr, "%s(%d, %d) %s: %s\n", path.c_str(), e.line, e.character, e.source.c_str(),
                 e.description.c_str());
    return 1;
}
