// Eval, Execute, ExecuteGlobal and GetRef: the built-in functions that
// compile or reach script code.
#include "scripthost/vbscript/engine_objects.h"
#include "scripthost/vbscript/operators.h"
#include "scripthost/vbscript/script_object.h"

namespace wdl::vbs {

using namespace automation;

namespace {

// What GetRef returns: calling its default member calls the procedure.
class ProcRef : public IDispatch {
  public:
    ProcRef(Interp& in, Proc& p) : in_(in), proc_(p), alive_(in.alive) {}

    // No name resolves to a member, so only DISPID_VALUE, the default member, can be invoked.
    HRESULT GetIDsOfNames(const std::string&, DISPID&) override { return DISP_E_UNKNOWNNAME; }

    HRESULT Invoke(DISPID id, uint16_t, std::vector<Value>& args, Value* result,
                   ExcepInfo* excep) override {
        // ProcRef keeps its own copy of the interpreter's shared alive flag, so once that flag
        // reads false every call returns E_UNEXPECTED instead of using the stored Interp and Proc
        // references.
        if (!*alive_) return E_UNEXPECTED;
        if (id != DISPID_VALUE) return DISP_E_MEMBERNOTFOUND;
        // Interp::invoke takes an array of Value pointers, so the pointers address the elements of
        // args itself rather than copies of them.
        std::vector<Value*> ptrs;
        for (auto& a : args)
            ptrs.push_back(&a);
        try {
            Value r = in_.invoke(proc_, nullptr, ptrs.data(), ptrs.size());
            if (result) *result = std::move(r);
            return S_OK;
        } catch (ScriptError& e) {
            // The script error leaves here as DISP_E_EXCEPTION rather than as a C++ exception, and
            // the interpreter's errPos.set flag is cleared before that.
            in_.errPos.set = false;
            if (excep) {
                excep->scode = HresultFromError(e.number);
                excep->source = e.source;
                // An empty description falls back to the standard text, e.g. number 13 reports
                // "Type mismatch".
                excep->description = e.description.empty() ? ErrorText(e.number) : e.description;
            }
            return DISP_E_EXCEPTION;
        }
    }

  private:
    Interp& in_;
    Proc& proc_;
    std::shared_ptr<bool> alive_;
};

// Any count other than n raises 450 with the function name appended, e.g. Eval() with no argument
// ends in ": 'Eval'".
void argCount(std::vector<Value>& args, size_t n, const char* name) {
    if (args.size() != n)
        Raise(450, std::string("Wrong number of arguments or invalid property assignment: '") +
                       name + "'");
}

Value fnEval(Interp& in, Frame& f, std::vector<Value>& args) {
    argCount(args, 1, "Eval");
    // The argument is converted with ToStr before evalText compiles it, so a non-string argument
    // is evaluated as its text form.
    return in.evalText(f, ToStr(args[0]));
}

Value fnExecute(Interp& in, Frame& f, std::vector<Value>& args) {
    argCount(args, 1, "Execute");
    // The final flag is the only difference from ExecuteGlobal: false here, true there; both
    // return Empty.
    in.executeText(f, ToStr(args[0]), false);
    return Value();
}

Value fnExecuteGlobal(Interp& in, Frame& f, std::vector<Value>& args) {
    argCount(args, 1, "ExecuteGlobal");
    in.executeText(f, ToStr(args[0]), true);
    return Value();
}

Value fnGetRef(Interp& in, Frame&, std::vector<Value>& args) {
    argCount(args, 1, "GetRef");
    // The name is lowered before lookup, so GetRef("Foo") and GetRef("foo") find the same global;
    // a missing name or any kind other than Procedure raises 5.
    Global* g = in.findGlobal(Lowered(ToStr(args[0])));
    if (!g || g->kind != Global::Procedure) Raise(5);
    return Value(DispatchPtr(std::make_shared<ProcRef>(in, *g->proc)));
}

} // namespace

void RegisterEngineFunctions(Interp& in) {
    // Each entry's global is marked EngineFn, the kind that NameNode and CallNode hand to
    // callBuiltin together with the calling frame.
    static const std::pair<const char*, Value (*)(Interp&, Frame&, std::vector<Value>&)> fns[] = {
        {"Eval", fnEval},
        {"Execute", fnExecute},
        {"ExecuteGlobal", fnExecuteGlobal},
        {"GetRef", fnGetRef},
    };
    for (auto& [name, fn] : fns) {
        // Registering a name that already has a global overwrites that global's kind and function.
        Global& g = in.global(name);
        g.kind = Global::EngineFn;
        g.engineFn = fn;
    }
}

} // namespace wdl::vbs
