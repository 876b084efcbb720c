/*
 * Runs parsed VBScript units over a case-insensitive table of globals. The constructor fills that
 * table with built-ins, constants, engine functions and Err. load registers a unit's variables,
 * constants, procedures and classes, then binds every parsed name to a local, class member or
 * global, so it must run before the unit's code. Procedure calls build their locals in stack or
 * heap storage and run the body under a depth and native-stack guard. Errors become Err values
 * under On Error Resume Next. poll and check enforce the interrupt flag and the deadline, and
 * enterRun caches the native stack limit they rely on.
 */
#include "scripthost/vbscript/interp.h"

#include "scripthost/vbscript/arrays.h"
#include "scripthost/vbscript/engine_objects.h"
#include "scripthost/vbscript/nodes.h"
#include "scripthost/vbscript/operators.h"
#include "scripthost/vbscript/script_object.h"
#include "scripthost/vbscript/values.h"

#include <pthread.h>

namespace wdl::vbs {

using namespace automation;

namespace {

// Native stack kept free below the deepest script call: expression
// evaluation, built-in functions and the runtime library run there.
constexpr uintptr_t kStackReserve = 256 * 1024;

// Storage for a procedure's locals: inline for the common small frame.
struct Slots {
    // Up to kInline values are constructed in buf, and larger counts get a heap array. The
    // destructor destroys only the inline ones, since unique_ptr deletes the heap ones.
    static constexpr size_t kInline = 8;
    alignas(Value) unsigned char buf[kInline * sizeof(Value)];
    Value* p;
    size_t n;
    std::unique_ptr<Value[]> heap;
    [[gnu::always_inline]] explicit Slots(size_t count) : n(count) {
        if (count <= kInline) {
            p = reinterpret_cast<Value*>(buf);
            std::uninitialized_default_construct_n(p, n);
        } else {
            heap.reset(new Value[count]);
            p = heap.get();
        }
    }
    [[gnu::always_inline]] ~Slots() {
        if (!heap) std::destroy_n(p, n);
    }
};

// The pointers start uninitialized; the caller fills all count entries before reading them.
template <class T> struct PtrSlots {
    T* buf[Slots::kInline];
    std::unique_ptr<T*[]> heap;
    T** p;
    explicit PtrSlots(size_t count) {
        if (count <= Slots::kInline) {
            p = buf;
        } else {
            heap.reset(new T*[count]);
            p = heap.get();
        }
    }
};
using Refs = PtrSlots<Value>;

} // namespace

struct DepthGuard {
    Interp& in;
    explicit DepthGuard(Interp& i) : in(i) {
        // Reaching maxDepth raises 28, and checkStack guards the native stack. The depth is raised
        // only after both checks pass, which matters because a throwing constructor skips the
        // destructor.
        if (in.depth_ >= in.maxDepth) Raise(28);
        in.checkStack();
        ++in.depth_;
    }
    ~DepthGuard() { --in.depth_; }
};

// Built-ins are registered first, then constants, then engine functions, then Err. Each step goes
// through global(), so a later entry with the same name overwrites an earlier one.
Interp::Interp() : alive(std::make_shared<bool>(true)) {
    for (auto table : {StringBuiltins(), ConversionBuiltins(), DateBuiltins(), MathBuiltins(),
                       ArrayBuiltins(), ObjectBuiltins()}) {
        for (const BuiltinDef& d : table) {
            Global& g = global(d.name);
            g.kind = Global::Builtin;
            g.builtin = &d;
        }
    }
    for (const ConstantDef& c : Constants()) {
        Global& g = global(c.name);
        g.kind = Global::Constant;
        g.value = c.value();
    }
    RegisterEngineFunctions(*this);
    errObject = Value(MakeErrObject(*this));
    Global& e = global("Err");
    e.kind = Global::Constant;
    e.value = errObject;
}

Interp::~Interp() {
    // With no deadline, check cannot abort the Class_Terminate code that releasing the globals
    // runs.
    hasDeadline_ = false;
    // Releasing the globals runs Class_Terminate of the objects they hold
    // while the classes still exist.
    try {
        for (auto& g : globals_)
            if (g.kind == Global::Variable) g.value = Value();
    } catch (...) {
    }
    *alive = false;
    // After alive goes false, every global is released, including constants and named objects, and
    // then the Err object.
    for (auto& g : globals_)
        g.value = Value();
    errObject = Value();
    // What is left and held by nobody outside holds itself in cycles. As
    // in VBScript, their Class_Terminate does not run.
    holders->breakCycles();
}

// The key must already be lowered.
Global* Interp::findGlobal(const std::string& lower) {
    auto it = index_.find(lower);
    return it == index_.end() ? nullptr : it->second;
}

// Lookup ignores case, but a new entry keeps the name as first written. index_ and later bindings
// hold the address of the entry.
Global& Interp::global(const std::string& name) {
    std::string lower = Lowered(name);
    if (Global* g = findGlobal(lower)) return *g;
    globals_.emplace_back();
    Global& g = globals_.back();
    g.name = name;
    index_.emplace(std::move(lower), &g);
    return g;
}

// This overwrites whatever the name was before, even a built-in.
void Interp::addNamedObject(const std::string& name, Value obj) {
    Global& g = global(name);
    g.kind = Global::Constant;
    g.value = std::move(obj);
}

// Constants replace only undeclared names and variables. Procedures and classes replace any kind
// of entry. Methods of classes are not globals. dynamic is set for Execute text running inside a
// procedure.
Unit* Interp::load(ParseResult& pr, bool dynamic) {
    Unit* u = pr.unit.get();
    for (auto& v : pr.globalVars) {
        Global& g = global(v);
        if (g.kind == Global::Undeclared) g.kind = Global::Variable;
    }
    for (auto& [name, value] : pr.globalConsts) {
        Global& g = global(name);
        if (g.kind == Global::Undeclared || g.kind == Global::Variable) {
            g.kind = Global::Constant;
            g.value = value;
        }
    }
    for (auto& p : u->procs) {
        if (p->cls) continue;
        Global& g = global(p->name);
        g.kind = Global::Procedure;
        g.proc = p.get();
    }
    for (auto& c : u->classes) {
        Global& g = global(c->name);
        g.kind = Global::Class;
        g.cls = c.get();
    }
    // Names of the global code first: a variable the global code uses is a
    // global one for the procedures too, wherever it appears in the text.
    for (auto& pn : pr.names)
        if (!pn.proc) bind(pn, pr.optionExplicit, dynamic);
    for (auto& pn : pr.names)
        if (pn.proc) bind(pn, pr.optionExplicit, dynamic);
    return u;
}

// The order of precedence is: a local or parameter, then a class field or member, then an existing
// global. After that comes a new implicit local in non-strict procedure code, and otherwise a new
// global entry.
void Interp::bind(PendingName& pn, bool strict, bool dynamic) {
    Binding& b = *pn.b;
    b.strict = strict;
    if (pn.proc) {
        auto it = pn.proc->localIndex.find(pn.lower);
        // In Function F(n), "F = 1" binds the result slot. The call "F(n - 1)" skips it and
        // reaches the procedure's global.
        if (it != pn.proc->localIndex.end() && !(pn.call && it->second == pn.proc->resultSlot)) {
            int i = it->second;
            // Parameters occupy the first slots, and any parameter not marked ByVal binds as a
            // reference.
            bool byRef = i < int(pn.proc->params.size()) && !pn.proc->params[size_t(i)].byVal;
            b.kind = byRef ? Binding::RefParam : Binding::Local;
            b.index = i;
            return;
        }
    }
    if (pn.cls) {
        auto it = pn.cls->members.find(pn.lower);
        if (it != pn.cls->members.end()) {
            ClassMember* m = it->second.get();
            if (m->field >= 0) {
                b.kind = Binding::Field;
                b.index = m->field;
            } else {
                b.kind = Binding::Member;
                b.member = m;
            }
            return;
        }
    }
    if (Global* g = findGlobal(pn.lower)) {
        b.kind = Binding::Global;
        b.global = g;
        return;
    }
    // A procedure's slots are sized when it is called, so dynamic text cannot add locals and binds
    // unknown names to globals.
    if (pn.proc && !dynamic && !strict) {
        b.kind = Binding::Local;
        b.index = pn.proc->addLocal(pn.lower);
        return;
    }
    b.kind = Binding::Global;
    b.global = &global(pn.lower);
}

void Interp::runGlobal(Unit& u) {
    // The global code runs in a frame with no procedure, no locals and no object.
    Frame f{*this};
    execBlock(f, u.code);
}

namespace {

[[noreturn, gnu::noinline, gnu::cold]] void raiseArgCount(const Proc& p) {
    Raise(450, "Wrong number of arguments or invalid property assignment: '" + p.name + "'");
}

// Array elements passed by reference: copied in, written back after the
// call. Rare, so made only when one is met.
using ElementArgs = std::vector<std::pair<size_t, std::vector<Value>>>;

// The locals of one activation in storage the caller provides, built in
// place: the parameters straight from the caller's values, the rest Empty.
class FrameSlots {
  public:
    // built_ counts the constructed slots, so when an argument throws midway, only those are
    // destroyed. Slot i is always parameter i, because emplace fills the slots in order.
    explicit FrameSlots(Value* storage) : p_(storage) {}
    ~FrameSlots() { std::destroy_n(p_, built_); }
    FrameSlots(const FrameSlots&) = delete;
    FrameSlots& operator=(const FrameSlots&) = delete;
    // The next slot, from an expression's result without a copy.
    template <class F> Value& emplace(F&& make) {
        Value* v = new (p_ + built_) Value(make());
        ++built_;
        return *v;
    }
    void fillEmpty(size_t count) {
        std::uninitialized_default_construct_n(p_ + built_, count - built_);
        built_ = count;
    }

