#include "mail/encoders.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace wdl::mail {

namespace {

bool isPrintable(unsigned char c) {
    return c == '\t' || c == '\n' || c == '\r' || (c >= 32 && c <= 126);
}

bool isBreakChar(char c) {
    return c == ' ' || c == '-' || c == ';' || c == '.' || c == ',' || c == '?' || c == '!';
}

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
const char kHex[] = "0123456789ABCDEF";

// Two output characters for every 12-bit input value: the hot loop then
// does two table loads per three input bytes.
struct PairTable {
    std::array<uint16_t, 4096> pairs{};
    PairTable() {
        for (int i = 0; i < 4096; ++i) {
            char two[2] = {kAlphabet[i >> 6], kAlphabet[i & 63]};
            std::memcpy(&pairs[i], two, 2);
        }
    }
};
const PairTable& pairTable() {
    static const PairTable table;
    return table;
}

// Encodes whole groups of three bytes; `n` is a multiple of three.
inline char* encodeGroups(const unsigned char* in, size_t n, char* out) {
    const auto& pairs = pairTable().pairs;
    size_t i = 0;
    // Two groups per step from one 64-bit load where the input allows it.
    for (; i + 8 <= n && i + 6 <= n; i += 6) {
        uint64_t w;
        std::memcpy(&w, in + i, 8);
        w = __builtin_bswap64(w);
        uint32_t a = uint32_t(w >> 40), b = uint32_t(w >> 16) & 0xFFFFFF;
        std::memcpy(out, &pairs[a >> 12], 2);
        std::memcpy(out + 2, &pairs[a & 0xFFF], 2);
        std::memcpy(out + 4, &pairs[b >> 12], 2);
        std::memcpy(out + 6, &pairs[b & 0xFFF], 2);
        out += 8;
    }
    for (; i < n; i += 3) {
        uint32_t v = (uint32_t(in[i]) << 16) | (uint32_t(in[i + 1]) << 8) | in[i + 2];
        std::memcpy(out, &pairs[v >> 12], 2);
        std::memcpy(out + 2, &pairs[v & 0xFFF], 2);
        out += 4;
    }
    return out;
}

inline char* encodeTail(const unsigned char* in, size_t n, char* out) {
    if (n == 0) return out;
    uint32_t v = uint32_t(in[0]) << 16;
    if (n > 1) v |= uint32_t(in[1]) << 8;
    *out++ = kAlphabet[(v >> 18) & 63];
    *out++ = kAlphabet[(v >> 12) & 63];
    *out++ = n > 1 ? kAlphabet[(v >> 6) & 63] : '=';
    *out++ = '=';
    return out;
}

// Calls `line(text, endedAtBreak)` for every line; a carriage return ends a
// line and a line feed right after it belongs to the break. With
// `bareLf`, a line feed alone ends a line too.
template <class F> void forEachLine(std::string_view text, F&& line, bool bareLf = false) {
    size_t start = 0;
    while (start < text.size()) {
        size_t cr = text.find_first_of(bareLf ? std::string_view("\r\n") : "\r", start);
        if (cr == std::string_view::npos) {
            line(text.substr(start), false);
            return;
        }
        line(text.substr(start, cr - start), true);
        start = cr + 1;
        if (text[cr] == '\r' && start < text.size() && text[start] == '\n') ++start;
    }
}

} // namespace

int ChooseEncoding(std::string_view data) {
    if (data.empty()) return kEncoding7bit;
    size_t printable = 0;
    bool longLine = false;
    size_t lineStart = 0;
    for (size_t i = 0; i < data.size(); ++i) {
        unsigned char c = data[i];
        if (isPrintable(c)) ++printable;
        if (c == '\r') {
            // Counted from the character after the previous carriage return,
            // which is the line feed of the break when there is one.
            if (i - lineStart > kMaxLine) longLine = true;
            lineStart = i + 1;
        }
    }
    uint64_t percent = uint64_t(printable) * 100 / data.size();
    if (percent < 90) return kEncodingBase64;
    if (longLine) return kEncodingQuotedPrintable;
    if (printable != data.size()) return kEncoding8bit;
    return kEncoding7bit;
}

