// WScript.Shell: starting programs (Run, Exec), the environment, and the
// WshScriptExec object Exec returns.
//
// Environment changes a script makes stay with the scripts of its thread and
// the programs they start; the process environment itself is never written,
// because eight scripts may run at once on different threads.
#include "scripthost/vbscript/native_object.h"
#include "scripthost/vbscript/process_launcher.h"
#include "scripthost/vbscript/script_objects.h"
#include "scripthost/vbscript/textstream.h"

#include "platform/clock.h"

#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <poll.h>
#include <strings.h>
#include <thread>
#include <unistd.h>

// Declared here so the code below can walk the process environment directly, both for the
// case-insensitive lookup in GetEnv and for the full copy in Environment.
extern char** environ;

namespace wdl::vbs {

using namespace automation;

namespace {

// Absolute tick in milliseconds of Clock::get().tickMs() after which CheckWaitDeadline throws;
// zero means no deadline. It is thread_local, so each script thread keeps its own.
thread_local uint64_t tWaitDeadline = 0;

// Per-thread changes to the environment: a value, or nothing for removed.
thread_local std::map<std::string, std::optional<std::string>> tEnvOverlay;

// Lookup order is the thread's overlay, then an exact getenv, then a case-insensitive scan of
// environ. An overlay entry of nullopt (a removed name) is returned as is, so the process value
// stays hidden. Overlay keys match case exactly, and only the process environment is searched
// without regard to case: with "PATH=/bin" in environ, "Path" misses getenv and is found by the
// scan.
std::optional<std::string> GetEnv(const std::string& name) {
    auto it = tEnvOverlay.find(name);
    if (it != tEnvOverlay.end()) return it->second;
    if (const char* v = std::getenv(name.c_str())) return std::string(v);
    // Scripts from other systems write names in any case (%Path%).
    for (char** e = environ; e && *e; ++e) {
        const char* eq = std::strchr(*e, '=');
        // The length check keeps "PATHX=..." from matching "PATH"; entries without '=' are
        // skipped.
        if (!eq || size_t(eq - *e) != name.size()) continue;
        if (strncasecmp(*e, name.c_str(), name.size()) == 0) return std::string(eq + 1);
    }
    return std::nullopt;
}

// The process environment comes first, then the overlay is laid over it. A removal erases only the
// exact-case key, and setting "path" while the process has "PATH" leaves both names in the result.
std::map<std::string, std::string> Environment() {
    std::map<std::string, std::string> env;
    for (char** e = environ; e && *e; ++e) {
        const char* eq = std::strchr(*e, '=');
        if (eq) env[std::string(*e, size_t(eq - *e))] = eq + 1;
    }
    for (const auto& [k, v] : tEnvOverlay) {
        if (v)
            env[k] = *v;
        else
            env.erase(k);
    }
    return env;
}

// Builds the "name=value" strings handed to started programs, in the map's order, sorted by name.
std::vector<std::string> EnvBlock() {
    std::vector<std::string> out;
    for (const auto& [k, v] : Environment())
        out.push_back(k + "=" + v);
    return out;
}

// Replaces each %name% with its value. For "100% of %HOME%", the first pair gives the unknown name
// " of ", so "% of " is copied and scanning resumes at the second '%', which then opens %HOME%. An
// empty name, as in "%%", is never looked up and stays literal.
std::string Expand(const std::string& s) {
    std::string out;
    size_t i = 0;
    while (i < s.size()) {
        size_t a = s.find('%', i);
        // With no further '%' pair, the rest of the text is copied unchanged after the loop.
        if (a == std::string::npos) break;
        size_t b = s.find('%', a + 1);
        if (b == std::string::npos) break;
        out.append(s, i, a - i);
        std::string name = s.substr(a + 1, b - a - 1);
        std::optional<std::string> v = name.empty() ? std::nullopt : GetEnv(name);
        if (v) {
            out += *v;
            i = b + 1;
        } else {
            // Unknown names stay as written; the closing % may open the next.
            out.append(s, a, b - a);
            i = b;
        }
    }
    out.append(s, i, std::string::npos);
    return out;
}

// Maps the errno of a failed start onto script errors: ENOENT and ENOTDIR become file-not-found,
// EACCES and EPERM become access-denied, and anything else becomes an unspecified error.
[[noreturn]] void RaiseStartFailure(int err) {
    if (err == ENOENT || err == ENOTDIR)
        throw ScriptError{int32_t(0x80070002), "The system cannot find the file specified.", ""};
    if (err == EACCES || err == EPERM)
        throw ScriptError{int32_t(0x80070005), "Access is denied.", ""};
    throw ScriptError{int32_t(0x80004005), "Unspecified error", ""};
}

// Variables are expanded before splitting, so an expanded value that contains spaces splits into
// several arguments unless it is quoted. A command line that yields no words raises error 5.
std::vector<std::string> ArgvOf(const std::string& commandLine) {
    std::vector<std::string> argv = SplitCommandLine(Expand(commandLine));
    if (argv.empty()) Raise(5);
    return argv;
}

// Output of a child collected by a reader thread, so that a child writing
// much to one stream never blocks while the script reads the other.
struct ExecState {
    // Guards every field below. The state is shared by shared_ptr between the reader thread, the
    // ScriptExec and its two PipeSources, so it lives until the last of them lets go.
    std::mutex m;
    std::condition_variable cv;
    // Text read from the child and not yet taken by the script; Fill empties these.
    std::string out, err;
    // The done flags mark a stream at end of file. exited is set only after the reader has reaped
    // the child.
    bool outDone = false, errDone = false, exited = false;
    int exitCode = 0;
};

// Runs on a detached thread and owns both descriptors, closing each one at end of file or on exit.
// poll waits without a timeout, so the thread lives as long as the child keeps either pipe open.
void ReadChild(std::shared_ptr<ExecState> st, ProcessLauncher* launcher, pid_t pid, int outFd,
               int errFd) {
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    int open = 2;
    char buf[16384];
    while (open > 0) {
        // Any poll error other than EINTR ends the loop, and the descriptors still open are closed
        // below.
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // POLLHUP and POLLERR are read as well, so that the read returns 0 or fails and the
            // stream is marked done.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            // An interrupted read is left for the next poll round, and the descriptor stays open.
            if (n < 0 && errno == EINTR) continue;
            std::lock_guard<std::mutex> lock(st->m);
            if (n > 0) {
                std::string& target = i == 0 ? st->out : st->err;
                // A child that floods us loses what a script could never hold.
                if (target.size() < kMaxReadFile) target.append(buf, size_t(n));
            } else {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                (i == 0 ? st->outDone : st->errDone) = true;
                --open;
            }
            // Wakes any Fill waiting in WaitFor after each read or close.
            st->cv.notify_all();
        }
    }
    for (pollfd& p : fds)
        if (p.fd >= 0) ::close(p.fd);
    // The child is reaped only after both pipes have ended. The exit code is -1 when Wait yields
    // none.
    int code = launcher->Wait(pid, true).value_or(-1);
    std::lock_guard<std::mutex> lock(st->m);
    // Sets the done flags again in case the loop ended on a poll error, so readers stop waiting.
    st->outDone = st->errDone = true;
    st->exited = true;
    st->exitCode = code;
    st->cv.notify_all();
}

// Waits on the state until `ready` holds, giving up at the wait deadline.
template <class Pred> void WaitFor(ExecState& st, std::unique_lock<std::mutex>& lock, Pred ready) {
    // Wakes at least every 100 ms to check the wait deadline. CheckWaitDeadline can throw
    // ScriptError, so it runs with the lock released, and unique_lock then knows it owns nothing.
    while (!ready()) {
        st.cv.wait_for(lock, std::chrono::milliseconds(100));
        if (!ready()) {
            lock.unlock();
            CheckWaitDeadline();
            lock.lock();
        }
    }
}

class PipeSource : public StreamSource {
  public:
    PipeSource(std::shared_ptr<ExecState> st, bool err) : st_(std::move(st)), err_(err) {}
    // Blocks until the chosen buffer has text or its stream has ended. It moves all pending text
    // into buffer and returns false only at the end with nothing left.
    bool Fill(std::string& buffer) override {
        std::unique_lock<std::mutex> lock(st_->m);
        std::string& data = err_ ? st_->err : st_->out;
        bool& done = err_ ? st_->errDone : st_->outDone;
        WaitFor(*st_, lock, [&] { return !data.empty() || done; });
        if (data.empty()) return false;
        buffer += data;
        data.clear();
        return true;
    }

