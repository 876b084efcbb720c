// Statements.
#include "scripthost/vbscript/arrays.h"
#include "scripthost/vbscript/nodes.h"
#include "scripthost/vbscript/operators.h"
#include "scripthost/vbscript/run_limits.h"
#include "scripthost/vbscript/values.h"

namespace wdl::vbs {

using namespace automation;

namespace {

std::vector<int32_t> upperBounds(Frame& f, Args& dims) {
    std::vector<int32_t> ub;
    for (auto& d : dims)
        ub.push_back(ToLong(d->eval(f)));
    return ub;
}

// The variable a declaration names; created when still undeclared.
Value& declared(Frame& f, Expr& target) {
    auto& n = static_cast<NameNode&>(target);
    if (n.b.kind == Binding::Global && n.b.global->kind == Global::Undeclared)
        n.b.global->kind = Global::Variable;
    Value* v = VarSlot(f, n.b);
    if (!v) Raise(501);
    return *v;
}

bool condition(Frame& f, Expr& e) {
    return Condition(e, f);
}

} // namespace

namespace {

// The text a part of "x = x & a" adds; false when it adds nothing (Empty,
// Null). `tmp` holds converted values.
bool appendText(const Value& v, std::string& tmp, const std::string*& out) {
    if (v.type() == VT_BSTR) {
        out = &v.str();
        return true;
    }
    if (v.isEmpty() || v.isNull()) return false;
    tmp = ToStr(v.isObject() ? DefaultValue(v) : v);
    out = &tmp;
    return true;
}

} // namespace

// With a target holding a string and a non-empty append list, the in-place path runs. Every part
// is peeked first and its length summed. Only then is the string grown once. Set statements never
// take this path.
Flow AssignStmt::exec(Frame& f) {
    if (!appendParts.empty() && !isSet) {
        // "s = s & a & b" appends in place instead of copying s per part.
        Value* p = target->ref(f);
        // When the target is not addressable or not a string, this path is skipped and the general
        // paths below evaluate the whole value expression.
        if (p && p->type() == VT_BSTR) {
            size_t n = appendParts.size();
            std::vector<Value> tmp(n);
            std::vector<std::string> texts(n);
            std::vector<const std::string*> add(n, nullptr);
            size_t total = 0;
            for (size_t i = 0; i < n; ++i) {
                // A part that is a string variable yields a pointer straight to that variable's
                // text. So an entry in add can point at the target string itself.
                const Value& v = appendParts[i]->peek(f, tmp[i]);
                if (appendText(v, texts[i], add[i])) total += add[i]->size();
            }
            p = target->ref(f); // the parts may have run script code
            if (p && p->type() == VT_BSTR) {
                // The final length is checked against the interpreter's limit before the string is
                // touched. If the check fails, the variable keeps its old text.
                f.in.checkLength(p->str().size() + total);
                std::string& s = p->str();
                // "s = s & s & s": every part is the text before appending.
                for (size_t i = 0; i < n; ++i)
                    if (add[i] == &s) {
                        texts[i] = s;
                        add[i] = &texts[i];
                    }
                // The capacity at least doubles, so a loop that appends a little each pass
                // reallocates only a logarithmic number of times.
                if (s.capacity() < s.size() + total)
                    s.reserve(std::max(s.size() + total, s.size() * 2));
                for (const std::string* a : add)
                    if (a) s += *a;
                return Flow::Normal;
            }
        }
    }
    if (target->shape == Expr::Name && !isSet) {
        // A scalar into a variable, the common case, without the virtual
        // calls of the general path. The variable is found after the
        // value: evaluating may run code.
        Binding::Kind k = static_cast<NameNode&>(*target).b.kind;
        if (k == Binding::Local || k == Binding::RefParam || k == Binding::Global) {
            // A computed value is owned by this statement and can be moved into the slot. A
            // literal or a name goes below through Operand, which borrows it and copies once.
            if (value->shape != Expr::Lit && value->shape != Expr::Name) {
                Value v = value->eval(f);
                // Only scalar variant types, whose codes sort below VT_DISPATCH, skip assign.
                // Objects and arrays still need assign's Let rules, such as the default value and
                // the array copy.
                if (v.type() < VT_DISPATCH && !v.isArray()) {
                    if (Value* slot = VariableOf(*target, f)) {
                        *slot = std::move(v);
                        return Flow::Normal;
                    }
                }
                target->assign(f, std::move(v), isSet);
                return Flow::Normal;
            }
            Value tmp;
            const Value& v = Operand(*value, f, tmp);
            if (v.type() < VT_DISPATCH && !v.isArray()) {
                if (Value* slot = VariableOf(*target, f)) {
                    *slot = v;
                    return Flow::Normal;
                }
            }
            target->assign(f, v, isSet);
            return Flow::Normal;
        }
    }
    Value v = value->eval(f);
    // Scalars into plain variables: no Let/Set rules to apply.
    if (!isSet && v.type() < VT_DISPATCH && !v.isArray()) {
        // ref returns null for targets that are not plain storage, and those go through assign.
        if (Value* slot = target->ref(f)) {
            *slot = std::move(v);
            return Flow::Normal;
        }
    }
    target->assign(f, std::move(v), isSet);
    return Flow::Normal;
}

// Each name in the statement is handled in order. Declaring promotes an undeclared global before
// its value is written.
Flow DimStmt::exec(Frame& f) {
    for (auto& a : arrays) {
        if (a.dims.empty()) {
            // "Dim a()": an array without elements until ReDim gives it some.
            declared(f, *a.target) = Value(ArrayPtr());
            continue;
        }
        // "Dim a(2, 3)" gives bounds {2, 3}. The array is marked fixed, which Erase checks to keep
        // its size.
        Value v = MakeArray(upperBounds(f, a.dims));
        MarkFixed(v.array());
        declared(f, *a.target) = std::move(v);
    }
    return Flow::Normal;
}

Flow ReDimStmt::exec(Frame& f) {
    for (auto& a : arrays) {
        std::vector<int32_t> ub = upperBounds(f, a.dims);
        // The bounds are evaluated before the variable is looked up. ReDimArray gets the preserve
        // flag of the statement.
        ReDimArray(declared(f, *a.target), ub, preserve);
    }
    return Flow::Normal;
}

// Each value is evaluated before its name is touched. A global becomes a Constant holding the
// value, and a local gets the value in its slot. A name with no slot is skipped without error.
Flow ConstStmt::exec(Frame& f) {
    for (auto& [target, value] : items) {
        Value v = value->eval(f);
        auto& n = static_cast<NameNode&>(*target);
        if (n.b.kind == Binding::Global) {
            n.b.global->kind = Global::Constant;
            n.b.global->value = std::move(v);
        } else if (Value* slot = VarSlot(f, n.b)) {
            *slot = std::move(v);
        }
    }
    return Flow::Normal;
}

Flow EraseStmt::exec(Frame& f) {
    Value* v = target->ref(f);
    // Erase on a non-array, or on a target that is not addressable, raises 13. A "Dim a()" array
    // with no storage is left as it is.
    if (!v || !v->isArray()) Raise(13);
    if (v->array()) {
        // A fresh array of the same shape, every element Empty.
        // A fixed array keeps its size with every element Empty; a dynamic
        // one is released.
        if (!IsFixed(v->array())) {
            *v = Value(ArrayPtr());
            return Flow::Normal;
        }
        // The new array has the old element count and bounds. Replacing *v releases the old
        // elements.
        ArrayPtr a = NewArray(v->array()->data.size());
        a->bounds = v->array()->bounds;
        MarkFixed(a);
        *v = Value(a);
    }
    return Flow::Normal;
}

// The branches are tested in order, and only the first true one runs. When none is true, the Else
// block runs; it may be empty.
Flow IfStmt::exec(Frame& f) {
    for (auto& [cond, body] : branches) {
        bool take;
        try {
            take = condition(f, *cond);
        } catch (ScriptError& e) {
            // Under On Error Resume Next a failing condition goes on with
            // the statements it guards.
            if (!f.resumeNext) throw;
            f.in.setErr(e);
            take = true;
        }
        if (take) return f.in.execBlock(f, body);
    }
    return f.in.execBlock(f, elseBlock);
}

Flow SelectStmt::exec(Frame& f) {
    // The subject is evaluated once. Each Case value is compared in order, and the first match
    // wins. When Compare gives no result, as with Null, that value does not match.
    Value s = subject->eval(f);
    for (auto& [values, body] : cases) {
        for (auto& v : values) {
            Value tmp;
            const Value& c = v->peek(f, tmp);
            auto r =
                Compare(s, c, kBinaryCompare, v->isNumericLiteral() || subject->isNumericLiteral());
            if (r && *r == 0) return f.in.execBlock(f, body);
        }
    }
    return f.in.execBlock(f, elseBlock);
}

namespace {

// Exit For ends the loop and is consumed here as Normal. Any other non-Normal flow, such as Exit
// Do or Exit Function, also stops the loop and is passed to the caller.
[[gnu::always_inline]] inline Flow loopBody(Frame& f, Block& body, bool& stop) {
    Flow fl = f.in.execBlock(f, body);
    if (fl == Flow::ExitFor) {
        stop = true;
        return Flow::Normal;
    }
    if (fl != Flow::Normal) stop = true;
    return fl;
}

} // namespace

Flow ForStmt::exec(Frame& f) {
    // The bounds and step are evaluated once, in the order from, to, step. The default step is the
    // Integer 1.
    Value start = from->eval(f);
    Value end = to->eval(f);
    Value inc = step ? step->eval(f) : Value(int16_t(1));
    // Objects become their default value and Null raises 94. Strings and Empty become Double.
    // Anything else that is neither numeric nor a date raises 13.
    for (Value* v : {&start, &end, &inc}) {
        if (v->isObject()) *v = DefaultValue(*v);
        if (v->isNull()) Raise(94);
        if (v->isString() || v->isEmpty()) *v = Value(ToDouble(*v));
        if (v->isArray() || (!IsNumericType(v->type()) && v->type() != VT_DATE)) Raise(13);
    }
    // The counter is set before the first test, so it holds start even when the body never runs.
    var->assign(f, start, false);
    bool stop = false;
    uint16_t ts = start.type(), te = end.type(), ti = inc.type();
    if ((ts == VT_I2 || ts == VT_I4) && (te == VT_I2 || te == VT_I4) &&
        (ti == VT_I2 || ti == VT_I4)) {
        // The counter is kept as int64_t, so i + by cannot overflow before the range check.
        int64_t last = end.integer(), by = inc.integer();
        // The counter stays an Integer only while start and step are Integers and the value fits.
        // "For i = 1 To 40000" turns i into a Long at 32768.
        bool isLong = ts == VT_I4 || ti == VT_I4;
        int64_t i = start.integer();
        for (;;) {
            // A step of 0 is tested like an upward step.
            if (by >= 0 ? i > last : i < last) break;
            Flow fl = loopBody(f, body, stop);
            if (stop) return fl;
            f.in.tick();
            // The counter is read again after each pass, so an assignment in the body moves the
            // loop.
            Value* p = VariableOf(*var, f);
            if (p && (p->type() == VT_I2 || p->type() == VT_I4)) {
                // The counter still an Integer or Long: stepped in place.
                i = p->integer() + by;
                if (i < INT32_MIN || i > INT32_MAX) Raise(6);
                if (isLong || i < -32768 || i > 32767)
                    *p = Value(int32_t(i));
                else
                    *p = Value(int16_t(i));
                continue;
            }
            Value cur = p ? *p : var->eval(f);
            if (cur.type() == VT_I2 || cur.type() == VT_I4) {
                i = cur.integer() + by;
                if (i < INT32_MIN || i > INT32_MAX) Raise(6); // the counter left the Long range
                Value next;
                if (isLong || i < -32768 || i > 32767)
                    next = Value(int32_t(i));
                else
                    next = Value(int16_t(i));
                if (p)
                    *p = std::move(next);
                else
                    var->assign(f, std::move(next), false);
            } else {
                // The body changed the counter's type: continue the general way.
                Value next = OpAdd(cur, inc);
                var->assign(f, next, false);
                for (;;) {
                    auto c = Compare(next, end);
                    if (!c || (ToDouble(inc) >= 0 ? *c > 0 : *c < 0)) return Flow::Normal;
                    Flow fl2 = loopBody(f, body, stop);
                    if (stop) return fl2;
                    next = OpAdd(var->eval(f), inc);
                    var->assign(f, next, false);
                }
            }
        }
        return Flow::Normal;
    }
    // The direction is fixed once from the sign of the step.
    bool up = ToDouble(inc) >= 0;
    Value cur = start;
    for (;;) {
        auto c = Compare(cur, end);
        if (!c || (up ? *c > 0 : *c < 0)) break;
        Flow fl = loopBody(f, body, stop);
        if (stop) return fl;
        // The next value is the counter as the body left it, plus the step.
        cur = OpAdd(var->eval(f), inc);
        var->assign(f, cur, false);
    }
    return Flow::Normal;
}

Flow ForEachStmt::exec(Frame& f) {
    Value c = coll->eval(f);
    bool stop = false;
    if (c.isArray()) {
        ArrayPtr a = c.array(); // held while the body runs, whatever it does
        if (!a) return Flow::Normal;
        // The size is read on every pass, over the array held in a. Each element is copied before
        // it is assigned, and objects are assigned with Set semantics.
        for (size_t i = 0; i < a->data.size(); ++i) {
            Value item = a->data[i];
            var->assign(f, item, item.isObject());
            Flow fl = loopBody(f, body, stop);
            if (stop) return fl;
        }
        return Flow::Normal;
    }
    // A value that is neither an array nor an object raises 451, and Nothing raises 91. Enumerate
    // collects every item before the body runs, so the body sees the collection as it was at the
    // start.
    if (!c.isObject()) Raise(451);
    if (!c.dispatch()) Raise(91);
    std::vector<Value> items;
    if (FAILED(c.dispatch()->Enumerate(items))) Raise(451);
    for (auto& item : items) {
        var->assign(f, item, item.isObject());
        Flow fl = loopBody(f, body, stop);
        if (stop) return fl;
    }
    return Flow::Normal;
}

Flow DoStmt::exec(Frame& f) {
    for (;;) {
        // For While, until is false and the loop ends when the condition is false. For Until, it
        // ends when the condition is true. Without a condition, only a flow out of the body ends
        // it.
        if (cond && !post && condition(f, *cond) == until) break;
        Flow fl = f.in.execBlock(f, body);
        if (fl == Flow::ExitDo) break;
        if (fl != Flow::Normal) return fl;
        if (cond && post && condition(f, *cond) == until) break;
        f.in.tick();
    }
    return Flow::Normal;
}

Flow OnErrorStmt::exec(Frame& f) {
    // Both forms of the statement clear Err and set the resume mode of the current frame only.
    f.resumeNext = resumeNext;
    f.in.clearErr();
    return Flow::Normal;
}

Flow WithStmt::exec(Frame& f) {
    Value o = obj->eval(f);
    // A value that is not an object raises 424. The pushed object is what leading-dot references
    // in the body resolve against.
    if (!o.isObject()) Raise(424);
    f.with.push_back(std::move(o));
    // The destructor pops even when the body throws, so the With stack of the frame stays
    // balanced.
    struct Pop {
        Frame& f;
        ~Pop() { f.with.pop_back(); }
    } pop{f};
    return f.in.execBlock(f, body);
}

} // namespace wdl::vbs
