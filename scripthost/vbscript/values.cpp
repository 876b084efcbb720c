/*
 * Carries out the Let/Set rules of assignment and forwards script calls to IDispatch objects. Let
 * turns an object into its default value and gives a shared array its own copy; Set only requires
 * an object value. Member calls look up the name with GetIDsOfNames and go through invokeChecked,
 * which turns unknown-member results into 438 and raises other failures from the callee's
 * exception info. Arrays share storage until something writes to them; then SeparateArray or
 * CopyArrayIfShared deep-copies the array when another holder still has it.
 */
#include "scripthost/vbscript/values.h"

#include "scripthost/vbscript/arrays.h"
#include "scripthost/vbscript/operators.h"
#include "scripthost/vbscript/run_limits.h"

namespace wdl::vbs {

using namespace automation;

// A shared array is copied here, so later writes through the target cannot reach the source.
Value LetValue(Value v) {
    if (v.isObject()) return DefaultValue(v);
    CopyArrayIfShared(v);
    return v;
}

// An object value without a dispatch (Nothing) passes; only non-objects raise 424.
void CheckSetValue(const Value& v) {
    if (!v.isObject()) Raise(424);
}

void RaiseUndefined(const std::string& name) {
    Raise(500, "Variable is undefined: '" + name + "'");
}

void RaiseNotSupported(const std::string& name) {
    Raise(438, "Object doesn't support this property or method: '" + name + "'");
}

ScriptObject* AsScriptObject(const Value& v) {
    if (!v.isObject() || !v.dispatch()) return nullptr;
    return dynamic_cast<ScriptObject*>(v.dispatch().get());
}

namespace {

// Raises 424 for a non-object and 91 for an object value without a dispatch.
IDispatch& objectOf(const Value& obj) {
    if (!obj.isObject()) Raise(424);
    if (!obj.dispatch()) Raise(91);
    return *obj.dispatch();
}

// Both not-found results become 438 naming the member; any other failure is raised from the
// exception info the callee filled.
Value invokeChecked(IDispatch& d, DISPID id, uint16_t flags, std::vector<Value>& args,
                    const std::string& name) {
    Value result;
    ExcepInfo ex;
    HRESULT hr = d.Invoke(id, flags, args, &result, &ex);
    if (FAILED(hr)) {
        if (hr == DISP_E_MEMBERNOTFOUND || hr == DISP_E_UNKNOWNNAME) RaiseNotSupported(name);
        RaiseFromInvoke(hr, ex);
    }
    return result;
}

} // namespace

Value CallMember(const Value& obj, const std::string& name, uint16_t flags,
                 std::vector<Value>& args) {
    IDispatch& d = objectOf(obj);
    DISPID id;
    if (FAILED(d.GetIDsOfNames(name, id))) RaiseNotSupported(name);
    if (!args.empty() && (flags & DISPATCH_PROPERTYGET)) {
        // "m.SubMatches(1)": a property without parameters, indexed by
        // the arguments through the default member of what it returns.
        Value result;
        ExcepInfo ex;
        HRESULT hr = d.Invoke(id, flags, args, &result, &ex);
        // Only a bad parameter count triggers the retry, so the member is invoked a second time
        // without arguments. Any other failure of the first call is raised as usual.
        if (hr == DISP_E_BADPARAMCOUNT) {
            std::vector<Value> none;
            Value inner = invokeChecked(d, id, DISPATCH_PROPERTYGET, none, name);
            return IndexValue(inner, args, name);
        }
        if (FAILED(hr)) {
            if (hr == DISP_E_MEMBERNOTFOUND || hr == DISP_E_UNKNOWNNAME) RaiseNotSupported(name);
            RaiseFromInvoke(hr, ex);
        }
        return result;
    }
    return invokeChecked(d, id, flags, args, name);
}

Value CallDefault(const Value& obj, uint16_t flags, std::vector<Value>& args) {
    IDispatch& d = objectOf(obj);
    // With no member name, errors name the object's type instead.
    return invokeChecked(d, DISPID_VALUE, flags, args, d.TypeName());
}

void PutMember(const Value& obj, const std::string& name, bool isSet, std::vector<Value>& args) {
    IDispatch& d = objectOf(obj);
    DISPID id;
    if (FAILED(d.GetIDsOfNames(name, id))) RaiseNotSupported(name);
    // isSet selects put-by-reference (Set) over put (Let); the new value must already be in args.
    invokeChecked(d, id, isSet ? DISPATCH_PROPERTYPUTREF : DISPATCH_PROPERTYPUT, args, name);
}

Value IndexValue(const Value& v, std::vector<Value>& args, const std::string& name) {
    if (v.isArray()) {
        // An array value with no storage raises 9.
        if (!v.array()) Raise(9);
        std::vector<const Value*> idx;
        idx.reserve(args.size());
        for (auto& a : args)
            idx.push_back(&a);
        return ArrayElement(*v.array(), idx.data(), idx.size());
    }
    // For an object, the default member is called as a method or a property get with the same
    // arguments.
    if (v.isObject()) return CallDefault(v, DISPATCH_METHOD | DISPATCH_PROPERTYGET, args);
    Raise(13, "Type mismatch: '" + name + "'");
}

void StoreIndexed(Value& var, std::vector<Value>& args, Value v, bool isSet,
                  const std::string& name) {
    if (var.isArray()) {
        if (!var.array()) Raise(9);
        // The value is converted before the array is separated; a Let value that holds an array
        // gets its own copy at this point.
        if (isSet)
            CheckSetValue(v);
        else
            v = LetValue(std::move(v));
        std::vector<const Value*> idx;
        for (auto& a : args)
            idx.push_back(&a);
        // Must come before the element lookup, or slot would point into storage that another value
        // still shares.
        SeparateArray(var);
        // Keep the array alive while the element is written.
        ArrayPtr keep = var.array();
        Value& slot = ArrayElement(*keep, idx.data(), idx.size());
        ChargeElement(keep, slot, v);
        slot = std::move(v);
        return;
    }
    if (var.isObject()) {
        // The new value goes last, after the indexes, so d(k) = v invokes DISPID_VALUE with (k,
        // v).
        args.push_back(std::move(v));
        IDispatch& d = objectOf(var);
        invokeChecked(d, DISPID_VALUE, isSet ? DISPATCH_PROPERTYPUTREF : DISPATCH_PROPERTYPUT, args,
                      name);
        return;
    }
    Raise(13, "Type mismatch: '" + name + "'");
}

std::vector<Value> EvalArgs(Frame& f, Args& args) {
    std::vector<Value> out;
    out.reserve(args.size());
    for (auto& a : args)
        out.push_back(a ? a->eval(f) : Value::Missing());
    return out;
}

// vals and ptrs are sized before any pointer is taken and never resized, so &vals[i] stays valid.
// A variable passes its own slot, an array element is copied in and listed in elements, and
// anything else is evaluated into vals.
RefArgs::RefArgs(Frame& f, Args& args) : vals(args.size()), ptrs(args.size()) {
    for (size_t i = 0; i < args.size(); ++i) {
        Expr* a = args[i].get();
        if (!a) {
            vals[i] = Value::Missing();
        } else if (Value* r = a->ref(f)) {
            ptrs[i] = r;
            // Skips the final assignment, which would otherwise point this argument at its copy in
            // vals.
            continue;
        } else {
            std::vector<Value> idx;
            if (Value* el = a->element(f, idx)) {
                vals[i] = *el;
                elements.emplace_back(i, std::move(idx));
            } else {
                vals[i] = a->eval(f);
                // An evaluated array gets its own copy when shared, so the callee's writes stay
                // local.
                CopyArrayIfShared(vals[i]);
            }
        }
        ptrs[i] = &vals[i];
    }
}

// Only array elements are stored back; variables were passed by pointer and already hold the
// callee's writes.
void RefArgs::writeBack(Frame& f, Args& args) {
    for (auto& [i, idx] : elements)
        args[i]->storeElement(f, idx, std::move(vals[i]));
}

void WriteBack(Frame& f, Args& args, std::vector<Value>& vals) {
    // Stops at the shorter of the two lists; omitted arguments and expressions that are not
    // variables are skipped.
    for (size_t i = 0; i < args.size() && i < vals.size(); ++i) {
        if (!args[i]) continue;
        if (Value* r = args[i]->ref(f)) *r = std::move(vals[i]);
    }
}

void SeparateArray(Value& var) {
    // Nothing to do when the storage has only this holder (use_count 1).
    if (!var.isArray() || !var.array() || var.array().use_count() == 1) return;
    bool fixed = IsFixed(var.array());
    var = Value(DeepCopy(*var.array()));
    // The fixed mark is read from the original before the copy and applied to the copy.
    if (fixed) MarkFixed(var.array());
}

void CopyArrayIfShared(Value& v) {
    if (v.isArray() && v.array() && v.array().use_count() > 1) v = Value(DeepCopy(*v.array()));
}

// Lowers byte by byte with tolower in the current C locale.
std::string Lowered(const std::string& s) {
    std::string out(s);
    for (auto& c : out)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

} // namespace wdl::vbs
