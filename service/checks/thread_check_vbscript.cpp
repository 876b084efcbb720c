#include "service/checks/thread_check_vbscript.h"

#include "config/monitor_types.h"
#include "platform/clock.h"
#include "platform/system_log.h"
#include "service/checks/script_source.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <glob.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

namespace wdl {

namespace {

constexpr uint32_t kLoadPauseMs = 500;
constexpr const char* kTempSubdir = "server/temp";
constexpr const char* kUnreadableScriptText = "Unable to open script file";

// At least "major.minor.build", each a run of digits.
bool ParseVersion(const char* text, int& major, int& minor) {
    if (!text) return false;
    int numbers[3];
    const char* p = text;
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            if (*p != '.') return false;
            ++p;
        }
        if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
        char* end = nullptr;
        long n = std::strtol(p, &end, 10);
        if (n > 65535) return false;
        numbers[i] = int(n);
        p = end;
    }
    major = numbers[0];
    minor = numbers[1];
    return true;
}

// At most `max` bytes, never ending inside a UTF-8 sequence: Run fills its
// buffer by bytes, so a text may arrive cut in the middle of a character.
std::string CutUtf8(std::string text, size_t max) {
    if (text.size() > max) text.resize(max);
    // Find the start of the last sequence and drop it when incomplete.
    size_t lead = text.size();
    while (lead > 0 && text.size() - lead < 4 &&
           (static_cast<unsigned char>(text[lead - 1]) & 0xC0) == 0x80)
        --lead;
    if (lead == 0) return text;
    const unsigned char c = static_cast<unsigned char>(text[lead - 1]);
    const size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    if (text.size() - (lead - 1) < need) text.resize(lead - 1);
    return text;
}

// Result files of runs that never finished. Only thread 000 sweeps, at
// construction, before any copy runs: the root lock keeps every other
// service away from this root's temporary directory.
void DeleteLeftoverResultFiles(const std::string& dir) {
    glob_t g{};
    if (::glob((dir + "/*.LOG").c_str(), GLOB_NOSORT, nullptr, &g) == 0)
        for (size_t i = 0; i < g.gl_pathc; ++i)
            ::unlink(g.gl_pathv[i]);
    ::globfree(&g);
}

std::string MakeTempDirectory(const ConfigStore* store) {
    if (!store) return {};
    std::string dir = BuildPath(store->root, kTempSubdir);
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    struct stat st {};
    if (::stat(dir.c_str(), &st) == 0) return dir;
    // Shared by the service and its group, whatever the umask says.
    if (::mkdir(dir.c_str(), 0770) == 0)
        ::chmod(dir.c_str(), 0770);
    else
        SystemLogWrite(LOG_WARNING, "cannot create the script directory " + dir);
    return dir;
}

} // namespace

CThreadCheckVbScript::CThreadCheckVbScript(CThreadBase* owner, int index, std::string libraryDir)
    : CThreadCheck(owner, CheckPool::VBScript, index), libraryDir_(std::move(libraryDir)),
      tempDir_(MakeTempDirectory(Store())) {
    if (index == 0 && !tempDir_.empty()) DeleteLeftoverResultFiles(tempDir_);
}

CThreadCheckVbScript::~CThreadCheckVbScript() {
    // The worker calls into the copy: it must end first.
    EndThread();
}

std::string CThreadCheckVbScript::CopyName(int index) {
    return std::string("libscriptl") + char('a' + index) + ".so";
}

std::string CThreadCheckVbScript::LoadCopy() {
    const std::string dir = libraryDir_.empty() ? ProgramDirectory() : libraryDir_;
    if (dir.empty() || ::access(dir.c_str(), R_OK | X_OK) != 0) return kVbSystemDirectoryText;

    // NODELETE: programs a script started through WScript.Shell are reaped
    // by threads of the copy that may outlive Shutdown; the code they run
    // must stay mapped after the copy is closed.
    if (!copy_.Open(dir, CopyName(Index()), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE)) {
        SystemLogWrite(LOG_WARNING, "VBScript engine copy not loaded: " + copy_.Error());
        return kVbLoadFailedText;
    }
    initialise_ = copy_.Bind<ScriptelInitialiseFn>("Initialise");
    run_ = copy_.Bind<ScriptelRunFn>("Run");
    shutdown_ = copy_.Bind<ScriptelShutdownFn>("Shutdown");
    if (!initialise_ || !run_ || !shutdown_) {
        SystemLogWrite(LOG_WARNING, copy_.Path() + " lacks an export: " + copy_.Error());
        copy_.Close();
        return kVbLoadFailedText;
    }
    // The engine lives in the copy, so its version is read from there.
    auto version = copy_.Bind<ScriptelEngineVersionFn>("ScriptEngineVersion");
    int major = 0, minor = 0;
    if (!version || !ParseVersion(version(), major, minor)) {
        copy_.Close();
        char text[600];
        std::snprintf(text, sizeof text, kVbVersionInfoFormat, copy_.Path().c_str());
        return text;
    }
    if (major < 5 || (major == 5 && minor < 5)) {
        copy_.Close();
        return kVbOldEngineText;
    }
    return {};
}

int CThreadCheckVbScript::OnStart() {
    if (IsInitialised()) return 1;
    Clock::get().sleepMs(kLoadPauseMs);
    loadFailure_ = LoadCopy();
    if (loadFailure_.empty()) {
        initialise_();
        Clock::get().sleepMs(kLoadPauseMs);
        loaded_ = true;
    }
    SetInitialised(true);
    return 1;
}

int CThreadCheckVbScript::OnStop() {
    if (loaded_) {
        Clock::get().sleepMs(kLoadPauseMs);
        shutdown_();
        Clock::get().sleepMs(kLoadPauseMs);
        copy_.Close();
        initialise_ = nullptr;
        run_ = nullptr;
        shutdown_ = nullptr;
        loaded_ = false;
    }
    SetInitialised(false);
    return 1;
}

bool CThreadCheckVbScript::RunCheck(ConfigNode& record) {
    if (record.Type != MonitorVbScript) return false;
    if (!loaded_) {
        SetOutcome(record, StatusUnknown, loadFailure_);
        return true;
    }
    ScriptSource source(tempDir_, "unc" + std::to_string(Index()));
    std::string script;
    if (!source.Resolve(record.Param[0], script)) {
        SetOutcome(record, StatusUnknown, kUnreadableScriptText);
        return true;
    }
    char text[kVbTextBuffer] = {0};
    const auto& p = record.Param;
    int result = run_(script.c_str(), p[1].c_str(), p[2].c_str(), p[3].c_str(), p[4].c_str(),
                      p[5].c_str(), p[6].c_str(), tempDir_.c_str(), text, kVbTextMax);
    const int32_t code = result == 1 ? StatusSuccess : result == 0 ? StatusError : StatusUnknown;
    SetOutcome(record, code, CutUtf8(std::string(text, ::strnlen(text, kVbTextMax)), kVbTextMax));
    return true;
}

} // namespace wdl
