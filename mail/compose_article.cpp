/*
 * Builds a news article without MIME structure: ComposeArticle rewrites Subject, Date, Newsgroups,
 * From and Reply-To in the header list and renders it. It then appends each body, encoded with
 * hard quoted-printable breaks, and finally each attachment uuencoded inline. UuencodeFile reads
 * the file and takes the permission bits for its "begin" line from the file itself.
 */
#include "mail/compose.h"
#include "mail/encoders.h"
#include "mail/news_article.h"
#include "platform/clock.h"

#include <cstdio>
#include <sys/stat.h>

namespace wdl::mail {

namespace {

// A 6-bit value becomes the character 32 above it, with zero written as a backquote instead of a
// space; a full 45-byte line's count becomes 'M'.
char uuChar(unsigned v) {
    return v == 0 ? '`' : char(v + 32);
}

// Lines of the uuencoded text end with a bare line feed; a server still
// reads a line that starts with a full stop there as stuffed, so such a line
// (a 14-byte block) gets its second full stop.
std::string stuffAfterLineFeeds(const std::string& s) {
    std::string out;
    out.reserve(s.size() + 8);
    for (size_t i = 0; i < s.size(); ++i) {
        // A full stop at the very start or right after a line feed is doubled; a CRLF line end is
        // caught too, as its line feed comes last.
        if (s[i] == '.' && (i == 0 || s[i - 1] == '\n')) out += '.';
        out += s[i];
    }
    return out;
}

} // namespace

NewsArticle::NewsArticle() : date(MessageDate::Local(Clock::get().now())) {}

std::string UuencodeFile(const std::string& path, const std::string& name) {
    std::string content;
    if (!ReadWholeFile(path, content)) return "";
    unsigned mode;
    struct stat st {};
    // The mode comes from the file's permission bits; when stat fails, 0666 is masked by the
    // process umask, which has to be set to 0 to be read and is restored right away. A umask of
    // 022 gives 0644.
    if (stat(path.c_str(), &st) == 0) {
        mode = st.st_mode & 0777;
    } else {
        mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    char head[64];
    std::snprintf(head, sizeof head, "begin %o ", mode);
    std::string out = head + name + "\n";
    out.reserve(out.size() + content.size() * 4 / 3 + content.size() / 45 * 2 + 16);
    auto* data = reinterpret_cast<const unsigned char*>(content.data());
    size_t pos = 0;
    for (;;) {
        // Each line holds up to 45 bytes behind its count character; a final group of one or two
        // bytes is padded with zeros and still gives four characters.
        size_t n = std::min<size_t>(45, content.size() - pos);
        out += uuChar(unsigned(n));
        for (size_t i = 0; i < n; i += 3) {
            unsigned b0 = data[pos + i];
            unsigned b1 = i + 1 < n ? data[pos + i + 1] : 0;
            unsigned b2 = i + 2 < n ? data[pos + i + 2] : 0;
            out += uuChar(b0 >> 2);
            out += uuChar(((b0 << 4) | (b1 >> 4)) & 63);
            out += uuChar(((b1 << 2) | (b2 >> 6)) & 63);
            out += uuChar(b2 & 63);
        }
        out += '\n';
        pos += n;
        // The data is closed by a line with a zero count, a lone backquote.
        if (n == 0) break; // the empty block's line closes the data
    }
    out += "end\r\n";
    return out;
}

std::string ComposeArticle(NewsArticle& a) {
    HeaderList& h = a.headers;
    h.Remove("Subject");
    h.Append("Subject", a.subject + "\r\n");
    h.Remove("Date");
    h.Append("Date", a.date.Format());
    std::string groups;
    for (size_t i = 0; i < a.newsgroups.size(); ++i)
        groups += (i ? "," : "") + a.newsgroups[i];
    h.Remove("Newsgroups");
    h.Append("Newsgroups", groups);
    h.Remove("From");
    h.Append("From", "\"" + a.from.name + "\" <" + a.from.address + ">");
    if (!a.replyAddress.empty()) {
        h.Remove("Reply-To");
        h.Append("Reply-To", "\"" + a.from.name + "\" <" + a.replyAddress + ">");
    }
    std::string t = h.Render();
    for (const MessagePart& body : a.bodies) {
        // Bodies are brought to CRLF line ends and encoded with hard line breaks; a blank line
        // follows each.
        EncodedPart enc = EncodePart(body.transferEncoding, CanonicalLineEnds(body.data), true);
        t += enc.text;
        t += "\r\n\r\n";
    }
    for (const MessagePart& att : a.attachments) {
        std::string name = att.displayName.empty() ? BaseName(att.data) : att.displayName;
        // An unreadable attachment gives an empty string and adds nothing.
        t += stuffAfterLineFeeds(UuencodeFile(att.data, name));
    }
    return t;
}

} // namespace wdl::mail
