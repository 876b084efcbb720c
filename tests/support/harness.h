// Support for tests that need files, ports and real server processes.
// Servers run on 127.0.0.1 only, each on a port the harness picked.
#pragma once

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include <sys/types.h>

namespace wdl::test {

// A fresh directory under $TMPDIR, removed with everything in it.
class TempDir {
  public:
    explicit TempDir(const std::string& prefix = "wdltest");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& rel) const { return path_ + "/" + rel; }

  private:
    std::string path_;
};

// A child process that is killed (SIGTERM, then SIGKILL) when the object goes.
class ChildProcess {
  public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts argv[0] (searched in PATH) with extra environment entries; stdout
    // and stderr go to the given file (or /dev/null when empty). Returns false
    // when the program could not be started.
    bool start(const std::vector<std::string>& argv,
               const std::map<std::string, std::string>& env = {},
               const std::string& outputFile = "");
    pid_t pid() const { return pid_; }
    bool running();
    // Sends a signal; returns false when the process is gone.
    bool signal(int sig);
    // Waits for the exit; returns the exit code, 128+signal when killed, or -1
    // on timeout (the process keeps running).
    int wait(std::chrono::milliseconds timeout);
    void stop();

  private:
    pid_t pid_ = -1;
    int status_ = -1;
};

// A TCP port on 127.0.0.1 that was free a moment ago, below the ephemeral
// range and kept from other test processes while this one runs.
int freePort();
// A listening socket on 127.0.0.1 at a port the kernel picks (stored in
// `port`), or -1.
int listenLoopback(int backlog, int& port);
// True once something accepts connections on 127.0.0.1:port.
bool waitForPort(int port, std::chrono::milliseconds timeout = std::chrono::seconds(10));
void sleepMs(int ms);
// Polls a condition until it holds or the timeout passes.
template <class F> bool waitUntil(F cond, std::chrono::milliseconds timeout) {
    auto end = std::chrono::steady_clock::now() + timeout;
    while (!cond()) {
        if (std::chrono::steady_clock::now() > end) return false;
        sleepMs(20);
    }
    return true;
}

// Sets an environment variable for the life of the object, then restores it.
// Not for tests that run threads while it changes.
class ScopedEnv {
  public:
    ScopedEnv(const std::string& name, const std::string& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    std::string name_;
    std::string old_;
    bool had_ = false;
};

// Takes capability `cap` (CAP_...) out of the calling thread's effective set
// (capabilities are per thread: the rest of the process keeps it), so a test
// running as root meets what an unprivileged service meets. False when the
// kernel refuses.
bool dropEffectiveCapability(int cap);

// The processes whose parent is `parent` (from /proc), with their state
// letter ('Z' for one that ended and was never reaped).
struct ChildState {
    pid_t pid;
    char state;
};
std::vector<ChildState> childrenOf(pid_t parent);

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& content);
bool isRoot();
// Where the build put the programs and libraries, and the source tree.
std::string binDir();
std::string sourceDir();
// Full path of a program, or "" when it is not installed.
std::string findProgram(const std::string& name);
// What a shell command writes on standard output ("" when it cannot run).
std::string commandOutput(const std::string& command);

} // namespace wdl::test
