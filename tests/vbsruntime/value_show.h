// Writes a Variant as "Subtype:text" so that tables of expected results read
// plainly: "Integer:3", "Double:2.5", "String:ab", "Null", "Error 13".
#pragma once

#include "scripthost/vbscript/operators.h"

#include <functional>
#include <string>

namespace wdl::vbs::test {

// Maps the Variant type tag to the subtype names the expected strings use; a tag with no case
// shows as "Array" when the value is an array and otherwise as "Other".
inline std::string SubtypeName(const Value& v) {
    using namespace automation;
    switch (v.type()) {
    case VT_EMPTY:
        return "Empty";
    case VT_NULL:
        return "Null";
    case VT_I2:
        return "Integer";
    case VT_I4:
        return "Long";
    case VT_R4:
        return "Single";
    case VT_R8:
        return "Double";
    case VT_CY:
        return "Currency";
    case VT_DATE:
        return "Date";
    case VT_BSTR:
        return "String";
    case VT_DISPATCH:
        return "Object";
    case VT_BOOL:
        return "Boolean";
    case VT_UI1:
        return "Byte";
    default:
        return v.isArray() ? "Array" : "Other";
    }
}

// Empty, Null, arrays and objects show only their subtype, with no ":text" part, so ToStr is
// called only for scalar values.
inline std::string Show(const Value& v) {
    if (v.isEmpty() || v.isNull()) return SubtypeName(v);
    if (v.isArray() || v.isObject()) return SubtypeName(v);
    return SubtypeName(v) + ":" + ToStr(v);
}

// Runs f and shows its result, or "Error n" when it raises.
inline std::string Eval(const std::function<Value()>& f) {
    // Only ScriptError is turned into text; any other exception propagates and fails the test.
    try {
        return Show(f());
    } catch (const ScriptError& e) {
        return "Error " + std::to_string(e.number);
    }
}

inline Value I(int16_t v) {
    return Value(v);
}
inline Value L(int32_t v) {
    return Value(v);
}
inline Value D(double v) {
    return Value(v);
}
inline Value S(const char* v) {
    return Value(v);
}
inline Value B(bool v) {
    return Value(v);
}
inline Value Y(uint8_t v) {
    return Value::Byte(v);
}
// Currency is built from its integer count of ten-thousandths, so 1.25 becomes 12500; the cast
// truncates digits beyond the fourth decimal place.
inline Value C(double v) {
    return Value::Currency(int64_t(v * 10000));
}
// A default-constructed Value, which the tables treat as Empty.
inline Value E() {
    return Value();
}
inline Value N() {
    return Value::Null();
}

} // namespace wdl::vbs::test
