#include "mail/header_encoding.h"

#include "mail/encoders.h"

#include <cstring>
#include <vector>

namespace wdl::mail {

namespace {

constexpr std::string_view kQPrefix = "=?utf-8?Q?";
constexpr std::string_view kBPrefix = "=?utf-8?B?";
constexpr std::string_view kSuffix = "?=";
constexpr size_t kWordOverhead = 12; // prefix and suffix
const char kHex[] = "0123456789ABCDEF";

// Length of the UTF-8 sequence starting with `lead`; a stray byte counts
// as one so that broken text still moves on.
size_t sequenceLength(unsigned char lead) {
    if (lead >= 0xF0 && lead < 0xF8) return 4;
    if (lead >= 0xE0) return lead < 0xF0 ? 3 : 1;
    if (lead >= 0xC0) return 2;
    return 1;
}

// Q form of one character: RFC 2047 5(3) leaves letters, digits and a few
// marks as they are; the blank is "_".
std::string qCharacter(std::string_view ch) {
    std::string out;
    for (unsigned char c : ch) {
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                     c == '!' || c == '*' || c == '+' || c == '-' || c == '/';
        if (c == ' ') {
            out += '_';
        } else if (plain) {
            out += char(c);
        } else {
            out += '=';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

// Cuts the text into encoded-words of whole characters, each within its
// budget: the first word shares its line with `used` characters.
std::string encodeAs(bool q, std::string_view text, size_t used) {
    std::string out;
    size_t budget = used + kWordOverhead < kFoldAt - 2 ? kFoldAt - 2 - used - kWordOverhead : 16;
    if (budget > kMaxEncodedWord - kWordOverhead) budget = kMaxEncodedWord - kWordOverhead;
    std::string payload; // Q: encoded characters; B: raw bytes of this word
    auto encodedSize = [&](size_t rawBytes) { return (rawBytes + 2) / 3 * 4; };
    auto flush = [&] {
        if (payload.empty()) return;
        if (!out.empty()) out += "\r\n ";
        out += q ? kQPrefix : kBPrefix;
        out += q ? payload : EncodeBase64(payload);
        out += kSuffix;
        payload.clear();
        budget = kMaxEncodedWord - kWordOverhead;
    };
    for (size_t i = 0; i < text.size();) {
        size_t n = std::min(sequenceLength(static_cast<unsigned char>(text[i])), text.size() - i);
        std::string_view ch = text.substr(i, n);
        if (q) {
            std::string piece = qCharacter(ch);
            if (payload.size() + piece.size() > budget) flush();
            payload += piece;
        } else {
            if (encodedSize(payload.size() + n) > budget) flush();
            payload.append(ch);
        }
        i += n;
    }
    flush();
    return out;
}

// Folds plain text at blanks so lines stay near 78 characters; false when
// a word alone would pass the 998-character limit.
bool foldAtBlanks(std::string_view text, size_t used, std::string& out) {
    out.clear();
    size_t line = used;
    size_t start = 0;
    while (start < text.size()) {
        // A word with the blanks in front of it.
        size_t wordStart = text.find_first_not_of(" \t", start);
        size_t end = wordStart == std::string_view::npos ? text.size()
                                                         : text.find_first_of(" \t", wordStart);
        if (end == std::string_view::npos) end = text.size();
        std::string_view piece = text.substr(start, end - start);
        if (line + piece.size() > kFoldAt && start > 0 &&
            (piece.front() == ' ' || piece.front() == '\t')) {
            out += "\r\n";
            line = 0;
        }
        if (line + piece.size() > kMaxHeaderLine) return false;
        out.append(piece);
        line += piece.size();
        start = end;
    }
    return true;
}

} // namespace

std::string OneHeaderLine(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c == '\r' || c == '\n' || c == '\0') c = ' ';
    return out;
}

bool IsPlainAscii(std::string_view text) {
    for (unsigned char c : text)
        if (c >= 127 || (c < 32 && c != '\t')) return false;
    return true;
}

std::string EncodeWords(std::string_view text, size_t used) {
    std::string q = encodeAs(true, text, used);
    std::string b = encodeAs(false, text, used);
    return q.size() <= b.size() ? q : b;
}

std::string HeaderText(std::string_view text, size_t used) {
    std::string clean = OneHeaderLine(text);
    if (IsPlainAscii(clean)) {
        if (used + clean.size() <= kMaxHeaderLine) return clean;
        std::string folded;
        if (foldAtBlanks(clean, used, folded)) return folded;
    }
    return EncodeWords(clean, used);
}

std::string DisplayNamePhrase(std::string_view name, size_t used) {
    if (name.empty()) return "";
    std::string clean = OneHeaderLine(name);
    if (IsPlainAscii(clean)) {
        std::string quoted = "\"" + clean + "\"";
        if (used + quoted.size() + 1 <= kMaxHeaderLine) return quoted + " ";
        std::string folded;
        if (foldAtBlanks(quoted, used, folded)) return folded + " ";
    }
    return EncodeWords(clean, used) + " ";
}

std::string HeaderParameter(std::string_view key, std::string_view value) {
    std::string clean = OneHeaderLine(value);
    bool quotable = IsPlainAscii(clean) && clean.find_first_of("\"\\\t") == std::string::npos &&
                    clean.size() + key.size() + 4 < kMaxHeaderLine;
    if (quotable) return std::string(key) + "=\"" + clean + "\"";
    // RFC 2231 4: attribute-char is ASCII printable but for blanks, "*",
    // "'", "%" and the tspecials.
    auto plain = [](unsigned char c) {
        return c > 32 && c < 127 && !std::strchr("*'%()<>@,;:\\\"/[]?=", c);
    };
    constexpr size_t kPiece = 60; // encoded characters per continuation
    std::vector<std::string> pieces(1, "utf-8''");
    for (size_t i = 0; i < clean.size();) {
        // Whole characters per piece, so each piece is readable alone.
        size_t n = std::min(sequenceLength(static_cast<unsigned char>(clean[i])), clean.size() - i);
        std::string enc;
        for (size_t k = i; k < i + n; ++k) {
            unsigned char c = static_cast<unsigned char>(clean[k]);
            if (plain(c)) {
                enc += char(c);
            } else {
                enc += '%';
                enc += kHex[c >> 4];
                enc += kHex[c & 15];
            }
        }
        if (pieces.back().size() + enc.size() > kPiece) pieces.emplace_back();
        pieces.back() += enc;
        i += n;
    }
    std::string out;
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (i) out += ";\r\n\t";
        out += std::string(key) + (pieces.size() > 1 ? "*" + std::to_string(i) : "") +
               "*=" + pieces[i];
    }
    return out;
}

} // namespace wdl::mail
