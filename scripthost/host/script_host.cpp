/*
 * Runs one function of a VBScript file and turns its outcome into a code and a text: 1 when it
 * returned TRUE, 0 for FALSE, 4 for an unreadable file or script error, 5 when the result file
 * name is taken. Run reads the file with retries and appends a wrapper (BuildScript). The wrapper
 * calls the function and writes TRUE or FALSE, then EXPLANATION, to a result file in the temporary
 * directory. The engine runs under time and memory limits from the registry, and Run then reads
 * that file back. Run and Shutdown hold m_. created_ records each result file until it is deleted,
 * so leftovers from an earlier run are removed first.
 */
#include "scripthost/host/script_host.h"

#include "platform/clock.h"
#include "platform/registry.h"
#include "scripthost/vbscript/engine.h"
#include "scripthost/vbscript/script_objects.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace wdl::scriptel {

namespace {

constexpr int kDefaultTimeLimit = 60;
constexpr size_t kDefaultMemoryLimit = size_t(256) << 20;
// 20 attempts with 100 ms between them wait up to about 1.9 s for a busy script.
constexpr int kOpenAttempts = 20;
constexpr uint32_t kOpenRetryMs = 100;

std::string FunctionPrefix(const std::string& function) {
    return "Function " + function + ": ";
}

// The file's text, or false when it cannot be read.
bool ReadWhole(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    // bad() catches a read error part way through, which the earlier open test cannot see.
    if (in.bad()) return false;
    out = ss.str();
    return true;
}

// Leaves a copy of the script in the temporary directory, as the service's
// administrators know it; written under a private name and renamed, so that
// two copies of the library saving the same script never mix their bytes.
// A copy that already holds the text is left alone: a check runs the same
// script every few minutes, and a rename over an existing file makes ext4
// write the new one out first (tens of milliseconds on a busy disk).
void SaveScriptCopy(const std::string& text, const std::string& dir, const std::string& name) {
    std::string final = dir + "/" + name;
    std::string existing;
    if (ReadWhole(final, existing) && existing == text) return;
    // The pid separates processes; the hash of the path xor the address of `text` separates calls
    // in one process whose `text` lies at different addresses.
    std::string tmp = final + ".part" + std::to_string(::getpid()) + "." +
                      std::to_string(std::hash<std::string>{}(final) ^ uintptr_t(&text));
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) return;
        out << text;
        // A failed write removes the partial file and leaves any existing copy as it was.
        if (!out.flush()) {
            ::unlink(tmp.c_str());
            return;
        }
    }
    // rename replaces the copy in one step; when it fails, the private file is removed and the old
    // copy stays.
    if (std::rename(tmp.c_str(), final.c_str()) != 0) ::unlink(tmp.c_str());
}

std::string ResultFileName(const std::string& tempDir) {
    static thread_local std::mt19937 rng(std::random_device{}());
    char name[32];
    // Low 32 bits of the tick and 15 random bits, each as eight hex digits: tick 0x1234ABCD and
    // 0x7FFF give "1234ABCD00007FFF.LOG".
    std::snprintf(name, sizeof name, "%08lX%08lX.LOG",
                  static_cast<unsigned long>(Clock::get().tickMs() & 0xFFFFFFFFu),
                  static_cast<unsigned long>(rng() & 0x7FFF));
    std::string dir = tempDir;
    if (dir.empty() || dir.back() != '/') dir += '/';
    return dir + name;
}

std::string Trim(const std::string& s) {
    const char* ws = " \t\r\n";
    size_t b = s.find_first_not_of(ws);
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(ws);
    return s.substr(b, e - b + 1);
}

bool Exists(const std::string& path) {
    struct stat st {};
    // lstat, so a dangling symbolic link also counts as existing.
    return ::lstat(path.c_str(), &st) == 0;
}

} // namespace

int TimeLimitSeconds() {
    auto key = reg::RegKey::Open(reg::kLocalMachine, "Software\\Orvanta\\Wardline", false);
    std::string value;
    if (key && key->GetString("ScriptTimeLimit", value)) {
        try {
            // stoi takes a leading number ("30s" gives 30); text with no number, or one out of
            // range, throws and falls back to 60, as does 0 or less.
            int secs = std::stoi(value);
            if (secs > 0) return secs;
        } catch (const std::exception&) {
        }
    }
    return kDefaultTimeLimit;
}

size_t MemoryLimitBytes() {
    return size_t(reg::ServiceLimit("ScriptMemoryLimit", long(kDefaultMemoryLimit)));
}

std::string ScriptHost::BuildScript(const std::string& fileText, const std::string& function,
                                    const std::string (&args)[5], const std::string& resultFile) {
    std::string script;
    // Every line of the file, each ended with CR LF. Long lines stay whole.
    size_t pos = 0;
    while (pos < fileText.size()) {
        size_t nl = fileText.find('\n', pos);
        size_t end = nl == std::string::npos ? fileText.size() : nl;
        size_t lineEnd = end;
        // CR LF and LF endings both become CR LF; a final newline adds no empty line ("a\nb\n"
        // gives "a\r\nb\r\n").
        if (lineEnd > pos && fileText[lineEnd - 1] == '\r') --lineEnd;
        script.append(fileText, pos, lineEnd - pos);
        script += "\r\n";
        pos = nl == std::string::npos ? fileText.size() : nl + 1;
    }
    std::string argList;
    for (const std::string& a : args) {
        // Arguments stop at the first empty one: {"1", "", "3"} passes only "1". Each goes in
        // verbatim as a VBScript expression.
        if (a.empty()) break;
        if (!argList.empty()) argList += ", ";
        argList += a;
    }
    const std::string wrapper[] = {
        "",
        "Dim wlxStrFile",
        "Dim wlxFso",
        "Dim wlxFile",
        "Dim wlxStream",
        "Dim EXPLANATION",
        "",
        "wlxStrFile = \"" + resultFile + "\"",
        "Set wlxFso = CreateObject(\"Scripting.FileSystemObject\")",
        "If Not wlxFso.FileExists( wlxStrFile ) Then",
        "wlxFso.CreateTextFile( wlxStrFile )",
        "End If",
        "Set wlxFile = wlxFso.GetFile( wlxStrFile )",
        "Set wlxStream = wlxFile.OpenAsTextStream(2)",
        "If " + function + "( " + argList + ") Then",
        "wlxStream.WriteLine( \"TRUE\" )",
        "Else",
        "wlxStream.WriteLine( \"FALSE\" )",
        "End If",
        "wlxStream.WriteLine( EXPLANATION )",
        "wlxStream.Close()",
    };
    for (const std::string& line : wrapper)
        script += line + "\r\n";
    return script;
}

