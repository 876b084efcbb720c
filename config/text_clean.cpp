/*
 * Shapes outside text for data files: CutToWidth trims to a byte width without splitting a UTF-8
 * character, and OneLine and FieldText turn CR, LF and NUL into blanks before cutting.
 */
#include "config/text_clean.h"

#include <limits>

namespace wdl {

std::string CutToWidth(std::string_view text, size_t width) {
    if (text.size() <= width) return std::string(text);
    // Example: width 3 over "ab" plus a two-byte character starts on its continuation byte at 3,
    // backs off to 2 and returns "ab".
    size_t end = width;
    // Back off over continuation bytes so a multi-byte character is dropped
    // whole rather than cut.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return std::string(text.substr(0, end));
}

std::string OneLine(std::string_view text, size_t width) {
    std::string out(text);
    for (char& c : out)
        if (c == '\r' || c == '\n' || c == '\0') c = ' ';
    return CutToWidth(out, width);
}

std::string FieldText(std::string_view text, size_t width) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\r' || c == '\n' || c == '\0') c = ' ';
        // Compares with the last byte kept, so "a|||b" becomes "a|b".
        if (c == '|' && !out.empty() && out.back() == '|') continue;
        out.push_back(c);
    }
    return CutToWidth(out, width);
}

int32_t ClampInt32(long value) {
    if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return int32_t(value);
}

} // namespace wdl
