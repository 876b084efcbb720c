// CActionNotifyNetSend: a network message when an item fails or recovers.
// Each name of the recipient list is this computer (the message goes to
// every terminal accepting messages, as `wall` sends) or a user name (to
// that user's terminals, as `write` sends). The messenger pop-up of the
// other platform rides on a protocol current file servers no longer speak,
// so a message for another computer is not sent; e-mail and programs reach
// users there.
#pragma once

#include "config/globals.h"
#include "platform/terminal_message.h"
#include "service/actions/action.h"

#include <string>

namespace wdl {

// Characters of the text that one message carries.
inline constexpr size_t kNetSendTextMax = 511;

class CActionNotifyNetSend : public CActionBase {
  public:
    explicit CActionNotifyNetSend(ConfigStore& store, term::TerminalOptions terminals = {});

    void Execute(const ConfigNode& item, bool failure, bool recovery) override;

  private:
    void Notify(const ConfigNode& item, const NotifyGroup& group);
    void SendOne(const ConfigNode& item, const std::string& name, const std::string& text);

    term::TerminalOptions terminals_;
    NetSendSettings settings_;
    NetSendTemplate template_;
};

// The first `max` characters of a UTF-8 text, never cut inside one.
std::string CutToCharacters(const std::string& text, size_t max);

} // namespace wdl
