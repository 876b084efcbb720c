/*
 * Sets an RSH client up from the item, runs it, and turns its error text and output into an
 * outcome. Error text comes first; otherwise Param2 is searched in the output without regard to
 * case, and the first byte code decides whether a match means Success or Error.
 */
#include "service/checks/check_rsh.h"

#include "config/config_store.h"
#include "config/monitor_types.h"

namespace wdl {

namespace {

std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

} // namespace

bool RshOutputMatches(const std::string& output, const std::string& pattern) {
    const std::string p = Lower(pattern.substr(0, kRshPatternMax));
    // Empty output never matches, not even with "*", and an empty pattern never matches either.
    if (output.empty()) return false;
    if (!p.empty() && p[0] == '*') return true;
    return !p.empty() && Lower(output).find(p) != std::string::npos;
}

void JudgeRshRun(const std::string& stdErr, const std::string& stdOut, const NodeConfig& item,
                 CheckOutcome& outcome) {
    if (!stdErr.empty()) {
        outcome.code = StatusUnknown;
        outcome.text = stdErr.substr(0, kOutcomeTextMax);
        return;
    }
    const bool matched = RshOutputMatches(stdOut, item.Param[1]);
    const bool matchIsSuccess = !item.ParamByteCodes.empty() && item.ParamByteCodes[0] == '0';
    // Example: flag "1" with a match gives Error, and flag "1" with no match gives Success.
    outcome.code = matched == matchIsSuccess ? StatusSuccess : StatusError;
    outcome.text = matched ? kRshMatchedText : kRshNotMatchedText;
}

void RunRshCheck(CheckRsh& rsh, const NodeConfig& item, CheckOutcome& outcome) {
    // Comes first, so each run starts from the client's cleared state before the item's settings
    // are applied.
    rsh.Clear();
    rsh.SetHost(item.ParamServer);
    // An empty name stands for the account the service runs under.
    rsh.SetUserName(item.ParamLogin);
    rsh.SetCommand(item.Param[0]);
    // Param3 is read as a number and passed as the script time-out in milliseconds.
    rsh.SetScriptTimeOut(int32_t(ParseNumber(item.Param[2].c_str())));
    rsh.Run();
    const std::string err = rsh.StdErr();
    const std::string out = rsh.StdOut();
    JudgeRshRun(err, out, item, outcome);
}

} // namespace wdl
