/*
 * Sends the item's network message when it fails or recovers. Execute rereads the settings and the
 * template from the store. Notify expands the template and cuts it to kNetSendTextMax characters,
 * then splits the chosen recipient list at semicolons. SendOne delivers each name to terminals of
 * this computer through term::SendToTerminals. A UNC name of another computer, an empty name and a
 * message no terminal took are logged as failures instead.
 */
#include "service/actions/action_notify_netsend.h"

#include "config/text_clean.h"
#include "platform/unc_path.h"
#include "service/actions/action_log.h"
#include "service/actions/message_template.h"

#include <cerrno>

namespace wdl {

namespace {

constexpr const char* kActionName = "Network message";

const ActionRegistration registration(ActionSlot::NetworkMessage, [](ConfigStore& store) {
    return std::make_unique<CActionNotifyNetSend>(store);
});

} // namespace

// Counts the bytes that start a character and cuts just before the start byte that would be
// character number max+1. For example, "héllo" with max 2 has start bytes at 0, 1 and 3, so it
// gives the first 3 bytes, "hé". With max 0, a non-empty text gives "". A text with max characters
// or fewer comes back whole.
std::string CutToCharacters(const std::string& text, size_t max) {
    size_t count = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // A character starts at every byte that is not a continuation byte.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && count++ == max)
            return text.substr(0, i);
    }
    return text;
}

CActionNotifyNetSend::CActionNotifyNetSend(ConfigStore& store, term::TerminalOptions terminals)
    : CActionBase(store), terminals_(std::move(terminals)) {}

void CActionNotifyNetSend::Execute(const ConfigNode& item, bool failure, bool recovery) {
    // With neither event nothing is read, so a plain result costs no store access.
    if (!failure && !recovery) return;
    // Settings and template are read again at each event, so a change in the store applies from
    // the next event.
    ReadNetSend(store_, settings_);
    ReadNetSendTemplate(store_, template_);
    ConvertLineBreaks(template_.Message);
    // Failure takes precedence when both flags are set.
    if (failure)
        Notify(item, item.NotifyNetworkOffline);
    else
        Notify(item, item.NotifyNetworkOnline);
}

void CActionNotifyNetSend::Notify(const ConfigNode& item, const NotifyGroup& group) {
    if (!group.Enabled) return;
    std::string text = template_.Message;
    ExpandTemplate(item, text, kMessageCapacity, false);
    // The cut comes after expansion, so long tag values count against the limit and a multi-byte
    // character is never split.
    text = CutToCharacters(text, kNetSendTextMax);
    // A DefaultList of exactly 1 picks the global recipients; any other value picks the group's
    // own list.
    const std::string list =
        CutToWidth(group.DefaultList == 1 ? settings_.DefaultRecipients : group.LocalRecipients,
                   kRecipientsWidth);
    // Every piece between ";" is one name, untrimmed, an empty one too.
    size_t at = 0;
    for (;;) {
        const size_t semi = list.find(';', at);
        // For "a;;b" the names are "a", "", "b". An empty list or a trailing ";" yields one empty
        // name, which SendOne logs. With npos, substr takes the rest of the list.
        SendOne(item, list.substr(at, semi == std::string::npos ? semi : semi - at), text);
        if (semi == std::string::npos) break;
        at = semi + 1;
    }
}

void CActionNotifyNetSend::SendOne(const ConfigNode& item, const std::string& name,
                                   const std::string& text) {
    const std::string target = "to \"" + name + "\"";
    std::string computer = name;
    // This is a prefix test for two leading backslashes.
    const bool uncForm = computer.rfind("\\\\", 0) == 0;
    if (uncForm) computer.erase(0, 2);
    // An empty computer never counts as this computer, so "\\" alone falls into the failure just
    // below.
    const bool thisComputer = !computer.empty() && unc::IsThisComputer(computer);
    if (uncForm && !thisComputer) {
        LogActionFailure(kActionName, item, target, EREMOTE,
                         "not sent: messages reach terminals of this computer only");
        return;
    }
    // A name that is not this computer is taken as a user name; only the empty one is refused
    // here.
    if (!thisComputer && name.empty()) {
        LogActionFailure(kActionName, item, target, EINVAL, "not sent: the name is empty");
        return;
    }
    // The name is passed as written, backslashes included; thisComputer decides between every
    // terminal and one user's terminals.
    const term::SendResult r = term::SendToTerminals(name, thisComputer, text, terminals_);
    // A skipped count of 0 means no terminal matched at all; otherwise terminals were found but
    // none accepted the message.
    if (r.reached == 0)
        LogActionFailure(kActionName, item, target, ENOENT,
                         r.skipped == 0
                             ? "not sent: no such user logged in here (another computer is "
                               "not reached)"
                             : "not sent: no terminal accepted it");
}

} // namespace wdl
