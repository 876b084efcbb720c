// Argument helpers shared by the built-in function tables.
#pragma once

#include "scripthost/vbscript/operators.h"

#include <string>

namespace wdl::vbs {

// True when argument i was given (not omitted, not past the end).
inline bool HasArg(const BuiltinCall& c, size_t i) {
    return i < c.args.size() && !c.args[i].isMissing();
}

// Argument i with objects read through their default member.
inline Value ArgValue(const BuiltinCall& c, size_t i) {
    if (!HasArg(c, i)) return Value();
    const Value& v = c.args[i];
    return v.isObject() ? DefaultValue(v) : v;
}

// Optional numeric argument with a default.
inline int32_t LongArg(const BuiltinCall& c, size_t i, int32_t def) {
    return HasArg(c, i) ? ToLong(c.args[i]) : def;
}

// The compare argument of InStr, Replace, Split...: 0 binary, 1 text.
inline int CompareArg(const BuiltinCall& c, size_t i) {
    if (!HasArg(c, i)) return kBinaryCompare;
    int32_t m = ToLong(c.args[i]);
    if (m < 0 || m > 2) Raise(5);
    return m == 0 ? kBinaryCompare : kTextCompare;
}

// Locale-free number formatting shared by FormatNumber, FormatPercent and
// FormatCurrency: `digits` after the point, tri-states -1 yes, 0 no, -2 default.
std::string FormatNumberText(double value, int digits, int leadingDigit, int parens, int group);

} // namespace wdl::vbs
