/*
 * Decodes and encodes UTF-8 one code point at a time, and builds case mapping and the
 * Escape/Unescape forms on that decoder. DecodeUtf8At alone decides what counts as a valid
 * character. ValidUtf8 replaces what it rejects with U+FFFD, mapText copies rejected bytes through
 * unmapped, and EscapeText escapes them as U+FFFD. Non-ASCII case mapping uses
 * towupper_l/towlower_l under a UTF-8 locale made once. When no such locale exists, only ASCII
 * letters change case.
 */
#include "scripthost/vbscript/unicode_text.h"

#include <cctype>
#include <clocale>
#include <cwctype>
#include <locale.h>

namespace wdl::vbs {

namespace {

// Case tables of the C library's UTF-8 locale; ASCII only if it is missing.
locale_t utf8Locale() {
    // Made once on first call and never freed, trying two spellings of the locale name; null when
    // neither exists.
    static locale_t loc = [] {
        locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
        if (!l) l = newlocale(LC_CTYPE_MASK, "C.utf8", locale_t(0));
        return l;
    }();
    return loc;
}

uint32_t mapCase(uint32_t cp, bool upper) {
    // ASCII goes through the current C locale's toupper/tolower, not through the UTF-8 locale.
    if (cp < 0x80) return uint32_t(upper ? std::toupper(int(cp)) : std::tolower(int(cp)));
    locale_t l = utf8Locale();
    // Without the UTF-8 locale, a non-ASCII code point keeps its case.
    if (!l) return cp;
    return uint32_t(upper ? towupper_l(wint_t(cp), l) : towlower_l(wint_t(cp), l));
}

size_t utf8Length(uint32_t cp) {
    // Encoded byte count, e.g. U+00E9 takes 2 bytes and U+20AC takes 3.
    return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
}

// Calls map(cp, len) with the number of source bytes the character took, which FoldText needs. An
// invalid byte is copied unmapped.
template <class Map> std::string mapText(std::string_view s, Map map) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // ASCII needs no decoding and always takes one byte.
        if (c < 0x80) {
            out += char(map(c, 1));
            ++i;
            continue;
        }
        size_t len;
        bool valid;
        uint32_t cp = DecodeUtf8At(s, i, len, valid);
        if (valid)
            AppendUtf8(out, map(cp, len));
        else
            out += s[i];
        // len is 1 for a rejected byte, so the scan resumes at the very next byte and can still
        // find a valid sequence there.
        i += len;
    }
    return out;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads exactly `digits` hex digits at pos, e.g. "4e" gives 78. It returns false if the text is
// too short or any digit is not hex, and out may then be partly written.
bool hexAt(std::string_view s, size_t pos, size_t digits, uint32_t& out) {
    if (pos + digits > s.size()) return false;
    out = 0;
    for (size_t k = 0; k < digits; ++k) {
        int h = hexValue(s[pos + k]);
        if (h < 0) return false;
        out = out * 16 + uint32_t(h);
    }
    return true;
}

} // namespace

