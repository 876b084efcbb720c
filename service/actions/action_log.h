// What the actions leave in the system log. An action reports nothing to the
// item or the data files, but a notification that did not go out must not
// pass unseen: every failed step leaves one warning naming the action, the
// item, the target and the error. Passwords and message texts never appear.
#pragma once

#include "config/config_node.h"

#include <string>

namespace wdl {

// `<action> action, item <id> "<name>", <target>: error <code> (<text>)`
void LogActionFailure(const char* action, const ConfigNode& item, const std::string& target,
                      int code, const std::string& text);
// A line about the action thread itself (a full queue, events dropped at stop).
void LogActionNotice(const std::string& text);

} // namespace wdl
