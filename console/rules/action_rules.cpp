/*
 * Rules behind an item's action pages and the recipient list dialog, kept apart from the widgets.
 * Each function takes the dialog's current values and returns a verdict, a text or a message, and
 * none of them keeps state, so the widgets may call them in any order.
 */
#include "console/rules/action_rules.h"

#include "console/rules/options_rules.h"

#include <strings.h>

namespace wdl::console {

RecipientTexts TextsOf(RecipientKind kind) {
    switch (kind) {
    case RecipientKind::Email:
        return {"E-mail Recipients", "E-mail Recipient", "E-mail Recipient List"};
    case RecipientKind::Network:
        return {"Network Recipients", "Network Recipient Name", "Network Recipient List"};
    case RecipientKind::Sms:
        // Sms leaves the switch and takes the final return, which also covers any value outside
        // the named kinds.
        break;
    }
    return {"SMS Recipients", "SMS recipient (e-mail address)", "SMS Recipient List"};
}

AddResult CheckRecipientAdd(RecipientKind kind, const std::vector<std::string>& entries,
                            const std::string& text, std::string& message) {
    message.clear();
    if (text.empty()) return AddResult::Nothing;
    // This is a prefix test that ignores case: typing "ab" while "Abc@x" is listed adds nothing,
    // and an entry shorter than the text never matches it.
    for (const std::string& e : entries)
        if (e.size() >= text.size() && ::strncasecmp(e.c_str(), text.c_str(), text.size()) == 0)
            return AddResult::Nothing;
    const bool at = text.find('@') != std::string::npos;
    if (kind == RecipientKind::Network && at) {
        message = "Invalid NetBIOS name";
        return AddResult::Refused;
    }
    // Email and Sms both need an "@", because an SMS recipient is written as an e-mail address.
    if (kind != RecipientKind::Network && !at) {
        message = "Invalid e-mail address";
        return AddResult::Refused;
    }
    return AddResult::Add;
}

std::string DialString(bool pulse, const std::string& prefix, const std::string& number) {
    return std::string("ATD") + (pulse ? "P" : "T") + prefix + number;
}

std::string ShownPagerNumber(const std::string& itemNumber, const std::string& globalDialString) {
    return itemNumber.empty() ? globalDialString : itemNumber;
}

std::string CheckPrograms(const std::vector<ProgramLine>& lines) {
    for (const ProgramLine& l : lines)
        if (l.enabled && l.path.empty())
            return "One or more programs are enabled, while the corresponding program path is "
                   "empty. Please fill in the program path in the corresponding field(s).";
    // This loop is reached only when no enabled line has an empty path, so the empty-path message
    // wins even if another enabled line is local.
    for (const ProgramLine& l : lines)
        if (l.enabled && !IsServicePath(l.path))
            return "All programs must be entered as an UNC, not as a local path. One or more "
                   "programs are defined as local. You must change this before you can "
                   "continue.";
    return {};
}

std::string BrowseDirectoryFor(const std::string& path, const std::string& root) {
    const size_t slash = path.find_last_of('/');
    // An absolute path keeps its directory: "/opt/a.vbs" gives "/opt" and "/a.vbs" gives "/". A
    // relative or empty path falls back to the root, with a slash added only when it is missing.
    if (!path.empty() && path[0] == '/' && slash != std::string::npos)
        return slash == 0 ? "/" : path.substr(0, slash);
    std::string dir = root;
    if (dir.empty() || dir.back() != '/') dir += '/';
    return dir + "server/scripts/action";
}

std::string CheckRestart(RestartChoice choice, const std::string& computer,
                         const std::string& onComputer, const std::string& services) {
    // Services are checked before the computer, so when both are empty the service message is
    // shown.
    if (choice == RestartChoice::Service) {
        if (services.empty()) return "Servicename required";
        if (onComputer.empty()) return "Computername required";
    }
    if (choice == RestartChoice::Reboot && computer.empty()) return "Computername required";
    return {};
}

std::string StripComputer(const std::string& name) {
    return name.rfind("\\\\", 0) == 0 ? name.substr(2) : name;
}

} // namespace wdl::console
