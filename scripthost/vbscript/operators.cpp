// The arithmetic, string, logical and comparison operators of VBScript.
//
// Arithmetic works on a ranking of numeric subtypes, Byte < Integer < Long <
// Single < Double < Currency, with Date beside them: the result takes the
// higher operand's subtype (Single with Long gives Double), and an integer
// result that leaves its range moves up (Byte -> Integer -> Long -> Double)
// instead of failing. Strings in arithmetic are read as Doubles, Booleans
// count as Integers, Empty takes the other operand's subtype, Null wins.
#include "scripthost/vbscript/operators.h"

#include "scripthost/vbscript/unicode_text.h"

#include <cctype>
#include <cfloat>
#include <climits>
#include <cmath>

namespace wdl::vbs {

using namespace automation;

namespace {

// The enumerator order is the ranking used by resultKind, fitInteger and integerOperands, which
// compare kinds with < and >, so reordering changes results.
enum class K { Byte, Integer, Long, Single, Double, Currency, Date };

// The field in use depends on k: Currency 1.5 is stored in i as 15000.
struct Num {
    K k;
    int64_t i = 0; // Byte, Integer, Long; Currency scaled by 10000
    double d = 0;  // Single, Double, Date
};

bool isIntKind(K k) {
    return k == K::Byte || k == K::Integer || k == K::Long;
}

double asDouble(const Num& n) {
    if (isIntKind(n.k)) return double(n.i);
    if (n.k == K::Currency) return double(n.i) / 10000.0;
    return n.d;
}

// Objects are replaced by their default value and arrays raise 13, so the operators below see only
// plain values.
Value deref(const Value& v) {
    if (v.type() == VT_DISPATCH) return DefaultValue(v);
    if (v.isArray()) Raise(13);
    return v;
}

// Reads a non-Null, non-Empty operand as a number.
Num toNum(const Value& v) {
    switch (v.type()) {
    case VT_UI1:
        return {K::Byte, v.integer()};
    case VT_BOOL:
        return {K::Integer, v.boolean() ? -1 : 0};
    case VT_I2:
        return {K::Integer, v.integer()};
    case VT_I4:
        return {K::Long, v.integer()};
    case VT_R4:
        return {K::Single, 0, v.real()};
    case VT_R8:
        return {K::Double, 0, v.real()};
    case VT_CY:
        return {K::Currency, v.integer()};
    case VT_DATE:
        return {K::Date, 0, v.real()};
    case VT_BSTR:
        return {K::Double, 0, ToDouble(v)};
    default:
        Raise(13);
    }
}

// Both operands as numbers; Empty takes the other side's subtype (Integer
// when both are Empty).
void operands(const Value& a, const Value& b, Num& x, Num& y) {
    // Empty with Empty is Integer 0 on both sides.
    if (a.isEmpty() && b.isEmpty()) {
        x = y = {K::Integer, 0};
        return;
    }
    if (!a.isEmpty()) x = toNum(a);
    if (!b.isEmpty()) y = toNum(b);
    if (a.isEmpty()) x = Num{y.k == K::Byte ? K::Byte : (y.k == K::Date ? K::Integer : y.k)};
    if (b.isEmpty()) y = Num{x.k == K::Byte ? K::Byte : (x.k == K::Date ? K::Integer : x.k)};
}

K resultKind(K a, K b) {
    // Date outranks everything. Single with Long goes to Double, since a Single has fewer mantissa
    // bits than a Long has value bits.
    if (a == K::Date || b == K::Date) return K::Date;
    if ((a == K::Single && b == K::Long) || (a == K::Long && b == K::Single)) return K::Double;
    return a > b ? a : b;
}

// An integer result in the smallest subtype at or above `k` that holds it.
Value fitInteger(K k, int64_t r) {
    // For example, Byte 200 + 100 gives Integer 300, Integer 32767 + 1 gives Long 32768, and Byte
    // 1 - 2 gives Integer -1. A sum past Long becomes a Double.
    if (k == K::Byte && r >= 0 && r <= 255) return Value::Byte(uint8_t(r));
    if (k <= K::Integer && r >= INT16_MIN && r <= INT16_MAX) return Value(int16_t(r));
    if (r >= INT32_MIN && r <= INT32_MAX) return Value(int32_t(r));
    return Value(double(r));
}

Value checkedDouble(double r) {
    // An infinite or NaN result raises 6.
    if (!std::isfinite(r)) Raise(6);
    return Value(r);
}

int64_t asCurrency(const Num& n) {
    if (n.k == K::Currency) return n.i;
    if (isIntKind(n.k)) return n.i * 10000;
    // Rounds half to even at four decimals. The negated < check makes NaN raise 6 as well as
    // magnitudes of 2^63 or more.
    double d = RoundHalfEven(n.d * 10000.0);
    if (!(std::fabs(d) < 9.2233720368547758e18)) Raise(6);
    return int64_t(d);
}

enum class Arith { Add, Sub, Mul };

Value arith(Arith op, const Value& a0, const Value& b0) {
    Value a = deref(a0), b = deref(b0);
    if (a.isNull() || b.isNull()) return Value::Null();
    Num x, y;
    operands(a, b, x, y);
    K k = resultKind(x.k, y.k);
    // Adding to a date or subtracting from one gives a Date, which is range-checked. Date minus
    // Date and any product give a plain Double.
    if (k == K::Date) {
        double r = op == Arith::Add   ? asDouble(x) + asDouble(y)
                   : op == Arith::Sub ? asDouble(x) - asDouble(y)
                                      : asDouble(x) * asDouble(y);
        if (op == Arith::Mul || (op == Arith::Sub && x.k == K::Date && y.k == K::Date))
            return checkedDouble(r);
        if (!IsValidDate(r)) Raise(6);
        return Value::Date(r);
    }
    if (isIntKind(k)) {
        // The operands are at most 32-bit, so the sum or product fits in int64 before fitInteger
        // narrows it.
        int64_t r = op == Arith::Add ? x.i + y.i : op == Arith::Sub ? x.i - y.i : x.i * y.i;
        return fitInteger(k, r);
    }
    if (k == K::Currency) {
        int64_t p = asCurrency(x), q = asCurrency(y), r;
        // The product of two scaled values carries a scale of 10^8, so it is divided by 10000 with
        // half-to-even rounding in 128 bits. For example, 0.0003 * 0.5 gives m = 15000, quo = 1
        // and rem = 5000, and the odd quotient rounds up to 2, that is 0.0002.
        if (op == Arith::Mul) {
            __int128 m = __int128(p) * q;
            __int128 quo = m / 10000, rem = m % 10000;
            if (rem < 0) rem = -rem;
            if (rem > 5000 || (rem == 5000 && (quo & 1))) quo += m < 0 ? -1 : 1;
            if (quo > INT64_MAX || quo < INT64_MIN) Raise(6);
            r = int64_t(quo);
        } else if (op == Arith::Add ? __builtin_add_overflow(p, q, &r)
                                    : __builtin_sub_overflow(p, q, &r)) {
            Raise(6);
        }
        return Value::Currency(r);
    }
    double r = op == Arith::Add   ? asDouble(x) + asDouble(y)
               : op == Arith::Sub ? asDouble(x) - asDouble(y)
                                  : asDouble(x) * asDouble(y);
    // A Single result stays Single while it fits a float; otherwise it goes on as a Double.
    if (k == K::Single && std::fabs(r) <= FLT_MAX) return Value(float(r));
    return checkedDouble(r);
}

// Integer operands of \ and Mod: Byte if both are Bytes, Integer if neither
// needs more, else Long.
void integerOperands(const Value& a, const Value& b, K& k, int64_t& x, int64_t& y) {
    // Booleans, Empty and Integers count as Integer, Bytes as Byte, and everything else, including
    // strings and Doubles, as Long.
    auto kindOf = [](const Value& v) {
        switch (v.type()) {
        case VT_UI1:
            return K::Byte;
        case VT_EMPTY:
        case VT_BOOL:
        case VT_I2:
            return K::Integer;
        default:
            return K::Long;
        }
    };
    K ka = kindOf(a), kb = kindOf(b);
    if (a.isEmpty()) ka = kb == K::Byte ? K::Byte : K::Integer;
    if (b.isEmpty()) kb = ka == K::Byte ? K::Byte : K::Integer;
    k = ka > kb ? ka : kb;
    x = ToLong(a);
    y = ToLong(b);
}

// The integer operand of the logical operators, with its subtype.
struct Bits {
    K k; // Byte, Integer, Long; Boolean is tracked separately
    bool boolean;
    int64_t v;
};

// A string that does not parse as a number is read as a Boolean and flagged, so "True" And "False"
// gives a Boolean. A numeric string is read as a Long.
Bits toBits(const Value& v) {
    switch (v.type()) {
    case VT_BOOL:
        return {K::Integer, true, v.boolean() ? -1 : 0};
    case VT_EMPTY:
        return {K::Integer, false, 0};
    case VT_UI1:
        return {K::Byte, false, v.integer()};
    case VT_I2:
        return {K::Integer, false, v.integer()};
    case VT_BSTR: {
        const std::string& s = v.str();
        double d;
        if (!ParseNumber(s, d)) return {K::Integer, true, ToBool(v) ? -1 : 0};
        return {K::Long, false, ToLong(v)};
    }
    default:
        return {K::Long, false, ToLong(v)};
    }
}

// Two Boolean operands give a Boolean. Otherwise the wider kind is kept and the result is cut to
// it: Not of Byte 0 gives 255, and Not of Integer 0 gives -1.
Value makeBits(const Bits& a, const Bits& b, int64_t r) {
    if (a.boolean && b.boolean) return Value(r != 0);
    K k = a.k > b.k ? a.k : b.k;
    if (k == K::Byte) return Value::Byte(uint8_t(r & 0xFF));
    if (k == K::Integer) return Value(int16_t(r));
    return Value(int32_t(r));
}

enum class Logic { And, Or, Xor, Eqv, Imp };

int64_t applyLogic(Logic op, int64_t x, int64_t y) {
    switch (op) {
    case Logic::And:
        return x & y;
    case Logic::Or:
        return x | y;
    case Logic::Xor:
        return x ^ y;
    case Logic::Eqv:
        return ~(x ^ y);
    case Logic::Imp:
        return ~x | y;
    }
    return 0;
}

Value logic(Logic op, const Value& a0, const Value& b0) {
    Value a = deref(a0), b = deref(b0);
    if (a.isNull() && b.isNull()) return Value::Null();
    // The result is known only when the other operand alone decides it: 0 And Null is 0, True Or
    // Null is True, False Imp Null is True, and Null Imp True is True. For a Byte, 255 counts as
    // all bits set. Xor and Eqv with Null are always Null.
    if (a.isNull() || b.isNull()) {
        // Null stands for an unknown value: the result is known only when the
        // other side decides it alone.
        bool nullLeft = a.isNull();
        Bits o = toBits(nullLeft ? b : a);
        // The known result takes the subtype of the non-Null operand.
        auto known = [&](int64_t r) { return makeBits(o, o, r); };
        switch (op) {
        case Logic::And:
            if (o.v == 0) return known(0);
            break;
        case Logic::Or:
            if (o.v == -1 || (o.k == K::Byte && o.v == 255)) return known(o.v);
            break;
        case Logic::Imp:
            if (!nullLeft && o.v == 0) return known(-1);
            if (nullLeft && (o.v == -1 || (o.k == K::Byte && o.v == 255))) return known(o.v);
            break;
        default:
            break;
        }
        return Value::Null();
    }
    Bits x = toBits(a), y = toBits(b);
    return makeBits(x, y, applyLogic(op, x.v, y.v));
}

// The argument is an unsigned char so that bytes of 0x80 and above never reach tolower as negative
// values.
int lowerChar(unsigned char c) {
    return std::tolower(c);
}

} // namespace

Value OpAdd(const Value& a0, const Value& b0) {
    Value a = deref(a0), b = deref(b0);
    if (a.isNull() || b.isNull()) return Value::Null();
    // Only two strings concatenate. A string with Empty returns the string, and a string with a
    // number is added as a Double, so "1" + 2 gives 3.
    if (a.isString() && b.isString()) return Value(a.str() + b.str());
    if (a.isString() && b.isEmpty()) return a;
    if (b.isString() && a.isEmpty()) return b;
    return arith(Arith::Add, a, b);
}

Value OpSub(const Value& a, const Value& b) {
    return arith(Arith::Sub, a, b);
}

Value OpMul(const Value& a, const Value& b) {
    return arith(Arith::Mul, a, b);
}

Value OpDiv(const Value& a0, const Value& b0) {
    Value a = deref(a0), b = deref(b0);
    if (a.isNull() || b.isNull()) return Value::Null();
    double x = ToDouble(a), y = ToDouble(b);
    // 0/0 raises 6 and any other division by zero raises 11; the result is always a Double.
    if (y == 0) Raise(x == 0 ? 6 : 11);
    return checkedDouble(x / y);
}

Value OpIntDiv(const Value& a0, const Value& b0) {
    Value a = deref(a0), b = deref(b0);
    if (a.isNull() || b.isNull()) return Value::Null();
    K k;
    int64_t x, y;
    integerOperands(a, b, k, x, y);
    if (y == 0) Raise(11);
    int64_t r = x / y;
    if (r > INT32_MAX) Raise(6);
    return fitInteger(k, r);
}

Value OpMod(const Value& a0, const Value& b0) {
    Value a = deref(a0), b = deref(b0);
    if (a.isNull() || b.isNull()) return Value::Null();
    K k;
    int64_t x, y;
    integerOperands(a, b, k, x, y);
    if (y == 0) Raise(11);
    // The result takes the sign of the dividend, so -7 Mod 3 gives -1.
    return fitInteger(k, x % y);
}

Value OpPow(const Value& a0, const Value& b0) {
    Value a = deref(a0), b = deref(b0);
    if (a.isNull() || b.isNull()) return Value::Null();
    double x = ToDouble(a), y = ToDouble(b);
    // A negative base with a fractional exponent, or zero to a negative power, raises 5.
    if (x < 0 && y != std::floor(y)) Raise(5);
    if (x == 0 && y < 0) Raise(5);
    return checkedDouble(std::pow(x, y));
}

Value OpNeg(const Value& a0) {
    Value a = deref(a0);
    switch (a.type()) {
    case VT_NULL:
        return a;
    case VT_EMPTY:
        return Value(int16_t(0));
    case VT_BOOL:
        return Value(int16_t(a.boolean() ? 1 : 0));
    case VT_UI1:
    case VT_I2:
        // Negating moves up a kind when needed: Byte 200 gives Integer -200, and Integer -32768
        // gives Long 32768.
        return fitInteger(K::Integer, -a.integer());
    case VT_I4:
        // A Long negated past INT32_MAX becomes a Double.
        return fitInteger(K::Long, -a.integer());
    case VT_R4:
        return Value(float(-a.real()));
    case VT_R8:
        return Value(-a.real());
    case VT_CY:
        if (a.integer() == INT64_MIN) Raise(6);
        return Value::Currency(-a.integer());
    case VT_DATE:
        if (!IsValidDate(-a.real())) Raise(6);
        return Value::Date(-a.real());
    case VT_BSTR:
        return Value(-ToDouble(a));
    default:
        Raise(13);
    }
}

Value OpConcat(const Value& a0, const Value& b0) {
    Value a = deref(a0), b = deref(b0);
    if (a.isNull() && b.isNull()) return Value::Null();
    // Null acts as an empty string unless both sides are Null.
    std::string r = a.isNull() ? std::string() : ToStr(a);
    if (!b.isNull()) r += ToStr(b);
    return Value(std::move(r));
}

Value OpNot(const Value& a0) {
    Value a = deref(a0);
    if (a.isNull()) return a;
    Bits x = toBits(a);
    return makeBits(x, x, ~x.v);
}

Value OpAnd(const Value& a, const Value& b) {
    return logic(Logic::And, a, b);
}
Value OpOr(const Value& a, const Value& b) {
    return logic(Logic::Or, a, b);
}
Value OpXor(const Value& a, const Value& b) {
    return logic(Logic::Xor, a, b);
}
Value OpEqv(const Value& a, const Value& b) {
    return logic(Logic::Eqv, a, b);
}
Value OpImp(const Value& a, const Value& b) {
    return logic(Logic::Imp, a, b);
}

int CompareStrings(const std::string& a, const std::string& b, int mode) {
    // Binary mode compares bytes. Text mode lowers ASCII byte by byte, and any byte of 0x80 or
    // above sends both strings through FoldText. A shorter prefix sorts first, and the result is
    // always -1, 0 or 1.
    if (mode == kBinaryCompare) {
        int c = a.compare(b);
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    auto nonAscii = [](const std::string& s) {
        for (char ch : s)
            if (static_cast<unsigned char>(ch) >= 0x80) return true;
        return false;
    };
    if (nonAscii(a) || nonAscii(b)) {
        int c = FoldText(a).compare(FoldText(b));
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        int x = lowerChar(static_cast<unsigned char>(a[i]));
        int y = lowerChar(static_cast<unsigned char>(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

std::optional<int> Compare(const Value& a0, const Value& b0, int mode, bool numericLiteral) {
    Value a = deref(a0), b = deref(b0);
    // nullopt makes every comparison operator return Null.
    if (a.isNull() || b.isNull()) return std::nullopt;
    if (a.isEmpty() && b.isEmpty()) return 0;
    if (a.isString() || b.isString()) {
        if (a.isString() && b.isString()) return CompareStrings(a.str(), b.str(), mode);
        const Value& other = a.isString() ? b : a;
        // A string against Empty compares as two strings, Empty's text against the string.
        if (other.isEmpty()) return CompareStrings(ToStr(a), ToStr(b), mode);
        if (!IsNumericType(other.type())) Raise(13);
        // Unless the number came from a literal, the string side always counts as greater. With a
        // literal, the string is read as a number below.
        if (!numericLiteral) return a.isString() ? 1 : -1;
        // fall through: the string is read as a number
    }
    // Two Currencies compare exactly on their scaled integers, without going through Double.
    if (a.type() == VT_CY && b.type() == VT_CY)
        return a.integer() < b.integer() ? -1 : a.integer() > b.integer() ? 1 : 0;
    double x = ToDouble(a), y = ToDouble(b);
    return x < y ? -1 : x > y ? 1 : 0;
}

namespace {
template <class Pred>
Value comparison(const Value& a, const Value& b, int mode, bool lit, Pred pred) {
    std::optional<int> c = Compare(a, b, mode, lit);
    if (!c) return Value::Null();
    return Value(bool(pred(*c)));
}
} // namespace

Value OpEq(const Value& a, const Value& b, int mode, bool lit) {
    return comparison(a, b, mode, lit, [](int c) { return c == 0; });
}
Value OpNe(const Value& a, const Value& b, int mode, bool lit) {
    return comparison(a, b, mode, lit, [](int c) { return c != 0; });
}
Value OpLt(const Value& a, const Value& b, int mode, bool lit) {
    return comparison(a, b, mode, lit, [](int c) { return c < 0; });
}
Value OpLe(const Value& a, const Value& b, int mode, bool lit) {
    return comparison(a, b, mode, lit, [](int c) { return c <= 0; });
}
Value OpGt(const Value& a, const Value& b, int mode, bool lit) {
    return comparison(a, b, mode, lit, [](int c) { return c > 0; });
}
Value OpGe(const Value& a, const Value& b, int mode, bool lit) {
    return comparison(a, b, mode, lit, [](int c) { return c >= 0; });
}

bool OpIs(const Value& a, const Value& b) {
    // Both sides must be objects, or error 424 is raised. The pointers are compared directly, with
    // no default value taken.
    if (a.type() != VT_DISPATCH || b.type() != VT_DISPATCH) Raise(424);
    return a.dispatch() == b.dispatch();
}

} // namespace wdl::vbs
