// Shaping of outside text before it goes into a data file: a value is cut to
// its width and never carries a line break (the INI layer refuses one, and a
// text log or history line would split in two).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace wdl {

// At most `width` bytes, never ending inside a UTF-8 sequence.
std::string CutToWidth(std::string_view text, size_t width);
// CR and LF become blanks; then cut to `width`.
std::string OneLine(std::string_view text, size_t width);
// OneLine, and every run of '|' shrinks to one, so that a text inside a
// "||"-separated value cannot shift the fields after it.
std::string FieldText(std::string_view text, size_t width);

// A number read from a file, held to the 32-bit range instead of wrapping.
int32_t ClampInt32(long value);

} // namespace wdl
