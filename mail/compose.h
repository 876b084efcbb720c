// Turns a message into the text sent after DATA and written to pickup files:
// the header block, the MIME structure and the encoded parts.
#pragma once

#include "mail/mime_message.h"

#include <string>

namespace wdl::mail {

// Brings the standard entries of the header list up to date.
void ComposeHeaders(MailMessage& m);

// The full message text, dot-stuffed, without the terminating "." line.
// Updates the header list and settles an automatic multipart subtype.
std::string ComposeMessage(MailMessage& m);

// "name <addr>" lists as the To and Cc headers write them.
std::string FormatMailboxes(const std::vector<Mailbox>& list);

// The part of a path after its last '/' (the whole path without one).
std::string BaseName(const std::string& path);

// The charset label written for a text part: parts that are not plain
// ASCII are UTF-8 on this platform, whatever default they carry.
std::string CharsetLabel(const MessagePart& part, const std::string& content);

// Reads a whole file; false when it cannot be opened.
bool ReadWholeFile(const std::string& path, std::string& out);

} // namespace wdl::mail
