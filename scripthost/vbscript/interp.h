// The engine's run-time state: the global names, the call stack discipline,
// the Err object's state and the limits that keep a script from taking the
// process down (call depth, native stack, deadline).
#pragma once

#include "scripthost/vbscript/ast.h"
#include "scripthost/vbscript/parser.h"
#include "scripthost/vbscript/reference_cycles.h"
#include "scripthost/vbscript/run_limits.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace wdl::vbs {

class ScriptObject;

// The number a stopped run reports (E_ABORT).
inline constexpr int32_t kAbortNumber = int32_t(0x80004004);

// A run stopped from outside (deadline, interrupt). Unlike ScriptError it is
// not caught by On Error Resume Next.
struct ScriptAbort {
    int32_t number;
    std::string description;
};

// The activation of a procedure, or of global code (proc == null).
struct Frame {
    Frame(Interp& i, Proc* p = nullptr, Value* l = nullptr, Value** r = nullptr,
          ScriptObject* m = nullptr)
        : in(i), proc(p), locals(l), refs(r), me(m) {}
    Interp& in;
    Proc* proc = nullptr;
    Value* locals = nullptr;
    Value** refs = nullptr; // by-reference parameters
    ScriptObject* me = nullptr;
    std::vector<Value> with; // objects of the enclosing With statements
    bool resumeNext = false;
};

struct ErrState {
    int32_t number = 0;
    std::string description;
    std::string source;
    std::string helpFile;
    int32_t helpContext = 0;
};

// Where the last uncaught error happened.
struct ErrorPos {
    int line = 0, col = 0;
    bool set = false;
};

class Interp {
  public:
    Interp();
    ~Interp();
    Interp(const Interp&) = delete;
    Interp& operator=(const Interp&) = delete;

    // ---- names ---------------------------------------------------------
    Global* findGlobal(const std::string& lower);
    Global& global(const std::string& name); // found or created (Undeclared)
    void addNamedObject(const std::string& name, Value obj);

    // Registers the declarations of a parsed unit and binds its names;
    // `dynamic` code (Eval/Execute in a procedure) creates no locals.
    Unit* load(ParseResult& pr, bool dynamic);

    // ---- running -------------------------------------------------------
    Flow execBlock(Frame& f, Block& b);
    void runGlobal(Unit& u);
    // Calls with argument values; by-reference parameters alias argv[i].
    Value invoke(Proc& p, ScriptObject* me, Value* const* argv, size_t argc);
    // Calls with argument expressions of the caller; `extra` is appended
    // (the value of a Property Let/Set).
    Value callNodes(Proc& p, ScriptObject* me, Frame& caller, Args& args,
                    const Value* extra = nullptr);
    Value callBuiltin(Global& g, Frame& f, Args& args);
    std::shared_ptr<ScriptObject> newObject(ClassDef& cls);

    // Compiles and runs text for Execute/ExecuteGlobal, or evaluates it for Eval.
    void executeText(Frame& f, const std::string& text, bool global);
    Value evalText(Frame& f, const std::string& text);

    // ---- errors --------------------------------------------------------
    // Called from the catch of a statement: records the position and either
    // rethrows or, under On Error Resume Next, stores the error in Err.
    void onStatementError(Frame& f, const ScriptError& e, const Pos& pos);
    void setErr(const ScriptError& e);
    void clearErr() { err = ErrState{}; }
    ErrState err;
    // The help file and context of the error Err.Raise is raising, taken
    // over by Err when the error is caught.
    std::string raisedHelpFile;
    int32_t raisedHelpContext = 0;
    ErrorPos errPos;
    Value errObject;

    // ---- limits --------------------------------------------------------
    void setDeadline(std::chrono::steady_clock::time_point t) {
        deadline_ = t;
        hasDeadline_ = true;
    }
    void clearDeadline() { hasDeadline_ = false; }
    std::atomic<bool> interrupt{false};
    int maxDepth = 3000;
    // Strings built by concatenation stop here with "Out of memory", before
    // one script can take all of the process's memory.
    size_t maxString = size_t(64) << 20;
    // Strings, arrays and dictionaries of the script against its budget.
    MeterPtr meter = std::make_shared<MemoryMeter>();
    // A string of n bytes about to be built. Building a large one takes
    // time enough to read the clock for.
    void checkLength(size_t n) {
        if (n > maxString || int64_t(n) > meter->limit.load(std::memory_order_relaxed) -
                                              meter->used.load(std::memory_order_relaxed))
            Raise(7);
        if (n >= kLargeWork) pollNow();
    }
    static constexpr size_t kLargeWork = size_t(1) << 16;
    // Marks the native stack in use by the caller of a run; deeper calls
    // than its size allows raise "Out of stack space".
    void enterRun();
    // At every statement and loop turn. The clock is read once the
    // statements since the last read add up to about kPollInterval of work;
    // how many that is gets measured as the run goes.
    void tick() {
        if (--budget_ < 0 || interrupt.load(std::memory_order_relaxed)) poll();
    }
    // Reads the clock now (long built-ins between pieces of their work).
    void pollNow();
    void checkStack() {
        char probe;
        if (reinterpret_cast<uintptr_t>(&probe) < stackLimit_) Raise(28);
    }

    std::shared_ptr<bool> alive; // cleared when the interpreter goes away
    // The class instances and dictionaries of this interpreter's runs.
    std::shared_ptr<CycleRegistry> holders = std::make_shared<CycleRegistry>();
    std::vector<std::unique_ptr<Unit>> units;

  private:
    // callNodes with the frame's storage given (native stack or heap).
    Value callIn(Proc& p, ScriptObject* me, Frame& caller, Args& args, const Value* extra,
                 Value* slots, Value** refs);
    Value callLarge(Proc& p, ScriptObject* me, Frame& caller, Args& args, const Value* extra);
    void poll();
    void check(std::chrono::steady_clock::time_point now);
    void bind(PendingName& pn, bool strict, bool dynamic);

    std::deque<Global> globals_;
    std::unordered_map<std::string, Global*> index_;
    std::chrono::steady_clock::time_point deadline_{};
    bool hasDeadline_ = false;
    int budget_ = 0;
    int budgetSize_ = 64;
    std::chrono::steady_clock::time_point lastPoll_{};
    int depth_ = 0;
    uintptr_t stackLimit_ = 0;
    friend struct DepthGuard;
};

// Statement execution with the error hook, inline for the hot loop.
[[gnu::always_inline]] inline Flow Interp::execBlock(Frame& f, Block& b) {
    for (auto& s : b) {
        try {
            tick();
            Flow fl = s->exec(f);
            if (fl != Flow::Normal) return fl;
        } catch (ScriptError& e) {
            onStatementError(f, e, s->pos);
        } catch (ScriptAbort&) {
            if (!errPos.set) errPos = ErrorPos{s->pos.line, s->pos.col, true};
            throw;
        } catch (std::bad_alloc&) {
            onStatementError(f, ScriptError{7, {}, {}}, s->pos);
        } catch (std::length_error&) {
            onStatementError(f, ScriptError{7, {}, {}}, s->pos);
        }
    }
    return Flow::Normal;
}

// Array values are copied on assignment (VBScript arrays are values).
void CopyArrayIfShared(Value& v);
inline void CopyIfArray(Value& v) {
    if (v.isArray()) CopyArrayIfShared(v);
}

std::string Lowered(const std::string& s);

} // namespace wdl::vbs
