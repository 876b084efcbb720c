// The tag language of notification texts and command lines. A template holds
// tags, "<%" NAME "%>", that expand to the item's data, and "||" where the
// console could not store a line break. Expansion works within a capacity
// (what the text may hold including a terminator): what does not fit is cut,
// never grown, so any template, however malformed, gives a bounded text.
#pragma once

#include "config/config_node.h"

#include <cstddef>
#include <string>

namespace wdl {

// Capacities of the expanded texts.
inline constexpr size_t kSubjectCapacity = 384;
inline constexpr size_t kMessageCapacity = 2048;
inline constexpr size_t kCommandLineCapacity = 2047;

inline constexpr size_t kTagNameMax = 255;  // a longer name is cut before it is compared
inline constexpr size_t kTagValueMax = 254; // a longer value reads as kNoValue
inline constexpr const char* kNoValue = "####";

// Every "||" of the text becomes CR LF, scanning from the left: "|||" is a
// line break and one bar.
void ConvertLineBreaks(std::string& text);

// Replaces every tag in `text` by its value. The result is always shorter
// than `capacity`: the first tag that would reach it is dropped together with
// the text before it and everything after. An "<%" without a "%>" after it
// stays as written. With `quote` every value is one command-line argument.
void ExpandTemplate(const ConfigNode& item, std::string& text, size_t capacity, bool quote);

// The value of one tag (name compared without case): DATE, TIME,
// DISPLAYNAME, SERVER, OCCURENCE, RESULT, EXPLANATION; kNoValue for any other
// name or a value too long. With `quote` the value, kNoValue too, comes in
// double quotes, escaped so that it splits back into exactly one argument.
std::string TagValue(const ConfigNode& item, const std::string& name, bool quote);

} // namespace wdl
