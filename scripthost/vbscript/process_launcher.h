// How WScript.Shell starts programs: a command line split by the Windows
// rules (quotes group, backslashes escape quotes) and started without a shell.
// Tests replace the launcher to see what would be started.
#pragma once

#include "platform/process.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace wdl::vbs {

struct LaunchedProcess {
    pid_t pid = -1;
    int stdinFd = -1, stdoutFd = -1, stderrFd = -1; // -1 unless pipes were asked for
};

class ProcessLauncher {
  public:
    virtual ~ProcessLauncher() = default;
    // Starts argv[0] (searched in PATH) with the environment `env`
    // ("NAME=value"). With `pipes` the child's standard streams are pipes to
    // us, else /dev/null and the child gets a session of its own. False with
    // errno set when it cannot be started.
    virtual bool Start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                       bool pipes, LaunchedProcess& out) = 0;
    // The exit code once the process has ended (reaping it), nothing while
    // it runs. With `block` waits for the end.
    virtual std::optional<int> Wait(pid_t pid, bool block) = 0;
    // Asks the process to end.
    virtual void Terminate(pid_t pid) = 0;

    // The launcher in force: the real one unless a test set another.
    static ProcessLauncher& Get();
    static void Set(ProcessLauncher* launcher);
};

using ::wdl::SplitCommandLine;

} // namespace wdl::vbs
