#include "platform/process.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <mutex>
#include <spawn.h>
#include <sys/epoll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace wdl {

std::vector<std::string> SplitCommandLine(const std::string& line) {
    std::vector<std::string> out;
    size_t i = 0, n = line.size();
    for (;;) {
        while (i < n && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        if (i >= n) break;
        std::string arg;
        bool quoted = false;
        while (i < n) {
            char c = line[i];
            if (!quoted && (c == ' ' || c == '\t')) break;
            if (c == '\\') {
                size_t bs = 0;
                while (i < n && line[i] == '\\') {
                    ++bs;
                    ++i;
                }
                if (i < n && line[i] == '"') {
                    arg.append(bs / 2, '\\');
                    if (bs % 2) {
                        arg += '"';
                        ++i;
                    }
                } else {
                    arg.append(bs, '\\');
                }
                continue;
            }
            if (c == '"') {
                if (quoted && i + 1 < n && line[i + 1] == '"') {
                    arg += '"'; // "" inside quotes is a literal quote
                    i += 2;
                    continue;
                }
                quoted = !quoted;
                ++i;
                continue;
            }
            arg += c;
            ++i;
        }
        out.push_back(std::move(arg));
    }
    return out;
}

std::string QuoteArgument(const std::string& value) {
    std::string out = "\"";
    size_t backslashes = 0;
    for (char c : value) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            // Each backslash before a quote escapes itself, then one more
            // escapes the quote.
            out.append(2 * backslashes + 1, '\\');
        } else {
            out.append(backslashes, '\\');
        }
        backslashes = 0;
        out += c;
    }
    // Before the closing quote they would escape it: doubled.
    out.append(2 * backslashes, '\\');
    out += '"';
    return out;
}

int SpawnProcess(const std::vector<std::string>& argv, const std::vector<std::string>* env,
                 const SpawnStdio& stdio, pid_t& pid) {
    if (argv.empty() || argv[0].empty()) return ENOENT;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // The child starts with no signal blocked and SIGPIPE at its default,
    // whatever the starting thread had.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (stdio.newSession) flags |= POSIX_SPAWN_SETSID;
    posix_spawnattr_setflags(&attr, flags);
    const int given[3] = {stdio.in, stdio.out, stdio.err};
    for (int fd = 0; fd < 3; ++fd) {
        if (given[fd] >= 0)
            posix_spawn_file_actions_adddup2(&fa, given[fd], fd);
        else
            posix_spawn_file_actions_addopen(&fa, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY,
                                             0);
    }
    posix_spawn_file_actions_addclosefrom_np(&fa, 3);
    std::vector<char*> av;
    for (const std::string& a : argv)
        av.push_back(const_cast<char*>(a.c_str()));
    av.push_back(nullptr);
    std::vector<char*> ev;
    if (env) {
        for (const std::string& e : *env)
            ev.push_back(const_cast<char*>(e.c_str()));
        ev.push_back(nullptr);
    }
    pid = -1;
    const int rc = ::posix_spawnp(&pid, av[0], &fa, &attr, av.data(), env ? ev.data() : environ);
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&attr);
    return rc;
}

namespace {

// Reaps every detached child on one thread: each child's pidfd waits in one
// epoll set and is taken out when it turns readable (the child ended). One
// thread in all instead of one per child costs no thread start per program
// and no parked thread per program still running. A SIGCHLD handler is no
// alternative: it would reap the children of every other part of the process
// too.
class Reaper {
  public:
    // Lives until the process ends, with its thread.
    static Reaper& Get() {
        static Reaper* reaper = new Reaper;
        return *reaper;
    }

    // False when `pid` cannot be watched (no pidfd, no thread): the caller
    // reaps it another way.
    bool Watch(pid_t pid) {
        if (!Started()) return false;
        const int pidfd = int(::syscall(SYS_pidfd_open, pid, 0)); // close-on-exec
        if (pidfd < 0) return false;
        epoll_event ev{};
        ev.events = EPOLLIN;
        // Our child's id stays its own until we reap it.
        ev.data.u64 = (uint64_t(uint32_t(pid)) << 32) | uint32_t(pidfd);
        if (::epoll_ctl(epoll_, EPOLL_CTL_ADD, pidfd, &ev) != 0) {
            ::close(pidfd);
            return false;
        }
        return true;
    }

  private:
    Reaper() : epoll_(::epoll_create1(EPOLL_CLOEXEC)) {}

    bool Started() {
        std::call_once(once_, [this] {
            if (epoll_ < 0) return;
            try {
                std::thread([this] { Run(); }).detach();
                running_ = true;
            } catch (const std::system_error&) {
            }
        });
        return running_;
    }

    [[noreturn]] void Run() {
        epoll_event events[64];
        for (;;) {
            const int n = ::epoll_wait(epoll_, events, 64, -1);
            for (int i = 0; i < n; ++i) {
                const pid_t pid = pid_t(events[i].data.u64 >> 32);
                const int pidfd = int(uint32_t(events[i].data.u64));
                // Out of the set before the close: a start under way on
                // another thread may hold a copy of the descriptor until its
                // exec, and the set would go on reporting it, closed here,
                // until that copy goes.
                ::epoll_ctl(epoll_, EPOLL_CTL_DEL, pidfd, nullptr);
                int status = 0;
                while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
                }
                ::close(pidfd);
            }
        }
    }

    const int epoll_;
    std::once_flag once_;
    bool running_ = false; // written once, inside call_once
};

} // namespace

int SpawnDetached(const std::vector<std::string>& argv) {
    pid_t pid = -1;
    const int rc = SpawnProcess(argv, nullptr, SpawnStdio{}, pid);
    if (rc != 0) return rc;
    if (Reaper::Get().Watch(pid)) return 0;
    // No pidfd to spare: a small thread of its own, parked in waitpid.
    try {
        std::thread([pid] {
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::system_error&) {
        // No thread to spare either: the child still runs, and stays a
        // zombie until the service ends.
    }
    return 0;
}

} // namespace wdl
