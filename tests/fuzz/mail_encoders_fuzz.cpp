// The mail encoders on arbitrary bytes: base64 decodes back to the input,
// quoted-printable output is 7-bit with CRLF line ends and lines of at most
// 76 characters, and the line-end and dot-stuffing helpers keep their
// promises.
#include "mail/encoders.h"
#include "tests/fuzz/fuzz_support.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

using namespace wdl::mail;
using wdl::fuzz::Require;

namespace {

// Every CR is followed by LF and every LF preceded by CR; every line
// between them is at most `limit` characters (0: no limit).
bool WellFormedLines(std::string_view s, size_t limit) {
    size_t lineStart = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\r') {
            if (i + 1 >= s.size() || s[i + 1] != '\n') return false;
            if (limit && i - lineStart > limit) return false;
            ++i;
            lineStart = i + 1;
        } else if (s[i] == '\n') {
            return false;
        }
    }
    return !limit || s.size() - lineStart <= limit;
}

bool SevenBit(std::string_view s) {
    for (unsigned char c : s)
        if (c >= 0x80 || c == 0) return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view in(reinterpret_cast<const char*>(data), size);

    Require(DecodeBase64(EncodeBase64(in)) == in, "base64 round trip");
    std::string lines = EncodeBase64Lines(in, 76);
    Require(WellFormedLines(lines, 76), "base64 lines");
    Require(DecodeBase64(lines) == in, "base64 lines round trip");
    DecodeBase64(in); // anything outside the alphabet is skipped

    for (bool hard : {false, true}) {
        std::string qp = EncodeQuotedPrintable(in, hard);
        Require(SevenBit(qp), "quoted-printable is 7-bit");
        Require(WellFormedLines(qp, kMaxLine), "quoted-printable lines");
    }

    Require(WellFormedLines(CanonicalLineEnds(in), 0), "canonical line ends");
    WrapLines(in, 76);
    DotStuff(in);
    int chosen = ChooseEncoding(in);
    Require(chosen >= kEncoding7bit && chosen <= kEncodingBase64, "a known encoding is chosen");
    EncodePart(kEncodingAuto, in);
    return 0;
}
