// The UNIX Shell Script (RSH) check: runs Param1 on ParamServer through the
// remote shell client and looks for Param2 in its output. The command goes
// to the remote server only; nothing of the item reaches a local shell.
#pragma once

#include "config/config_node.h"
#include "service/checks/check_icmp.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace wdl {

// The RSh members the check calls, in the component's terms.
class CheckRsh {
  public:
    virtual ~CheckRsh() = default;
    virtual void Clear() = 0;
    virtual void SetHost(const std::string& host) = 0;
    virtual void SetUserName(const std::string& user) = 0;
    virtual void SetCommand(const std::string& command) = 0;
    virtual void SetScriptTimeOut(int32_t ms) = 0;
    virtual void Run() = 0;
    virtual std::string StdErr() const = 0;
    virtual std::string StdOut() const = 0;
};

inline constexpr const char* kRshMatchedText = "RSH Script output was matched";
inline constexpr const char* kRshNotMatchedText = "RSH Script output was NOT matched";
inline constexpr size_t kRshPatternMax = 255;

// Does the output match the pattern (Param2)? Both compared in lower case;
// a pattern starting with "*" matches any output that is not empty.
bool RshOutputMatches(const std::string& output, const std::string& pattern);

// The outcome of a finished run: its error text (Unknown) when there is
// one, else the match judged by the flag ("0": a match is Success; any
// other flag, none included, reverses it).
void JudgeRshRun(const std::string& stdErr, const std::string& stdOut, const NodeConfig& item,
                 CheckOutcome& outcome);

// Sets the client up from the item, runs it and judges the run.
void RunRshCheck(CheckRsh& rsh, const NodeConfig& item, CheckOutcome& outcome);

} // namespace wdl
