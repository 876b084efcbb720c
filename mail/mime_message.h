// A mail message as the composer sees it: mailboxes, body parts,
// attachments, the persistent header list and the date taken when the
// record was made.
#pragma once

#include "mail/header_list.h"

#include <cstdint>
#include <string>
#include <vector>

namespace wdl::mail {

inline constexpr const char* kDefaultCharset = "iso-8859-1";

struct Mailbox {
    std::string name;    // display name
    std::string address; // may be empty
};

enum MultipartSubtype : int {
    kMultipartAuto = 0,
    kMultipartMixed = 1,
    kMultipartAlternative = 2,
    kMultipartRelated = 3,
};

struct MessagePart {
    std::string contentType; // attachments: empty means derived from the name
    std::string charset = kDefaultCharset;
    std::string contentId;
    int transferEncoding = 0; // TransferEncoding
    std::string data;         // body text, or the attachment's file path
    std::string displayName;  // attachments: empty means the path's last part
    bool inlineDisposition = false;
};

// A local date and time with the offset of the local zone from Greenwich as
// hours * 100 + minutes (east positive).
struct MessageDate {
    int year = 1970, month = 1, day = 1, weekday = 4; // weekday 0 = Sunday
    int hour = 0, minute = 0, second = 0;
    int zoneOffset = 0;

    // The local date of `unixSeconds` in the zone of the process.
    static MessageDate Local(int64_t unixSeconds);
    // "Tue, 4 Feb 2003 9:05:07 +0100"; zero and negative offsets take "-".
    std::string Format() const;
};

struct MailMessage {
    MailMessage();

    Mailbox from;
    Mailbox reply; // only the address is used
    std::string organization;
    std::string subject;
    std::vector<MessagePart> bodies;
    std::vector<Mailbox> to, cc, bcc;
    std::vector<MessagePart> attachments;
    HeaderList headers;
    MessageDate date;
    int multipartSubtype = kMultipartAuto;
    std::string messageId;
    int priority = 3;
};

} // namespace wdl::mail
