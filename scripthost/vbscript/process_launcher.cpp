#include "scripthost/vbscript/process_launcher.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace wdl::vbs {

namespace {

class PosixLauncher : public ProcessLauncher {
  public:
    bool Start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
               bool pipes, LaunchedProcess& out) override {
        if (argv.empty()) {
            errno = ENOENT;
            return false;
        }
        int in[2] = {-1, -1}, o[2] = {-1, -1}, e[2] = {-1, -1};
        // Close-on-exec, so children other threads start never hold our pipes.
        if (pipes && (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(o, O_CLOEXEC) != 0 ||
                      ::pipe2(e, O_CLOEXEC) != 0)) {
            int err = errno;
            for (int fd : {in[0], in[1], o[0], o[1], e[0], e[1]})
                if (fd >= 0) ::close(fd);
            errno = err;
            return false;
        }
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&attr, &none);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        posix_spawnattr_setsigdefault(&attr, &defaults);
        short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
        if (pipes) {
            posix_spawn_file_actions_adddup2(&fa, in[0], 0);
            posix_spawn_file_actions_adddup2(&fa, o[1], 1);
            posix_spawn_file_actions_adddup2(&fa, e[1], 2);
        } else {
            posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
            posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
            posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
            flags |= POSIX_SPAWN_SETSID;
        }
        posix_spawnattr_setflags(&attr, flags);
        std::vector<char*> av, ev;
        for (const std::string& a : argv)
            av.push_back(const_cast<char*>(a.c_str()));
        av.push_back(nullptr);
        for (const std::string& s : env)
            ev.push_back(const_cast<char*>(s.c_str()));
        ev.push_back(nullptr);
        pid_t pid = -1;
        int rc = ::posix_spawnp(&pid, av[0], &fa, &attr, av.data(), ev.data());
        posix_spawn_file_actions_destroy(&fa);
        posix_spawnattr_destroy(&attr);
        if (pipes) {
            ::close(in[0]);
            ::close(o[1]);
            ::close(e[1]);
        }
        if (rc != 0) {
            if (pipes) {
                ::close(in[1]);
                ::close(o[0]);
                ::close(e[0]);
            }
            errno = rc;
            return false;
        }
        out.pid = pid;
        out.stdinFd = pipes ? in[1] : -1;
        out.stdoutFd = pipes ? o[0] : -1;
        out.stderrFd = pipes ? e[0] : -1;
        return true;
    }

    std::optional<int> Wait(pid_t pid, bool block) override {
        int status = 0;
        pid_t r;
        do {
            r = ::waitpid(pid, &status, block ? 0 : WNOHANG);
        } while (r < 0 && errno == EINTR);
        if (r == 0) return std::nullopt;
        if (r < 0) return -1; // already reaped elsewhere
        if (WIFEXITED(status)) return WEXITSTATUS(status);
        if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
        return -1;
    }

    void Terminate(pid_t pid) override {
        if (pid > 0) ::kill(pid, SIGTERM);
    }
};

// Never destroyed: detached reaper threads of programs started without
// waiting may still use it while the process exits.
PosixLauncher& posixLauncher() {
    static PosixLauncher* launcher = new PosixLauncher;
    return *launcher;
}
std::atomic<ProcessLauncher*> gLauncher{nullptr};

} // namespace

ProcessLauncher& ProcessLauncher::Get() {
    ProcessLauncher* l = gLauncher.load();
    return l ? *l : posixLauncher();
}

void ProcessLauncher::Set(ProcessLauncher* launcher) {
    gLauncher.store(launcher);
}

} // namespace wdl::vbs
