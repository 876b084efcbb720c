/*
 * Carries the engine's public calls over to the interpreter it owns. Load tokenizes and parses
 * text, registers the unit's declarations and queues its index; Run executes the queued units'
 * global code in load order. Load, Run and Call go through guarded, which resets the last error,
 * error position and interrupt flag, then turns each caught exception kind into EngineError
 * fields. Lookups by name lower-case the name first.
 */
#include "scripthost/vbscript/engine.h"

#include "scripthost/vbscript/interp.h"
#include "scripthost/vbscript/lexer.h"
#include "scripthost/vbscript/parser.h"
#include "scripthost/vbscript/unicode_text.h"

namespace wdl::vbs {

Engine::Engine() : in_(std::make_unique<Interp>()) {}

Engine::~Engine() = default;

void Engine::AddObject(const std::string& name, automation::DispatchPtr obj) {
    in_->addNamedObject(name, Value(std::move(obj)));
}

// Runs fn with every failure turned into error_; true when it succeeded.
template <class Fn> bool Engine::guarded(Fn&& fn) {
    // Cleared on entry, so a stale error, position or earlier Interrupt() cannot carry into this
    // call; Interrupt only stops a run already under way.
    error_ = EngineError{};
    in_->errPos = ErrorPos{};
    in_->interrupt.store(false);
    in_->enterRun();
    CurrentRun running(in_.get());
    try {
        fn();
        return true;
    } catch (SyntaxError& e) {
        error_.number = e.number;
        error_.source = "Microsoft VBScript compilation error";
        error_.description = ErrorText(e.number);
        error_.line = e.line;
        error_.character = e.col;
        error_.compile = true;
    } catch (ScriptError& e) {
        error_.number = e.number;
        error_.source = e.source.empty() ? "Microsoft VBScript runtime error" : e.source;
        error_.description = e.description.empty() ? ErrorText(e.number) : e.description;
        error_.line = in_->errPos.line;
        error_.character = in_->errPos.col;
    } catch (ScriptAbort& e) {
        error_.number = e.number;
        error_.source = "Microsoft VBScript runtime error";
        error_.description = e.description;
        error_.line = in_->errPos.line;
        error_.character = in_->errPos.col;
        error_.timedOut = true;
    } catch (std::bad_alloc&) {
        error_.number = 7;
        error_.source = "Microsoft VBScript runtime error";
        error_.description = ErrorText(7);
    } catch (std::exception& e) {
        error_.number = 51;
        error_.source = "Microsoft VBScript runtime error";
        error_.description = std::string("Internal error: ") + e.what();
    }
    return false;
}

bool Engine::Load(const std::string& text, int firstLine) {
    return guarded([&] {
        ParseResult pr = ParseProgram(Tokenize(ValidUtf8(text), firstLine), ParseContext{});
        in_->load(pr, false);
        in_->units.push_back(std::move(pr.unit));
        // Queued only after parsing and loading succeed, so a syntax error leaves nothing waiting
        // for Run.
        pending_.push_back(in_->units.size() - 1);
    });
}

bool Engine::Run() {
    std::vector<size_t> todo;
    // Taking the queue first means a failed run does not repeat those units on the next Run.
    todo.swap(pending_);
    return guarded([&] {
        for (size_t i : todo)
            in_->runGlobal(*in_->units[i]);
    });
}

bool Engine::HasProcedure(const std::string& name) const {
    Global* g = in_->findGlobal(Lowered(name));
    return g && g->kind == Global::Procedure;
}

bool Engine::Call(const std::string& name, std::vector<Value>& args, Value* result) {
    return guarded([&] {
        Global* g = in_->findGlobal(Lowered(name));
        // An unknown name, or one that is not a procedure, reports a type mismatch naming it.
        if (!g || g->kind != Global::Procedure) Raise(13, "Type mismatch: '" + name + "'");
        // Pointers into args let the procedure's by-reference writes land in the caller's vector.
        std::vector<Value*> ptrs;
        for (auto& a : args)
            ptrs.push_back(&a);
        Value r = in_->invoke(*g->proc, nullptr, ptrs.data(), ptrs.size());
        if (result) *result = std::move(r);
    });
}

bool Engine::GetGlobal(const std::string& name, Value& out) const {
    Global* g = in_->findGlobal(Lowered(name));
    if (!g || (g->kind != Global::Variable && g->kind != Global::Constant)) return false;
    out = g->value;
    return true;
}

// Only a variable or a still-undeclared name can be set, and the latter becomes a variable;
// constants and procedures return false.
bool Engine::SetGlobal(const std::string& name, const Value& v) {
    Global& g = in_->global(name);
    if (g.kind != Global::Variable && g.kind != Global::Undeclared) return false;
    g.kind = Global::Variable;
    g.value = v;
    return true;
}

void Engine::SetDeadline(std::chrono::steady_clock::time_point deadline) {
    in_->setDeadline(deadline);
}

void Engine::ClearDeadline() {
    in_->clearDeadline();
}

void Engine::Interrupt() {
    in_->interrupt.store(true);
}

void Engine::SetMaxStringLength(size_t chars) {
    in_->maxString = chars;
}

void Engine::SetMemoryLimit(size_t bytes) {
    // Clamped so a size_t above INT64_MAX cannot turn negative in the signed limit.
    in_->meter->limit.store(int64_t(std::min<size_t>(bytes, size_t(INT64_MAX))));
}

void Engine::SetMaxCallDepth(int depth) {
    in_->maxDepth = depth;
}

} // namespace wdl::vbs
