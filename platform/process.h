// Command lines as programs on the other platform see them: one string that
// the started program splits into arguments by the C runtime's rules (blanks
// separate, double quotes group, backslashes escape a quote). Whoever starts
// a program from a command line splits it here; whoever builds one from
// values quotes each value here, so a value always comes back as exactly one
// argument.
#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

namespace wdl {

// Splits a command line as the Windows C runtime does.
std::vector<std::string> SplitCommandLine(const std::string& line);

// `value` in double quotes, with what would end the quoting escaped: a `"`
// becomes `\"`, and backslashes in front of a quote or at the end are
// doubled. SplitCommandLine gives back `value` as one argument.
std::string QuoteArgument(const std::string& value);

// How a started program's standard streams are set up.
struct SpawnStdio {
    // The descriptors that become the child's 0, 1 and 2; -1 for /dev/null.
    int in = -1, out = -1, err = -1;
    // A session of its own: no terminal signal of ours reaches it, and it
    // outlives a stop of the service's process group.
    bool newSession = true;
};

// Starts argv[0] (a bare name searched in PATH) with no shell, the
// environment `env` ("NAME=value"; nullptr for ours) and our directory.
// Every descriptor above 2 is closed in the child: a root-lock or socket
// descriptor a child kept would outlive us and keep a restarted service out.
// Returns 0 and the child's id, or an errno value.
int SpawnProcess(const std::vector<std::string>& argv, const std::vector<std::string>* env,
                 const SpawnStdio& stdio, pid_t& pid);

// Starts a program nobody waits for: SpawnProcess with /dev/null streams and
// a new session; the child is reaped in the background when it ends (one
// reaper thread for all), so it never stays a zombie. Returns 0 or an errno
// value.
int SpawnDetached(const std::vector<std::string>& argv);

} // namespace wdl
