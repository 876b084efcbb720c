/*
 * Builds the text of a mail message. ComposeMessage first sets Content-Type, MIME-Version and
 * Message-ID in the header list, then ComposeHeaders refreshes the priority, date, subject and
 * address entries, and the rendered list is followed by the parts. With more than one body or
 * attachment in total, the parts are separated by a boundary. When there are attachments and
 * several bodies, the bodies nest in a multipart/alternative with a second boundary inside the
 * outer one. Bodies come from memory; attachment content is read at this point from the file named
 * in the part's data.
 */
#include "mail/compose.h"

#include "mail/content_types.h"
#include "mail/encoders.h"
#include "mail/header_encoding.h"
#include "platform/clock.h"

#include <cstdio>
#include <fstream>
#include <strings.h>

namespace wdl::mail {

namespace {

// Priorities 1, 2, 4 and 5 are written as the bare digit; 3 and any value outside 1..5 write "3
// (Normal)".
const char* priorityValue(int p) {
    switch (p) {
    case 1:
        return "1";
    case 2:
        return "2";
    case 4:
        return "4";
    case 5:
        return "5";
    default:
        return "3 (Normal)";
    }
}

// The same scale in words: 1 and 2 give High, 4 and 5 Low, and anything else Normal.
const char* msPriorityValue(int p) {
    if (p == 1 || p == 2) return "High";
    if (p == 4 || p == 5) return "Low";
    return "Normal";
}

// `used` is what the line holds before the mailbox ("From: ", or the tab
// that continues a list).
std::string formatMailbox(const Mailbox& mb, size_t used) {
    return DisplayNamePhrase(mb.name, used) + "<" + OneHeaderLine(mb.address) + ">";
}

// The prefix is compared without letter case, so "TEXT/html" counts as text; a type shorter than
// five characters never matches.
bool isText(const std::string& type) {
    return strncasecmp(type.c_str(), "text/", 5) == 0;
}

// `index` keeps the outer ("000") and inner ("001") boundaries apart; the low 32 bits of the
// millisecond tick, as eight hex digits, vary them between messages.
std::string boundary(const char* index) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "CSmtpMsgPart123X456_%s_%8.8X", index,
                  unsigned(Clock::get().tickMs() & 0xFFFFFFFFu));
    return buf;
}

// A type set on the part wins; otherwise everything after the first dot is looked up, so
// "report.tar.gz" looks up "tar.gz". With no dot or no registered type the result is
// application/octet-stream.
std::string attachmentType(const MessagePart& part, const std::string& displayName) {
    if (!part.contentType.empty()) return part.contentType;
    auto dot = displayName.find('.');
    if (dot != std::string::npos) {
        std::string registered = ContentTypeForExtension(displayName.substr(dot + 1));
        if (!registered.empty()) return registered;
    }
    return "application/octet-stream";
}

} // namespace

// Entries after the first go on a continuation line that starts with a tab, hence 1 used
// character; the first follows "To: " or "Cc: ", 4 characters. An empty list gives "".
std::string FormatMailboxes(const std::vector<Mailbox>& list) {
    std::string out;
    for (size_t i = 0; i < list.size(); ++i) {
        if (i) out += ",\r\n\t";
        out += formatMailbox(list[i], i ? 1 : 4);
    }
    return out;
}

