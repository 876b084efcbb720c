// Substring search for InStr, InStrRev, Replace, Split and Filter, in time
// linear in the text whatever the needle: scripts search megabytes of log
// for needles of thousands of characters.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace wdl::vbs {

// Position of the first `needle` in `hay` at or after `from`; npos if none.
size_t FindFirst(std::string_view hay, std::string_view needle, size_t from = 0);
// Position of the last `needle` that ends at or before hay.size(); npos if none.
size_t FindLast(std::string_view hay, std::string_view needle);

// The text as vbTextCompare compares it (case folded, same byte positions).
std::string FoldCase(std::string_view s);

} // namespace wdl::vbs
