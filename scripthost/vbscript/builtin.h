// The boundary between the VBScript engine (lexer, parser, compiler,
// interpreter) and its runtime library (value conversions and operators,
// built-in functions, the objects scripts create). The engine calls built-in
// functions through these tables; the library never sees the engine's
// internals except through `Interp`.
#pragma once

#include "automation/dispatch.h"
#include "automation/variant.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace wdl::vbs {

using Value = automation::Variant;

// A run-time error inside the engine. It is thrown by the library and by the
// engine, and caught by the engine (On Error, or the host's error report); it
// never leaves the engine's public entry points.
struct ScriptError {
    int32_t number = 0;      // VBScript error number (13 "Type mismatch", ...)
    std::string description; // empty: the standard text for `number`
    std::string source;      // empty: the standard runtime-error source
};

// Standard description of a VBScript run-time or compilation error number.
const char* ErrorText(int32_t number);
[[noreturn]] void Raise(int32_t number, std::string description = {});

class Interp; // the engine; built-ins that need it (Eval, GetRef) live in the engine

// The evaluated arguments of a built-in call. They refer to the caller's
// values where the argument is a variable: Len(s) of a megabyte costs no
// copy of it.
class ArgList {
  public:
    ArgList(std::vector<Value>& v) : vals_(v.data()), n_(v.size()) {}
    ArgList(const Value* const* ptrs, size_t n) : ptrs_(ptrs), n_(n) {}
    size_t size() const { return n_; }
    bool empty() const { return n_ == 0; }
    const Value& operator[](size_t i) const { return ptrs_ ? *ptrs_[i] : vals_[i]; }

  private:
    const Value* vals_ = nullptr;
    const Value* const* ptrs_ = nullptr;
    size_t n_ = 0;
};

struct BuiltinCall {
    Interp* interp; // never null while a script runs
    ArgList args;   // in call order; Missing() marks omitted ones
};

using BuiltinFn = Value (*)(BuiltinCall& call);

struct BuiltinDef {
    const char* name; // matched without regard to letter case
    int8_t minArgs;
    int8_t maxArgs; // -1: any number
    BuiltinFn fn;
};

// Each group lives in its own file of the runtime library.
std::span<const BuiltinDef> StringBuiltins();
std::span<const BuiltinDef> ConversionBuiltins();
std::span<const BuiltinDef> DateBuiltins();
std::span<const BuiltinDef> MathBuiltins();
std::span<const BuiltinDef> ArrayBuiltins();
std::span<const BuiltinDef> ObjectBuiltins(); // CreateObject, GetObject, ScriptEngine...

struct ConstantDef {
    const char* name; // vbCrLf, vbTextCompare, ...
    Value (*value)();
};
std::span<const ConstantDef> Constants();

// Creates the engine's own classes ("Scripting.FileSystemObject",
// "Scripting.Dictionary", "WScript.Shell", "VBScript.RegExp") by ProgID,
// falling back to the automation class registry. Raises 429 when nothing can
// create the name.
automation::DispatchPtr CreateScriptObject(const std::string& progId);

} // namespace wdl::vbs
