// wdlctl: the item tree, its results and the global settings of an
// installation root from the command line, through the same configuration
// store as the console and the service.
#include "tools/wdlctl/ctl.h"

#include "config/secrets.h"

#include <cstdio>
#include <cstring>
#include <map>

namespace {

using namespace wdl::ctl;

// Printed by --help or -h, which main checks before any other parsing.
const char kUsage[] =
    "Usage: wdlctl [--root DIR] [--json] COMMAND [ARGS]\n"
    "\n"
    "Items are named by id (1234) or by path (Web/Intranet); \"/\" is the Root.\n"
    "\n"
    "  status [ITEM|FOLDER] [--exit-code]   states, last checks and results\n"
    "  tree [FOLDER]                        folders and items, indented\n"
    "  show ITEM                            every key of one item (passwords masked)\n"
    "  add TYPE NAME --server S [--folder PATH] [--interval N] [--errors N]\n"
    "      [--password-stdin] [--proxy-password-stdin] [KEY=VALUE...]\n"
    "                                       a new item; prints its id\n"
    "  set ITEM KEY=VALUE... [--password-stdin] [--proxy-password-stdin]\n"
    "  mkdir PATH                           a new folder; prints its id\n"
    "  mv ITEM FOLDER\n"
    "  rm ITEM [--recursive]\n"
    "  hold ITEM...   release ITEM...\n"
    "  check ITEM... | check --all          ask the service to check now\n"
    "  log [-n N] [--follow]                the activity log, oldest first\n"
    "  history ITEM [--from DATE] [--to DATE]  results kept, DATE is YYYY-MM-DD\n"
    "  settings get SECTION [KEY]\n"
    "  settings set SECTION KEY=VALUE... [--password-stdin]\n"
    "  export FILE    import FILE           the saved-configuration format\n"
    "\n"
    "TYPE is one of ping, tcp, pop3, smtp, http, ftp, rsh, disk, service, file,\n"
    "eventlog, vbscript, odbc, mssql, oracle. The root is RootDirectory of\n"
    "HKEY_LOCAL_MACHINE\\Software\\Orvanta\\Wardline in $WDL_REGISTRY or\n"
    "/etc/orvanta/registry.ini unless --root names one.\n"
    "\n"
    "Passwords are read from standard input, one line each: the item's first,\n"
    "then the proxy password of an Http or Ftp item.\n"
    "\n"
    "Exit status: 0 done, 1 failed, 2 bad usage. With status --exit-code: 2 when\n"
    "an item is in Failure, else 1 when one is in Error.\n";

// Options that take a value, and where it goes.
std::string* ValueOption(Options& o, const std::string& name) {
    // Maps each option that takes a text value to its Options member. The returned pointer points
    // into the Options passed in. -n is not listed, because Parse handles it as a number.
    static const std::map<std::string, std::string Options::*> options = {
        {"--root", &Options::root},     {"--folder", &Options::folder},
        {"--server", &Options::server}, {"--interval", &Options::interval},
        {"--errors", &Options::errors}, {"--from", &Options::from},
        {"--to", &Options::to},
    };
    auto it = options.find(name);
    return it == options.end() ? nullptr : &(o.*(it->second));
}

bool* FlagOption(Options& o, const std::string& name) {
    // Options without a value; -r and -f are short spellings of --recursive and --follow.
    static const std::map<std::string, bool Options::*> flags = {
        {"--json", &Options::json},
        {"--password-stdin", &Options::passwordStdin},
        {"--proxy-password-stdin", &Options::proxyPasswordStdin},
        {"--recursive", &Options::recursive},
        {"-r", &Options::recursive},
        {"--all", &Options::all},
        {"--exit-code", &Options::exitCode},
        {"--follow", &Options::follow},
        {"-f", &Options::follow},
    };
    auto it = flags.find(name);
    return it == flags.end() ? nullptr : &(o.*(it->second));
}

// The command and its operands all go into args, with the command first, so options may appear
// anywhere between them. An empty word, "-", and every word after "--" are operands.
Options Parse(int argc, char** argv) {
    Options o;
    bool operandsOnly = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (operandsOnly || a.empty() || a[0] != '-' || a == "-") {
            o.args.push_back(a);
            continue;
        }
        if (a == "--") {
            operandsOnly = true;
            continue;
        }
        std::string value;
        bool inlineValue = false;
        // Only long options are split at '='. "-n=5" stays whole and is reported as an unknown
        // option.
        if (size_t eq = a.find('='); a.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = a.substr(eq + 1);
            a = a.substr(0, eq);
            inlineValue = true;
        }
        // A flag given an inline value, such as "--json=1", is not a value option, so it ends as
        // an unknown option.
        if (bool* flag = FlagOption(o, a); flag && !inlineValue) {
            *flag = true;
        } else if (std::string* target = ValueOption(o, a); target || a == "-n") {
            if (!inlineValue) {
                // The next word is taken as the value even when it starts with '-'; an option at
                // the end with no word after it is bad usage.
                if (i + 1 >= argc) BadUsage(a + " needs a value");
                value = argv[++i];
            }
            if (a == "-n") {
                char* end = nullptr;
                // -n must be a whole non-negative decimal number: "-n 5x" and "-n -1" are both
                // rejected.
                o.count = std::strtol(value.c_str(), &end, 10);
                if (value.empty() || *end != '\0' || o.count < 0)
                    BadUsage("-n needs a number, not '" + value + "'");
            } else {
                *target = value;
            }
        } else {
            BadUsage("unknown option " + a);
        }
    }
    return o;
}

