// Operators. Integer and Double operands take a fast path here; everything
// else follows the runtime library's coercion rules.
#include "scripthost/vbscript/nodes.h"
#include "scripthost/vbscript/operators.h"
#include "scripthost/vbscript/values.h"

#include <cmath>

namespace wdl::vbs {

using namespace automation;

namespace {

inline bool isInt(uint16_t t) {
    // VT_I2 is Integer and VT_I4 is Long; isNum adds VT_R8, Double.
    return t == VT_I2 || t == VT_I4;
}
inline bool isNum(uint16_t t) {
    return t == VT_I2 || t == VT_I4 || t == VT_R8;
}
inline double num(const Value& v) {
    // Callers must have checked isNum first; any non-Double type is read through integer().
    return v.type() == VT_R8 ? v.real() : double(v.integer());
}

// Integer op Integer stays Integer when it fits, else Long; Long results
// that do not fit become Double.
inline Value intResult(int64_t r, bool bothShort) {
    // Sums of two 32-bit operands always fit in int64 before narrowing: Integer 30000 + Integer
    // 10000 gives 40000, which becomes a Long, and Long 2147483647 + 1 gives 2147483648, which
    // becomes a Double.
    if (bothShort && r >= -32768 && r <= 32767) return Value(int16_t(r));
    if (r >= INT32_MIN && r <= INT32_MAX) return Value(int32_t(r));
    return Value(double(r));
}

inline Value cmpResult(Op op, int c) {
    // op must be a comparison: any op not listed above is treated as Ge.
    switch (op) {
    case Op::Eq:
        return Value(c == 0);
    case Op::Ne:
        return Value(c != 0);
    case Op::Lt:
        return Value(c < 0);
    case Op::Le:
        return Value(c <= 0);
    case Op::Gt:
        return Value(c > 0);
    default:
        return Value(c >= 0);
    }
}

Value slowBinary(Op op, const Value& a, const Value& b, bool literal) {
    // literal is passed only to the comparisons, along with a binary string compare; Is returns a
    // plain Boolean.
    switch (op) {
    case Op::Pow:
        return OpPow(a, b);
    case Op::Mul:
        return OpMul(a, b);
    case Op::Div:
        return OpDiv(a, b);
    case Op::IntDiv:
        return OpIntDiv(a, b);
    case Op::Mod:
        return OpMod(a, b);
    case Op::Add:
        return OpAdd(a, b);
    case Op::Sub:
        return OpSub(a, b);
    case Op::Concat:
        return OpConcat(a, b);
    case Op::Eq:
        return OpEq(a, b, kBinaryCompare, literal);
    case Op::Ne:
        return OpNe(a, b, kBinaryCompare, literal);
    case Op::Lt:
        return OpLt(a, b, kBinaryCompare, literal);
    case Op::Le:
        return OpLe(a, b, kBinaryCompare, literal);
    case Op::Gt:
        return OpGt(a, b, kBinaryCompare, literal);
    case Op::Ge:
        return OpGe(a, b, kBinaryCompare, literal);
    case Op::Is:
        return Value(OpIs(a, b));
    case Op::And:
        return OpAnd(a, b);
    case Op::Or:
        return OpOr(a, b);
    case Op::Xor:
        return OpXor(a, b);
    case Op::Eqv:
        return OpEqv(a, b);
    case Op::Imp:
        return OpImp(a, b);
    }
    // An Op not handled above raises 5.
    Raise(5);
}

} // namespace

// The common cases inline: Integer, Long and Double sums, differences and
// comparisons; the rest out of line.
[[gnu::always_inline]] inline Value BinaryNode::apply(Frame& f, const Value& a, const Value& b) {
    // Only Add, Sub and comparisons take the shortcut; an Integer mixed with a Double is added or
    // subtracted as Double, and everything else goes to evalGeneral.
    uint16_t ta = a.type(), tb = b.type();
    if (isInt(ta) && isInt(tb)) {
        int64_t x = a.integer(), y = b.integer();
        switch (op) {
        case Op::Add:
            return intResult(x + y, ta == VT_I2 && tb == VT_I2);
        case Op::Sub:
            return intResult(x - y, ta == VT_I2 && tb == VT_I2);
        default:
            if (isComparison()) return Value(compare(x, y));
            break;
        }
    } else if (isNum(ta) && isNum(tb)) {
        double x = num(a), y = num(b);
        if (op == Op::Add) return Value(x + y);
        if (op == Op::Sub) return Value(x - y);
    }
    return evalGeneral(f, a, b);
}

void BinaryNode::classify() {
    // The fast form applies only to a local or by-ref parameter on the left and an Integer or Long
    // literal on the right, e.g. i + 1 or n < 10; slot index and literal are cached for eval.
    form = Form::General;
    if (l->shape != Expr::Name || r->shape != Expr::Lit) return;
    const Binding& b = static_cast<NameNode&>(*l).b;
    const Value& v = static_cast<Literal&>(*r).v;
    if (b.kind != Binding::Local && b.kind != Binding::RefParam) return;
    if (!isInt(v.type())) return;
    form = Form::SlotLiteral;
    slotIsRef = b.kind == Binding::RefParam;
    slot = b.index;
    literal = v.integer();
    literalShort = v.type() == VT_I2;
}

Value BinaryNode::eval(Frame& f) {
    if (form == Form::SlotLiteral) {
        int64_t x;
        bool shortSlot;
        // slotInt must confirm that the slot currently holds an integer; if it does not,
        // evaluation falls through to the general path below.
        if (slotInt(f, x, shortSlot)) {
            switch (op) {
            case Op::Add:
                return intResult(x + literal, shortSlot && literalShort);
            case Op::Sub:
                return intResult(x - literal, shortSlot && literalShort);
            default:
                if (isComparison()) return Value(compare(x, literal));
                break;
            }
        }
    } else if (form == Form::Unknown) {
        // classify runs on the first evaluation, which still takes the general path; the fast form
        // is used from the second evaluation on.
        classify();
    }
    // A left side that is itself a concatenation goes through evalChain, so a long chain of &
    // grows one string.
    if (op == Op::Concat && l->isConcat()) return evalChain(f);
    // Variables and literals on both sides: no temporaries.
    const Value* pa = DirectValue(*l, f);
    // Only when both sides give direct values is apply called with no temporaries; otherwise the
    // side that is not direct is evaluated into lt or rt.
    if (pa)
        if (const Value* pb = DirectValue(*r, f)) return apply(f, *pa, *pb);
    Value lt, rt;
    const Value& a = pa ? *pa : Operand(*l, f, lt);
    const Value& b = Operand(*r, f, rt);
    return apply(f, a, b);
}

[[gnu::noinline]] Value BinaryNode::evalChain(Frame& f) {
    // "a & b & c": the left part is a fresh string; the rest goes onto it.
    Value acc = l->eval(f);
    Value rt;
    const Value& b = r->peek(f, rt);
    if (acc.type() == VT_BSTR && (b.type() == VT_BSTR || b.isEmpty() || b.isNull())) {
        if (b.type() == VT_BSTR) {
            // The combined length is checked before appending, so an oversize result raises before
            // any memory is used.
            f.in.checkLength(acc.str().size() + b.str().size());
            acc.str() += b.str();
        }
        return acc;
    }
    Value res = OpConcat(acc, b);
    if (res.type() == VT_BSTR) f.in.checkLength(res.str().size());
    return res;
}

// Repeats the integer cases of apply and adds Mul, IntDiv, Mod, And and Or, all computed in int64
// before intResult: Integer 300 * Integer 300 gives 90000, a Long.
[[gnu::noinline]] Value BinaryNode::evalGeneral(Frame& f, const Value& a, const Value& b) {
    uint16_t ta = a.type(), tb = b.type();
    if (isInt(ta) && isInt(tb)) {
        int64_t x = a.integer(), y = b.integer();
        bool bothShort = ta == VT_I2 && tb == VT_I2;
        switch (op) {
        case Op::Add:
            return intResult(x + y, bothShort);
        case Op::Sub:
            return intResult(x - y, bothShort);
        case Op::Mul:
            return intResult(x * y, bothShort);
        case Op::Eq:
        case Op::Ne:
        case Op::Lt:
        case Op::Le:
        case Op::Gt:
        case Op::Ge:
            return cmpResult(op, x < y ? -1 : x > y ? 1 : 0);
        case Op::IntDiv:
            if (y == 0) Raise(11);
            return intResult(x / y, bothShort);
        case Op::Mod:
            if (y == 0) Raise(11);
            return intResult(x % y, bothShort);
        case Op::And:
            return intResult(x & y, bothShort);
        case Op::Or:
            return intResult(x | y, bothShort);
        default:
            break;
        }
    } else if (isNum(ta) && isNum(tb)) {
        double x = num(a), y = num(b);
        switch (op) {
        case Op::Add:
            return Value(x + y);
        case Op::Sub:
            return Value(x - y);
        case Op::Mul:
            return Value(x * y);
        case Op::Div:
            if (y == 0) break; // the library tells 11 from 6
            return Value(x / y);
        case Op::Eq:
        case Op::Ne:
        case Op::Lt:
        case Op::Le:
        case Op::Gt:
        case Op::Ge:
            // NaN operands go to the library, which decides how they compare.
            if (std::isnan(x) || std::isnan(y)) break;
            return cmpResult(op, x < y ? -1 : x > y ? 1 : 0);
        default:
            break;
        }
    } else if (ta == VT_BSTR && tb == VT_BSTR) {
        if (op == Op::Concat) {
            // The length check comes before the exact-size reserve, so an oversize concatenation
            // never allocates.
            f.in.checkLength(a.str().size() + b.str().size());
            std::string s;
            s.reserve(a.str().size() + b.str().size());
            s += a.str();
            s += b.str();
            return Value(std::move(s));
        }
    } else if (ta == VT_BOOL && tb == VT_BOOL) {
        // Two Booleans combine logically for And and Or; other operators on Booleans go to the
        // library.
        bool x = a.boolean(), y = b.boolean();
        switch (op) {
        case Op::And:
            return Value(x && y);
        case Op::Or:
            return Value(x || y);
        default:
            break;
        }
    }
    Value res = slowBinary(op, a, b, literalSide);
    // Library results that are strings, e.g. from concatenating a number and a string, are
    // length-checked here as well.
    if (res.type() == VT_BSTR) f.in.checkLength(res.str().size());
    return res;
}

bool Expr::test(Frame& f) {
    Value tmp;
    // peek avoids copying a variable just to test it; a Boolean is read directly and everything
    // else goes through ToCondition.
    const Value& v = peek(f, tmp);
    if (v.type() == VT_BOOL) return v.boolean();
    return ToCondition(v);
}

namespace {

[[gnu::noinline]] bool testGeneral(Op op, const Value& a, const Value& b, bool literal) {
    Value v = slowBinary(op, a, b, literal);
    if (v.type() == VT_BOOL) return v.boolean();
    return ToCondition(v);
}

} // namespace

// Comparisons of numbers decide a condition without building a Boolean.
bool BinaryNode::test(Frame& f) {
    // Only Eq to Ge get the shortcut; two integer operands decide the condition without building a
    // Boolean value.
    if (op < Op::Eq || op > Op::Ge) return Expr::test(f);
    Value lt, rt;
    const Value& a = Operand(*l, f, lt);
    const Value& b = Operand(*r, f, rt);
    if (isInt(a.type()) && isInt(b.type())) return compare(a.integer(), b.integer());
    // Everything else goes through the library and its result is turned into a condition.
    return testGeneral(op, a, b, literalSide);
}

Value NegNode::eval(Frame& f) {
    Value tmp;
    const Value& v = Operand(*e, f, tmp);
    switch (v.type()) {
    case VT_I2:
        // -32768 has no Integer negation and INT32_MIN has no Long negation, so both go to OpNeg
        // instead of wrapping.
        if (v.integer() != -32768) return Value(int16_t(-v.integer()));
        break;
    case VT_I4:
        if (v.integer() != INT32_MIN) return Value(int32_t(-v.integer()));
        break;
    case VT_R8:
        return Value(-v.real());
    default:
        break;
    }
    return OpNeg(v);
}

Value NotNode::eval(Frame& f) {
    Value tmp;
    const Value& v = Operand(*e, f, tmp);
    // Boolean Not is logical; every other type goes to OpNot.
    if (v.type() == VT_BOOL) return Value(!v.boolean());
    return OpNot(v);
}

} // namespace wdl::vbs
