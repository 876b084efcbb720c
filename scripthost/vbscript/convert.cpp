// Conversions between Variant subtypes with the VBScript rules.
#include "scripthost/vbscript/operators.h"

#include <cctype>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace wdl::vbs {

using namespace automation;

namespace {

// Only `a` is folded to lower case, so `b` must already be lower case to match; a length
// difference returns false before any character is compared.
bool ieq(const std::string& a, const char* b) {
    size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != b[i]) return false;
    return true;
}

// Only spaces and tabs are stripped, not other whitespace: "\t 12 " gives "12", and an all-blank
// string gives "".
std::string trimBlanks(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t'))
        ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t'))
        --e;
    return s.substr(b, e - b);
}

[[noreturn]] void typeMismatch() {
    Raise(13);
}

} // namespace

// Under that mode 0.5 gives 0, and both 1.5 and 2.5 give 2.
double RoundHalfEven(double d) {
    return std::nearbyint(d); // the default rounding mode is to nearest, ties to even
}

// Boolean and Date count as numeric here; Empty and String do not.
bool IsNumericType(uint16_t vt) {
    switch (vt) {
    case VT_UI1:
    case VT_I2:
    case VT_I4:
    case VT_R4:
    case VT_R8:
    case VT_CY:
    case VT_BOOL:
    case VT_DATE:
        return true;
    default:
        return false;
    }
}

// Reads the digits after &H or &O; empty input, a bad digit or a value over 32 bits gives an empty
// Value. Up to 4 hex or 6 octal digits with a value within 16 bits become a 16-bit Integer,
// reinterpreted as signed: "FFFF" gives -1, while "0FFFF" (five digits) gives the Long 65535.
Value ParseRadixLiteral(const std::string& digits, int radix) {
    if (digits.empty()) return Value();
    uint64_t v = 0;
    for (char c : digits) {
        int d;
        if (c >= '0' && c <= '9') {
            d = c - '0';
        } else if (radix == 16 && std::isxdigit(static_cast<unsigned char>(c))) {
            d = std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
        } else {
            return Value();
        }
        // Rejects 8 and 9 in an octal literal.
        if (d >= radix) return Value();
        v = v * uint64_t(radix) + uint64_t(d);
        // Checked after every digit, so v never exceeds 32 bits before the next multiply and the
        // 64-bit arithmetic cannot overflow.
        if (v > 0xFFFFFFFFull) return Value();
    }
    if (v <= 0xFFFF &&
        ((radix == 16 && digits.size() <= 4) || (radix == 8 && v <= 0xFFFF && digits.size() <= 6)))
        return Value(int16_t(uint16_t(v)));
    return Value(int32_t(uint32_t(v)));
}

// Builds a cleaned copy for strtod: an optional sign, blanks after it, digits with commas dropped,
// an optional fraction, then an exponent marked e, E, d or D. For example "-1,234.5D2" becomes
// "-1234.5e2", which is -123450.
bool ParseNumber(const std::string& text, double& out) {
    std::string s = trimBlanks(text);
    if (s.empty()) return false;
    // Radix text yields the literal's integer, so "&HFFFF" reads as -1; "&H" alone is too short
    // and falls through to the decimal path, which then fails on '&'.
    if (s[0] == '&' && s.size() > 2) {
        char k = char(std::tolower(static_cast<unsigned char>(s[1])));
        int radix = k == 'h' ? 16 : k == 'o' ? 8 : 0;
        if (!radix) return false;
        Value v = ParseRadixLiteral(s.substr(2), radix);
        if (v.isEmpty()) return false;
        out = double(v.integer());
        return true;
    }
    size_t i = 0;
    std::string clean;
    // Only one sign is taken, and blanks between it and the digits are skipped.
    if (s[i] == '+' || s[i] == '-') clean += s[i++];
    while (i < s.size() && (s[i] == ' '))
        ++i;
    bool digits = false;
    while (i < s.size() && (std::isdigit(static_cast<unsigned char>(s[i])) || s[i] == ',')) {
        if (s[i] != ',') {
            clean += s[i];
            digits = true;
        } else if (!digits) {
            return false;
        }
        ++i;
    }
    // Both ".5" and "5." are accepted: either side of the point can supply the digits.
    if (i < s.size() && s[i] == '.') {
        clean += s[i++];
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) {
            clean += s[i++];
            digits = true;
        }
    }
    // A sign or a point with no digit, such as "-" or ".", is not a number.
    if (!digits) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E' || s[i] == 'd' || s[i] == 'D')) {
        // The d/D exponent letter is rewritten as 'e' so strtod reads it.
        clean += 'e';
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) clean += s[i++];
        bool expDigits = false;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) {
            clean += s[i++];
            expDigits = true;
        }
        if (!expDigits) return false;
    }
    // Any character left over, such as in "12abc", rejects the whole text.
    if (i != s.size()) return false;
    double d = std::strtod(clean.c_str(), nullptr);
    if (!std::isfinite(d)) return false;
    out = d;
    return true;
}

