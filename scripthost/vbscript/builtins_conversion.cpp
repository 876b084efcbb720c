// Conversion functions and type tests.
#include "scripthost/vbscript/builtin_args.h"

#include <cmath>

namespace wdl::vbs {

using namespace automation;

namespace {

// The conversion functions refuse Null (94) but take Empty as 0 or "".
Value Arg0(BuiltinCall& c) {
    // ArgValue reads an object through its default member, so CStr(obj) converts that member's
    // value.
    Value v = ArgValue(c, 0);
    if (v.isNull()) Raise(94);
    return v;
}

Value CBool(BuiltinCall& c) {
    return Value(ToBool(Arg0(c)));
}
Value CByte(BuiltinCall& c) {
    // True is all bits set: 255 as a Byte.
    if (c.args[0].type() == VT_BOOL) return Value::Byte(c.args[0].boolean() ? 255 : 0);
    return Value::Byte(ToByte(Arg0(c)));
}
Value CCur(BuiltinCall& c) {
    return Value::Currency(ToCurrency(Arg0(c)));
}
Value CDate(BuiltinCall& c) {
    return Value::Date(ToDate(Arg0(c)));
}
Value CDbl(BuiltinCall& c) {
    return Value(ToDouble(Arg0(c)));
}
Value CInt(BuiltinCall& c) {
    return Value(ToInteger(Arg0(c)));
}
Value CLng(BuiltinCall& c) {
    return Value(ToLong(Arg0(c)));
}
Value CSng(BuiltinCall& c) {
    return Value(ToSingle(Arg0(c)));
}
Value CStr(BuiltinCall& c) {
    return Value(ToStr(Arg0(c)));
}

// Hex and Oct write Integers (and Bytes, Booleans) in 16 bits, everything
// else as a Long in 32 bits: Hex(-1) is "FFFF".
Value Radix(BuiltinCall& c, int radix) {
    // Null passes through unchanged here, whereas the C* conversions raise 94. Empty gives "0".
    Value v = ArgValue(c, 0);
    if (v.isNull()) return v;
    uint32_t bits;
    switch (v.type()) {
    case VT_EMPTY:
        bits = 0;
        break;
    case VT_UI1:
    case VT_I2:
    case VT_BOOL:
        // Only 16 bits are kept: an Integer -1 becomes 0xFFFF and prints "FFFF", while a Long -1
        // prints "FFFFFFFF". A 32-bit value is at most 11 octal digits, so buf is large enough.
        bits = uint16_t(ToInteger(v));
        break;
    default:
        bits = uint32_t(ToLong(v));
    }
    char buf[16];
    std::snprintf(buf, sizeof buf, radix == 16 ? "%X" : "%o", bits);
    return Value(buf);
}

Value Hex(BuiltinCall& c) {
    return Radix(c, 16);
}
Value Oct(BuiltinCall& c) {
    return Radix(c, 8);
}

// Only the array flag is tested, so an array variable with no storage also counts as an array.
Value IsArray(BuiltinCall& c) {
    return Value(HasArg(c, 0) && c.args[0].isArray());
}

Value IsDate(BuiltinCall& c) {
    // An object is never a date; its default member is not read. A number other than a Date, such
    // as IsDate(5), is False. Only Date values and strings that ParseDate accepts count.
    if (c.args[0].isObject()) return Value(false);
    Value v = ArgValue(c, 0);
    if (v.type() == VT_DATE) return Value(true);
    double d;
    return Value(v.isString() && ParseDate(v.str(), d));
}

Value IsEmpty(BuiltinCall& c) {
    // The raw argument is tested, so an object whose default value is Empty is not Empty. An
    // omitted argument gives False.
    return Value(HasArg(c, 0) && c.args[0].isEmpty());
}

Value IsNull(BuiltinCall& c) {
    return Value(HasArg(c, 0) && c.args[0].isNull());
}

bool NumericValue(const Value& v) {
    double d;
    if (v.isString()) return ParseNumber(v.str(), d);
    // Empty counts as numeric, while Date is excluded even though its type is numeric. Strings
    // count when ParseNumber accepts them.
    return v.isEmpty() || (IsNumericType(v.type()) && v.type() != VT_DATE);
}

Value IsNumeric(BuiltinCall& c) {
    if (!HasArg(c, 0)) return Value(false);
    const Value& raw = c.args[0];
    if (!raw.isObject()) return Value(NumericValue(raw));
    // Nothing gives False. An error from reading the default member is caught and also gives
    // False, so IsNumeric never raises for an object.
    if (!raw.dispatch()) return Value(false);
    try {
        return Value(NumericValue(DefaultValue(raw)));
    } catch (const ScriptError&) {
        return Value(false);
    }
}

Value IsObject(BuiltinCall& c) {
    return Value(HasArg(c, 0) && c.args[0].isObject());
}

Value TypeName(BuiltinCall& c) {
    const Value& v = c.args[0];
    // Arrays are answered before the switch, whatever their elements, because only the array flag
    // is checked.
    if (v.isArray()) return Value("Variant()");
    switch (v.type()) {
    case VT_EMPTY:
        return Value("Empty");
    case VT_NULL:
        return Value("Null");
    case VT_I2:
        return Value("Integer");
    case VT_I4:
        return Value("Long");
    case VT_R4:
        return Value("Single");
    case VT_R8:
        return Value("Double");
    case VT_CY:
        return Value("Currency");
    case VT_DATE:
        return Value("Date");
    case VT_BSTR:
        return Value("String");
    case VT_BOOL:
        return Value("Boolean");
    case VT_UI1:
        return Value("Byte");
    case VT_ERROR:
        return Value("Error");
    case VT_DISPATCH:
        if (!v.dispatch()) return Value("Nothing");
        // A live object names its own type. A null dispatch is reported as "Nothing".
        return Value(v.dispatch()->TypeName());
    default:
        return Value("Unknown");
    }
}

Value VarType(BuiltinCall& c) {
    const Value& v = c.args[0];
    // Arrays report VT_ARRAY | VT_VARIANT, which is 8204, as an Integer.
    if (v.isArray()) return Value(int16_t(VT_ARRAY | VT_VARIANT));
    return Value(int16_t(v.type()));
}

// Each entry takes exactly one argument.
const BuiltinDef kConversions[] = {
    {"CBool", 1, 1, CBool},       {"CByte", 1, 1, CByte},
    {"CCur", 1, 1, CCur},         {"CDate", 1, 1, CDate},
    {"CDbl", 1, 1, CDbl},         {"CInt", 1, 1, CInt},
    {"CLng", 1, 1, CLng},         {"CSng", 1, 1, CSng},
    {"CStr", 1, 1, CStr},         {"Hex", 1, 1, Hex},
    {"Oct", 1, 1, Oct},           {"IsArray", 1, 1, IsArray},
    {"IsDate", 1, 1, IsDate},     {"IsEmpty", 1, 1, IsEmpty},
    {"IsNull", 1, 1, IsNull},     {"IsNumeric", 1, 1, IsNumeric},
    {"IsObject", 1, 1, IsObject}, {"TypeName", 1, 1, TypeName},
    {"VarType", 1, 1, VarType},
};

} // namespace

std::span<const BuiltinDef> ConversionBuiltins() {
    return kConversions;
}

} // namespace wdl::vbs
