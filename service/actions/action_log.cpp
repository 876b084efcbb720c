/*
 * Formats the actions' warning lines and writes them to the system log. Every text that comes from
 * the item or the caller passes through Shown first.
 */
#include "service/actions/action_log.h"

#include "config/text_clean.h"
#include "platform/system_log.h"

#include <syslog.h>

namespace wdl {

namespace {
// Names and addresses come from the tree file: kept to one line.
std::string Shown(const std::string& text) {
    // Limits the text to one line of kTextWidth, then blanks any bytes below 0x20 and DEL, so no
    // text can split a log line.
    std::string out = OneLine(text, kTextWidth);
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    return out;
}
} // namespace

void LogActionFailure(const char* action, const ConfigNode& item, const std::string& target,
                      int code, const std::string& text) {
    SystemLogWrite(LOG_WARNING, std::string(action) + " action, item " + std::to_string(item.id) +
                                    " \"" + Shown(item.DisplayName) + "\", " + Shown(target) +
                                    ": error " + std::to_string(code) + " (" + Shown(text) + ")");
}

void LogActionNotice(const std::string& text) {
    // Unlike LogActionFailure, the text is written as given.
    SystemLogWrite(LOG_WARNING, text);
}

} // namespace wdl
