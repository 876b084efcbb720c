// String functions. Strings are UTF-8; lengths and positions count bytes, so
// plain ASCII text behaves exactly as in VBScript.
#include "scripthost/vbscript/builtin_args.h"
#include "scripthost/vbscript/run_limits.h"
#include "scripthost/vbscript/text_search.h"
#include "scripthost/vbscript/text_units.h"
#include "scripthost/vbscript/unicode_text.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string_view>
#include <vector>

namespace wdl::vbs {

using namespace automation;

namespace {

// Argument i as text without copying: a string argument is read where it
// is, anything else is converted into `tmp`. False when it is Null.
bool TextOrNull(BuiltinCall& c, size_t i, std::string& tmp, std::string_view& out) {
    // A view straight into the argument stays valid as long as the call's arguments do. In the
    // converted case the view points into tmp, so the caller's tmp must outlive out.
    if (i < c.args.size() && c.args[i].isString()) {
        out = c.args[i].str();
        return true;
    }
    Value v = ArgValue(c, i);
    // For Null, out and tmp are left untouched and the function returns false, so each caller
    // decides whether to return Null or raise.
    if (v.isNull()) return false;
    tmp = ToStr(v);
    out = tmp;
    return true;
}

std::string_view Text(BuiltinCall& c, size_t i, std::string& tmp) {
    std::string_view out;
    // Raises error 94 for Null, for functions that do not pass Null through.
    if (!TextOrNull(c, i, tmp, out)) Raise(94);
    return out;
}

// Code-unit positions in argument i's text (as TextOrNull gave it); kept
// with the argument's value when it is a string.
TextUnits UnitsOf(BuiltinCall& c, size_t i, std::string_view s) {
    // Comparing data pointers tells whether s is the argument's own buffer or a converted copy in
    // tmp. Only the argument's own buffer can use the units kept with the value.
    if (i < c.args.size() && c.args[i].isString() && c.args[i].str().data() == s.data())
        return TextUnits(c.args[i]);
    return TextUnits(s);
}

bool IsNullArg(BuiltinCall& c, size_t i) {
    // A string argument is never Null, and a missing argument counts as not Null. Only a present
    // non-string value is converted to check.
    if (!HasArg(c, i) || c.args[i].isString()) return false;
    return ArgValue(c, i).isNull();
}

int64_t LengthArg(BuiltinCall& c, size_t i) {
    int32_t n = ToLong(ArgValue(c, i));
    // Negative lengths raise error 5. Zero is allowed and yields empty results.
    if (n < 0) Raise(5);
    return n;
}

std::string Lower(std::string_view s) {
    return LowerText(s);
}

std::string Upper(std::string_view s) {
    return UpperText(s);
}

// Long loops poll the run's deadline about every this many bytes.
constexpr size_t kPollBytes = size_t(1) << 16;

std::string EncodeUtf8(uint32_t cp) {
    std::string out;
    // Callers pass at most 65535, so three bytes are enough. For example, 0xE9 becomes C3 A9.
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
    return out;
}

// Code point of the UTF-8 character at the start of s, and its length.
uint32_t DecodeUtf8(std::string_view s, size_t pos, size_t& len) {
    unsigned char c = static_cast<unsigned char>(s[pos]);
    len = 1;
    // The lead byte sets how many continuation bytes follow: F0 and up means 3, E0 up means 2, C0
    // up means 1.
    size_t extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    // A plain ASCII byte, a stray continuation byte, or a sequence cut off by the end of s is
    // returned as one byte with length 1.
    if (extra == 0 || pos + extra >= s.size()) return c;
    // The mask drops the length marker from the lead byte: extra 1 keeps 5 bits, 2 keeps 4, 3
    // keeps 3. For example, C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
    uint32_t cp = c & (0x3F >> extra);
    for (size_t i = 1; i <= extra; ++i) {
        unsigned char cc = static_cast<unsigned char>(s[pos + i]);
        // A bad continuation byte also falls back to the lone lead byte, so callers always advance
        // by at least 1.
        if ((cc & 0xC0) != 0x80) return c;
        cp = (cp << 6) | (cc & 0x3F);
    }
    len = extra + 1;
    return cp;
}

Value Asc(BuiltinCall& c) {
    std::string tmp;
    std::string_view s = Text(c, 0, tmp);
    if (s.empty()) Raise(5);
    size_t len;
    uint32_t cp = DecodeUtf8(s, 0, len);
    // Characters beyond 255 are reported as 63, the code of '?'.
    return Value(int16_t(cp <= 255 ? cp : '?'));
}

Value AscW(BuiltinCall& c) {
    std::string tmp;
    std::string_view s = Text(c, 0, tmp);
    if (s.empty()) Raise(5);
    size_t len;
    uint32_t cp = DecodeUtf8(s, 0, len);
    // Beyond U+FFFF the first code unit is the high surrogate.
    if (cp > 0xFFFF) cp = 0xD800 + ((cp - 0x10000) >> 10);
    return Value(int16_t(uint16_t(cp)));
}

Value Chr(BuiltinCall& c) {
    int32_t n = ToLong(ArgValue(c, 0));
    // Chr(233) is one code point but two bytes of UTF-8.
    if (n < 0 || n > 255) Raise(5);
    return Value(EncodeUtf8(uint32_t(n)));
}

Value ChrW(BuiltinCall& c) {
    int32_t n = ToLong(ArgValue(c, 0));
    if (n < -32768 || n > 65535) Raise(5);
    // Negative values wrap into the upper half, so ChrW(-1) is U+FFFF, the three bytes EF BF BF.
    return Value(EncodeUtf8(uint32_t(n < 0 ? n + 65536 : n)));
}

// Position (0-based) of `what` in `s` at or after `from`, npos when absent.
size_t Find(std::string_view s, std::string_view what, size_t from, int mode) {
    // Strings of 64 KiB or more check the run's deadline once before the search.
    if (s.size() >= kPollBytes) PollRun();
    // Text comparison searches folded copies of both strings. The position found is used against
    // the unfolded text, which relies on folding keeping byte positions.
    if (mode == kTextCompare) return FindFirst(FoldCase(s), FoldCase(what), from);
    return FindFirst(s, what, from);
}

// A piece of a string argument as a new string.
Value Piece(std::string_view s) {
    CheckStringSize(s.size());
    return Value(std::string(s));
}

Value InStr(BuiltinCall& c) {
    // InStr([start, ]string1, string2[, compare])
    size_t base = 0;
    int64_t start = 1;
    // With three or more arguments the first is the start position, so with exactly three there is
    // no compare argument.
    if (c.args.size() >= 3) {
        Value s = ArgValue(c, 0);
        // A Null start raises error 94, while Null strings below give Null.
        if (s.isNull()) Raise(94);
        start = ToLong(s);
        if (start < 1) Raise(5);
        base = 1;
    }
    int mode = CompareArg(c, base + 2);
    std::string t1, t2;
    std::string_view s1, s2;
    bool n1 = !TextOrNull(c, base, t1, s1);
    bool n2 = !TextOrNull(c, base + 1, t2, s2);
    if (n1 || n2) return Value::Null();
    // An empty first string gives 0 even when the second is empty too. An empty second string then
    // returns start, provided start is within the length.
    if (s1.empty()) return Value(int32_t(0));
    TextUnits u1 = UnitsOf(c, base, s1);
    if (size_t(start) > u1.size()) return Value(int32_t(0));
    if (s2.empty()) return Value(int32_t(start));
    // The start position becomes a byte offset for the search, and the match offset is turned back
    // into a position. InStr(3, "abcabc", "bc") searches from byte 2, finds byte 4 and returns 5.
    size_t p = Find(s1, s2, u1.byteAt(size_t(start - 1)), mode);
    return Value(int32_t(p == std::string::npos ? 0 : u1.unitAt(p) + 1));
}

Value InStrRev(BuiltinCall& c) {
    int64_t start = LongArg(c, 2, -1);
    int mode = CompareArg(c, 3);
    // A start of 0 or below -1 raises error 5 before the strings are checked, so it fails even
    // with Null strings.
    if (start == 0 || start < -1) Raise(5);
    std::string t1, t2;
    std::string_view s1, s2;
    bool n1 = !TextOrNull(c, 0, t1, s1);
    bool n2 = !TextOrNull(c, 1, t2, s2);
    if (n1 || n2) return Value::Null();
    TextUnits u1 = UnitsOf(c, 0, s1);
    // A start of -1 means search from the end.
    if (start == -1) start = int64_t(u1.size());
    if (size_t(start) > u1.size()) return Value(int32_t(0));
    if (s2.empty()) return Value(int32_t(start));
    // Only the first start positions are searched, so the whole match must end by start.
    // InStrRev("abcabc", "bc", 4) looks in "abca" and returns 2.
    std::string_view hay = s1.substr(0, u1.byteAt(size_t(start)));
    if (hay.size() >= kPollBytes) PollRun();
    size_t p;
    if (mode == kTextCompare)
        p = FindLast(FoldCase(hay), FoldCase(s2));
    else
        p = FindLast(hay, s2);
    return Value(int32_t(p == std::string::npos ? 0 : u1.unitAt(p) + 1));
}

Value LCase(BuiltinCall& c) {
    std::string tmp;
    std::string_view s;
    if (!TextOrNull(c, 0, tmp, s)) return Value::Null();
    return Value(Lower(s));
}

Value UCase(BuiltinCall& c) {
    std::string tmp;
    std::string_view s;
    if (!TextOrNull(c, 0, tmp, s)) return Value::Null();
    return Value(Upper(s));
}

Value Left(BuiltinCall& c) {
    std::string tmp;
    std::string_view s;
    bool isNull = !TextOrNull(c, 0, tmp, s);
    // The length is checked before the Null result, so Left(Null, -1) raises error 5 rather than
    // returning Null.
    int64_t n = LengthArg(c, 1);
    if (isNull) return Value::Null();
    return Piece(s.substr(0, UnitsOf(c, 0, s).byteAt(size_t(n))));
}

Value Right(BuiltinCall& c) {
    std::string tmp;
    std::string_view s;
    bool isNull = !TextOrNull(c, 0, tmp, s);
    int64_t n = LengthArg(c, 1);
    if (isNull) return Value::Null();
    TextUnits u = UnitsOf(c, 0, s);
    // Asking for more than the length gives the whole string.
    size_t k = std::min(size_t(n), u.size());
    return Piece(s.substr(u.byteAt(u.size() - k)));
}

Value Mid(BuiltinCall& c) {
    std::string tmp;
    std::string_view s;
    bool isNull = !TextOrNull(c, 0, tmp, s);
    int32_t start = ToLong(ArgValue(c, 1));
    // A start below 1 raises error 5 even when the string is Null, and so does a negative length.
    if (start < 1) Raise(5);
    // Without a length, the rest of the string is taken.
    int64_t len = HasArg(c, 2) ? LengthArg(c, 2) : int64_t(INT32_MAX);
    if (isNull) return Value::Null();
    TextUnits u = UnitsOf(c, 0, s);
    if (size_t(start) > u.size()) return Value("");
    size_t from = u.byteAt(size_t(start - 1));
    // The end is clamped to the length. Mid("abcdef", 2, 3) takes positions 1 to 4 counted from 0,
    // giving "bcd".
    size_t to = u.byteAt(std::min(u.size(), size_t(start - 1) + size_t(len)));
    return Piece(s.substr(from, to - from));
}

Value Len(BuiltinCall& c) {
    // A string argument is measured from the argument itself; any other value is converted first,
    // and Null gives Null.
    if (c.args[0].isString()) return Value(int32_t(TextUnits(c.args[0]).size()));
    Value v = ArgValue(c, 0);
    if (v.isNull()) return Value::Null();
    std::string text = ToStr(v);
    return Value(int32_t(TextUnits(std::string_view(text)).size()));
}

Value Trimmed(BuiltinCall& c, bool left, bool right) {
    std::string tmp;
    std::string_view s;
    if (!TextOrNull(c, 0, tmp, s)) return Value::Null();
    size_t b = 0, e = s.size();
    // Only the space character is trimmed; tabs and line breaks stay.
    if (left)
        while (b < e && s[b] == ' ')
            ++b;
    // The right scan stops at b, so an all-space string becomes empty without the ends crossing.
    if (right)
        while (e > b && s[e - 1] == ' ')
            --e;
    return Piece(s.substr(b, e - b));
}

Value LTrim(BuiltinCall& c) {
    return Trimmed(c, true, false);
}
Value RTrim(BuiltinCall& c) {
    return Trimmed(c, false, true);
}
Value Trim(BuiltinCall& c) {
    return Trimmed(c, true, true);
}

Value Replace(BuiltinCall& c) {
    // Replace(expression, find, replacewith[, start[, count[, compare]]]);
    // the result starts at `start`.
    if (IsNullArg(c, 1) || IsNullArg(c, 2)) Raise(94);
    int32_t start = LongArg(c, 3, 1);
    int32_t count = LongArg(c, 4, -1);
    int mode = CompareArg(c, 5);
    if (start < 1 || count < -1) Raise(5);
    std::string te, tf, tw;
    std::string_view whole = Text(c, 0, te);
    std::string_view find = Text(c, 1, tf), with = Text(c, 2, tw);
    TextUnits units = UnitsOf(c, 0, whole);
    // A start past the end returns an empty string, and a start inside the text cuts the result:
    // Replace("abcabc", "b", "X", 3) gives "caXc".
    if (size_t(start) > units.size()) return Value("");
    std::string_view s = whole.substr(units.byteAt(size_t(start - 1)));
    // An empty find text or a count of 0 returns the text from start onward unchanged.
    if (find.empty() || count == 0) return Value(std::string(s));
    // Text comparison searches a folded copy: folding keeps byte positions.
    std::string folded;
    std::string_view hay = s;
    if (mode == kTextCompare) {
        folded = FoldCase(s);
        hay = folded;
    }
    std::string foldedFind = mode == kTextCompare ? FoldCase(find) : std::string();
    std::string_view needle = mode == kTextCompare ? std::string_view(foldedFind) : find;
    std::string out;
    size_t pos = 0, polled = 0;
    // A count of -1 replaces every match. Matches do not overlap and are taken left to right, so
    // Replace("aaa", "aa", "b") gives "ba".
    for (int32_t done = 0; count < 0 || done < count; ++done) {
        size_t p = FindFirst(hay, needle, pos);
        if (p == std::string::npos) break;
        // The size limit is checked before each append, so an oversized result fails before it
        // grows.
        CheckStringSize(out.size() + (p - pos) + with.size());
        out.append(s.substr(pos, p - pos));
        out.append(with);
        // Stepping by the unfolded find length also works in the folded copy, since folding keeps
        // byte lengths.
        pos = p + find.size();
        // The deadline is polled once the output has grown by more than 64 KiB since the last
        // poll.
        if (out.size() - polled > kPollBytes) {
            polled = out.size();
            PollRun();
        }
    }
    CheckStringSize(out.size() + (s.size() - pos));
    out.append(s.substr(pos));
    return Value(std::move(out));
}

Value Space(BuiltinCall& c) {
    size_t n = size_t(LengthArg(c, 0));
    CheckStringSize(n);
    return Value(std::string(n, ' '));
}

Value String(BuiltinCall& c) {
    int64_t n = LengthArg(c, 0);
    Value ch = ArgValue(c, 1);
    // A negative count raises error 5 before a Null character can yield Null.
    if (ch.isNull()) return Value::Null();
    std::string unit;
    if (ch.isString()) {
        // An empty string raises error 5; otherwise only its first UTF-8 character is repeated.
        if (ch.str().empty()) Raise(5);
        size_t len;
        DecodeUtf8(ch.str(), 0, len);
        unit = ch.str().substr(0, len);
    } else {
        // Character codes are reduced into 0 to 255: -1 becomes 255, and 321 becomes 65, "A".
        int32_t code = ToLong(ch) % 256;
        if (code < 0) code += 256;
        unit = EncodeUtf8(uint32_t(code));
    }
    // The whole size is checked once before reserving, so the loop cannot pass the limit.
    CheckStringSize(size_t(n) * unit.size());
    std::string out;
    out.reserve(size_t(n) * unit.size());
    for (int64_t i = 0; i < n; ++i)
        out += unit;
    return Value(std::move(out));
}

Value StrComp(BuiltinCall& c) {
    int mode = CompareArg(c, 2);
    std::string t1, t2;
    std::string_view a, b;
    bool n1 = !TextOrNull(c, 0, t1, a);
    bool n2 = !TextOrNull(c, 1, t2, b);
    if (n1 || n2) return Value::Null();
    // Either Null gives Null; the views are copied into strings for CompareStrings.
    return Value(int16_t(CompareStrings(std::string(a), std::string(b), mode)));
}

Value StrReverse(BuiltinCall& c) {
    Value v = ArgValue(c, 0);
    // Unlike LCase, StrReverse raises error 94 for Null.
    if (v.isNull()) Raise(94);
    std::string s = ToStr(v), out;
    out.reserve(s.size());
    // Reverse whole characters so multi-byte ones stay intact.
    size_t pos = 0;
    std::vector<std::string> chars;
    while (pos < s.size()) {
        size_t len;
        // Invalid bytes decode with length 1, so they move as single bytes.
        DecodeUtf8(s, pos, len);
        chars.push_back(s.substr(pos, len));
        pos += len;
    }
    for (auto it = chars.rbegin(); it != chars.rend(); ++it)
        out += *it;
    return Value(std::move(out));
}

int TriState(BuiltinCall& c, size_t i) {
    // A missing argument gives -2, the same number vbUseDefault holds.
    return HasArg(c, i) ? ToLong(c.args[i]) : -2;
}

Value FormatNumber(BuiltinCall& c) {
    Value v = ArgValue(c, 0);
    // Null raises error 13 here, not 94. The digit count is -1 when omitted.
    if (v.isNull()) Raise(13);
    int digits = LongArg(c, 1, -1);
    return Value(
        FormatNumberText(ToDouble(v), digits, TriState(c, 2), TriState(c, 3), TriState(c, 4)));
}

Value FormatPercent(BuiltinCall& c) {
    Value v = ArgValue(c, 0);
    if (v.isNull()) Raise(13);
    int digits = LongArg(c, 1, -1);
    // The value is scaled by 100 before formatting, so 0.25 gives the text for 25 followed by "%".
    return Value(FormatNumberText(ToDouble(v) * 100, digits, TriState(c, 2), TriState(c, 3),
                                  TriState(c, 4)) +
                 "%");
}

Value FormatCurrency(BuiltinCall& c) {
    Value v = ArgValue(c, 0);
    if (v.isNull()) Raise(13);
    int digits = LongArg(c, 1, -1);
    double d = ToDouble(v);
    int parens = TriState(c, 3);
    // The absolute value is formatted with the parentheses setting forced to 0; the sign is added
    // below.
    std::string body = FormatNumberText(std::fabs(d), digits, TriState(c, 2), 0, TriState(c, 4));
    // A value whose text has no nonzero digit, such as -0.001 shown with two digits, counts as not
    // negative, so it gets no sign or parentheses.
    bool negative = d < 0 && body.find_first_of("123456789") != std::string::npos;
    if (!negative) return Value("$" + body);
    // Parentheses are used unless the argument is exactly 0, and that includes the default of -2.
    if (parens == 0) return Value("-$" + body);
    return Value("($" + body + ")");
}

Value Escape(BuiltinCall& c) {
    std::string tmp;
    std::string_view s;
    if (!TextOrNull(c, 0, tmp, s)) return Value::Null();
    std::string out = EscapeText(s);
    // Escaping can lengthen the text, so the result is checked against the size limit.
    CheckStringSize(out.size());
    return Value(std::move(out));
}

Value Unescape(BuiltinCall& c) {
    std::string tmp;
    std::string_view s;
    if (!TextOrNull(c, 0, tmp, s)) return Value::Null();
    return Value(UnescapeText(s));
}

// AscB and ChrB share the Asc and Chr functions.
const BuiltinDef kStrings[] = {
    {"Escape", 1, 1, Escape},
    {"Unescape", 1, 1, Unescape},
    {"Asc", 1, 1, Asc},
    {"AscW", 1, 1, AscW},
    {"AscB", 1, 1, Asc},
    {"Chr", 1, 1, Chr},
    {"ChrW", 1, 1, ChrW},
    {"ChrB", 1, 1, Chr},
    {"InStr", 2, 4, InStr},
    {"InStrRev", 2, 4, InStrRev},
    {"LCase", 1, 1, LCase},
    {"UCase", 1, 1, UCase},
    {"Left", 2, 2, Left},
    {"Right", 2, 2, Right},
    {"Mid", 2, 3, Mid},
    {"Len", 1, 1, Len},
    {"LTrim", 1, 1, LTrim},
    {"RTrim", 1, 1, RTrim},
    {"Trim", 1, 1, Trim},
    {"Replace", 3, 6, Replace},
    {"Space", 1, 1, Space},
    {"String", 2, 2, String},
    {"StrComp", 2, 3, StrComp},
    {"StrReverse", 1, 1, StrReverse},
    {"FormatNumber", 1, 5, FormatNumber},
    {"FormatPercent", 1, 5, FormatPercent},
    {"FormatCurrency", 1, 5, FormatCurrency},
};

} // namespace

std::span<const BuiltinDef> StringBuiltins() {
    return kStrings;
}

} // namespace wdl::vbs
