// Readable texts for the LastError codes of the mail objects, for callers
// of the C++ interface that show or log a failure.
#pragma once

#include <string>

namespace wdl::mail {

// `reply` is the server's last reply (shown for reply codes), `tlsReason`
// what the TLS library said about a failed handshake or certificate.
std::string MailErrorText(int code, const std::string& reply, const std::string& tlsReason);

} // namespace wdl::mail