// main has already made sure args is not empty, so args[0] is always present.
int Run(const Options& o) {
    const std::string& c = o.args[0];
    if (c == "status") return CmdStatus(o);
    if (c == "tree") return CmdTree(o);
    if (c == "show") return CmdShow(o);
    if (c == "add") return CmdAdd(o);
    if (c == "set") return CmdSet(o);
    if (c == "mkdir") return CmdMkdir(o);
    if (c == "mv") return CmdMove(o);
    if (c == "rm") return CmdRemove(o);
    if (c == "hold") return CmdHold(o, true);
    if (c == "release") return CmdHold(o, false);
    if (c == "check") return CmdCheck(o);
    if (c == "log") return CmdLog(o);
    if (c == "history") return CmdHistory(o);
    if (c == "settings") return CmdSettings(o);
    if (c == "export") return CmdExport(o);
    if (c == "import") return CmdImport(o);
    // BadUsage throws, so control never leaves this function without a return value.
    BadUsage("unknown command " + c);
}

// Messages from the secret store go to stderr with the tool's prefix, so stdout holds only command
// output such as JSON.
void SecretLine(const std::string& line) {
    std::fprintf(stderr, "wdlctl: %s\n", line.c_str());
}

} // namespace

int main(int argc, char** argv) {
    // --help and --version are found before Parse, so they work even next to options Parse would
    // reject. The scan stops at "--", so an operand spelled --help is left alone.
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--")) break;
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            std::fputs(kUsage, stdout);
            return ExitDone;
        }
        if (!std::strcmp(argv[i], "--version")) {
            std::printf("wdlctl (Orvanta Wardline) %s\n", WDL_VERSION);
            return ExitDone;
        }
    }
    // The sink is set before any command runs, so every secret-store message during the command
    // goes through SecretLine.
    wdl::SetSecretLogSink(SecretLine);
    try {
        Options o = Parse(argc, argv);
        if (o.args.empty()) BadUsage("no command");
        return Run(o);
    } catch (const CtlError& e) {
        std::fprintf(stderr, "wdlctl: %s\n", e.what());
        if (e.exitCode == ExitUsage) std::fputs("Try 'wdlctl --help'.\n", stderr);
        return e.exitCode;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "wdlctl: %s\n", e.what());
        return ExitFailed;
    }
}
