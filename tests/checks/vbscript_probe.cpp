// Runs one function of a script file through a real copy of the script host,
// as a VBScript check thread does, and prints "<code>\t<text>". Tests start
// it inside mount namespaces they prepared.
//   vbscript_probe <library dir> <script> <function> [argument 1 .. 5]
#include "platform/plugin_library.h"
#include "scripthost/host/scriptel.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 4 || argc > 9) {
        std::fprintf(stderr, "usage: vbscript_probe <library dir> <script> <function> [args]\n");
        return 2;
    }
    wdl::PluginLibrary copy;
    if (!copy.Open(argv[1], "libscriptla.so")) {
        std::fprintf(stderr, "%s\n", copy.Error().c_str());
        return 2;
    }
    auto initialise = copy.Bind<ScriptelInitialiseFn>("Initialise");
    auto run = copy.Bind<ScriptelRunFn>("Run");
    auto shutdown = copy.Bind<ScriptelShutdownFn>("Shutdown");
    if (!initialise || !run || !shutdown) return 2;
    char temp[] = "/tmp/wdlprobe-XXXXXX";
    if (!::mkdtemp(temp)) return 2;

    const char* args[5] = {"", "", "", "", ""};
    for (int i = 4; i < argc; ++i)
        args[i - 4] = argv[i];
    char text[256] = {0};
    initialise();
    int code = run(argv[2], argv[3], args[0], args[1], args[2], args[3], args[4], temp, text, 255);
    shutdown();
    std::printf("%d\t%s\n", code, text);
    std::system(("rm -rf '" + std::string(temp) + "'").c_str());
    return 0;
}
