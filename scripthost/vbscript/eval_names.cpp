// Names, calls and member access.
#include "scripthost/vbscript/arrays.h"
#include "scripthost/vbscript/nodes.h"
#include "scripthost/vbscript/operators.h"
#include "scripthost/vbscript/run_limits.h"
#include "scripthost/vbscript/values.h"

namespace wdl::vbs {

using namespace automation;

namespace {

// Calls a member of the current object; outside a class body f.me is null and 424 is raised.
// writeBack runs only after InvokeScriptMember returns, so if the member raises, nothing is
// written back.
Value callMemberOfMe(Frame& f, ClassMember& m, Args& args, uint16_t flags) {
    if (!f.me) Raise(424);
    RefArgs refs(f, args);
    Value r = InvokeScriptMember(*f.me, m, flags, refs.ptrs.data(), refs.ptrs.size(), false);
    refs.writeBack(f, args);
    return r;
}

// One empty Args per thread, shared by every argumentless call; it is handed out by non-const
// reference, so callers must leave it empty.
Args& noArgs() {
    static thread_local Args none;
    return none;
}

} // namespace

// ---- NameNode -------------------------------------------------------------

const Value& NameNode::peek(Frame& f, Value& tmp) {
    // Returns a reference straight into the variable's storage when one exists, which avoids a
    // copy; members, procedures, builtins and undeclared names go through eval into tmp, so the
    // result is only valid while tmp lives.
    switch (b.kind) {
    case Binding::Local:
        return f.locals[b.index];
    case Binding::RefParam:
        return *f.refs[b.index];
    case Binding::Field:
        return f.me->fields[b.index];
    case Binding::Global:
        if (b.global->kind == Global::Variable || b.global->kind == Global::Constant)
            return b.global->value;
        break;
    default:
        break;
    }
    tmp = eval(f);
    return tmp;
}

// A bare name that names a procedure, builtin or member is called with no arguments, so x =
// SomeFunc and x = SomeFunc() give the same result.
Value NameNode::eval(Frame& f) {
    switch (b.kind) {
    case Binding::Local:
        return f.locals[b.index];
    case Binding::RefParam:
        return *f.refs[b.index];
    case Binding::Field:
        return f.me->fields[b.index];
    case Binding::Member:
        return callMemberOfMe(f, *b.member, noArgs(), DISPATCH_PROPERTYGET | DISPATCH_METHOD);
    case Binding::Global: {
        Global& g = *b.global;
        switch (g.kind) {
        case Global::Variable:
        case Global::Constant:
            return g.value;
        case Global::Procedure:
            return f.in.callNodes(*g.proc, nullptr, f, noArgs());
        case Global::Builtin:
        case Global::EngineFn:
            return f.in.callBuiltin(g, f, noArgs());
        case Global::Class:
            Raise(13, "Type mismatch: '" + name + "'");
        // An undeclared name raises only under strict binding; otherwise it reads as Empty without
        // being declared.
        case Global::Undeclared:
            if (b.strict) RaiseUndefined(name);
            return Value();
        }
        break;
    }
    default:
        break;
    }
    // Binding kinds handled by no case above end here with error 500 and the name.
    Raise(500, "Variable is undefined: '" + name + "'");
}

void NameNode::run(Frame& f) {
    eval(f);
}

Value* NameNode::ref(Frame& f) {
    // Globals other than variables, such as constants, procedures and undeclared names, never give
    // a writable slot.
    if (b.kind == Binding::Global && b.global->kind != Global::Variable) return nullptr;
    return VarSlot(f, b);
}

void NameNode::assign(Frame& f, Value v, bool isSet) {
    // Set only checks that the value is acceptable for Set; Let always passes the value through
    // LetValue first.
    if (isSet)
        CheckSetValue(v);
    else
        v = LetValue(std::move(v));
    switch (b.kind) {
    case Binding::Local:
        f.locals[b.index] = std::move(v);
        return;
    case Binding::RefParam:
        *f.refs[b.index] = std::move(v);
        return;
    case Binding::Field:
        f.me->fields[b.index] = std::move(v);
        return;
    case Binding::Member: {
        if (!f.me) Raise(424);
        Value* argv[1] = {&v};
        // A member binding is assigned through its property put with the value as the single
        // argument.
        InvokeScriptMember(*f.me, *b.member, isSet ? DISPATCH_PROPERTYPUTREF : DISPATCH_PROPERTYPUT,
                           argv, 1, false);
        return;
    }
    case Binding::Global: {
        Global& g = *b.global;
        if (g.kind == Global::Variable) {
            g.value = std::move(v);
            return;
        }
        // A first assignment to an undeclared name declares it as a global variable unless binding
        // is strict; constants, procedures, builtins and classes raise 501.
        if (g.kind == Global::Undeclared) {
            if (b.strict) RaiseUndefined(name);
            g.kind = Global::Variable;
            g.value = std::move(v);
            return;
        }
        Raise(501);
    }
    default:
        Raise(501);
    }
}

// ---- CallNode -------------------------------------------------------------

Value CallNode::eval(Frame& f) {
    // name(args) is a call when the name is a member, procedure or builtin; variables and
    // constants break out to be indexed below.
    switch (b.kind) {
    case Binding::Member:
        return callMemberOfMe(f, *b.member, args, DISPATCH_PROPERTYGET | DISPATCH_METHOD);
    case Binding::Global: {
        Global& g = *b.global;
        switch (g.kind) {
        case Global::Procedure:
            return f.in.callNodes(*g.proc, nullptr, f, args);
        case Global::Builtin:
        case Global::EngineFn:
            return f.in.callBuiltin(g, f, args);
        case Global::Variable:
        case Global::Constant:
            break;
        case Global::Undeclared:
            if (b.strict) RaiseUndefined(name);
            // Without strict binding an undeclared name falls into the default branch: calling it
            // raises 13 rather than 500.
            [[fallthrough]];
        default:
            Raise(13, "Type mismatch: '" + name + "'");
        }
        break;
    }
    default:
        break;
    }
    Value* var = VarSlot(f, b);
    // The slot is resolved before the arguments are evaluated; a binding with no slot raises 13.
    if (!var) Raise(13, "Type mismatch: '" + name + "'");
    std::vector<Value> vals = EvalArgs(f, args);
    // Fast path: elements of local arrays.
    return IndexValue(*var, vals, name);
}

void CallNode::run(Frame& f) {
    Value* var = nullptr;
    // Locals, by-ref parameters and fields come from VarSlot; global variables and constants use
    // their value directly.
    if (b.kind != Binding::Member && b.kind != Binding::Global) var = VarSlot(f, b);
    if (b.kind == Binding::Global &&
        (b.global->kind == Global::Variable || b.global->kind == Global::Constant))
        var = &b.global->value;
    // A statement such as obj 1, 2 on a variable holding an object calls the object's default
    // member as a method and drops the result.
    if (var && var->isObject()) {
        std::vector<Value> vals = EvalArgs(f, args);
        CallDefault(*var, DISPATCH_METHOD, vals);
        return;
    }
    if (b.kind == Binding::Member) {
        // A member used as a statement is invoked as a method only, not as a property get.
        callMemberOfMe(f, *b.member, args, DISPATCH_METHOD);
        return;
    }
    // Everything else runs as an expression whose value is dropped.
    eval(f);
}

Value* CallNode::ref(Frame&) {
    // A call or indexed name never yields a slot through ref; array element writes go through
    // element and storeElement.
    return nullptr;
}

namespace {

Value* arrayVariable(Frame& f, Binding& b) {
    // Only locals, by-ref parameters, fields and global variables that hold a non-null array
    // qualify; everything else gives nullptr.
    if (b.kind == Binding::Member) return nullptr;
    if (b.kind == Binding::Global && b.global->kind != Global::Variable) return nullptr;
    Value* var = VarSlot(f, b);
    if (!var || !var->isArray() || !var->array()) return nullptr;
    return var;
}

Value& elementAt(const ArrayPtr& a, std::vector<Value>& idx) {
    std::vector<const Value*> ip;
    ip.reserve(idx.size());
    for (auto& v : idx)
        ip.push_back(&v);
    return ArrayElement(*a, ip.data(), ip.size());
}

} // namespace

Value* CallNode::element(Frame& f, std::vector<Value>& idx) {
    // The first check skips evaluating the indexes when the name is not an array; idx is filled
    // for the caller to pass back to storeElement.
    if (!arrayVariable(f, b)) return nullptr;
    idx = EvalArgs(f, args);
    Value* var = arrayVariable(f, b); // the indexes may have run script code
    return var ? &elementAt(var->array(), idx) : nullptr;
}

void CallNode::storeElement(Frame& f, std::vector<Value>& idx, Value v) {
    Value* var = arrayVariable(f, b);
    // If the variable no longer holds an array by the time of the store, the value is dropped
    // silently.
    if (!var) return;
    SeparateArray(*var);
    // keep is its own ArrayPtr, so the array stays held here while slot refers into it.
    ArrayPtr keep = var->array();
    try {
        Value& slot = elementAt(keep, idx);
        // ChargeElement runs before the slot is overwritten, so if it raises, the old element
        // stays in place.
        ChargeElement(keep, slot, v);
        slot = std::move(v);
    } catch (ScriptError&) {
        // The callee shrank or replaced the array: the element is gone.
    }
}

void CallNode::assign(Frame& f, Value v, bool isSet) {
    if (b.kind == Binding::Member) {
        if (!f.me) Raise(424);
        std::vector<Value> vals = EvalArgs(f, args);
        // The assigned value goes after the index arguments, as the last argument of the property
        // put.
        vals.push_back(std::move(v));
        std::vector<Value*> ptrs;
        for (auto& x : vals)
            ptrs.push_back(&x);
        InvokeScriptMember(*f.me, *b.member, isSet ? DISPATCH_PROPERTYPUTREF : DISPATCH_PROPERTYPUT,
                           ptrs.data(), ptrs.size(), false);
        return;
    }
    Value* var = VarSlot(f, b);
    if (!var) {
        if (b.kind == Binding::Global && b.global->kind == Global::Undeclared && b.strict)
            RaiseUndefined(name);
        // With a null slot: an undeclared name under strict binding raises as undefined; an
        // undeclared name otherwise raises 9, e.g. a(1) = 2 with a never assigned; any other
        // binding raises 501.
        Raise(b.kind == Binding::Global && b.global->kind == Global::Undeclared ? 9 : 501);
    }
    std::vector<Value> vals = EvalArgs(f, args);
    StoreIndexed(*var, vals, std::move(v), isSet, name);
}

// ---- MemberNode -----------------------------------------------------------

namespace {

Value objectOf(MemberNode& m, Frame& f) {
    if (m.obj) return m.obj->eval(f);
    // With no object expression the member belongs to an enclosing With block, and withDepth picks
    // its value; a depth outside f.with raises 505.
    if (m.withDepth < 0 || size_t(m.withDepth) >= f.with.size()) Raise(505);
    return f.with[size_t(m.withDepth)];
}

// The member of a script object, looked up by name once per class.
ClassMember* scriptMember(ScriptObject& so, const std::string& name, ClassDef*& cacheCls,
                          ClassMember*& cacheMember) {
    // The cache is keyed by the class definition's address, so objects of one class share one
    // lookup; a miss is cached as nullptr too, so a repeated absent member skips the map.
    if (cacheCls == &so.cls) return cacheMember;
    auto it = so.cls.members.find(Lowered(name));
    ClassMember* m = it == so.cls.members.end() ? nullptr : it->second.get();
    cacheCls = &so.cls;
    cacheMember = m;
    return m;
}

Value memberCall(MemberNode& n, Frame& f, uint16_t flags) {
    Value obj = objectOf(n, f);
    if (ScriptObject* so = AsScriptObject(obj)) {
        ClassMember* m = scriptMember(*so, n.name, n.cacheCls, n.cacheMember);
        // Private members are reachable only when the calling frame's Me is this same object.
        if (!m || (!m->isPublic && f.me != so)) RaiseNotSupported(n.name);
        RefArgs refs(f, n.args);
        Value r = InvokeScriptMember(*so, *m, flags, refs.ptrs.data(), refs.ptrs.size(), false);
        refs.writeBack(f, n.args);
        return r;
    }
    // Other objects get the evaluated argument values; WriteBack runs only when there were
    // arguments, after CallMember returns.
    std::vector<Value> vals = EvalArgs(f, n.args);
    Value r = CallMember(obj, n.name, flags, vals);
    if (!n.args.empty()) WriteBack(f, n.args, vals);
    return r;
}

} // namespace

Value MemberNode::eval(Frame& f) {
    // eval allows a method call or a property get; run allows only a method call and drops the
    // result.
    return memberCall(*this, f, DISPATCH_METHOD | DISPATCH_PROPERTYGET);
}

void MemberNode::run(Frame& f) {
    memberCall(*this, f, DISPATCH_METHOD);
}

void MemberNode::assign(Frame& f, Value v, bool isSet) {
    Value o = objectOf(*this, f);
    // Unlike NameNode::assign, a Let here passes only object values through LetValue; other values
    // are stored as they are.
    if (isSet)
        CheckSetValue(v);
    else if (v.isObject())
        v = LetValue(std::move(v));
    if (ScriptObject* so = AsScriptObject(o)) {
        ClassMember* m = scriptMember(*so, name, cacheCls, cacheMember);
        if (!m || (!m->isPublic && f.me != so)) RaiseNotSupported(name);
        std::vector<Value> vals = EvalArgs(f, args);
        vals.push_back(std::move(v));
        std::vector<Value*> ptrs;
        for (auto& x : vals)
            ptrs.push_back(&x);
        InvokeScriptMember(*so, *m, isSet ? DISPATCH_PROPERTYPUTREF : DISPATCH_PROPERTYPUT,
                           ptrs.data(), ptrs.size(), false);
        return;
    }
    // Values for objects that are not script objects are stored through PutMember, with the
    // assigned value appended after the index arguments.
    std::vector<Value> vals = EvalArgs(f, args);
    vals.push_back(std::move(v));
    PutMember(o, name, isSet, vals);
}

// ---- IndexNode ------------------------------------------------------------

Value IndexNode::eval(Frame& f) {
    // The base is evaluated before the index arguments.
    Value base_ = base->eval(f);
    std::vector<Value> vals = EvalArgs(f, args);
    return IndexValue(base_, vals, "");
}

void IndexNode::assign(Frame& f, Value v, bool isSet) {
    Value base_ = base->eval(f);
    // Storing through an index is allowed only when the base evaluates to an object; any other
    // base, such as an array returned by a function, raises 501.
    if (!base_.isObject()) Raise(501);
    std::vector<Value> vals = EvalArgs(f, args);
    StoreIndexed(base_, vals, std::move(v), isSet, "");
}

// ---- New, Me --------------------------------------------------------------

Value NewNode::eval(Frame& f) {
    // A script class is instantiated first; otherwise only the lowered name "regexp" creates a
    // built-in object, and every other name raises 506.
    if (b.kind == Binding::Global && b.global->kind == Global::Class)
        return Value(DispatchPtr(f.in.newObject(*b.global->cls)));
    if (lower == "regexp") return Value(CreateScriptObject("VBScript.RegExp"));
    Raise(506, "Class not defined: '" + name + "'");
}

Value MeNode::eval(Frame& f) {
    // Me is only valid inside a class member; elsewhere it raises 424.
    if (!f.me) Raise(424);
    return Value(f.me->self());
}

void Expr::assign(Frame&, Value, bool) {
    // The default for expressions that are not assignable: assignment raises 501.
    Raise(501);
}

} // namespace wdl::vbs
