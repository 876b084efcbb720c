// Command lines as programs on the other platform see them: one string that
// the started program splits into arguments by the C runtime's rules (blanks
// separate, double quotes group, backslashes escape a quote). Whoever starts
// a program from a command line splits it here; whoever builds one from
// values quotes each value here, so a value always comes back as exactly one
// argument.
#pragma once

#include <string>
#include <vector>

namespace wdl {

// Splits a command line as the Windows C runtime does.
std::vector<std::string> SplitCommandLine(const std::string& line);

// `value` in double quotes, with what would end the quoting escaped: a `"`
// becomes `\"`, and backslashes in front of a quote or at the end are
// doubled. SplitCommandLine gives back `value` as one argument.
std::string QuoteArgument(const std::string& value);

} // namespace wdl