void ScriptHost::deleteOwnResultFiles() {
    for (auto it = created_.begin(); it != created_.end();) {
        // Files that are gone or now unlinked leave the set; one that cannot be unlinked stays for
        // the next call to retry.
        if (!Exists(*it) || ::unlink(it->c_str()) == 0) {
            it = created_.erase(it);
        } else {
            ++it;
        }
    }
}

void ScriptHost::Shutdown() {
    std::lock_guard<std::mutex> lock(m_);
    deleteOwnResultFiles();
}

RunResult ScriptHost::Run(const RunRequest& req) {
    std::lock_guard<std::mutex> lock(m_);
    RunResult res;
    const std::string prefix = FunctionPrefix(req.function);
    try {
        deleteOwnResultFiles();
        Clock::get().sleepMs(100);

        std::string resultFile = ResultFileName(req.tempDir);
        // A name already taken fails the run with code 5 rather than sharing someone else's file.
        if (Exists(resultFile)) {
            res.code = 5;
            res.text = prefix + "Unable to create a tempfile";
            return res;
        }

        // The script text, with retries: a script on a share may be busy.
        std::string path = req.scriptFile;
        // Only a path with a separator gets a copy saved, under its last path component.
        bool copy = path.find_first_of("\\/") != std::string::npos;
        std::replace(path.begin(), path.end(), '\\', '/');
        std::string fileText;
        bool read = false;
        for (int attempt = 0; attempt < kOpenAttempts && !read; ++attempt) {
            if (attempt) Clock::get().sleepMs(kOpenRetryMs);
            struct stat st {};
            // stat with S_ISREG rejects directories and other non-files before reading.
            read =
                ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ReadWhole(path, fileText);
        }
        if (!read) {
            res.code = 4;
            res.text = "Unable to open script file";
            return res;
        }
        if (copy) {
            std::string dir = req.tempDir.empty() ? "." : req.tempDir;
            // Trailing slashes are dropped, but "/" alone is kept.
            while (dir.size() > 1 && dir.back() == '/')
                dir.pop_back();
            SaveScriptCopy(fileText, dir, path.substr(path.find_last_of('/') + 1));
        }

        std::string script = BuildScript(fileText, req.function, req.args, resultFile);
        const int limit = TimeLimitSeconds();
        vbs::ResetThreadState();
        // The deadline for waits inside script objects is now plus the limit: 60 seconds gives
        // tickMs() + 60000.
        vbs::SetWaitDeadline(Clock::get().tickMs() + uint64_t(limit) * 1000);
        // Recorded before the engine runs, so a file left by a failed or aborted script is still
        // deleted later.
        created_.insert(resultFile);
        {
            vbs::Engine engine;
            engine.SetTimeout(std::chrono::seconds(limit));
            engine.SetMemoryLimit(MemoryLimitBytes());
            auto scriptError = [&](const vbs::EngineError& e) {
                char pos[64];
                std::snprintf(pos, sizeof pos, ": Line %d Char %d - ", e.line, e.character);
                res.code = 4;
                res.text = prefix + e.source + pos + e.description;
            };
            if (!engine.Load(script)) {
                const vbs::EngineError& e = engine.LastError();
                if (e.number != 0) {
                    scriptError(e);
                } else {
                    res.code = 4;
                    res.text = prefix + "Syntax error in script";
                }
            } else if (!engine.Run()) {
                const vbs::EngineError& e = engine.LastError();
                // Waits in objects (Run, reading a child's output) end with E_ABORT.
                if (e.timedOut || e.number == int32_t(0x80004004)) {
                    res.code = 4;
                    res.text = prefix + "Script stopped: it ran longer than the limit of " +
                               std::to_string(limit) + " seconds";
                } else {
                    scriptError(e);
                }
            } else {
                // FALSE is the default: a missing or empty result file reports code 0.
                res.code = 0;
                res.text = "Function " + req.function + " returned FALSE";
                std::ifstream in(resultFile);
                std::string first, second;
                if (in && std::getline(in, first)) {
                    if (first.find("TRUE") != std::string::npos) {
                        res.code = 1;
                        res.text = "Function " + req.function + " returned TRUE";
                    }
                    if (std::getline(in, second)) {
                        std::string explanation = Trim(second);
                        // A non-empty explanation replaces the TRUE or FALSE text but not the
                        // code.
                        if (!explanation.empty()) res.text = explanation;
                    }
                }
            }
        }
        // Cleared after the engine is gone, and in the catch below, so no later wait in this
        // thread inherits the deadline.
        vbs::SetWaitDeadline(0);
        if (!Exists(resultFile) || ::unlink(resultFile.c_str()) == 0) created_.erase(resultFile);
    } catch (...) {
        vbs::SetWaitDeadline(0);
    }
    return res;
}

} // namespace wdl::scriptel