  private:
    std::shared_ptr<ExecState> st_;
    bool err_;
};

class PipeSink : public StreamSink {
  public:
    explicit PipeSink(int fd) : fd_(fd) {}
    ~PipeSink() override { Close(); }
    void Write(const std::string& text) override {
        // Writing after Close raises 54. Partial writes are continued until all text is out, and a
        // failed write raises 57.
        if (fd_ < 0) Raise(54);
        size_t done = 0;
        while (done < text.size()) {
            ssize_t n = ::write(fd_, text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) Raise(57);
            done += size_t(n);
        }
    }
    void Close() override {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

  private:
    int fd_;
};

class ScriptExec : public NativeObject {
  public:
    // The reader thread starts at once and holds its own reference to the state, so output is
    // collected and the child is reaped even if the script drops this object.
    explicit ScriptExec(const LaunchedProcess& p)
        : NativeObject("WshExec"), pid_(p.pid), st_(std::make_shared<ExecState>()) {
        std::thread(ReadChild, st_, &ProcessLauncher::Get(), p.pid, p.stdoutFd, p.stderrFd)
            .detach();
        stdout_ = NewReadStream(std::make_unique<PipeSource>(st_, false));
        stderr_ = NewReadStream(std::make_unique<PipeSource>(st_, true));
        stdin_ = NewWriteStream(std::make_unique<PipeSink>(p.stdinFd));
        Prop("StdOut", [this] { return Value(DispatchPtr(stdout_)); });
        Prop("StdErr", [this] { return Value(DispatchPtr(stderr_)); });
        Prop("StdIn", [this] { return Value(DispatchPtr(stdin_)); });
        Prop("ProcessID", [this] { return Value(int32_t(pid_)); });
        // Status is 0 while the child runs and 1 once the reader has recorded its exit.
        Prop("Status", [this] {
            std::lock_guard<std::mutex> lock(st_->m);
            return Value(int32_t(st_->exited ? 1 : 0));
        });
        Prop("ExitCode", [this] {
            std::lock_guard<std::mutex> lock(st_->m);
            // ExitCode reads 0 until the exit has been recorded.
            return Value(int32_t(st_->exited ? st_->exitCode : 0));
        });
        Func("Terminate", [this](Args&) {
            std::lock_guard<std::mutex> lock(st_->m);
            // exited is checked under the same lock the reader uses to set it.
            if (!st_->exited) ProcessLauncher::Get().Terminate(pid_);
            return Value();
        });
    }

