// VBScript value semantics on Variants: the conversions every built-in and
// the interpreter share, and the operators of the language. All of them raise
// ScriptError with the VBScript error number where VBScript fails (13 Type
// mismatch, 6 Overflow, 94 Invalid use of Null, 11 Division by zero...).
//
// Objects met as operands are read through their default member (DISPID 0),
// as VBScript does: `m & ""` gives a Match's Value.
#pragma once

#include "scripthost/vbscript/builtin.h"
#include "scripthost/vbscript/datetime.h"

#include <cstdint>
#include <optional>
#include <string>

namespace wdl::vbs {

using automation::VarType;

// ---- conversions --------------------------------------------------------

// The value of an object's default member; other values come back as they
// are. Nothing raises 91, an object without default member 438.
Value DefaultValue(const Value& v);

double ToDouble(const Value& v);
float ToSingle(const Value& v);
int32_t ToLong(const Value& v);     // rounds half to even; 6 outside Long
int16_t ToInteger(const Value& v);  // rounds half to even; 6 outside Integer
uint8_t ToByte(const Value& v);     // rounds half to even; 6 outside 0..255
int64_t ToCurrency(const Value& v); // scaled by 10000, rounded half to even
bool ToBool(const Value& v);        // numbers: non-zero; strings "True"/"False" or numeric
double ToDate(const Value& v);      // OLE date; strings parsed as dates, 13 when not one
std::string ToStr(const Value& v);  // Empty ""; Null raises 94

// The condition of If/While/Do: like ToBool, but Null counts as False.
bool ToCondition(const Value& v);

// Typed constructors for the results of conversions.
inline Value MakeInteger(int16_t i) {
    return Value(i);
}
inline Value MakeLong(int32_t i) {
    return Value(i);
}
inline Value MakeBool(bool b) {
    return Value(b);
}

// Parses a number the way CDbl and the arithmetic operators read strings:
// blanks around it, sign, digits with "," as thousands separator, decimal
// point, exponent (E or D), or &H / &O notation. False when it is not a number.
bool ParseNumber(const std::string& s, double& out);
// Parses the digits after "&H" or "&O" in source text or strings: up to four
// hex digits (six octal) give an Integer (so &HFFFF is -1), more a Long,
// beyond 32 bits nothing. Returns Empty when the text is not valid.
Value ParseRadixLiteral(const std::string& digits, int radix);

// Numbers as CStr writes them: up to 15 significant digits for Double (7 for
// Single), scientific notation from 1E+15 and below 1E-04 ("1.5E-05").
std::string FormatDouble(double d);
std::string FormatSingle(float f);
std::string FormatCurrency(int64_t scaled);

// Strict classification used by IsNumeric and the comparison rules.
bool IsNumericType(uint16_t vt); // Byte, Integer, Long, Single, Double, Currency, Boolean, Date

// Rounds half to even; the rule of CInt, CLng and the integer operators.
double RoundHalfEven(double d);

// ---- operators ----------------------------------------------------------

Value OpAdd(const Value& a, const Value& b);
Value OpSub(const Value& a, const Value& b);
Value OpMul(const Value& a, const Value& b);
Value OpDiv(const Value& a, const Value& b);
Value OpIntDiv(const Value& a, const Value& b);
Value OpMod(const Value& a, const Value& b);
Value OpPow(const Value& a, const Value& b);
Value OpNeg(const Value& a);
Value OpConcat(const Value& a, const Value& b);

Value OpNot(const Value& a);
Value OpAnd(const Value& a, const Value& b);
Value OpOr(const Value& a, const Value& b);
Value OpXor(const Value& a, const Value& b);
Value OpEqv(const Value& a, const Value& b);
Value OpImp(const Value& a, const Value& b);

// String comparison modes (vbBinaryCompare, vbTextCompare).
enum CompareMode : int { kBinaryCompare = 0, kTextCompare = 1 };

// Three-way comparison with the VBScript rules: numbers numerically, strings
// by character codes (or without regard to case in text mode), Empty as 0 or
// "" to match the other side, a number always below a string - unless
// `numericLiteral` says one side is a numeric constant of the source, in which
// case the string side is read as a number (13 when it is not one). Nothing
// (nullopt) when either side is Null.
std::optional<int> Compare(const Value& a, const Value& b, int mode = kBinaryCompare,
                           bool numericLiteral = false);

// The comparison operators; Null when either side is Null.
Value OpEq(const Value& a, const Value& b, int mode = kBinaryCompare, bool numericLiteral = false);
Value OpNe(const Value& a, const Value& b, int mode = kBinaryCompare, bool numericLiteral = false);
Value OpLt(const Value& a, const Value& b, int mode = kBinaryCompare, bool numericLiteral = false);
Value OpLe(const Value& a, const Value& b, int mode = kBinaryCompare, bool numericLiteral = false);
Value OpGt(const Value& a, const Value& b, int mode = kBinaryCompare, bool numericLiteral = false);
Value OpGe(const Value& a, const Value& b, int mode = kBinaryCompare, bool numericLiteral = false);

// `a Is b`: both must be objects (Nothing included), else 424.
bool OpIs(const Value& a, const Value& b);

// Comparing two strings as StrComp, InStr and Select Case do.
int CompareStrings(const std::string& a, const std::string& b, int mode);

// ---- errors from objects ------------------------------------------------

// The VBScript error number for a failed dispatch call: 0x800Axxxx codes
// carry the number in their low word, DISP_E_* map to 438, 13, 450, 9...
int32_t ErrorNumberFromHresult(automation::HRESULT hr);
// Raises the error of a failed Invoke, keeping the object's source and
// description when it gave them.
[[noreturn]] void RaiseFromInvoke(automation::HRESULT hr, const automation::ExcepInfo& ex);

// The HRESULT an object reports for a VBScript error number (0x800A0000 | n);
// numbers that already are failure codes stay as they are.
constexpr automation::HRESULT HresultFromError(int32_t number) {
    if (number < 0) return number;
    return automation::HRESULT(0x800A0000u | uint32_t(number & 0xFFFF));
}

} // namespace wdl::vbs
