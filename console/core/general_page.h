// The rules of an item's General page and of the Icmp Ping setup dialog,
// without widgets: the monitor list, the notices and their preference keys,
// the proposed display name, the checks when leaving the page or closing the
// dialog, and what OK writes into the node.
#pragma once

#include "config/config_node.h"

#include <cstdint>
#include <string>
#include <vector>

namespace wdl::console {

inline constexpr const char* kSelectEntry = "<select>";

enum class NoticeKind { None, Scripts, Accounts, EventLog };

struct MonitorEntry {
    const char* name;
    int32_t type;       // 0 for "<select>"
    const char* preset; // VBScript preset ("disks", ...) or null
    NoticeKind notice;
    const char* noticeKey; // preference key of the notice, or null
};

// The combo's entries, in their order.
const std::vector<MonitorEntry>& MonitorEntries();
// The entry of a combo text; null for "<select>" and unknown texts.
const MonitorEntry* FindMonitorEntry(const std::string& text);
// What the combo shows for a node's type: its type name, or "<select>".
std::string ComboTextFor(int32_t type);

const char* NoticeText(NoticeKind kind);
// Section of the preferences file holding the notice keys.
inline constexpr const char* kPreferencesSection = "Orvanta Wardline";
// Whether the notice's key in the preferences file holds a value other
// than 0 (a failing read counts as 0).
bool NoticeSuppressed(const std::string& prefsFile, const char* key);
// OK on a notice: the check box as "0" or "1". The directory is made 0700.
bool WriteNoticeChoice(const std::string& prefsFile, const char* key, bool dontShow);

// The display name proposed after a setup dialog confirmed with OK.
std::string ProposedName(const NodeConfig& copy);

// An integer field's text within bounds: the value, or the message.
bool ParseBoundedInt(const std::string& text, long lo, long hi, long& value, std::string& message);

// Leaving the page: empty when it may be left, else the message to show.
std::string CheckGeneralPage(const std::string& displayName, const std::string& interval,
                             const std::string& errors, const std::string& comboText);

struct GeneralFields {
    std::string displayName;
    long interval = 0;
    long errors2Failure = 0;
    std::string comboText;
};
// The page's OK: nothing for "<select>"; else the fields, and the type and
// parameters of the working copy.
void ApplyGeneralPage(ConfigNode& node, const NodeConfig& copy, const GeneralFields& fields);

// Icmp Ping dialog.
struct PingFields {
    std::string server;
    std::string timeout; // ms
    std::string count;
};
// What the dialog shows for a working copy (its own values when it is a
// ping item, else the type's defaults).
PingFields PingInitial(const NodeConfig& copy);
// Empty when OK may close the dialog, else the message.
std::string CheckPing(const PingFields& fields);
// OK: type 10 and the three keys; other keys keep their values.
void ApplyPing(NodeConfig& copy, const PingFields& fields);

} // namespace wdl::console
