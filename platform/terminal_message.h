// Messages to the terminals of logged-in users, as `write` and `wall` send
// them. The terminals are the user-process entries of a utmp file, read as
// records (the C library's utmp calls keep one process-wide position). A
// terminal gets a message only when it is safe to write to: a character
// device under /dev, owned by its user, with messages accepted ("mesg y":
// group-writable), opened so that it can never become our controlling
// terminal, and given up when it does not take the text in time.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace wdl::term {

struct TerminalOptions {
    std::string utmpPath = "/var/run/utmp";
    std::string deviceDir = "/dev";
    std::chrono::milliseconds timeout{1000}; // per terminal
};

struct Terminal {
    std::string user;
    std::string line; // below the device directory, e.g. "pts/3"
};

// The user-process entries of a utmp file, in file order; none when the file
// cannot be read.
std::vector<Terminal> LoggedInTerminals(const std::string& utmpPath);

// The text as a terminal receives it: CR LF and a bell first, line breaks as
// CR LF, control characters as "^X" (escape shows as "^["), bytes that are
// not UTF-8 as "?".
std::string TerminalText(std::string_view text);

struct SendResult {
    int reached = 0; // terminals that took the whole text
    int skipped = 0; // terminals of the user(s) that refused or did not take it
};

// Sends `text` to every terminal of `user` (ASCII case ignored), or to every
// terminal accepting messages when `allUsers` is set.
SendResult SendToTerminals(const std::string& user, bool allUsers, std::string_view text,
                           const TerminalOptions& options);

} // namespace wdl::term
