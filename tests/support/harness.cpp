/*
 * Provides process, network and file helpers for the test binaries: temporary directories, spawned
 * child processes in their own process group, loopback ports that do not collide across parallel
 * test processes, polling waits, scoped environment variables, and readers for /proc and the
 * capability sets. ChildProcess keeps a pid while the child runs; running() reaps the child and
 * caches its status, and wait() and stop() build on running().
 */
#include "tests/support/harness.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace wdl::test {

TempDir::TempDir(const std::string& prefix) {
    const char* base = getenv("TMPDIR");
    // An empty TMPDIR is treated as unset. mkdtemp replaces the six X's in place, so the template
    // needs a writable, NUL-terminated buffer.
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/" + prefix + "-XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
    path_ = buf.data();
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing if removal fails.
    std::filesystem::remove_all(path_, ec);
}

ChildProcess::~ChildProcess() {
    stop();
}

bool ChildProcess::start(const std::vector<std::string>& argv,
                         const std::map<std::string, std::string>& env,
                         const std::string& outputFile) {
    std::vector<std::string> envStrings;
    // Inherited variables whose name appears in env are skipped, so env overrides them instead of
    // producing duplicates.
    for (char** e = environ; *e; ++e) {
        std::string s = *e;
        auto eq = s.find('=');
        if (eq != std::string::npos && env.count(s.substr(0, eq))) continue;
        envStrings.push_back(s);
    }
    for (auto& [k, v] : env)
        envStrings.push_back(k + "=" + v);
    // The pointers refer to envStrings and argv, which stay alive until posix_spawnp returns.
    std::vector<char*> envp, args;
    for (auto& s : envStrings)
        envp.push_back(const_cast<char*>(s.c_str()));
    envp.push_back(nullptr);
    for (auto& s : argv)
        args.push_back(const_cast<char*>(s.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    std::string out = outputFile.empty() ? "/dev/null" : outputFile;
    // stdin comes from /dev/null; stdout is appended to outputFile (or /dev/null), and stderr is
    // duplicated from it, so both streams land in the same file.
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // A process-group ID of 0 makes the child the leader of a new group, so stop() can signal the
    // child together with anything it forks.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    // posix_spawnp searches PATH when args[0] has no slash.
    int rc = posix_spawnp(&pid_, args[0], &fa, &attr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        pid_ = -1;
        return false;
    }
    status_ = -1;
    return true;
}

bool ChildProcess::running() {
    if (pid_ <= 0) return false;
    int st;
    // WNOHANG checks without blocking; once the child is reaped its status is kept and pid_ is
    // cleared, so later calls return false.
    pid_t r = waitpid(pid_, &st, WNOHANG);
    if (r == pid_) {
        status_ = st;
        pid_ = -1;
        return false;
    }
    return true;
}

bool ChildProcess::signal(int sig) {
    if (!running()) return false;
    return ::kill(pid_, sig) == 0;
}

int ChildProcess::wait(std::chrono::milliseconds timeout) {
    auto end = std::chrono::steady_clock::now() + timeout;
    while (running()) {
        if (std::chrono::steady_clock::now() > end) return -1;
        sleepMs(10);
    }
    if (status_ == -1) return -1;
    // A normal exit gives the exit code; death by signal gives 128 plus the signal number, so
    // SIGTERM (15) yields 143. Timing out, or having no recorded status, gives -1.
    if (WIFEXITED(status_)) return WEXITSTATUS(status_);
    if (WIFSIGNALED(status_)) return 128 + WTERMSIG(status_);
    return -1;
}

void ChildProcess::stop() {
    if (!running()) return;
    pid_t pid = pid_;
    ::kill(-pid, SIGTERM); // the whole process group: servers fork helpers
    ::kill(pid, SIGTERM);
    // After SIGTERM the group gets 5 seconds to exit; only a child still running then receives
    // SIGKILL.
    if (wait(std::chrono::seconds(5)) == -1 && pid_ > 0) {
        ::kill(-pid, SIGKILL);
        ::kill(pid, SIGKILL);
        wait(std::chrono::seconds(5));
    }
}

namespace {

bool bindable(int port) {
    // Reports whether the port can be bound on loopback right now; the socket is closed at once,
    // so the port is not kept.
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(port));
    bool ok = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(fd);
    return ok;
}

// Test processes run side by side and each starts servers on ports it picked
// a moment earlier. A port from the kernel's ephemeral range may meanwhile
// become the source port of some client connection, and two processes may
// pick the same port; a server then fails to bind, or the test talks to
// another test's server. So ports come from below the ephemeral range, and a
// lock file per port (held until the process ends) keeps other test processes
// off it.
bool reserve(int port) {
    static const std::string dir = [] {
        std::string d = "/tmp/wdl-test-ports";
        // Mode 01777 lets every user create lock files while the sticky bit protects each user's
        // own files; chmod repeats the mode because umask can strip bits from mkdir.
        mkdir(d.c_str(), 01777);
        chmod(d.c_str(), 01777);
        return d;
    }();
    int fd = open((dir + "/" + std::to_string(port)).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    // LOCK_NB makes a port already locked by another process fail at once instead of blocking.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return false;
    }
    return true; // the descriptor stays open: the lock lasts as long as this process
}

} // namespace

int freePort() {
    static std::mutex lock;
    static std::set<int> given;
    static std::mt19937 random{std::random_device{}()};
    std::lock_guard<std::mutex> hold(lock);
    // 20000 to 32767 stays below 32768, the Linux default start of the ephemeral range.
    std::uniform_int_distribution<int> pick(20000, 32767);
    for (int attempt = 0; attempt < 1000; ++attempt) {
        int port = pick(random);
        // A port is skipped if this process already handed it out, if something holds it bound, or
        // if another process holds its lock; after 1000 misses the result is -1.
        if (given.count(port) || !bindable(port) || !reserve(port)) continue;
        given.insert(port);
        return port;
    }
    return -1;
}

int listenLoopback(int backlog, int& port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // With port 0 the kernel assigns a free port, which getsockname then reads back into port. On
    // failure the result is -1 and port is left unchanged.
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        listen(fd, backlog) != 0) {
        if (fd >= 0) close(fd);
        return -1;
    }
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    return fd;
}