std::string BaseName(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string CharsetLabel(const MessagePart& part, const std::string& content) {
    // Only a part still carrying kDefaultCharset (letter case ignored) is relabelled, and only
    // when some byte is 0x80 or above; any other charset is written as given.
    if (strcasecmp(part.charset.c_str(), kDefaultCharset) == 0) {
        for (unsigned char c : content)
            if (c >= 0x80) return "utf-8";
    }
    return part.charset;
}

bool ReadWholeFile(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.clear();
    char buf[1 << 16];
    // The last short read sets the stream's fail state but leaves gcount() above zero, so its tail
    // is still appended; the loop ends on a read that gets nothing.
    while (in.read(buf, sizeof buf) || in.gcount() > 0)
        out.append(buf, size_t(in.gcount()));
    return !in.bad();
}

void ComposeHeaders(MailMessage& m) {
    HeaderList& h = m.headers;
    // The X- entries are kept when the caller set them; the others are removed and appended again,
    // so they always carry the message's current values.
    if (!h.Find("X-Priority")) h.Append("X-Priority", priorityValue(m.priority));
    if (!h.Find("X-MSMail-Priority")) h.Append("X-MSMail-Priority", msPriorityValue(m.priority));
    if (!h.Find("X-Mailer")) h.Append("X-Mailer", "Orvanta Postwick class");
    h.Remove("Date");
    h.Append("Date", m.date.Format());
    h.Remove("Subject");
    // 9 and the 14 and 6 below are the lengths of "Subject: ", "Organization: " and "From: ", the
    // text before the value on its line.
    h.Append("Subject", HeaderText(m.subject, 9));
    h.Remove("To");
    h.Append("To", FormatMailboxes(m.to));
    h.Remove("Cc");
    h.Append("Cc", FormatMailboxes(m.cc));
    if (!m.reply.address.empty()) {
        h.Remove("Reply-to");
        h.Append("Reply-to", "<" + OneHeaderLine(m.reply.address) + ">");
    }
    if (!m.organization.empty()) {
        h.Remove("Organization");
        h.Append("Organization", DisplayNamePhrase(m.organization, 14));
    }
    h.Remove("From");
    h.Append("From", formatMailbox(m.from, 6));
}

std::string ComposeMessage(MailMessage& m) {
    std::string t;
    // Room for the header block plus, per body, its base64 growth and 256 bytes of part headers; a
    // 3000-byte body gives 4096 + 4000 + 256 = 8352. Attachments are not counted, as their size is
    // unknown until read.
    size_t estimate = 4096;
    for (const auto& b : m.bodies)
        estimate += b.data.size() * 4 / 3 + 256;
    t.reserve(estimate);

    const size_t n = m.bodies.size() + m.attachments.size();
    // With a single part no boundary is written, and the part's Content-Type and encoding lines
    // follow the rendered header list.
    const bool multipart = n > 1;
    std::string b1, b2;
    m.headers.Remove("Content-Type");
    if (multipart) {
        b1 = boundary("000");
        // The automatic subtype is written back into the message: alternative when there are only
        // bodies, mixed as soon as there is an attachment. Any subtype other than mixed and
        // alternative is sent as "related".
        if (m.multipartSubtype == kMultipartAuto)
            m.multipartSubtype = m.attachments.empty() ? kMultipartAlternative : kMultipartMixed;
        const char* sub = m.multipartSubtype == kMultipartMixed         ? "mixed"
                          : m.multipartSubtype == kMultipartAlternative ? "alternative"
                                                                        : "related";
        m.headers.Append("Content-Type",
                         std::string("multipart/") + sub + ";\r\n\tboundary=\"" + b1 + "\"");
    }
    m.headers.Remove("MIME-Version");
    m.headers.Append("MIME-Version", "1.0");
    m.headers.Remove("Message-ID");
    if (!m.messageId.empty()) m.headers.Append("Message-ID", "<" + m.messageId + ">");
    ComposeHeaders(m);
    t += m.headers.Render();

    if (multipart) t += "\r\nThis is a multipart message in MIME format\r\n";
    // Bodies nest only with attachments and more than one body; a single body next to attachments
    // sits directly under the outer boundary.
    if (multipart && !m.attachments.empty() && m.bodies.size() > 1) {
        b2 = boundary("001");
        t += "\r\n--" + b1 + "\r\nContent-Type: multipart/alternative;\r\n\tboundary=\"" + b2 +
             "\"\r\n";
    }

    for (const MessagePart& part : m.bodies) {
        // Bodies use the inner boundary when there is one.
        if (multipart) t += "\r\n--" + (b2.empty() ? b1 : b2) + "\r\n";
        t += "Content-Type: " + part.contentType;
        if (isText(part.contentType))
            t += ";\r\n\tcharset=\"" + CharsetLabel(part, part.data) + "\"";
        t += "\r\n";
        // Text goes out with CRLF line ends whatever the caller used, so
        // the encoding is chosen on the lines as they will be sent.
        EncodedPart enc = isText(part.contentType)
                              ? EncodePart(part.transferEncoding, CanonicalLineEnds(part.data))
                              : EncodePart(part.transferEncoding, part.data);
        t += "Content-Transfer-Encoding: ";
        t += enc.name;
        if (!part.contentId.empty()) t += "\r\nContent-ID: <" + part.contentId + ">";
        t += "\r\n\r\n";
        t += enc.text;
    }
    // The inner part is closed after the last body and before the first attachment.
    if (!b2.empty()) t += "\r\n--" + b2 + "--\r\n";

    for (const MessagePart& part : m.attachments) {
        std::string content;
        if (!ReadWholeFile(part.data, content)) continue; // vanished since validation
        if (multipart) t += "\r\n--" + b1 + "\r\n";
        // The same name feeds the type lookup and both the name and filename parameters.
        std::string name = part.displayName.empty() ? BaseName(part.data) : part.displayName;
        std::string type = attachmentType(part, name);
        t += "Content-Type: " + type;
        if (isText(type)) t += ";\r\n\tcharset=\"" + CharsetLabel(part, content) + "\"";
        t += ";\r\n\t" + HeaderParameter("name", name) + "\r\n";
        // Unlike text bodies, attachments are encoded from their raw bytes, with line ends left as
        // they are.
        EncodedPart enc = EncodePart(part.transferEncoding, content);
        t += "Content-Transfer-Encoding: ";
        t += enc.name;
        t += "\r\n";
        t += part.inlineDisposition ? "Content-Disposition: inline"
                                    : "Content-Disposition: attachment";
        t += ";\r\n\t" + HeaderParameter("filename", name);
        if (!part.contentId.empty()) t += "\r\nContent-ID: <" + part.contentId + ">";
        t += "\r\n\r\n";
        t += enc.text;
    }
    if (multipart) t += "\r\n--" + b1 + "--\r\n";
    return t;
}

} // namespace wdl::mail