// %G with 15 significant digits drops trailing zeros and switches to exponent form at 1e15
// ("1E+15"); 0.1+0.2 prints as "0.3". Testing zero first also keeps -0 from printing as "-0".
std::string FormatDouble(double d) {
    if (d == 0) return "0";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15G", d);
    return buf;
}

// The same as FormatDouble, but with the 7 significant digits a Single holds.
std::string FormatSingle(float f) {
    if (f == 0) return "0";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.7G", double(f));
    return buf;
}

// The value is scaled by 10000. The magnitude is taken in unsigned arithmetic so the most negative
// value negates without overflow. For example -12345 gives "1" and fraction "2345", so "-1.2345";
// 15000 gives "1.5" once "5000" loses its trailing zeros.
std::string FormatCurrency(int64_t scaled) {
    bool neg = scaled < 0;
    uint64_t mag = neg ? uint64_t(0) - uint64_t(scaled) : uint64_t(scaled);
    std::string s = std::to_string(mag / 10000);
    uint64_t frac = mag % 10000;
    if (frac) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "%04u", unsigned(frac));
        std::string f = buf;
        while (!f.empty() && f.back() == '0')
            f.pop_back();
        s += "." + f;
    }
    return neg ? "-" + s : s;
}

// Non-objects come back unchanged. An object is asked for its default member with no arguments,
// repeatedly, until the result is no longer an object. A null object raises 91, a tenth level
// raises 438, and so does a missing default member; other failures pass their exception info to
// RaiseFromInvoke.
Value DefaultValue(const Value& v) {
    Value cur = v;
    for (int depth = 0; cur.type() == VT_DISPATCH; ++depth) {
        if (!cur.dispatch()) Raise(91);
        if (depth > 8) Raise(438);
        std::vector<Value> args;
        Value r;
        ExcepInfo ex;
        HRESULT hr = cur.dispatch()->Invoke(DISPID_VALUE, DISPATCH_PROPERTYGET | DISPATCH_METHOD,
                                            args, &r, &ex);
        if (FAILED(hr)) {
            if (hr == DISP_E_MEMBERNOTFOUND || hr == DISP_E_UNKNOWNNAME) Raise(438);
            RaiseFromInvoke(hr, ex);
        }
        cur = std::move(r);
    }
    return cur;
}

double ToDouble(const Value& in) {
    // An object is reduced to its default value first; every conversion below follows this same
    // pattern.
    const Value& v = in.type() == VT_DISPATCH ? DefaultValue(in) : in;
    switch (v.type()) {
    case VT_EMPTY:
        return 0;
    case VT_NULL:
        // Null raises error 94, whereas Empty converts to 0.
        Raise(94);
    case VT_BOOL:
        // True is -1, as in VBScript arithmetic.
        return v.boolean() ? -1 : 0;
    case VT_UI1:
    case VT_I2:
    case VT_I4:
        return double(v.integer());
    case VT_CY:
        // Currency holds the value times 10000, so 15000 is 1.5.
        return double(v.integer()) / 10000.0;
    case VT_R4:
    case VT_R8:
    case VT_DATE:
        return v.real();
    case VT_BSTR: {
        double d;
        // Only numeric text is accepted; date text here is a type mismatch.
        if (ParseNumber(v.str(), d)) return d;
        typeMismatch();
    }
    default:
        typeMismatch();
    }
}

float ToSingle(const Value& v) {
    double d = ToDouble(v);
    // Checked before narrowing, so 1e39 raises error 6 instead of becoming infinity.
    if (std::fabs(d) > FLT_MAX) Raise(6);
    return float(d);
}

namespace {
// Integer subtypes are range-checked exactly, without passing through double. True is -1, so it
// raises error 6 for Byte (lo 0). Anything else is rounded half to even and then checked:
// ToInteger("2.5") is 2, and ToByte(255.5) rounds to 256 and raises error 6.
int64_t toRoundedInteger(const Value& in, int64_t lo, int64_t hi) {
    const Value& v = in.type() == VT_DISPATCH ? DefaultValue(in) : in;
    switch (v.type()) {
    case VT_UI1:
    case VT_I2:
    case VT_I4:
        if (v.integer() < lo || v.integer() > hi) Raise(6);
        return v.integer();
    case VT_BOOL:
        if (v.boolean() && lo > -1) Raise(6);
        return v.boolean() ? -1 : 0;
    default:
        break;
    }
    double d = RoundHalfEven(ToDouble(v));
    // Written as a negated range test so that a NaN, which compares false, also raises.
    if (!(d >= double(lo) && d <= double(hi))) Raise(6);
    return int64_t(d);
}
} // namespace