bool waitForPort(int port, std::chrono::milliseconds timeout) {
    return waitUntil(
        [port] {
            // A connect succeeds only once something listens, so the port is probed every time
            // waitUntil polls.
            int fd = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            a.sin_port = htons(uint16_t(port));
            bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
            close(fd);
            return ok;
        },
        timeout);
}

void sleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

ScopedEnv::ScopedEnv(const std::string& name, const std::string& value) : name_(name) {
    // Records whether the variable existed, so the destructor can unset a variable that was not
    // there before rather than leave it set to an empty value.
    if (const char* v = getenv(name.c_str())) {
        had_ = true;
        old_ = v;
    }
    setenv(name.c_str(), value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
    if (had_)
        setenv(name_.c_str(), old_.c_str(), 1);
    else
        unsetenv(name_.c_str());
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    // A file that cannot be opened yields an empty string.
    s << in.rdbuf();
    return s.str();
}

void writeFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

bool isRoot() {
    return geteuid() == 0;
}

std::string binDir() {
    const char* d = getenv("WDL_BIN_DIR");
    // An unset variable gives an empty string.
    return d ? d : "";
}

std::string sourceDir() {
    const char* d = getenv("WDL_SOURCE_DIR");
    return d ? d : "";
}

std::string commandOutput(const std::string& command) {
    std::string out;
    // Reads the command's output to EOF; if popen fails the result is empty.
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[512];
        while (size_t n = std::fread(buf, 1, sizeof buf, p))
            out.append(buf, n);
        ::pclose(p);
    }
    return out;
}

std::string findProgram(const std::string& name) {
    // A name with a slash is taken as a path and only checked for execute permission.
    if (name.find('/') != std::string::npos) return access(name.c_str(), X_OK) == 0 ? name : "";
    const char* path = getenv("PATH");
    // /usr/sbin and /sbin are searched after PATH, so daemons are found even when PATH leaves
    // those directories out.
    std::string p = std::string(path ? path : "") + ":/usr/sbin:/sbin";
    std::stringstream ss(p);
    std::string dir;
    while (std::getline(ss, dir, ':')) {
        std::string full = dir + "/" + name;
        if (access(full.c_str(), X_OK) == 0) return full;
    }
    return "";
}

std::vector<ChildState> childrenOf(pid_t parent) {
    std::vector<ChildState> out;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string name = e.path().filename();
        // Only numeric entries in /proc are processes.
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        // "pid (comm) S ppid ...": the name may hold blanks and parentheses,
        // so the fields start after the last ')'.
        const std::string stat = readFile(e.path() / "stat");
        const size_t close = stat.rfind(')');
        // A process that exits during the scan leaves stat unreadable or empty; with no ')' found,
        // it is skipped.
        if (close == std::string::npos) continue;
        char state = 0;
        int ppid = 0;
        if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) != 2) continue;
        // Example: the stat line "42 (a) b) S 7 ..." parses, after the last ')', to state 'S' and
        // ppid 7.
        if (ppid == parent) out.push_back({pid_t(std::stoi(name)), state});
    }
    return out;
}

bool dropEffectiveCapability(int cap) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    // Version 3 uses two 32-bit words per set; CAP_TO_INDEX picks the word and CAP_TO_MASK the bit
    // within it.
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capget, &header, data) != 0) return false;
    // Only the effective bit is cleared; the permitted set is written back unchanged.
    data[CAP_TO_INDEX(cap)].effective &= ~CAP_TO_MASK(cap);
    return ::syscall(SYS_capset, &header, data) == 0;
}

} // namespace wdl::test