  private:
    Value* p_;
    size_t built_ = 0;
};

[[gnu::noinline]] void passElement(FrameSlots& locals, std::unique_ptr<ElementArgs>& elements,
                                   size_t i, Value* el, std::vector<Value>& idx) {
    // The callee works on a copy of the element. The saved indexes let callIn store the final
    // value back after the body returns.
    locals.emplace([&] { return *el; });
    if (!elements) elements = std::make_unique<ElementArgs>();
    elements->emplace_back(i, std::move(idx));
}

// Frames up to this many locals live on the native stack.
constexpr size_t kInlineLocals = 8;

} // namespace

[[gnu::always_inline]] inline Value Interp::callIn(Proc& p, ScriptObject* me, Frame& caller,
                                                   Args& args, const Value* extra, Value* slots,
                                                   Value** refs) {
    size_t np = p.params.size();
    size_t na = args.size();
    FrameSlots locals(slots);
    std::unique_ptr<ElementArgs> elements;
    const Param* params = p.params.data();
    for (size_t i = 0; i < na; ++i) {
        Expr* a = args[i].get();
        // An omitted argument raises 450.
        if (!a) Raise(450);
        refs[i] = slots + i;
        // A ByRef argument naming an addressable variable is passed as a pointer to the caller's
        // storage, and its own slot stays Empty.
        if (a->mayRef() && !params[i].byVal) {
            if (Value* r = a->ref(caller)) {
                refs[i] = r;
                locals.emplace([] { return Value(); });
                continue;
            }
            std::vector<Value> idx;
            if (Value* el = a->element(caller, idx)) {
                passElement(locals, elements, i, el, idx);
                continue;
            }
        }
        // A value, or a name in parentheses: the callee gets its own copy.
        CopyIfArray(locals.emplace([&] {
            // "n - 1", the common argument, without the virtual call.
            if (a->shape == Expr::Binary)
                return static_cast<BinaryNode*>(a)->BinaryNode::eval(caller);
            return a->eval(caller);
        }));
    }
    // extra fills the last parameter; the setters use it for the assigned value.
    if (extra) {
        locals.emplace([&] { return *extra; });
        refs[np - 1] = slots + np - 1;
    }
    locals.fillEmpty(p.locals.size());
    // Arguments are evaluated at the caller's depth. Only the body counts as one level deeper.
    DepthGuard g(*this);
    Frame f{*this, &p, slots, refs, me};
    execBlock(f, p.body);
    // The write-back runs only when the body returns normally; a throw skips it.
    if (elements)
        for (auto& [i, idx] : *elements)
            args[i]->storeElement(caller, idx, std::move(slots[i]));
    if (p.resultSlot >= 0) return std::move(slots[p.resultSlot]);
    return Value();
}

[[gnu::noinline]] Value Interp::callLarge(Proc& p, ScriptObject* me, Frame& caller, Args& args,
                                          const Value* extra) {
    // The storage is raw bytes. FrameSlots builds and destroys the values in it, and unique_ptr
    // then frees the bytes.
    std::unique_ptr<unsigned char[]> storage(new unsigned char[p.locals.size() * sizeof(Value)]);
    std::unique_ptr<Value*[]> refs(new Value*[p.params.size()]);
    return callIn(p, me, caller, args, extra, reinterpret_cast<Value*>(storage.get()), refs.get());
}

Value Interp::callNodes(Proc& p, ScriptObject* me, Frame& caller, Args& args, const Value* extra) {
    // The argument count must match exactly, counting extra.
    if (args.size() + (extra ? 1 : 0) != p.params.size()) raiseArgCount(p);
    if (p.locals.size() > kInlineLocals) return callLarge(p, me, caller, args, extra);
    alignas(Value) unsigned char storage[kInlineLocals * sizeof(Value)];
    Value* refs[kInlineLocals];
    return callIn(p, me, caller, args, extra, reinterpret_cast<Value*>(storage), refs);
}

// This entry point serves native callers, which pass pointers. A ByRef parameter aliases the
// caller's Value directly. A ByVal one is copied, with an array copied too. A Missing argument
// raises 450.
Value Interp::invoke(Proc& p, ScriptObject* me, Value* const* argv, size_t argc) {
    size_t np = p.params.size();
    if (argc != np) raiseArgCount(p);
    Slots locals(p.locals.size());
    Refs refs(np);
    for (size_t i = 0; i < argc; ++i) {
        if (argv[i]->isMissing()) Raise(450);
        if (!p.params[i].byVal) {
            refs.p[i] = argv[i];
            continue;
        }
        locals.p[i] = *argv[i];
        CopyIfArray(locals.p[i]);
        refs.p[i] = &locals.p[i];
    }
    DepthGuard g(*this);
    Frame f{*this, &p, locals.p, refs.p, me};
    execBlock(f, p.body);
    if (p.resultSlot >= 0) return std::move(locals.p[p.resultSlot]);
    return Value();
}

Value Interp::callBuiltin(Global& g, Frame& f, Args& args) {
    // Engine functions get every argument evaluated. Built-ins are checked against minArgs and
    // maxArgs, where a negative maxArgs means no upper limit.
    if (g.kind == Global::EngineFn) {
        std::vector<Value> vals = EvalArgs(f, args);
        return g.engineFn(*this, f, vals);
    }
    const BuiltinDef& d = *g.builtin;
    size_t n = args.size();
    if (int(n) < d.minArgs || (d.maxArgs >= 0 && int(n) > d.maxArgs))
        Raise(450, "Wrong number of arguments or invalid property assignment: '" + g.name + "'");
    // Variables are passed as they are; only computed values take a slot.
    static const Value missing = Value::Missing();
    Slots tmp(n);
    PtrSlots<const Value> ptrs(n);
    for (size_t i = 0; i < n; ++i)
        ptrs.p[i] = args[i] ? &args[i]->peek(f, tmp.p[i]) : &missing;
    BuiltinCall call{this, ArgList(ptrs.p, n)};
    return d.fn(call);
}

std::shared_ptr<ScriptObject> Interp::newObject(ClassDef& cls) {
    auto obj = std::make_shared<ScriptObject>(*this, cls);
    // The object is registered with holders before Class_Initialize runs. Its fixed-size array
    // fields are built from fieldDims and marked fixed.
    holders->add(*obj, obj);
    for (size_t i = 0; i < cls.fieldDims.size(); ++i)
        if (!cls.fieldDims[i].empty()) {
            obj->fields[i] = MakeArray(cls.fieldDims[i]);
            MarkFixed(obj->fields[i].array());
        }
    if (cls.initialize) invoke(*cls.initialize, obj.get(), nullptr, 0);
    return obj;
}

namespace {

// The SyntaxError's number is kept, and the source is set to the compilation-error text.
ScriptError compileError(const SyntaxError& e) {
    return ScriptError{e.number, ErrorText(e.number), "Microsoft VBScript compilation error"};
}

} // namespace

// Execute text resolves names against the calling procedure and object and runs in the caller's
// frame. ExecuteGlobal text parses without them and runs in a fresh global frame. The unit is kept
// in units so its procedures and classes stay alive.
void Interp::executeText(Frame& f, const std::string& text, bool globalScope) {
    ParseContext ctx;
    if (!globalScope) {
        ctx.proc = f.proc;
        ctx.cls = f.me ? &f.me->cls : nullptr;
    }
    ParseResult pr;
    try {
        pr = ParseProgram(Tokenize(text), ctx);
    } catch (SyntaxError& e) {
        throw compileError(e);
    }
    Unit* u = load(pr, ctx.proc != nullptr);
    units.push_back(std::move(pr.unit));
    if (globalScope) {
        runGlobal(*u);
    } else {
        execBlock(f, u->code);
    }
}

Value Interp::evalText(Frame& f, const std::string& text) {
    ParseContext ctx;
    ctx.proc = f.proc;
    ctx.cls = f.me ? &f.me->cls : nullptr;
    ParseResult pr;
    try {
        // The expression node is held in keep[0]. The unit is not added to units, so it lives only
        // until this call returns.
        pr = ParseExpression(Tokenize(text), ctx);
    } catch (SyntaxError& e) {
        throw compileError(e);
    }
    load(pr, ctx.proc != nullptr);
    return pr.unit->keep[0]->eval(f);
}

void Interp::onStatementError(Frame& f, const ScriptError& e, const Pos& pos) {
    // Only the first position is kept until it is cleared. Under Resume Next, Err is set and the
    // position is reset for the next error.
    if (!errPos.set) errPos = ErrorPos{pos.line, pos.col, true};
    if (!f.resumeNext) throw e;
    setErr(e);
    errPos.set = false;
}

void Interp::setErr(const ScriptError& e) {
    err.number = e.number;
    err.description = e.description.empty() ? ErrorText(e.number) : e.description;
    // "Type mismatch: 'x'" names the culprit for the host's report; Err
    // carries the plain text.
    std::string plain = ErrorText(e.number);
    // "Type mismatch: 'x'" becomes "Type mismatch". That needs the plain text followed by ": '"
    // and a closing quote.
    if (err.description.size() > plain.size() + 2 &&
        err.description.compare(0, plain.size() + 3, plain + ": '") == 0 &&
        err.description.back() == '\'')
        err.description = plain;
    // The pending help values move into Err and are reset, so a later error does not inherit them.
    err.helpFile = std::move(raisedHelpFile);
    err.helpContext = raisedHelpContext;
    raisedHelpFile.clear();
    raisedHelpContext = 0;
    err.source = e.source.empty() ? "Microsoft VBScript runtime error" : e.source;
}

namespace {

// The longest stretch of statements between two reads of the clock.
constexpr auto kPollInterval = std::chrono::microseconds(500);
constexpr int kMaxBudget = 1 << 16;

} // namespace

// Suppose the budget is 1000 and the last stretch took 2000 µs. The new budget is 1000 × 500 /
// 2000 = 250. A stretch under 250 µs doubles the budget, up to 65536. A stretch between 250 and
// 500 µs leaves it as it is.
void Interp::poll() {
    auto now = std::chrono::steady_clock::now();
    auto spent = now - lastPoll_;
    lastPoll_ = now;
    // Scale the number of statements to the time the last ones took, so
    // that slow statements (string work on megabytes) are followed by a
    // read at each one and a tight loop reads the clock rarely.
    if (spent < kPollInterval / 2)
        budgetSize_ = std::min(budgetSize_ * 2, kMaxBudget);
    else if (spent > kPollInterval)
        budgetSize_ = std::max(
            1, int(budgetSize_ *
                   (double(kPollInterval.count()) /
                    double(std::chrono::duration_cast<std::chrono::microseconds>(spent).count()))));
    budget_ = budgetSize_;
    check(now);
}

// This checks the clock without resizing the budget.
void Interp::pollNow() {
    check(std::chrono::steady_clock::now());
}

void Interp::check(std::chrono::steady_clock::time_point now) {
    // The interrupt flag is read relaxed, and only on each check, so an interrupt takes effect at
    // the next poll.
    if (interrupt.load(std::memory_order_relaxed))
        throw ScriptAbort{kAbortNumber, "Script execution was interrupted"};
    if (hasDeadline_ && now >= deadline_)
        throw ScriptAbort{kAbortNumber, "Script execution time was exceeded"};
}

void Interp::enterRun() {
    // Only the outermost run resets the polling state and the stack limit. Nested runs keep the
    // state they find.
    if (depth_ > 0) return;
    budget_ = 0;
    lastPoll_ = std::chrono::steady_clock::now();
    // A thread's stack does not move; glibc finds the main thread's by
    // reading /proc/self/maps, which costs more than a short script's run.
    static thread_local uintptr_t threadLimit = 0;
    if (threadLimit == 0) {
        pthread_attr_t attr;
        if (pthread_getattr_np(pthread_self(), &attr) == 0) {
            void* addr = nullptr;
            size_t size = 0;
            if (pthread_attr_getstack(&attr, &addr, &size) == 0) {
                uintptr_t low = reinterpret_cast<uintptr_t>(addr);
                // The reserve is the smaller of 256 KiB and a quarter of the stack. An 8 MiB stack
                // reserves 256 KiB, and a 512 KiB stack reserves 128 KiB.
                uintptr_t reserve = std::min<uintptr_t>(kStackReserve, size / 4);
                threadLimit = low + reserve;
            }
            pthread_attr_destroy(&attr);
        }
    }
    // If the stack could not be found, stackLimit_ keeps its previous value.
    if (threadLimit != 0) stackLimit_ = threadLimit;
}

} // namespace wdl::vbs
