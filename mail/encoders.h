// Transfer encodings of message parts. The same encoders serve mail bodies,
// attachments and news articles; every function works on bytes, so binary
// attachments pass through std::string unchanged.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace wdl::mail {

enum TransferEncoding : int {
    kEncodingAuto = 0,
    kEncoding7bit = 1,
    kEncoding8bit = 2,
    kEncodingQuotedPrintable = 3,
    kEncodingBase64 = 4,
};

inline constexpr size_t kMaxLine = 76;

// 1 to 4 from the share of printable bytes and the line lengths.
int ChooseEncoding(std::string_view data);

// Escapes and wraps at 76 with soft breaks; `hardBreaks` writes a plain
// "\r\n" instead of "=\r\n" where a long line is cut (news articles).
// LF, CRLF and CR alike end a line and are written as CRLF.
std::string EncodeQuotedPrintable(std::string_view data, bool hardBreaks = false);

// Standard alphabet with padding, one single line.
std::string EncodeBase64(std::string_view data);
// The same cut into lines of `lineLength` characters separated by "\r\n",
// the last line without a line end: what WrapLines makes of EncodeBase64,
// built in one pass.
std::string EncodeBase64Lines(std::string_view data, size_t lineLength = kMaxLine);
// Decodes the standard alphabet, skipping anything outside it.
std::string DecodeBase64(std::string_view text);

// Cuts lines longer than `limit` after a break character where one is at
// hand; line ends become "\r\n".
std::string WrapLines(std::string_view text, size_t limit);

// Text with every LF, CRLF and CR turned into CRLF: the line ends of a
// text part on the wire.
std::string CanonicalLineEnds(std::string_view text);

// Doubles the full stop that begins a line, the first line included.
std::string DotStuff(std::string_view text);

struct EncodedPart {
    std::string text; // encoded and dot-stuffed
    const char* name; // "7bit", "8bit", "quoted-printable", "base64"
};

// Encodes with `encoding` (0 chooses), then dot-stuffs.
EncodedPart EncodePart(int encoding, std::string_view data, bool hardQpBreaks = false);

} // namespace wdl::mail
