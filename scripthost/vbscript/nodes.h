// The node types of the compiled tree. Expressions are evaluated by
// eval_*.cpp, statements run by exec_*.cpp.
#pragma once

#include "scripthost/vbscript/ast.h"
#include "scripthost/vbscript/interp.h"

namespace wdl::vbs {

// ---- expressions --------------------------------------------------------

struct Literal final : Expr {
    Literal() { shape = Lit; }
    Value v;
    bool numeric = false;
    Value eval(Frame&) override { return v; }
    const Value& peek(Frame&, Value&) override { return v; }
    bool isNumericLiteral() const override { return numeric; }
};

// A bare name: a variable, or a procedure called without arguments.
struct NameNode final : Expr {
    NameNode() { shape = Name; }
    std::string name, lower;
    Binding b;
    Value eval(Frame& f) override;
    const Value& peek(Frame& f, Value& tmp) override;
    Value* ref(Frame& f) override;
    void assign(Frame& f, Value v, bool isSet) override;
    void run(Frame& f) override;
};

// A value read in place without running code: a literal, or a variable
// of the procedure or of the script; null for anything else.
inline const Value* DirectValue(Expr& e, Frame& f) {
    if (e.shape == Expr::Lit) return &static_cast<Literal&>(e).v;
    if (e.shape == Expr::Name) {
        const Binding& b = static_cast<NameNode&>(e).b;
        if (b.kind == Binding::Local) return &f.locals[b.index];
        if (b.kind == Binding::RefParam) return f.refs[b.index];
        if (b.kind == Binding::Global &&
            (b.global->kind == Global::Variable || b.global->kind == Global::Constant))
            return &b.global->value;
    }
    return nullptr;
}

// The variable a name stands for, as NameNode::ref() gives it, without a
// virtual call for the common bindings.
inline Value* VariableOf(Expr& e, Frame& f) {
    if (e.shape == Expr::Name) {
        const Binding& b = static_cast<NameNode&>(e).b;
        if (b.kind == Binding::Local) return &f.locals[b.index];
        if (b.kind == Binding::RefParam) return f.refs[b.index];
        if (b.kind == Binding::Global)
            return b.global->kind == Global::Variable ? &b.global->value : nullptr;
    }
    return e.ref(f);
}

// name(arguments): an array element, a procedure call, or the default member
// of an object held in a variable.
struct CallNode final : Expr {
    CallNode() { shape = Call; }
    std::string name, lower;
    Binding b;
    Args args;
    Value eval(Frame& f) override;
    const Value& peek(Frame& f, Value& tmp) override;
    Value* ref(Frame& f) override;
    Value* element(Frame& f, std::vector<Value>& idx) override;
    void storeElement(Frame& f, std::vector<Value>& idx, Value v) override;
    void assign(Frame& f, Value v, bool isSet) override;
    void run(Frame& f) override;
};

inline const Value& CallNode::peek(Frame& f, Value& tmp) {
    // A call of a script procedure, the common case, without the dispatch
    // of eval().
    if (b.kind == Binding::Global && b.global->kind == Global::Procedure) {
        if (tmp.isEmpty()) {
            // Nothing to release: the result is built in place.
            new (&tmp) Value(f.in.callNodes(*b.global->proc, nullptr, f, args));
        } else {
            tmp = f.in.callNodes(*b.global->proc, nullptr, f, args);
        }
        return tmp;
    }
    tmp = eval(f);
    return tmp;
}

// An operand's value: read in place where it can be, else through peek()
// (called directly for a call, the common case in recursions).
inline const Value& Operand(Expr& e, Frame& f, Value& tmp) {
    if (const Value* v = DirectValue(e, f)) return *v;
    if (e.shape == Expr::Call) return static_cast<CallNode&>(e).CallNode::peek(f, tmp);
    return e.peek(f, tmp);
}

// object.name or object.name(arguments); a null object means the object of
// the innermost With.
struct MemberNode final : Expr {
    ExprPtr obj;
    int withDepth = -1;
    std::string name;
    Args args;
    bool hasArgs = false;
    ClassDef* cacheCls = nullptr; // member of the last script class met here
    ClassMember* cacheMember = nullptr;
    Value eval(Frame& f) override;
    void assign(Frame& f, Value v, bool isSet) override;
    void run(Frame& f) override;
};

// expression(arguments) on a value that is not a name: f(1)(2).
struct IndexNode final : Expr {
    ExprPtr base;
    Args args;
    Value eval(Frame& f) override;
    void assign(Frame& f, Value v, bool isSet) override;
};

// A name in parentheses: passed by value, never by reference.
struct ParenNode final : Expr {
    ExprPtr e;
    Value eval(Frame& f) override { return e->eval(f); }
    const Value& peek(Frame& f, Value& tmp) override { return e->peek(f, tmp); }
};

enum class Op : uint8_t {
    Pow,
    Mul,
    Div,
    IntDiv,
    Mod,
    Add,
    Sub,
    Concat,
    Eq,
    Ne,
    Lt,
    Le,
    Gt,
    Ge,
    Is,
    And,
    Or,
    Xor,
    Eqv,
    Imp,
};

struct BinaryNode final : Expr {
    BinaryNode() { shape = Binary; }
    Op op;
    ExprPtr l, r;
    bool literalSide = false; // a numeric constant on either side of a comparison
    // "n - 1", "n < 2": a variable of the procedure against an Integer or
    // Long literal, recognised at the first evaluation (names are bound
    // by then and procedure variables stay where they are).
    enum class Form : uint8_t { Unknown, General, SlotLiteral };
    Form form = Form::Unknown;
    bool slotIsRef = false;
    bool literalShort = false;
    int slot = 0;
    int64_t literal = 0;
    void classify();
    // The variable's value when it is an Integer or Long.
    bool slotInt(Frame& f, int64_t& x, bool& isShort) const {
        const Value& a = slotIsRef ? *f.refs[slot] : f.locals[slot];
        uint16_t t = a.type();
        if (t != automation::VT_I2 && t != automation::VT_I4) return false;
        x = a.integer();
        isShort = t == automation::VT_I2;
        return true;
    }
    Value eval(Frame& f) override;
    Value evalChain(Frame& f);
    Value evalGeneral(Frame& f, const Value& a, const Value& b);
    Value apply(Frame& f, const Value& a, const Value& b);
    bool isConcat() const override { return op == Op::Concat; }
    const Value& peek(Frame& f, Value& tmp) override {
        tmp = eval(f);
        return tmp;
    }
    bool test(Frame& f) override;
    bool isComparison() const { return op >= Op::Eq && op <= Op::Ge; }
    // Both operands Integer or Long values read in place ("n < 2",
    // "i - 1"): the loops' and recursions' common case.
    bool directInts(Frame& f, int64_t& x, int64_t& y, bool& bothShort) {
        if (form == Form::SlotLiteral) {
            bool shortSlot;
            if (!slotInt(f, x, shortSlot)) return false;
            y = literal;
            bothShort = shortSlot && literalShort;
            return true;
        }
        if (form == Form::Unknown) {
            classify();
            return directInts(f, x, y, bothShort);
        }
        const Value* a = DirectValue(*l, f);
        if (!a) return false;
        const Value* b = DirectValue(*r, f);
        if (!b) return false;
        uint16_t ta = a->type(), tb = b->type();
        if ((ta != automation::VT_I2 && ta != automation::VT_I4) ||
            (tb != automation::VT_I2 && tb != automation::VT_I4))
            return false;
        x = a->integer();
        y = b->integer();
        bothShort = ta == automation::VT_I2 && tb == automation::VT_I2;
        return true;
    }
    // Without branches: bit 0 of the mask answers "less", bit 1 "equal",
    // bit 2 "greater".
    bool compare(int64_t x, int64_t y) const {
        static constexpr uint8_t kMask[] = {0b010, 0b101, 0b001, 0b011, 0b100, 0b110};
        int c = (x > y) - (x < y) + 1;
        return (kMask[int(op) - int(Op::Eq)] >> c) & 1;
    }
};

// The condition of If/Do/While/Until: comparisons of Integer and Long
// variables and literals decided here, the rest by test().
inline bool Condition(Expr& e, Frame& f) {
    if (e.shape == Expr::Binary) {
        auto& n = static_cast<BinaryNode&>(e);
        int64_t x, y;
        bool bothShort;
        if (n.isComparison() && n.directInts(f, x, y, bothShort)) return n.compare(x, y);
    }
    return e.test(f);
}

struct NegNode final : Expr {
    ExprPtr e;
    Value eval(Frame& f) override;
};

struct NotNode final : Expr {
    ExprPtr e;
    Value eval(Frame& f) override;
};

struct NewNode final : Expr {
    std::string name, lower;
    Binding b;
    Value eval(Frame& f) override;
};

struct MeNode final : Expr {
    Value eval(Frame& f) override;
};

// ---- statements ---------------------------------------------------------

struct ExprStmt final : Stmt {
    ExprPtr e;
    Flow exec(Frame& f) override {
        e->run(f);
        return Flow::Normal;
    }
};

struct AssignStmt final : Stmt {
    ExprPtr target, value;
    bool isSet = false;
    std::vector<Expr*> appendParts; // "x = x & a & b": a and b, appended in place
    Flow exec(Frame& f) override;
};

struct ArrayDecl {
    ExprPtr target; // NameNode
    Args dims;      // upper bounds
};

struct DimStmt final : Stmt {
    std::vector<ArrayDecl> arrays; // only the declarations with bounds
    Flow exec(Frame& f) override;
};

struct ReDimStmt final : Stmt {
    bool preserve = false;
    std::vector<ArrayDecl> arrays;
    Flow exec(Frame& f) override;
};

struct ConstStmt final : Stmt {
    std::vector<std::pair<ExprPtr, ExprPtr>> items; // NameNode, value
    Flow exec(Frame& f) override;
};

struct EraseStmt final : Stmt {
    ExprPtr target;
    Flow exec(Frame& f) override;
};

struct IfStmt final : Stmt {
    std::vector<std::pair<ExprPtr, Block>> branches;
    Block elseBlock;
    Flow exec(Frame& f) override;
};

struct SelectStmt final : Stmt {
    ExprPtr subject;
    std::vector<std::pair<Args, Block>> cases;
    Block elseBlock;
    Flow exec(Frame& f) override;
};

struct ForStmt final : Stmt {
    ExprPtr var, from, to, step;
    Block body;
    Flow exec(Frame& f) override;
};

struct ForEachStmt final : Stmt {
    ExprPtr var, coll;
    Block body;
    Flow exec(Frame& f) override;
};

struct DoStmt final : Stmt {
    ExprPtr cond; // null: endless
    bool until = false;
    bool post = false; // condition after the body
    Block body;
    Flow exec(Frame& f) override;
};

struct ExitStmt final : Stmt {
    Flow how;
    Flow exec(Frame&) override { return how; }
};

struct OnErrorStmt final : Stmt {
    bool resumeNext = false;
    Flow exec(Frame& f) override;
};

struct WithStmt final : Stmt {
    ExprPtr obj;
    Block body;
    Flow exec(Frame& f) override;
};

struct NopStmt final : Stmt {
    Flow exec(Frame&) override { return Flow::Normal; }
};

} // namespace wdl::vbs
