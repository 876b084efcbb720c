// The VBScript engine as the script host and wdlcscript use it: load script
// text, add named objects, run the global code, call a procedure by name,
// read and write global variables. No exception leaves these calls; a failed
// call returns false and LastError() says why.
#pragma once

#include "automation/dispatch.h"
#include "automation/variant.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace wdl::vbs {

using Value = automation::Variant;
class Interp;

struct EngineError {
    int32_t number = 0; // 1002 "Syntax error", 13 "Type mismatch", ...
    std::string
        source; // "Microsoft VBScript compilation error", "... runtime error", or the raiser's
    std::string description; // "Type mismatch: 'x'"
    int line = 0;            // 1-based
    int character = 0;       // 1-based column of the token (compile) or statement (run time)
    bool compile = false;    // a syntax error: nothing of the text was loaded
    bool timedOut = false;   // stopped by the deadline or Interrupt()
};

class Engine {
  public:
    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // A global name the script sees as an object (WScript). It cannot be
    // reassigned by the script.
    void AddObject(const std::string& name, automation::DispatchPtr obj);

    // Compiles a script text: its procedures, classes and global variables
    // become known; its global code waits for Run(). `firstLine` numbers the
    // text's first line in error reports.
    bool Load(const std::string& text, int firstLine = 1);
    // Runs the global code of every text loaded since the last Run().
    bool Run();
    // Load + Run.
    bool Execute(const std::string& text) { return Load(text) && Run(); }

    bool HasProcedure(const std::string& name) const;
    // Calls a global Function or Sub. Arguments are passed by reference: a
    // procedure that changes them changes `args`.
    bool Call(const std::string& name, std::vector<Value>& args, Value* result = nullptr);

    // Global variables; false when the name is not one.
    bool GetGlobal(const std::string& name, Value& out) const;
    bool SetGlobal(const std::string& name, const Value& v);

    // A run stops at the next statement once the deadline has passed.
    void SetDeadline(std::chrono::steady_clock::time_point deadline);
    void SetTimeout(std::chrono::milliseconds timeout) {
        SetDeadline(std::chrono::steady_clock::now() + timeout);
    }
    void ClearDeadline();
    // Stops the current run at its next statement; callable from any thread,
    // and from a named object's method (WScript.Quit): the run then ends
    // with LastError().timedOut set. On Error Resume Next does not catch it.
    void Interrupt();
    // Script procedure calls nested deeper than this raise "Out of stack space".
    void SetMaxCallDepth(int depth);
    // Longer strings built by the script raise "Out of memory" (default 64 MiB).
    void SetMaxStringLength(size_t chars);
    // The bytes the script's strings, arrays and dictionaries may hold
    // (default 256 MiB); going past raises "Out of memory" (7), which
    // On Error Resume Next catches.
    void SetMemoryLimit(size_t bytes);

    const EngineError& LastError() const { return error_; }

  private:
    template <class Fn> bool guarded(Fn&& fn);
    std::unique_ptr<Interp> in_;
    std::vector<size_t> pending_; // units whose global code has not run
    EngineError error_;
};

} // namespace wdl::vbs
