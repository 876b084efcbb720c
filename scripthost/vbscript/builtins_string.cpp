// String functions. Strings are UTF-8; lengths and positions count bytes, so
// plain ASCII text behaves exactly as in VBScript.
#include "scripthost/vbscript/builtin_args.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <vector>

namespace wdl::vbs {

using namespace automation;

namespace {

// A string argument; Null stays Null for the functions that pass it on.
bool StrOrNull(BuiltinCall& c, size_t i, std::string& out) {
    Value v = ArgValue(c, i);
    if (v.isNull()) return false;
    out = ToStr(v);
    return true;
}

std::string StrArg(BuiltinCall& c, size_t i) {
    return ToStr(ArgValue(c, i));
}

int64_t LengthArg(BuiltinCall& c, size_t i) {
    int32_t n = ToLong(ArgValue(c, i));
    if (n < 0) Raise(5);
    return n;
}

std::string Lower(std::string s) {
    for (char& ch : s)
        ch = char(std::tolower(static_cast<unsigned char>(ch)));
    return s;
}

std::string Upper(std::string s) {
    for (char& ch : s)
        ch = char(std::toupper(static_cast<unsigned char>(ch)));
    return s;
}

// Position (0-based) of `what` in `s` at or after `from`, npos when absent.
size_t Find(const std::string& s, const std::string& what, size_t from, int mode) {
    if (mode == kTextCompare) return Lower(s).find(Lower(what), from);
    return s.find(what, from);
}

std::string EncodeUtf8(uint32_t cp) {
    std::string out;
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
uint32_t DecodeUtf8(const std::string& s, size_t pos, size_t& len) {
    unsigned char c = static_cast<unsigned char>(s[pos]);
    len = 1;
    size_t extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    if (extra == 0 || pos + extra >= s.size()) return c;
    uint32_t cp = c & (0x3F >> extra);
    for (size_t i = 1; i <= extra; ++i) {
        unsigned char cc = static_cast<unsigned char>(s[pos + i]);
        if ((cc & 0xC0) != 0x80) return c;
        cp = (cp << 6) | (cc & 0x3F);
    }
    len = extra + 1;
    return cp;
}

Value Asc(BuiltinCall& c) {
    std::string s = StrArg(c, 0);
    if (s.empty()) Raise(5);
    size_t len;
    uint32_t cp = DecodeUtf8(s, 0, len);
    return Value(int16_t(cp <= 255 ? cp : '?'));
}

Value AscW(BuiltinCall& c) {
    std::string s = StrArg(c, 0);
    if (s.empty()) Raise(5);
    size_t len;
    uint32_t cp = DecodeUtf8(s, 0, len);
    return Value(int16_t(uint16_t(cp > 0xFFFF ? '?' : cp)));
}

Value Chr(BuiltinCall& c) {
    int32_t n = ToLong(ArgValue(c, 0));
    if (n < 0 || n > 255) Raise(5);
    return Value(EncodeUtf8(uint32_t(n)));
}

Value ChrW(BuiltinCall& c) {
    int32_t n = ToLong(ArgValue(c, 0));
    if (n < -32768 || n > 65535) Raise(5);
    return Value(EncodeUtf8(uint32_t(n < 0 ? n + 65536 : n)));
}

Value InStr(BuiltinCall& c) {
    // InStr([start, ]string1, string2[, compare])
    size_t base = 0;
    int64_t start = 1;
    if (c.args.size() >= 3) {
        Value s = ArgValue(c, 0);
        if (s.isNull()) Raise(94);
        start = ToLong(s);
        if (start < 1) Raise(5);
        base = 1;
    }
    Value a = ArgValue(c, base), b = ArgValue(c, base + 1);
    int mode = CompareArg(c, base + 2);
    if (a.isNull() || b.isNull()) return Value::Null();
    std::string s1 = ToStr(a), s2 = ToStr(b);
    if (s1.empty()) return Value(int32_t(0));
    if (s2.empty()) return Value(int32_t(start));
    if (size_t(start) > s1.size()) return Value(int32_t(0));
    size_t p = Find(s1, s2, size_t(start - 1), mode);
    return Value(int32_t(p == std::string::npos ? 0 : p + 1));
}

Value InStrRev(BuiltinCall& c) {
    Value a = ArgValue(c, 0), b = ArgValue(c, 1);
    int64_t start = LongArg(c, 2, -1);
    int mode = CompareArg(c, 3);
    if (start == 0 || start < -1) Raise(5);
    if (a.isNull() || b.isNull()) return Value::Null();
    std::string s1 = ToStr(a), s2 = ToStr(b);
    if (start == -1) start = int64_t(s1.size());
    if (size_t(start) > s1.size()) return Value(int32_t(0));
    if (s2.empty()) return Value(int32_t(start));
    std::string hay = s1.substr(0, size_t(start));
    if (mode == kTextCompare) {
        hay = Lower(hay);
        s2 = Lower(s2);
    }
    size_t p = hay.rfind(s2);
    return Value(int32_t(p == std::string::npos ? 0 : p + 1));
}

Value LCase(BuiltinCall& c) {
    std::string s;
    if (!StrOrNull(c, 0, s)) return Value::Null();
    return Value(Lower(std::move(s)));
}

Value UCase(BuiltinCall& c) {
    std::string s;
    if (!StrOrNull(c, 0, s)) return Value::Null();
    return Value(Upper(std::move(s)));
}

Value Left(BuiltinCall& c) {
    std::string s;
    bool isNull = !StrOrNull(c, 0, s);
    int64_t n = LengthArg(c, 1);
    if (isNull) return Value::Null();
    return Value(s.substr(0, size_t(n)));
}

Value Right(BuiltinCall& c) {
    std::string s;
    bool isNull = !StrOrNull(c, 0, s);
    int64_t n = LengthArg(c, 1);
    if (isNull) return Value::Null();
    size_t k = std::min(size_t(n), s.size());
    return Value(s.substr(s.size() - k));
}

Value Mid(BuiltinCall& c) {
    std::string s;
    bool isNull = !StrOrNull(c, 0, s);
    int32_t start = ToLong(ArgValue(c, 1));
    if (start < 1) Raise(5);
    int64_t len = HasArg(c, 2) ? LengthArg(c, 2) : int64_t(s.size());
    if (isNull) return Value::Null();
    if (size_t(start) > s.size()) return Value("");
    return Value(s.substr(size_t(start - 1), size_t(len)));
}

Value Len(BuiltinCall& c) {
    Value v = ArgValue(c, 0);
    if (v.isNull()) return Value::Null();
    return Value(int32_t(ToStr(v).size()));
}

Value Trimmed(BuiltinCall& c, bool left, bool right) {
    std::string s;
    if (!StrOrNull(c, 0, s)) return Value::Null();
    size_t b = 0, e = s.size();
    if (left)
        while (b < e && s[b] == ' ')
            ++b;
    if (right)
        while (e > b && s[e - 1] == ' ')
            --e;
    return Value(s.substr(b, e - b));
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
    Value e = ArgValue(c, 0);
    Value f = ArgValue(c, 1), r = ArgValue(c, 2);
    if (f.isNull() || r.isNull()) Raise(94);
    int32_t start = LongArg(c, 3, 1);
    int32_t count = LongArg(c, 4, -1);
    int mode = CompareArg(c, 5);
    if (start < 1 || count < -1) Raise(5);
    if (e.isNull()) return Value::Null();
    std::string s = ToStr(e), find = ToStr(f), with = ToStr(r);
    if (size_t(start) > s.size()) return Value("");
    s = s.substr(size_t(start - 1));
    if (find.empty() || count == 0) return Value(std::move(s));
    std::string out;
    size_t pos = 0;
    for (int32_t done = 0; count < 0 || done < count; ++done) {
        size_t p = Find(s, find, pos, mode);
        if (p == std::string::npos) break;
        out.append(s, pos, p - pos);
        out += with;
        pos = p + find.size();
    }
    out.append(s, pos, std::string::npos);
    return Value(std::move(out));
}

Value Space(BuiltinCall& c) {
    return Value(std::string(size_t(LengthArg(c, 0)), ' '));
}

Value String(BuiltinCall& c) {
    int64_t n = LengthArg(c, 0);
    Value ch = ArgValue(c, 1);
    if (ch.isNull()) return Value::Null();
    std::string unit;
    if (ch.isString()) {
        if (ch.str().empty()) Raise(5);
        size_t len;
        DecodeUtf8(ch.str(), 0, len);
        unit = ch.str().substr(0, len);
    } else {
        int32_t code = ToLong(ch) % 256;
        if (code < 0) code += 256;
        unit = EncodeUtf8(uint32_t(code));
    }
    std::string out;
    out.reserve(size_t(n) * unit.size());
    for (int64_t i = 0; i < n; ++i)
        out += unit;
    return Value(std::move(out));
}

Value StrComp(BuiltinCall& c) {
    Value a = ArgValue(c, 0), b = ArgValue(c, 1);
    int mode = CompareArg(c, 2);
    if (a.isNull() || b.isNull()) return Value::Null();
    return Value(int16_t(CompareStrings(ToStr(a), ToStr(b), mode)));
}

Value StrReverse(BuiltinCall& c) {
    Value v = ArgValue(c, 0);
    if (v.isNull()) Raise(94);
    std::string s = ToStr(v), out;
    out.reserve(s.size());
    // Reverse whole characters so multi-byte ones stay intact.
    size_t pos = 0;
    std::vector<std::string> chars;
    while (pos < s.size()) {
        size_t len;
        DecodeUtf8(s, pos, len);
        chars.push_back(s.substr(pos, len));
        pos += len;
    }
    for (auto it = chars.rbegin(); it != chars.rend(); ++it)
        out += *it;
    return Value(std::move(out));
}

int TriState(BuiltinCall& c, size_t i) {
    return HasArg(c, i) ? ToLong(c.args[i]) : -2;
}

Value FormatNumber(BuiltinCall& c) {
    Value v = ArgValue(c, 0);
    if (v.isNull()) Raise(13);
    int digits = LongArg(c, 1, -1);
    return Value(
        FormatNumberText(ToDouble(v), digits, TriState(c, 2), TriState(c, 3), TriState(c, 4)));
}

Value FormatPercent(BuiltinCall& c) {
    Value v = ArgValue(c, 0);
    if (v.isNull()) Raise(13);
    int digits = LongArg(c, 1, -1);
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
    std::string body = FormatNumberText(std::fabs(d), digits, TriState(c, 2), 0, TriState(c, 4));
    bool negative = d < 0 && body.find_first_of("123456789") != std::string::npos;
    if (!negative) return Value("$" + body);
    if (parens == 0) return Value("-$" + body);
    return Value("($" + body + ")");
}

const BuiltinDef kStrings[] = {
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
