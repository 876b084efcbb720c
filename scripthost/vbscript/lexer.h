// Splits script text into tokens with their line and column (both 1-based).
// Line continuations (" _" at the end of a line) are removed here; statement
// ends (line breaks and ':') become EndOfStatement tokens.
#pragma once

#include "scripthost/vbscript/builtin.h"

#include <string>
#include <vector>

namespace wdl::vbs {

enum class Tok : uint8_t {
    Name,   // identifier or keyword; `lower` holds the lower-case spelling
    Number, // `value` holds the typed constant (Integer, Long or Double)
    String,
    Date,
    Op, // operator or punctuation; `lower` holds its spelling ("<=", "(", ".")
    EndOfStatement,
    End,
};

struct Token {
    Tok kind = Tok::End;
    std::string text;  // as written
    std::string lower; // names and operators: lower-case spelling
    Value value;       // literals
    int line = 1, col = 1;
    bool spaceBefore = false; // blank or tab right before the token
    bool bracketed = false;   // [name] form: never a keyword
};

// A compilation error: number (1002 "Syntax error", ...) and position.
struct SyntaxError {
    int32_t number;
    int line, col;
    std::string detail; // optional extra text
};

// Throws SyntaxError.
std::vector<Token> Tokenize(const std::string& text, int firstLine = 1);

// Reads the text of a date literal (between the '#'s); false when invalid.
bool ParseDateLiteral(const std::string& text, double& out);

} // namespace wdl::vbs
