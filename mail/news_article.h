// A news article: what NntpNews holds and ComposeArticle writes.
#pragma once

#include "mail/mime_message.h"

#include <string>
#include <vector>

namespace wdl::mail {

struct NewsArticle {
    NewsArticle();

    Mailbox from;
    std::string replyAddress;
    std::string subject;
    std::vector<MessagePart> bodies; // at most one, "text/plain"
    std::vector<std::string> newsgroups;
    std::vector<MessagePart> attachments; // data is the file path
    HeaderList headers;
    MessageDate date;
};

// Header block, body (quoted-printable with plain line breaks) and the
// uuencoded attachments; dot-stuffed, without the terminating "." line.
std::string ComposeArticle(NewsArticle& a);

// "begin <mode> <name>\n", 45-byte lines, "`\n", "end\r\n"; "" when the
// file cannot be opened.
std::string UuencodeFile(const std::string& path, const std::string& name);

} // namespace wdl::mail
