#include "platform/process.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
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

int SpawnDetached(const std::vector<std::string>& argv) {
    pid_t pid = -1;
    const int rc = SpawnProcess(argv, nullptr, SpawnStdio{}, pid);
    if (rc != 0) return rc;
    // One small thread per child, parked in waitpid: a SIGCHLD handler would
    // reap the children of every other part of the process too.
    try {
        std::thread([pid] {
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::system_error&) {
        // No thread to spare: the child still runs, and stays a zombie
        // until the service ends.
    }
    return 0;
}

} // namespace wdl