std::string EncodeQuotedPrintable(std::string_view data, bool hardBreaks) {
    // Escaping works byte by byte and never touches line ends, so each
    // input line is escaped on its own and then cut. LF, CRLF and CR all
    // end a line and come out as CRLF: RFC 2045 allows no bare line end
    // in the encoded text, and a strict decoder would otherwise take the
    // blank before one for padding and drop it.
    static const auto escapeTable = [] {
        std::array<bool, 256> t{};
        for (int c = 0; c < 256; ++c)
            t[c] = c == '=' || (c < 32 && c != '\t' && c != '\r' && c != '\n') || c >= 127;
        return t;
    }();
    std::string out;
    out.reserve(data.size() + data.size() / 8 + 16);
    const char* cut = hardBreaks ? "\r\n" : "=\r\n";
    const size_t cutLen = hardBreaks ? 2 : 3;
    std::string line;
    forEachLine(
        data,
        [&](std::string_view raw, bool endedAtCr) {
            line.resize(raw.size() * 3 + 3);
            char* w = line.data();
            for (unsigned char c : raw) {
                if (escapeTable[c]) {
                    *w++ = '=';
                    *w++ = kHex[c >> 4];
                    *w++ = kHex[c & 15];
                } else {
                    *w++ = char(c);
                }
            }
            size_t len = size_t(w - line.data());
            size_t pos = 0;
            for (;;) {
                size_t rest = len - pos;
                if (rest > kMaxLine) {
                    // Never cut inside an escape: back off when one starts at
                    // position 75 or 74.
                    size_t take = 75;
                    if (line[pos + 74] == '=')
                        take = 74;
                    else if (line[pos + 73] == '=')
                        take = 73;
                    out.append(line.data() + pos, take);
                    out.append(cut, cutLen);
                    pos += take;
                    continue;
                }
                if (rest > 0 && (line[len - 1] == ' ' || line[len - 1] == '\t')) {
                    unsigned char last = static_cast<unsigned char>(line[len - 1]);
                    line[len - 1] = '=';
                    line[len] = kHex[last >> 4];
                    line[len + 1] = kHex[last & 15];
                    len += 2;
                    continue;
                }
                out.append(line.data() + pos, rest);
                break;
            }
            if (endedAtCr) out += "\r\n";
        },
        true);
    return out;
}

std::string EncodeBase64(std::string_view data) {
    std::string out((data.size() + 2) / 3 * 4, '\0');
    auto* in = reinterpret_cast<const unsigned char*>(data.data());
    size_t whole = data.size() / 3 * 3;
    char* p = encodeGroups(in, whole, out.data());
    encodeTail(in + whole, data.size() - whole, p);
    return out;
}

std::string EncodeBase64Lines(std::string_view data, size_t lineLength) {
    if (lineLength == 0 || lineLength % 4 != 0) {
        std::string one = EncodeBase64(data);
        return lineLength ? WrapLines(one, lineLength) : one;
    }
    size_t encodedLen = (data.size() + 2) / 3 * 4;
    size_t lines = encodedLen ? (encodedLen - 1) / lineLength : 0;
    std::string out(encodedLen + lines * 2, '\0');
    auto* in = reinterpret_cast<const unsigned char*>(data.data());
    const size_t bytesPerLine = lineLength / 4 * 3;
    size_t left = data.size();
    char* p = out.data();
    while (left > bytesPerLine) {
        p = encodeGroups(in, bytesPerLine, p);
        in += bytesPerLine;
        left -= bytesPerLine;
        *p++ = '\r';
        *p++ = '\n';
    }
    size_t whole = left / 3 * 3;
    p = encodeGroups(in, whole, p);
    encodeTail(in + whole, left - whole, p);
    return out;
}

std::string DecodeBase64(std::string_view text) {
    std::array<int8_t, 256> value;
    value.fill(-1);
    for (int i = 0; i < 64; ++i)
        value[uint8_t(kAlphabet[i])] = int8_t(i);
    std::string out;
    uint32_t acc = 0;
    int bits = 0;
    for (unsigned char c : text) {
        if (c == '=') break;
        int v = value[c];
        if (v < 0) continue;
        acc = (acc << 6) | uint32_t(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += char((acc >> bits) & 0xFF);
        }
    }
    return out;
}

std::string WrapLines(std::string_view text, size_t limit) {
    std::string out;
    out.reserve(text.size() + text.size() / 32 + 16);
    forEachLine(text, [&](std::string_view line, bool endedAtCr) {
        while (limit > 0 && line.size() > limit) {
            size_t take = limit;
            for (size_t i = limit; i-- > 0;) {
                if (isBreakChar(line[i])) {
                    take = i + 1;
                    break;
                }
            }
            out.append(line.substr(0, take));
            out += "\r\n";
            line.remove_prefix(take);
        }
        out.append(line);
        if (endedAtCr) out += "\r\n";
    });
    return out;
}

std::string CanonicalLineEnds(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16 + 2);
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            out += "\r\n";
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            out += c;
        }
    }
    return out;
}

std::string DotStuff(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 16);
    if (!text.empty() && text.front() == '.') out += '.';
    size_t start = 0;
    for (;;) {
        size_t pos = text.find("\r\n.", start);
        if (pos == std::string_view::npos) break;
        out.append(text.substr(start, pos + 2 - start));
        out += '.';
        start = pos + 2;
    }
    out.append(text.substr(start));
    return out;
}

EncodedPart EncodePart(int encoding, std::string_view data, bool hardQpBreaks) {
    if (encoding == kEncodingAuto) encoding = ChooseEncoding(data);
    EncodedPart part;
    switch (encoding) {
    case kEncoding8bit:
        part = {WrapLines(data, kMaxLine), "8bit"};
        break;
    case kEncodingQuotedPrintable:
        part = {EncodeQuotedPrintable(data, hardQpBreaks), "quoted-printable"};
        break;
    case kEncodingBase64:
        // Base64 never begins a line with a full stop: no stuffing needed.
        return {EncodeBase64Lines(data, kMaxLine), "base64"};
    default: {
        std::string seven(data);
        for (char& c : seven)
            if (uint8_t(c) >= 127) c = '?';
        part = {WrapLines(seven, kMaxLine), "7bit"};
        break;
    }
    }
    part.text = DotStuff(part.text);
    return part;
}

} // namespace wdl::mail
