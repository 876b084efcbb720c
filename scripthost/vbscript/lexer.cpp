/*
 * Turns script text into a flat vector of tokens in one left-to-right pass. Lexer keeps a cursor
 * into the text, picks a reader by the first character of each token, and each reader advances the
 * cursor and calls emit, which stamps the position saved by startTok and the pending blank flag.
 * Blanks, comments and line continuations produce no tokens; line breaks and ':' become statement
 * ends that merge when consecutive. The stream closes with a statement end, unless one is already
 * last or nothing was read, and then an End token. Any error throws SyntaxError at the start of
 * the current token.
 */
#include "scripthost/vbscript/lexer.h"

#include "scripthost/vbscript/datetime.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

namespace wdl::vbs {

namespace {

bool isNameStart(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) != 0;
}
bool isNameChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}
std::string lowered(const std::string& s) {
    std::string out(s);
    for (auto& c : out)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Integer literals take the smallest of Integer, Long and Double that holds
// them, as the language types constants by size.
Value typedInteger(double d) {
    // d is never negative here, because a minus sign is lexed as its own operator. So 32767 is an
    // Integer, 32768 a Long and 2147483648 a Double.
    if (d <= 32767) return Value(int16_t(d));
    if (d <= 2147483647.0) return Value(int32_t(d));
    return Value(d);
}

class Lexer {
  public:
    Lexer(const std::string& text, int firstLine) : s_(text), line_(firstLine) {}

    // Blanks only set space_, so the next token records spaceBefore; afterOperand reads the same
    // flag.
    std::vector<Token> run() {
        while (pos_ < s_.size()) {
            char c = s_[pos_];
            if (isBlank(c)) {
                ++pos_;
                space_ = true;
                continue;
            }
            if (c == '\r' || c == '\n') {
                newline();
                continue;
            }
            if (c == '\'') {
                skipComment();
                continue;
            }
            // On success isContinuation has already moved the cursor past the line break. A '_'
            // that is not a continuation falls through to readOperator, which fails on it.
            if (c == '_' && isContinuation()) continue;
            // The position is taken before any reader moves the cursor, so each token reports its
            // first character.
            startTok();
            if (c == ':') {
                ++pos_;
                emitEos(false);
            } else if (c == '"') {
                readString();
            } else if (isNameStart(c)) {
                readName();
            } else if (c == '[') {
                readBracketName();
            } else if (std::isdigit(static_cast<unsigned char>(c)) ||
                       (c == '.' && pos_ + 1 < s_.size() &&
                        std::isdigit(static_cast<unsigned char>(s_[pos_ + 1])) && !afterOperand())) {
                // A digit starts a number, and so does '.' followed by a digit, unless that '.'
                // comes straight after a name or ')' with no blank between. In that case the '.'
                // is emitted as member access.
                readNumber();
            } else if (c == '&' && radixFollows()) {
                readRadix();
            } else if (c == '#') {
                readDate();
            } else {
                readOperator();
            }
        }
        startTok();
        emitEos();
        Token end;
        end.kind = Tok::End;
        end.line = line_;
        // The End token sits just past the last character read.
        end.col = int(pos_ - lineStart_) + 1;
        toks_.push_back(std::move(end));
        return std::move(toks_);
    }

  private:
    // The reported position is the start of the current token, not the spot where the fault was
    // found; an unclosed string therefore points at its opening quote.
    [[noreturn]] void fail(int32_t number) { throw SyntaxError{number, tokLine_, tokCol_, {}}; }

    void startTok() {
        tokLine_ = line_;
        tokCol_ = int(pos_ - lineStart_) + 1;
    }

    Token& emit(Tok kind, std::string text) {
        Token t;
        t.kind = kind;
        t.text = std::move(text);
        t.line = tokLine_;
        t.col = tokCol_;
        // The blank flag is consumed by the token that follows the blanks.
        t.spaceBefore = space_;
        space_ = false;
        toks_.push_back(std::move(t));
        return toks_.back();
    }

    // Consecutive statement ends collapse into one; a line break among them
    // wins over ':' (a single-line If ends at the line break).
    void emitEos(bool lineBreak = true) {
        // Statement ends before the first token are dropped, so leading blank lines and ':'
        // produce nothing.
        if (toks_.empty()) return;
        if (toks_.back().kind == Tok::EndOfStatement) {
            // For example, "a: " followed by a line break and "b" yields a single statement end
            // whose text is "\n".
            if (lineBreak) toks_.back().text = "\n";
            return;
        }
        emit(Tok::EndOfStatement, lineBreak ? "\n" : ":");
    }

    void newline() {
        startTok();
        // CR LF counts as one break, and a lone CR or LF each count as one.
        if (s_[pos_] == '\r' && pos_ + 1 < s_.size() && s_[pos_ + 1] == '\n') ++pos_;
        ++pos_;
        // startTok ran before the line counter moved, so the statement end lies on the line it
        // closes.
        emitEos();
        ++line_;
        lineStart_ = pos_;
        // Blanks before the break say nothing about the first token of the next line.
        space_ = false;
    }

    void skipComment() {
        // This stops before the line break, so newline() still emits the statement end.
        while (pos_ < s_.size() && s_[pos_] != '\r' && s_[pos_] != '\n')
            ++pos_;
    }

    // " _" followed by blanks and a line break joins the next line.
    bool isContinuation() {
        // Only blanks may follow the '_'. After them must come a line break or the end of the
        // text.
        size_t p = pos_ + 1;
        while (p < s_.size() && isBlank(s_[p]))
            ++p;
        // Here the cursor is left on the '_'.
        if (p < s_.size() && s_[p] != '\r' && s_[p] != '\n') return false;
        if (p < s_.size() && s_[p] == '\r' && p + 1 < s_.size() && s_[p + 1] == '\n') ++p;
        // No statement end is emitted and the line count still advances. space_ is set so that the
        // joined text counts as separated by a blank.
        pos_ = p + 1;
        ++line_;
        lineStart_ = pos_;
        space_ = true;
        return true;
    }

    // A '.' right after a name or ')' is member access, not a number.
    bool afterOperand() const {
        // With a blank in between, as in "x .5", the '.' starts a number.
        if (toks_.empty() || space_) return false;
        const Token& t = toks_.back();
        return t.kind == Tok::Name || (t.kind == Tok::Op && t.text == ")");
    }

    void readString() {
        std::string out;
        ++pos_;
        for (;;) {
            // A string cannot span lines; a missing closing quote fails here.
            if (pos_ >= s_.size() || s_[pos_] == '\r' || s_[pos_] == '\n') fail(1033);
            char c = s_[pos_++];
            if (c == '"') {
                // A doubled quote stands for one quote character: "a""b" reads as a"b.
                if (pos_ < s_.size() && s_[pos_] == '"') {
                    out += '"';
                    ++pos_;
                    continue;
                }
                break;
            }
            out += c;
        }
        Token& t = emit(Tok::String, out);
        t.value = Value(std::move(out));
    }

    void readName() {
        size_t start = pos_;
        while (pos_ < s_.size() && isNameChar(s_[pos_]))
            ++pos_;
        std::string text = s_.substr(start, pos_ - start);
        // Names longer than 255 characters fail.
        if (text.size() > 255) fail(1030);
        std::string low = lowered(text);
        // "Rem" starts a comment, except as a member name after a dot.
        bool afterDot = !toks_.empty() && toks_.back().kind == Tok::Op && toks_.back().text == ".";
        // "Rem" starts a comment only when followed by a blank, a line break or the end of the
        // text. "Remark" and "obj.Rem" stay names.
        if (low == "rem" && !afterDot &&
            (pos_ >= s_.size() || isBlank(s_[pos_]) || s_[pos_] == '\r' || s_[pos_] == '\n')) {
            skipComment();
            return;
        }
        Token& t = emit(Tok::Name, std::move(text));
        t.lower = std::move(low);
    }

    void readBracketName() {
        // A bracketed name runs to ']' on the same line and may hold any other characters. The
        // 255-character limit of readName is not applied to it.
        size_t start = ++pos_;
        while (pos_ < s_.size() && s_[pos_] != ']' && s_[pos_] != '\r' && s_[pos_] != '\n')
            ++pos_;
        if (pos_ >= s_.size() || s_[pos_] != ']') fail(1007);
        std::string text = s_.substr(start, pos_ - start);
        ++pos_;
        Token& t = emit(Tok::Name, text);
        t.lower = lowered(text);
        t.bracketed = true;
    }

    // The literal is a Double when it has a '.' or an exponent, otherwise it is typed by size.
    // "1.5e3" gives the Double 1500, "100" the Integer 100.
    void readNumber() {
        size_t start = pos_;
        bool real = false;
        while (pos_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_])))
            ++pos_;
        if (pos_ < s_.size() && s_[pos_] == '.') {
            real = true;
            ++pos_;
            while (pos_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_])))
                ++pos_;
        }
        if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
            size_t p = pos_ + 1;
            if (p < s_.size() && (s_[p] == '+' || s_[p] == '-')) ++p;
            if (p < s_.size() && std::isdigit(static_cast<unsigned char>(s_[p]))) {
                real = true;
                pos_ = p;
                while (pos_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_])))
                    ++pos_;
            } else {
                // An 'e' not followed by digits fails, as in "1e" or "1e+".
                fail(1031);
            }
        }
        // A letter right after the digits fails, as in "12abc".
        if (pos_ < s_.size() && isNameStart(s_[pos_])) fail(1031);
        std::string text = s_.substr(start, pos_ - start);
        double d = std::strtod(text.c_str(), nullptr);
        // Values that overflow to infinity, such as 1e999, fail.
        if (!std::isfinite(d)) fail(1031);
        Token& t = emit(Tok::Number, text);
        t.value = real ? Value(d) : typedInteger(d);
    }

    bool radixFollows() const {
        // When the prefix is not followed by a digit of its base, '&' stays an operator, as in
        // "&Hx".
        if (pos_ + 1 >= s_.size()) return false;
        char c = s_[pos_ + 1];
        if (c == 'h' || c == 'H')
            return pos_ + 2 < s_.size() && std::isxdigit(static_cast<unsigned char>(s_[pos_ + 2]));
        if (c == 'o' || c == 'O')
            return pos_ + 2 < s_.size() && s_[pos_ + 2] >= '0' && s_[pos_ + 2] <= '7';
        return c >= '0' && c <= '7';
    }

    // &HFFFF is the Integer -1: up to 16 bits make an Integer, up to 32 a
    // Long; a trailing '&' reads 32 bits (&HFFFF& is 65535), typed by the
    // number they make (&HFFFFFFFF& is the Integer -1).
    void readRadix() {
        size_t start = pos_;
        ++pos_;
        // Octal is the default and covers both "&O17" and "&17".
        int radix = 8;
        if (s_[pos_] == 'h' || s_[pos_] == 'H') {
            radix = 16;
            ++pos_;
        } else if (s_[pos_] == 'o' || s_[pos_] == 'O') {
            ++pos_;
        }
        uint64_t v = 0;
        while (pos_ < s_.size()) {
            char c = s_[pos_];
            int d;
            // A digit 8 or 9 in an octal literal fails below. Any character that is not a digit of
            // the base ends the literal.
            if (c >= '0' && c <= '9')
                d = c - '0';
            else if (radix == 16 && std::isxdigit(static_cast<unsigned char>(c)))
                d = std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
            else
                break;
            if (d >= radix) fail(1031);
            v = v * uint64_t(radix) + uint64_t(d);
            // The check runs after every digit, so v stays far below the uint64_t range.
            if (v > 0xFFFFFFFFull) fail(1031);
            ++pos_;
        }
        bool forceLong = false;
        if (pos_ < s_.size() && s_[pos_] == '&') {
            forceLong = true;
            ++pos_;
        }
        Token& t = emit(Tok::Number, s_.substr(start, pos_ - start));
        // Worked cases: &H8000 gives the Integer -32768. &H10000 gives the Long 65536. &HFFFFFFFF,
        // having no '&' and being above 0xFFFF, gives the Long -1. &HFFFF& gives 65535, which is
        // outside the Integer range, so it is a Long.
        int32_t asLong = int32_t(uint32_t(v));
        if (v <= 0xFFFF && !forceLong)
            t.value = Value(int16_t(uint16_t(v)));
        else if (forceLong && asLong >= -32768 && asLong <= 32767)
            t.value = Value(int16_t(asLong)); // the 32 bits read as a number that fits
        else
            t.value = Value(asLong);
    }

    void readDate() {
        // The date text must close on the same line. A missing '#' and an unreadable date fail
        // with different numbers.
        size_t start = ++pos_;
        while (pos_ < s_.size() && s_[pos_] != '#' && s_[pos_] != '\r' && s_[pos_] != '\n')
            ++pos_;
        if (pos_ >= s_.size() || s_[pos_] != '#') fail(1032);
        std::string text = s_.substr(start, pos_ - start);
        ++pos_;
        double d = 0;
        if (!ParseDateLiteral(text, d)) fail(1031);
        Token& t = emit(Tok::Date, text);
        t.value = Value::Date(d);
    }

    void readOperator() {
        // The two-character forms are tried first so that "<=" is not split. The reversed
        // spellings are normalised, so the parser sees only "<=", ">=" and "<>".
        static const char* const twoChar[] = {"<=", ">=", "<>", "=<", "=>", "><"};
        if (pos_ + 1 < s_.size()) {
            for (const char* op : twoChar) {
                if (s_[pos_] == op[0] && s_[pos_ + 1] == op[1]) {
                    std::string text(op);
                    if (text == "=<") text = "<=";
                    if (text == "=>") text = ">=";
                    if (text == "><") text = "<>";
                    pos_ += 2;
                    Token& t = emit(Tok::Op, text);
                    // Operators have no case, so the lower-case spelling is the text itself.
                    t.lower = t.text;
                    return;
                }
            }
        }
        char c = s_[pos_];
        static const std::string single = "+-*/\\^&=<>(),.";
        // Any other character, such as '!' or '{', fails.
        if (single.find(c) == std::string::npos) fail(1032);
        ++pos_;
        Token& t = emit(Tok::Op, std::string(1, c));
        t.lower = t.text;
    }

    // This is a reference, so the text must outlive the Lexer; Tokenize holds it for the whole
    // call.
    const std::string& s_;
    size_t pos_ = 0;
    int line_;
    size_t lineStart_ = 0;
    int tokLine_ = 1, tokCol_ = 1;
    bool space_ = false;
    std::vector<Token> toks_;
};

} // namespace

// Token lines count from firstLine, and columns always count from 1.
std::vector<Token> Tokenize(const std::string& text, int firstLine) {
    return Lexer(text, firstLine).run();
}

} // namespace wdl::vbs

namespace wdl::vbs {

// Date literals are read like any date text (#1/15/2024#, #2024-01-15 10:30#).
bool ParseDateLiteral(const std::string& text, double& out) {
    return ParseDate(text, out);
}

} // namespace wdl::vbs
