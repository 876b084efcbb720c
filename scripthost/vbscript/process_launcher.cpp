/*
 * Implements the launcher on POSIX. Start makes close-on-exec pipes when asked, starts the child
 * through SpawnProcess, closes the child's pipe ends here and hands back the parent's ends. Wait
 * reaps with waitpid and turns the status into an exit code. Get returns whatever Set stored, or
 * else a default instance that is never freed.
 */
#include "scripthost/vbscript/process_launcher.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace wdl::vbs {

namespace {

class PosixLauncher : public ProcessLauncher {
  public:
    bool Start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
               bool pipes, LaunchedProcess& out) override {
        // An empty argv fails like a missing program, so callers see the usual false-with-errno
        // result.
        if (argv.empty()) {
            errno = ENOENT;
            return false;
        }
        int in[2] = {-1, -1}, o[2] = {-1, -1}, e[2] = {-1, -1};
        // Close-on-exec, so children other threads start never hold our pipes.
        if (pipes && (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(o, O_CLOEXEC) != 0 ||
                      ::pipe2(e, O_CLOEXEC) != 0)) {
            // Saved because the close calls below may change errno.
            int err = errno;
            for (int fd : {in[0], in[1], o[0], o[1], e[0], e[1]})
                if (fd >= 0) ::close(fd);
            errno = err;
            return false;
        }
        SpawnStdio stdio;
        if (pipes) {
            stdio.in = in[0];
            stdio.out = o[1];
            stdio.err = e[1];
            stdio.newSession = false;
        }
        pid_t pid = -1;
        const int rc = SpawnProcess(argv, &env, stdio, pid);
        // The child's ends are closed here whether or not the start worked. Once the child exits,
        // reads on o[0] and e[0] then see end of file.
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
            // A nonzero rc is taken as the error number.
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
        // A signal is reported shell-style: a child killed by SIGTERM (15) gives 128 + 15 = 143.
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
// Null means the default; Set(nullptr) restores it.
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
