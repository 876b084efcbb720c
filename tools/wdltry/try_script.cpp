/*
 * Runs one function of a script once through the script host library and reports its verdict as
 * one line naming this host. The script is read by the console's reader and copied into a fresh
 * private directory. The library is loaded from the program's directory, initialised, run on the
 * copy with five parameters and shut down. The directory is removed when TryScript returns.
 */
#include "tools/wdltry/try_script.h"

#include "console/rules/script_file.h"
#include "platform/plugin_library.h"
#include "platform/unc_path.h"
#include "scripthost/host/scriptel.h"

#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <istream>
#include <ostream>
#include <string>

namespace wdl::tryout {

namespace {

// Reads one line without its trailing carriage return; at the end of input the line is empty, so
// missing parameters reach the script as empty strings.
std::string Line(std::istream& in) {
    std::string s;
    std::getline(in, s);
    if (!s.empty() && s.back() == '\r') s.pop_back();
    return s;
}

// A private directory for the copy of the script and the host's result
// file, removed at the end.
struct WorkDir {
    WorkDir() {
        // TMPDIR is used when it is set and not empty, otherwise /tmp.
        const char* tmp = std::getenv("TMPDIR");
        std::string t = std::string(tmp && *tmp ? tmp : "/tmp") + "/wdltry-XXXXXX";
        // mkdtemp replaces the Xs with a unique suffix and creates the directory for its owner
        // only; on failure path stays empty, which TryScript checks.
        if (::mkdtemp(t.data())) path = t;
    }
    ~WorkDir() {
        // The error_code overload keeps the destructor from throwing when removal fails.
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
    std::string path;
};

int Report(std::ostream& out, int code, const std::string& text) {
    out << text << " (run on " << unc::HostName() << ")\n";
    return code;
}

} // namespace

int TryScript(std::istream& in, std::ostream& out) {
    const std::string file = Line(in), function = Line(in);
    std::array<std::string, 5> args;
    for (std::string& a : args)
        a = Line(in);

    // The script as the service reaches it: a local file, a share of this
    // computer or a file on another one, run from a private copy.
    std::string text;
    if (!console::ReadScriptFile(file, text))
        return Report(out, 2, "Unable to read the script " + file);
    WorkDir work;
    if (work.path.empty()) return Report(out, 2, "Unable to make a temporary directory");
    const std::string copy = work.path + "/script.vbs";
    std::ofstream(copy, std::ios::binary) << text;

    PluginLibrary host;
    if (!host.Open(ProgramDirectory(), "libscriptel.so"))
        return Report(out, 2, "Unable to load libscriptel.so: " + host.Error());
    auto init = host.Bind<ScriptelInitialiseFn>("Initialise");
    auto shutdown = host.Bind<ScriptelShutdownFn>("Shutdown");
    auto run = host.Bind<ScriptelRunFn>("Run");
    // All three entry points are bound before any is called, so Initialise never runs without
    // Shutdown following it.
    if (!init || !shutdown || !run) return Report(out, 2, "libscriptel.so lacks its functions");
    init();
    // The buffer starts zeroed and run is given one byte less than its size, which leaves room for
    // a terminating zero after the longest text.
    std::array<char, 1024> result{};
    const int rc = run(copy.c_str(), function.c_str(), args[0].c_str(), args[1].c_str(),
                       args[2].c_str(), args[3].c_str(), args[4].c_str(), work.path.c_str(),
                       result.data(), int(result.size() - 1));
    shutdown();
    const std::string said(result.data());
    if (rc == SCRIPTEL_TRUE) return Report(out, 0, "True: " + said);
    if (rc == SCRIPTEL_FALSE) return Report(out, 1, "False: " + said);
    return Report(out, 2, "The script did not run (" + std::to_string(rc) + "): " + said);
}

} // namespace wdl::tryout