int32_t ToLong(const Value& v) {
    return int32_t(toRoundedInteger(v, INT32_MIN, INT32_MAX));
}

int16_t ToInteger(const Value& v) {
    return int16_t(toRoundedInteger(v, INT16_MIN, INT16_MAX));
}

uint8_t ToByte(const Value& v) {
    return uint8_t(toRoundedInteger(v, 0, 255));
}

int64_t ToCurrency(const Value& in) {
    const Value& v = in.type() == VT_DISPATCH ? DefaultValue(in) : in;
    if (v.type() == VT_CY) return v.integer();
    // Integer subtypes are scaled exactly. Others are rounded half to even at the fourth decimal:
    // 1.23456 becomes 12345.6, then 12346, which is 1.2346.
    if (v.type() == VT_I2 || v.type() == VT_I4 || v.type() == VT_UI1) return v.integer() * 10000;
    double d = RoundHalfEven(ToDouble(v) * 10000.0);
    // A scaled magnitude at or past the bound raises error 6 before the cast to int64_t.
    if (!(std::fabs(d) < 9.2233720368547758e18)) Raise(6);
    return int64_t(d);
}

// Strings may be "true" or "false" in any case, bare or between # signs, after blank trimming, or
// any number (non-zero is true). Other numeric subtypes are true when non-zero.
bool ToBool(const Value& in) {
    const Value& v = in.type() == VT_DISPATCH ? DefaultValue(in) : in;
    switch (v.type()) {
    case VT_EMPTY:
        return false;
    case VT_NULL:
        Raise(94);
    case VT_BOOL:
        return v.boolean();
    case VT_BSTR: {
        std::string s = trimBlanks(v.str());
        // "#TRUE#" and "#FALSE#" are how Booleans read back from files.
        if (ieq(s, "true") || ieq(s, "#true#")) return true;
        if (ieq(s, "false") || ieq(s, "#false#")) return false;
        double d;
        if (ParseNumber(s, d)) return d != 0;
        typeMismatch();
    }
    default:
        return ToDouble(v) != 0;
    }
}

// Null, whether given directly or as an object's default value, is false here instead of raising
// error 94.
bool ToCondition(const Value& v) {
    if (v.isNull()) return false;
    if (v.type() == VT_DISPATCH) {
        Value d = DefaultValue(v);
        return d.isNull() ? false : ToBool(d);
    }
    return ToBool(v);
}

// Text is tried as date text first, then as a number inside the valid date range; out-of-range or
// unreadable text is a type mismatch, while out-of-range non-text values raise error 6.
double ToDate(const Value& in) {
    const Value& v = in.type() == VT_DISPATCH ? DefaultValue(in) : in;
    double d;
    switch (v.type()) {
    case VT_DATE:
        return v.real();
    case VT_NULL:
        Raise(94);
    case VT_BSTR:
        if (ParseDate(v.str(), d)) return d;
        if (ParseNumber(v.str(), d) && IsValidDate(d)) return d;
        typeMismatch();
    default:
        d = ToDouble(v);
        if (!IsValidDate(d)) Raise(6);
        return d;
    }
}

// Empty gives "" and Null raises error 94. Singles are printed with 7 digits, so 0.1f shows as
// "0.1". An Error value shows only the low 16 bits of its code.
std::string ToStr(const Value& in) {
    const Value& v = in.type() == VT_DISPATCH ? DefaultValue(in) : in;
    switch (v.type()) {
    case VT_EMPTY:
        return {};
    case VT_NULL:
        Raise(94);
    case VT_BOOL:
        return v.boolean() ? "True" : "False";
    case VT_UI1:
    case VT_I2:
    case VT_I4:
        return std::to_string(v.integer());
    case VT_R4:
        return FormatSingle(float(v.real()));
    case VT_R8:
        return FormatDouble(v.real());
    case VT_CY:
        return FormatCurrency(v.integer());
    case VT_DATE:
        return FormatDate(v.real());
    case VT_BSTR:
        return v.str();
    case VT_ERROR:
        // Keeps only the low 16 bits of the stored code, printed as a non-negative number.
        return "Error " + std::to_string(v.integer() & 0xFFFF);
    default:
        typeMismatch();
    }
}

} // namespace wdl::vbs
