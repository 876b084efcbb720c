#include "scripthost/vbscript/text_search.h"

#include "scripthost/vbscript/unicode_text.h"

#include <algorithm>
#include <cctype>
#include <string.h>

namespace wdl::vbs {

size_t FindFirst(std::string_view hay, std::string_view needle, size_t from) {
    if (from > hay.size()) return std::string_view::npos;
    if (needle.empty()) return from;
    // glibc's memmem is a two-way search: linear in the text. It is given
    // windows of the text (overlapping by the needle's length) rather than
    // all the rest of it, so that a caller finding match after match (Replace)
    // never has the whole remaining text examined per match.
    size_t window = std::max<size_t>(size_t(1) << 16, needle.size() * 4);
    for (size_t at = from; at + needle.size() <= hay.size(); at += window) {
        size_t len = std::min(hay.size() - at, window + needle.size() - 1);
        const void* p = ::memmem(hay.data() + at, len, needle.data(), needle.size());
        if (p) return size_t(static_cast<const char*>(p) - hay.data());
    }
    return std::string_view::npos;
}

size_t FindLast(std::string_view hay, std::string_view needle) {
    if (needle.size() > hay.size()) return std::string_view::npos;
    if (needle.size() < 8) return hay.rfind(needle);
    // Backwards is forwards in the reversed texts: the same linear search.
    std::string rh(hay.rbegin(), hay.rend()), rn(needle.rbegin(), needle.rend());
    size_t p = FindFirst(rh, rn);
    if (p == std::string_view::npos) return p;
    return hay.size() - p - needle.size();
}

std::string FoldCase(std::string_view s) {
    return FoldText(s);
}

} // namespace wdl::vbs
