/*
 * Starts the item's program and script on failure or recovery. RunProgram hands its text straight
 * to Start. RunScript first prefixes the text with the quoted path of the script host in the
 * program directory. Start expands the tags in the line, splits it into arguments, and maps a UNC
 * path in the chosen argument to a local path. It then spawns the result detached; each refusal or
 * spawn error is logged.
 */
#include "service/actions/action_run.h"

#include "platform/plugin_library.h"
#include "platform/process.h"
#include "platform/unc_path.h"
#include "service/actions/action_log.h"
#include "service/actions/message_template.h"

#include <cerrno>
#include <cstring>

namespace wdl {

namespace {

constexpr const char* kActionName = "Program";
constexpr const char* kScriptHost = "wdlcscript";
// Room the script host's path and its separators take beyond the directory.
constexpr size_t kScriptLineReserve = 20;

const ActionRegistration registration(ActionSlot::Program, [](ConfigStore& store) {
    return std::make_unique<CActionRun>(store);
});

} // namespace

CActionRun::CActionRun(ConfigStore& store, std::string programDirectory)
    : CActionBase(store), programDirectory_(std::move(programDirectory)) {}

void CActionRun::Execute(const ConfigNode& item, bool failure, bool recovery) {
    // A failure runs the offline pair and a recovery the online pair; the program is started
    // before the script.
    if (failure) {
        if (item.RunExeOffline.Enabled) RunProgram(item, item.RunExeOffline.ProgramName);
        if (item.RunVbsOffline.Enabled) RunScript(item, item.RunVbsOffline.ProgramName);
    } else if (recovery) {
        if (item.RunExeOnline.Enabled) RunProgram(item, item.RunExeOnline.ProgramName);
        if (item.RunVbsOnline.Enabled) RunScript(item, item.RunVbsOnline.ProgramName);
    }
}

void CActionRun::RunProgram(const ConfigNode& item, const std::string& text) {
    // Argument 0, the program itself, is the one whose UNC path is mapped.
    Start(item, text, 0);
}

void CActionRun::RunScript(const ConfigNode& item, const std::string& text) {
    // The directory given at construction wins; ProgramDirectory() is only asked when none was
    // given.
    const std::string dir = programDirectory_.empty() ? ProgramDirectory() : programDirectory_;
    if (dir.empty()) {
        LogActionFailure(kActionName, item, "script host", ENOENT,
                         "the program directory is unknown");
        return;
    }
    // The length is checked before expansion. A 30-character text and a 10-character directory
    // count as 60 against kCommandLineCapacity.
    if (text.size() + dir.size() + kScriptLineReserve > kCommandLineCapacity) {
        LogActionFailure(kActionName, item, "script host", E2BIG,
                         "the script line is longer than " + std::to_string(kCommandLineCapacity) +
                             " characters");
        return;
    }
    // The host's path goes in quotes; a quote inside it could not be kept
    // apart from the script's own arguments.
    if (dir.find('"') != std::string::npos) {
        LogActionFailure(kActionName, item, "script host", EINVAL,
                         "the program directory holds a double quote");
        return;
    }
    // A directory "/opt/w" and the text "x.vbs a" give "\"/opt/w/wdlcscript\" x.vbs a". A trailing
    // "/" on the directory is not doubled.
    std::string line = "\"" + dir + (dir.back() == '/' ? "" : "/") + kScriptHost + "\" " + text;
    // Argument 1 is the script's path, the first thing after the host.
    Start(item, std::move(line), 1);
}

void CActionRun::Start(const ConfigNode& item, std::string line, size_t pathArg) {
    // The expansion runs on the whole line, so a script line already holds the host path when its
    // tags are filled in.
    ExpandTemplate(item, line, kCommandLineCapacity, true);
    std::vector<std::string> argv = SplitCommandLine(line);
    if (argv.empty()) {
        LogActionFailure(kActionName, item, "program", ENOENT, "the command line is empty");
        return;
    }
    // A script line with nothing after the host has no argument 1, so nothing is mapped.
    if (pathArg < argv.size() && !MapUncPath(item, argv[pathArg])) return;
    const int rc = SpawnDetached(argv);
    // A nonzero rc is an errno value, turned into its text by strerror.
    if (rc != 0)
        LogActionFailure(kActionName, item, "program \"" + argv[0] + "\"", rc, std::strerror(rc));
}

bool CActionRun::MapUncPath(const ConfigNode& item, std::string& arg) {
    const auto unc = unc::Parse(arg);
    // An argument that is not a UNC path is left as it is.
    if (!unc) return true;
    if (!unc::IsThisComputer(unc->server)) {
        // Starting a program on another computer would need a remote
        // process service; e-mail and the programs of that computer reach it.
        LogActionFailure(kActionName, item, "program \"" + arg + "\"", EREMOTE,
                         "not started: it is on another computer");
        return false;
    }
    const auto local = unc::LocalPath(*unc);
    if (!local) {
        LogActionFailure(kActionName, item, "program \"" + arg + "\"", ENOENT,
                         "not started: the share table does not know its share");
        return false;
    }
    // The mapped path replaces the argument in argv, so the spawned program gets the local path.
    arg = *local;
    return true;
}

} // namespace wdl