  private:
    pid_t pid_;
    std::shared_ptr<ExecState> st_;
    std::shared_ptr<NativeObject> stdout_, stderr_, stdin_;
};

class EnvironmentObject : public NativeObject {
  public:
    // Each instance works on the calling thread's overlay. Item writes and Remove never touch the
    // process environment, and reading a missing name gives "".
    EnvironmentObject() : NativeObject("IWshEnvironment") {
        Indexed(
            "Item",
            [](Args& a) {
                NeedArgs(a, 1);
                return Value(GetEnv(ToStr(ArgAt(a, 0))).value_or(""));
            },
            [](Args& a) {
                NeedArgs(a, 2);
                tEnvOverlay[ToStr(ArgAt(a, 0))] = ToStr(ArgAt(a, 1));
                return Value();
            },
            true);
        // Count and length rebuild the merged environment on every read.
        Prop("Count", [] { return Value(int32_t(Environment().size())); });
        Prop("length", [] { return Value(int32_t(Environment().size())); });
        Func("Remove", [](Args& a) {
            NeedArgs(a, 1);
            tEnvOverlay[ToStr(ArgAt(a, 0))] = std::nullopt;
            return Value();
        });
    }

    // Yields "name=value" strings sorted by name, the same set Count counts.
    HRESULT Enumerate(std::vector<Variant>& items) override {
        items.clear();
        for (const auto& [k, v] : Environment())
            items.emplace_back(k + "=" + v);
        return S_OK;
    }
};

class Shell : public NativeObject {
  public:
    Shell() : NativeObject("IWshShell3") {
        Func("Run", [](Args& a) {
            NeedArgs(a, 1);
            std::vector<std::string> argv = ArgvOf(ToStr(ArgAt(a, 0)));
            // Only arguments 0 (the command) and 2 (wait) are read. Without wait the call returns
            // 0 at once; with it, it returns the program's exit code.
            bool wait = ArgGiven(a, 2) && ToBool(a[2]);
            ProcessLauncher& l = ProcessLauncher::Get();
            LaunchedProcess p;
            // RaiseStartFailure reads errno as Start left it.
            if (!l.Start(argv, EnvBlock(), false, p)) RaiseStartFailure(errno);
            if (!wait) {
                // Reap it in the background so no zombie is left behind.
                std::thread([&l, pid = p.pid] { l.Wait(pid, true); }).detach();
                return Value(int32_t(0));
            }
            // Polls the child without blocking every 20 ms. When the deadline throws, reaping is
            // handed to a background thread and the error is passed on.
            for (;;) {
                if (std::optional<int> code = l.Wait(p.pid, false)) return Value(int32_t(*code));
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                try {
                    CheckWaitDeadline();
                } catch (const ScriptError&) {
                    // The program goes on without us; still reap it when it ends.
                    std::thread([&l, pid = p.pid] { l.Wait(pid, true); }).detach();
                    throw;
                }
            }
        });
        Func("Exec", [](Args& a) {
            NeedArgs(a, 1);
            std::vector<std::string> argv = ArgvOf(ToStr(ArgAt(a, 0)));
            LaunchedProcess p;
            // Passing true has the start set up the pipes that ScriptExec then reads and writes;
            // Run passes false.
            if (!ProcessLauncher::Get().Start(argv, EnvBlock(), true, p)) RaiseStartFailure(errno);
            return Value(DispatchPtr(std::make_shared<ScriptExec>(p)));
        });
        Func("ExpandEnvironmentStrings", [](Args& a) {
            NeedArgs(a, 1);
            return Value(Expand(ToStr(ArgAt(a, 0))));
        });
        Indexed("Environment", [](Args& a) {
            // The kind is checked without regard to case against four names, and any other raises
            // 5. Every accepted kind, and no argument at all, gives the same view of the thread's
            // environment.
            if (ArgGiven(a, 0)) {
                std::string kind = ToStr(ArgAt(a, 0));
                for (char& c : kind)
                    c = char(std::tolower(static_cast<unsigned char>(c)));
                if (kind != "system" && kind != "user" && kind != "process" && kind != "volatile")
                    Raise(5);
            }
            return Value(DispatchPtr(std::make_shared<EnvironmentObject>()));
        });
        Prop("CurrentDirectory", [] {
            char cwd[4096];
            // getcwd fails when the path does not fit the 4096-byte buffer, among other cases, and
            // that raises 76.
            if (!::getcwd(cwd, sizeof cwd)) Raise(76);
            return Value(std::string(cwd));
        });
    }
};

} // namespace

// Takes an absolute Clock tick in milliseconds for the calling thread; 0 turns the check off.
void SetWaitDeadline(uint64_t tickMs) {
    tWaitDeadline = tickMs;
}

uint64_t WaitDeadline() {
    return tWaitDeadline;
}

// With no deadline set this never throws. Otherwise it throws once the clock reaches the deadline.
void CheckWaitDeadline() {
    if (tWaitDeadline && Clock::get().tickMs() >= tWaitDeadline)
        throw ScriptError{int32_t(0x80004004), "The script ran longer than its time limit", ""};
}

// Clears the deadline and the environment changes, so a later script on the same thread starts
// from the process environment with no limit.
void ResetThreadState() {
    tWaitDeadline = 0;
    tEnvOverlay.clear();
}

DispatchPtr NewShell() {
    return std::make_shared<Shell>();
}

} // namespace wdl::vbs
