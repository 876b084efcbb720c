/*
 * Runs the built wdlctl in a forked child with its standard input, output and error bound to files
 * in a temporary directory, waits for it, and returns the exit code with both outputs; the files
 * are removed when the call returns.
 */
#include "tests/tools/ctl_run.h"

#include "tests/support/harness.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace wdl::test {

CtlRun RunCtl(const std::string& root, const std::vector<std::string>& args,
              const std::string& input) {
    TempDir io("wdlctl-io");
    const std::string in = io / "in", out = io / "out", err = io / "err";
    writeFile(in, input);
    std::vector<std::string> argv{binDir() + "/wdlctl"};
    if (!root.empty()) {
        argv.push_back("--root");
        argv.push_back(root);
    }
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargv;
    for (std::string& a : argv)
        cargv.push_back(a.data());
    cargv.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        int fds[3] = {open(in.c_str(), O_RDONLY), open(out.c_str(), O_WRONLY | O_CREAT, 0600),
                      open(err.c_str(), O_WRONLY | O_CREAT, 0600)};
        for (int i = 0; i < 3; ++i)
            dup2(fds[i], i);
        execv(cargv[0], cargv.data());
        // Exit code 127 when wdlctl cannot be executed.
        _exit(127);
    }
    CtlRun r;
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid)
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = readFile(out);
    r.err = readFile(err);
    return r;
}

} // namespace wdl::test