// pos must be below s.size(), because s[pos] is read unchecked.
uint32_t DecodeUtf8At(std::string_view s, size_t pos, size_t& len, bool& valid) {
    unsigned char c = static_cast<unsigned char>(s[pos]);
    len = 1;
    valid = c < 0x80;
    if (valid) return c;
    // F0–F7 begin 4 bytes, E0–EF 3 and C2–DF 2. Continuation bytes and C0/C1, which could only
    // begin overlong forms, fall to extra 0 and are rejected alone.
    size_t extra = c >= 0xF0 && c < 0xF8 ? 3 : c >= 0xE0 ? 2 : c >= 0xC2 ? 1 : 0;
    if (extra == 0) return c;
    // Keeps the lead's payload bits: 0x1F for a 2-byte lead, 0x0F for 3, 0x07 for 4.
    uint32_t cp = c & (0x3F >> extra);
    for (size_t k = 1; k <= extra; ++k) {
        // A truncated or broken sequence rejects only its lead byte; the bytes after it are
        // examined afresh on the next call.
        if (pos + k >= s.size()) return c;
        unsigned char cc = static_cast<unsigned char>(s[pos + k]);
        if ((cc & 0xC0) != 0x80) return c;
        cp = (cp << 6) | (cc & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not characters.
    if (cp < (extra == 1   ? 0x80u
              : extra == 2 ? 0x800u
                           : 0x10000u) ||
        (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
        return c;
    // For example, E2 82 AC gives (0x2 << 12) | (0x02 << 6) | 0x2C = 0x20AC with len 3.
    len = extra + 1;
    valid = true;
    return cp;
}

// Chooses the form by range and does not check cp, e.g. 0xE9 becomes C3 A9.
void AppendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// Pure ASCII is returned as it came. Otherwise the ASCII prefix is kept and each rejected byte
// becomes the three bytes EF BF BD, so the result can outgrow the input.
std::string ValidUtf8(std::string s) {
    size_t i = 0;
    while (i < s.size() && static_cast<unsigned char>(s[i]) < 0x80)
        ++i;
    if (i == s.size()) return s;
    std::string out(s, 0, i);
    out.reserve(s.size() + 16);
    while (i < s.size()) {
        size_t len;
        bool valid;
        uint32_t cp = DecodeUtf8At(s, i, len, valid);
        AppendUtf8(out, valid ? cp : 0xFFFD);
        i += len;
    }
    return out;
}

std::string UpperText(std::string_view s) {
    return mapText(s, [](uint32_t cp, size_t) { return mapCase(cp, true); });
}

std::string LowerText(std::string_view s) {
    return mapText(s, [](uint32_t cp, size_t) { return mapCase(cp, false); });
}

// A character whose lowercase would take a different number of bytes stays as it is. For example,
// a two-byte letter whose lowercase needs one byte is left unfolded, so byte offsets in both texts
// match.
std::string FoldText(std::string_view s) {
    return mapText(s, [](uint32_t cp, size_t len) {
        uint32_t lower = mapCase(cp, false);
        return utf8Length(lower) == len ? lower : cp;
    });
}

std::string EscapeText(std::string_view s) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(s.size());
    // Below 256 it writes two digits, e.g. é (0xE9) gives %E9; otherwise %u and four digits.
    auto unit = [&](uint32_t u) {
        if (u < 256) {
            out += '%';
            out += kHex[u >> 4];
            out += kHex[u & 15];
        } else {
            out += "%u";
            for (int shift = 12; shift >= 0; shift -= 4)
                out += kHex[(u >> shift) & 15];
        }
    };
    for (size_t i = 0; i < s.size();) {
        size_t len;
        bool valid;
        uint32_t cp = DecodeUtf8At(s, i, len, valid);
        i += len;
        if (cp < 0x80 && (std::isalnum(int(cp)) ||
                          std::string_view("@*_+-./").find(char(cp)) != std::string_view::npos)) {
            out += char(cp);
        } else if (valid && cp > 0xFFFF) {
            cp -= 0x10000;
            unit(0xD800 + (cp >> 10));
            unit(0xDC00 + (cp & 0x3FF));
        } else {
            // A rejected byte is escaped as %uFFFD, not as its byte value.
            unit(valid ? cp : 0xFFFD);
        }
    }
    return out;
}

// %uXXXX is tried before %XX, and a '%' without enough hex digits is copied literally. A high
// surrogate waits in pendingHigh (0 means none) until the next unit. If that unit is a low
// surrogate, the two join into one code point; anything else, or the end of text, turns the high
// surrogate into U+FFFD.
std::string UnescapeText(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    uint32_t pendingHigh = 0;
    auto flushHigh = [&] {
        if (pendingHigh) AppendUtf8(out, 0xFFFD);
        pendingHigh = 0;
    };
    for (size_t i = 0; i < s.size();) {
        uint32_t u;
        size_t used = 0;
        if (s[i] == '%' && i + 1 < s.size() && (s[i + 1] == 'u' || s[i + 1] == 'U') &&
            hexAt(s, i + 2, 4, u))
            used = 6;
        else if (s[i] == '%' && hexAt(s, i + 1, 2, u))
            used = 3;
        if (!used) {
            flushHigh();
            out += s[i++];
            continue;
        }
        i += used;
        if (u >= 0xD800 && u <= 0xDBFF) {
            flushHigh();
            pendingHigh = u;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            if (pendingHigh)
                AppendUtf8(out, 0x10000 + ((pendingHigh - 0xD800) << 10) + (u - 0xDC00));
            else
                AppendUtf8(out, 0xFFFD);
            pendingHigh = 0;
        } else {
            flushHigh();
            // %E9 yields U+00E9 encoded as C3 A9, not the raw byte E9.
            AppendUtf8(out, u);
        }
    }
    flushHigh();
    return out;
}

} // namespace wdl::vbs
