/*
 * Tests the mail encoders one by one. It covers how ChooseEncoding picks 7bit, 8bit,
 * quoted-printable or base64, and exact and random quoted-printable output checked by a local
 * decoder and by Python's quopri. It also covers base64 vectors and line lengths, WrapLines,
 * DotStuff and EncodePart. The helpers build repeated and seeded pseudo-random data, so every run
 * sees the same bytes, and split encoded text at CRLF.
 */
#include "mail/encoders.h"

#include "tests/support/harness.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

using namespace wdl::mail;
using namespace wdl::test;

namespace {

std::string repeat(char c, size_t n) {
    return std::string(n, c);
}

std::string randomBytes(size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (char& c : s)
        c = char(gen() & 0xFF);
    return s;
}

// Text ending in CRLF yields an empty last piece; text without CRLF yields one piece.
std::vector<std::string> splitCrlf(const std::string& s) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (;;) {
        size_t pos = s.find("\r\n", start);
        if (pos == std::string::npos) {
            lines.push_back(s.substr(start));
            return lines;
        }
        lines.push_back(s.substr(start, pos - start));
        start = pos + 2;
    }
}

// An independent quoted-printable decoder: soft breaks vanish, escapes
// become their bytes.
std::string decodeQp(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // The soft break is checked before the escape, so "=\r\n" is dropped instead of being read
        // as hex.
        if (s[i] == '=' && s.compare(i + 1, 2, "\r\n") == 0) {
            i += 2;
        } else if (s[i] == '=') {
            out += char(std::stoi(s.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

} // namespace

// A line of up to 76 characters keeps 7bit and 77 forces quoted-printable, but only lines ended by
// CRLF are measured. Control and high bytes count as not printable. Below 90 percent printable
// gives base64, while exactly 90 percent gives 8bit, as does a single high byte in text.
TEST(ChooseEncoding, PicksByPrintableShareAndLineLength) {
    struct Case {
        const char* what;
        std::string data;
        int expected;
    };
    const Case cases[] = {
        {"empty", "", kEncoding7bit},
        {"plain short lines", "Hello\r\nWorld\r\n", kEncoding7bit},
        {"first line of 76", repeat('a', 76) + "\r\nx", kEncoding7bit},
        {"first line of 77", repeat('a', 77) + "\r\nx", kEncodingQuotedPrintable},
        {"line of 100 ended by CR", "short\r\n" + repeat('b', 100) + "\r\n",
         kEncodingQuotedPrintable},
        {"long last line is not measured", "short\r\n" + repeat('b', 200), kEncoding7bit},
        {"one accented letter", "un caf\xc3\xa9 au lait, merci\r\n", kEncoding8bit},
        {"binary", randomBytes(1000, 1), kEncodingBase64},
        {"89 percent printable", repeat('a', 89) + repeat('\x01', 11), kEncodingBase64},
        {"90 percent printable", repeat('a', 90) + repeat('\x01', 10), kEncoding8bit},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChooseEncoding(c.data), c.expected) << c.what;
}

TEST(QuotedPrintable, ExactOutputs) {
    struct Case {
        std::string in, out;
    };
    // '=', control and high bytes become uppercase =XX, and a blank or tab before a line end or at
    // the end is escaped. A bare CR becomes CRLF. A line of 76 fits; a longer one breaks after 75
    // with a soft "=", and an escape that would not fit whole before that "=" starts the next
    // line, as the =3D rows show.
    const Case cases[] = {
        {"a=b", "a=3Db"},
        {"caf\xe9", "caf=E9"},
        {"ctl\x01\x7f", "ctl=01=7F"},
        {"trailing blank \r\nnext", "trailing blank=20\r\nnext"},
        {"trailing tab\t", "trailing tab=09"},
        {"bare cr\rline", "bare cr\r\nline"},
        {repeat('a', 76), repeat('a', 76)},
        {repeat('a', 100), repeat('a', 75) + "=\r\n" + repeat('a', 25)},
        // An escape starting at position 74 or 75 moves to the next line.
        {repeat('a', 73) + "=" + repeat('b', 10), repeat('a', 73) + "=\r\n=3D" + repeat('b', 10)},
        {repeat('a', 74) + "=" + repeat('b', 10), repeat('a', 74) + "=\r\n=3D" + repeat('b', 10)},
        // A trailing blank escaped past 76 characters is wrapped again.
        {repeat('a', 75) + " ", repeat('a', 75) + "=\r\n=20"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EncodeQuotedPrintable(c.in), c.out) << c.in;
    // With true, the break is a plain CRLF with no "=", so a decoder keeps a line break there.
    EXPECT_EQ(EncodeQuotedPrintable(repeat('a', 100), true),
              repeat('a', 75) + "\r\n" + repeat('a', 25));
}

// Twenty seeds, each giving 30 lines of up to 299 characters with blanks, tabs, '=' and high
// bytes. Each is checked for line length, whole escapes, no trailing blank and an exact round
// trip.
TEST(QuotedPrintable, LinesStayShortEscapesWholeAndContentRoundTrips) {
    for (unsigned seed = 1; seed <= 20; ++seed) {
        std::mt19937 gen(seed);
        std::string data;
        // Text with accents, '=' and long lines, lines ended by CRLF.
        const std::string alphabet = "abc =\t\xe9\xfc.-";
        for (int line = 0; line < 30; ++line) {
            size_t len = gen() % 300;
            for (size_t i = 0; i < len; ++i)
                data += alphabet[gen() % alphabet.size()];
            data += "\r\n";
        }
        std::string qp = EncodeQuotedPrintable(data);
        for (const std::string& line : splitCrlf(qp)) {
            ASSERT_LE(line.size(), 76u) << "seed " << seed;
            for (size_t i = 0; i < line.size(); ++i) {
                if (line[i] != '=') continue;
                bool soft = i + 1 == line.size();
                // Both hex digits must sit on the same line as the '='; an '=' at the line's end
                // is a soft break.
                bool escape = i + 2 < line.size() && isxdigit((unsigned char)line[i + 1]) &&
                              isxdigit((unsigned char)line[i + 2]);
                ASSERT_TRUE(soft || escape) << "split escape in: " << line;
            }
            // A decoder may drop a blank or tab at a line end, so none may be left there.
            ASSERT_TRUE(line.empty() || (line.back() != ' ' && line.back() != '\t'));
        }
        EXPECT_EQ(decodeQp(qp), data) << "seed " << seed;
    }
}

// Text with Unix, Windows and old Mac line ends, blanks and tabs before
// them, long lines and '=': Python's quopri (which drops unescaped blanks
// at a line end and reads only CRLF-free lines) gives back the text with
// CRLF line ends, and the encoded text holds no bare CR or LF.
TEST(QuotedPrintable, StrictDecoderReadsEveryLineEndAsCrlf) {
    const std::string lines[] = {
        "Disk C: is full ",         "next line\t", "", "= sign and caf\xc3\xa9 ",
        std::string(90, 'x') + " ", "last"};
    TempDir dir;
    // Every line-end style must decode to CRLF lines; the encoded text is first scanned for a lone
    // CR or LF.
    for (const char* eol : {"\n", "\r\n", "\r"}) {
        std::string text, expected;
        for (const std::string& l : lines) {
            text += l + eol;
            expected += l + "\r\n";
        }
        std::string qp = EncodeQuotedPrintable(text);
        for (size_t i = 0; i < qp.size(); ++i) {
            if (qp[i] == '\r') ASSERT_EQ(qp[i + 1], '\n') << "bare CR at " << i;
            if (qp[i] == '\n') ASSERT_EQ(qp[i - 1], '\r') << "bare LF at " << i;
        }
        writeFile(dir / "qp", qp);
        std::string cmd = "python3 -c 'import quopri,sys; sys.stdout.buffer.write("
                          "quopri.decodestring(open(sys.argv[1],\"rb\").read()))' " +
                          dir / "qp" + " > " + dir / "decoded";
        // Needs python3 on the path; without it the command fails, and so does the test.
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        EXPECT_EQ(readFile(dir / "decoded"), expected) << "line end "
                                                       << (eol[0] == '\n' ? "LF"
                                                           : eol[1]       ? "CRLF"
                                                                          : "CR");
    }
    // The final "\n\r" counts as two line ends, LF and then a bare CR.
    EXPECT_EQ(CanonicalLineEnds("a\nb\r\nc\rd\n\r"), "a\r\nb\r\nc\r\nd\r\n\r\n");
}

TEST(Base64, KnownVectorsAndLines) {
    const std::pair<std::string, std::string> vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [in, out] : vectors) {
        EXPECT_EQ(EncodeBase64(in), out);
        EXPECT_EQ(DecodeBase64(out), in);
    }
    // 57 bytes encode to exactly 76 characters, one full line. 58 gives 80 characters on two
    // lines, and 114 gives two full lines.
    for (size_t size : {0, 1, 56, 57, 58, 114, 1000, 4096}) {
        std::string data = randomBytes(size, unsigned(size));
        std::string lines = EncodeBase64Lines(data);
        EXPECT_EQ(lines, WrapLines(EncodeBase64(data), 76)) << size;
        for (const std::string& line : splitCrlf(lines))
            EXPECT_LE(line.size(), 76u);
        EXPECT_EQ(DecodeBase64(lines), data) << size;
    }
}

// Short lines are kept and a bare CR becomes CRLF. A longer line is cut after a blank or '-' that
// keeps it within 76, with the break character staying on the first line; with none in range the
// cut is hard. In the fourth row, 100 letters give a hard line of 76, then 24 letters and a blank,
// then 99 b's split into 76 and 23.
TEST(WrapLines, CutsAfterBreakCharactersOrHard) {
    struct Case {
        const char* what;
        std::string in, out;
    };
    const Case cases[] = {
        {"short", "one\r\ntwo", "one\r\ntwo"},
        {"bare CR becomes CRLF", "one\rtwo\r", "one\r\ntwo\r\n"},
        {"break in range", repeat('a', 70) + " " + repeat('b', 20),
         repeat('a', 70) + " \r\n" + repeat('b', 20)},
        {"break only after the limit", repeat('a', 100) + " " + repeat('b', 99),
         repeat('a', 76) + "\r\n" + repeat('a', 24) + " \r\n" + repeat('b', 76) + "\r\n" +
             repeat('b', 23)},
        {"other break characters", repeat('a', 60) + "-" + repeat('b', 30),
         repeat('a', 60) + "-\r\n" + repeat('b', 30)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WrapLines(c.in, 76), c.out) << c.what;
}

// Only a dot at the start of the text or after CRLF is doubled, so "middle." stays as it is and
// "..two" gains one dot.
TEST(DotStuff, DoublesLeadingFullStops) {
    EXPECT_EQ(DotStuff(".first\r\n.\r\nmiddle.\r\n..two"), "..first\r\n..\r\nmiddle.\r\n...two");
    EXPECT_EQ(DotStuff("no dots"), "no dots");
}

TEST(EncodePart, NamesAndStuffing) {
    struct Case {
        int encoding;
        std::string data, text, name;
    };
    // Encoding 0 leaves the choice to the rules above, 1 forces 7bit and writes each byte above
    // 127 as '?', and 4 forces base64. Dots are doubled after encoding: in the quoted-printable
    // row the 80 x's break at 75 and the closing "." becomes "..".
    const Case cases[] = {
        {0, "Hi\r\n.\r\nBye", "Hi\r\n..\r\nBye", "7bit"},
        {0, ".lead", "..lead", "7bit"},
        {1, "caf\xc3\xa9", "caf??", "7bit"},
        {0, "un caf\xc3\xa9 au lait, s.v.p.", "un caf\xc3\xa9 au lait, s.v.p.", "8bit"},
        {0, "caf\xc3\xa9", "Y2Fmw6k=", "base64"}, // two of five bytes not printable
        {0, repeat('x', 80) + "\r\n.", repeat('x', 75) + "=\r\nxxxxx\r\n..", "quoted-printable"},
        {4, "\x01\x02\x03", "AQID", "base64"},
    };
    for (const Case& c : cases) {
        EncodedPart p = EncodePart(c.encoding, c.data);
        EXPECT_EQ(p.text, c.text) << c.data;
        EXPECT_STREQ(p.name, c.name.c_str()) << c.data;
    }
}
