// Characters of UTF-8 text: case mapping for all of Unicode, and the
// %XX / %uXXXX form of Escape and Unescape. Bytes that are not valid UTF-8
// pass through unchanged.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace wdl::vbs {

// The code point at `pos` and the bytes it takes (`len`); an invalid byte
// is returned as itself with len 1 and `valid` false.
uint32_t DecodeUtf8At(std::string_view s, size_t pos, size_t& len, bool& valid);
void AppendUtf8(std::string& out, uint32_t cp);

// The text with every byte that is not valid UTF-8 replaced by U+FFFD
// (text read from script files and other files).
std::string ValidUtf8(std::string s);

// UCase / LCase of every character that has a case.
std::string UpperText(std::string_view s);
std::string LowerText(std::string_view s);
// Lower case where that keeps each character's byte length, so that
// positions in the folded text are positions in the original (vbTextCompare).
std::string FoldText(std::string_view s);

// Escape: everything but letters, digits and @*_+-./ as %XX (below 256) or
// %uXXXX (UTF-16 code units). Unescape reverses it and leaves other '%'s.
std::string EscapeText(std::string_view s);
std::string UnescapeText(std::string_view s);

} // namespace wdl::vbs
