/*
 * Implements instances of script classes: each object holds one Value per declared field and
 * reaches its class definition and interpreter by reference. Callers from outside come through
 * GetIDsOfNames and Invoke, which map dispatch ids to class members and pass them to
 * InvokeScriptMember. The engine calls InvokeScriptMember directly with argument pointers. A
 * shared alive flag copied from the interpreter makes GetIDsOfNames, Invoke and the destructor do
 * no work once it is false. ForEachValue and TakeValues expose the fields to reference-cycle
 * handling.
 */
#include "scripthost/vbscript/script_object.h"

#include "scripthost/vbscript/interp.h"
#include "scripthost/vbscript/operators.h"
#include "scripthost/vbscript/values.h"

#include <utility>

namespace wdl::vbs {

using namespace automation;

// fields starts with one default Value per field name; ClassMember::field indexes into it.
ScriptObject::ScriptObject(Interp& i, ClassDef& c)
    : in(i), cls(c), fields(c.fieldNames.size()), alive_(i.alive), typeName_(c.name) {}

ScriptObject::~ScriptObject() {
    // When the shared flag is false, the interpreter is not called at all.
    if (!*alive_ || !cls.terminate) return;
    // Class_Terminate runs when the last reference goes; its errors are
    // dropped, as there is no statement left to report them against.
    ErrorPos savedPos = in.errPos;
    try {
        in.invoke(*cls.terminate, this, nullptr, 0);
    } catch (...) {
    }
    in.errPos = savedPos;
}

void ScriptObject::ForEachValue(void (*visit)(const Value&, void*), void* context) const {
    for (const Value& v : fields)
        visit(v, context);
}

// Moves each field out and leaves a default Value behind; the fields vector keeps its size.
void ScriptObject::TakeValues(std::vector<Value>& out) {
    for (Value& v : fields)
        out.push_back(std::exchange(v, Value()));
}

// The no-op deleter means this pointer does not own the object, so it must not be used after the
// destructor finishes.
DispatchPtr ScriptObject::self() {
    if (auto strong = weak_from_this().lock()) return strong;
    // Inside Class_Terminate the last strong reference is already gone.
    return DispatchPtr(static_cast<IDispatch*>(this), [](IDispatch*) {});
}

HRESULT ScriptObject::GetIDsOfNames(const std::string& name, DISPID& id) {
    if (!*alive_) return E_UNEXPECTED;
    auto it = cls.members.find(Lowered(name));
    if (it == cls.members.end() || !it->second->isPublic) return DISP_E_UNKNOWNNAME;
    id = it->second->dispid;
    return S_OK;
}

HRESULT ScriptObject::Invoke(DISPID id, uint16_t flags, std::vector<Value>& args, Value* result,
                             ExcepInfo* excep) {
    if (!*alive_) return E_UNEXPECTED;
    ClassMember* m = nullptr;
    // DISPID_VALUE picks the default member. Other ids are 1-based into byDispid, so id 3 selects
    // byDispid[2]; zero, negative and too-large ids find no member.
    if (id == DISPID_VALUE)
        m = cls.defaultMember;
    else if (id > 0 && size_t(id) <= cls.byDispid.size())
        m = cls.byDispid[size_t(id) - 1];
    if (!m || !m->isPublic) return DISP_E_MEMBERNOTFOUND;
    // Arguments become pointers into the caller's vector, so by-reference parameters write back
    // into it.
    std::vector<Value*> ptrs;
    for (auto& a : args)
        ptrs.push_back(&a);
    try {
        Value r = InvokeScriptMember(*this, *m, flags, ptrs.data(), ptrs.size(), true);
        if (result) *result = std::move(r);
        return S_OK;
    } catch (ScriptError& e) {
        // The error leaves as an HRESULT rather than as a script error, so the interpreter's
        // recorded error position is marked unset.
        in.errPos.set = false;
        if (excep) {
            // Numbers 1 to 0xFFFF are converted with HresultFromError; any other number is passed
            // through as it is.
            excep->scode =
                e.number > 0 && e.number <= 0xFFFF ? HresultFromError(e.number) : e.number;
            excep->source = e.source;
            excep->description = e.description.empty() ? ErrorText(e.number) : e.description;
        }
        return DISP_E_EXCEPTION;
    }
}

Value InvokeScriptMember(ScriptObject& obj, ClassMember& m, uint16_t flags, Value* const* argv,
                         size_t argc, bool fromOutside) {
    if (fromOutside && !m.isPublic) RaiseNotSupported(m.name);
    // PROPERTYPUTREF counts as a put and also selects Set semantics.
    bool put = flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF);
    bool isSet = flags & DISPATCH_PROPERTYPUTREF;
    // A field is accessed directly. With one argument, that argument is the new value. With more,
    // the last is the value and the ones before index into the field, so obj.f(1, 2) = x gives idx
    // {1, 2}.
    if (m.field >= 0) {
        Value& fv = obj.fields[size_t(m.field)];
        if (put) {
            if (argc == 0) Raise(450);
            Value v = *argv[argc - 1];
            if (argc == 1) {
                if (isSet) {
                    // A Set checks the value as a Set would; a Let goes through LetValue instead.
                    CheckSetValue(v);
                    fv = std::move(v);
                } else {
                    fv = LetValue(std::move(v));
                }
                return Value();
            }
            std::vector<Value> idx;
            for (size_t i = 0; i + 1 < argc; ++i)
                idx.push_back(*argv[i]);
            StoreIndexed(fv, idx, std::move(v), isSet, m.name);
            return Value();
        }
        if (argc == 0) return fv;
        std::vector<Value> idx;
        for (size_t i = 0; i < argc; ++i)
            idx.push_back(*argv[i]);
        return IndexValue(fv, idx, m.name);
    }
    if (put) {
        Proc* p = isSet ? m.set : m.let;
        // A Let whose value is an object falls back to Property Set when the member has no
        // Property Let.
        if (!p && !isSet && m.set && argc > 0 && argv[argc - 1]->isObject()) p = m.set;
        if (!p) RaiseNotSupported(m.name);
        return obj.in.invoke(*p, &obj, argv, argc);
    }
    // A method takes precedence over a Property Get of the same member.
    Proc* p = m.method ? m.method : m.get;
    if (!p) RaiseNotSupported(m.name);
    if (argc > 0 && p->params.empty() && (flags & DISPATCH_PROPERTYGET)) {
        // "obj.Items(0)": the arguments index what the member returns.
        Value inner = obj.in.invoke(*p, &obj, nullptr, 0);
        std::vector<Value> idx;
        for (size_t i = 0; i < argc; ++i)
            idx.push_back(*argv[i]);
        return IndexValue(inner, idx, m.name);
    }
    return obj.in.invoke(*p, &obj, argv, argc);
}

} // namespace wdl::vbs
