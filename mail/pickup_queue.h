// Hand-off to a mail pickup service: one ".mim" file per message in the
// directory named by the registry value "PickupMailDir", holding the server
// settings and the SMTP commands and message exactly as they would be sent.
#pragma once

#include "mail/mime_message.h"

#include <string>

namespace wdl::mail {

struct PickupSettings {
    std::string hostName;
    int hostPort = 25;
    std::string accountName;
    std::string accountPassword;
};

// "PickupMailDir" under HKEY_LOCAL_MACHINE\Software\Orvanta\Postwick, or "".
std::string PickupDirectory();

// Writes the pickup file into `directory`: 0, 11 when the directory is
// missing, 12 when the file cannot be created. `written` gets its path.
int WritePickupFile(const std::string& directory, const PickupSettings& settings,
                    MailMessage& message, std::string* written = nullptr);

} // namespace wdl::mail
