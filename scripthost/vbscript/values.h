// Engine-side helpers on values: variable slots of a binding, the Let/Set
// rules of assignment, and calls on automation objects.
#pragma once

#include "scripthost/vbscript/interp.h"
#include "scripthost/vbscript/script_object.h"

namespace wdl::vbs {

// The storage of a variable binding, or null when the name is not (yet) a
// variable.
inline Value* VarSlot(Frame& f, Binding& b) {
    switch (b.kind) {
    case Binding::Local:
        return &f.locals[b.index];
    case Binding::RefParam:
        return f.refs[b.index];
    case Binding::Field:
        return &f.me->fields[b.index];
    case Binding::Global:
        if (b.global->kind == Global::Variable || b.global->kind == Global::Constant)
            return &b.global->value;
        return nullptr;
    default:
        return nullptr;
    }
}

// The value stored by "x = v": objects give their default value, arrays
// are copied. "Set x = v" requires an object.
Value LetValue(Value v);
void CheckSetValue(const Value& v);

[[noreturn]] void RaiseUndefined(const std::string& name);
[[noreturn]] void RaiseNotSupported(const std::string& name);

// Calls on automation objects; `obj` must hold an object (91 for Nothing,
// 424 for other values). Arguments may be written back by the callee.
Value CallMember(const Value& obj, const std::string& name, uint16_t flags,
                 std::vector<Value>& args);
Value CallDefault(const Value& obj, uint16_t flags, std::vector<Value>& args);
void PutMember(const Value& obj, const std::string& name, bool isSet, std::vector<Value>& args);

// "v(args)": an array element or the default member of an object.
Value IndexValue(const Value& v, std::vector<Value>& args, const std::string& name);
void StoreIndexed(Value& var, std::vector<Value>& args, Value v, bool isSet,
                  const std::string& name);

// Evaluates argument expressions: omitted ones become Missing.
std::vector<Value> EvalArgs(Frame& f, Args& args);
// Writes back arguments that name variables (for by-reference parameters of
// objects' methods).
void WriteBack(Frame& f, Args& args, std::vector<Value>& vals);

// The arguments of a call on a script procedure as pointers: variables by
// reference, array elements copied in and written back by writeBack(),
// anything else (parenthesised names included) as its own value.
struct RefArgs {
    RefArgs(Frame& f, Args& args);
    void writeBack(Frame& f, Args& args);
    std::vector<Value> vals;
    std::vector<Value*> ptrs;
    std::vector<std::pair<size_t, std::vector<Value>>> elements; // argument, indexes
};

ScriptObject* AsScriptObject(const Value& v);

// Arrays are values: an array variable whose storage another value still
// shares (Array(a) holds a) gets its own copy before one of its elements
// changes, so the other keeps what it held and no array comes to hold
// itself. A fixed-size array stays fixed.
void SeparateArray(Value& var);

} // namespace wdl::vbs
