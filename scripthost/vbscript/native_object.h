// Base of the objects the engine gives scripts (FileSystemObject, Dictionary,
// WScript.Shell, RegExp...). Members are plain functions that take the
// call's arguments and may raise ScriptError like any built-in; the base turns
// that into the dispatch exception the engine maps back to the same number.
#pragma once

#include "automation/dispatch_object.h"
#include "scripthost/vbscript/operators.h"

#include <functional>
#include <string>

namespace wdl::vbs {

class NativeObject : public automation::DispatchObject {
  public:
    using Args = automation::DispatchObject::Args;
    using Body = std::function<Value(Args& args)>;
    using GetBody = std::function<Value()>;
    using PutBody = std::function<void(const Value& v)>;

    explicit NativeObject(std::string typeName) : DispatchObject(std::move(typeName)) {}

  protected:
    // `isDefault` makes the member the object's value (DISPID 0).
    void Func(const std::string& name, Body body, bool isDefault = false);
    void Prop(const std::string& name, GetBody get, PutBody put = nullptr, bool isDefault = false);
    // Indexed property: get receives the index arguments, put the index
    // arguments followed by the new value.
    void Indexed(const std::string& name, Body get, Body put = nullptr, bool isDefault = false);

  private:
    automation::DISPID nextId(bool isDefault) { return isDefault ? 0 : next_++; }
    automation::HRESULT guard(const std::function<Value()>& f, Value& out);
    static Value IndexInto(const Value& v, Args& args);
    automation::DISPID next_ = 1;
};

// Argument helpers for member bodies.
inline bool ArgGiven(const NativeObject::Args& a, size_t i) {
    return i < a.size() && !a[i].isMissing();
}
inline Value ArgAt(const NativeObject::Args& a, size_t i) {
    if (!ArgGiven(a, i)) return Value();
    return a[i].isObject() ? DefaultValue(a[i]) : a[i];
}
// Raises 450 unless at least `n` arguments were given.
inline void NeedArgs(const NativeObject::Args& a, size_t n) {
    if (a.size() < n) Raise(450);
    for (size_t i = 0; i < n; ++i)
        if (a[i].isMissing()) Raise(449);
}

} // namespace wdl::vbs
