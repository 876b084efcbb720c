#include "scripthost/vbscript/native_object.h"

namespace wdl::vbs {

using namespace automation;

HRESULT NativeObject::guard(const std::function<Value()>& f, Value& out) {
    try {
        out = f();
        return S_OK;
    } catch (const ScriptError& e) {
        return Fail(HresultFromError(e.number), e.source,
                    e.description.empty() ? ErrorText(e.number) : e.description);
    }
}

void NativeObject::Func(const std::string& name, Body body, bool isDefault) {
    AddMethod(nextId(isDefault), name, [this, body = std::move(body)](Args& args, Variant& out) {
        return guard([&] { return body(args); }, out);
    });
}

void NativeObject::Prop(const std::string& name, GetBody get, PutBody put, bool isDefault) {
    Getter g = [this, get = std::move(get)](Variant& out) { return guard(get, out); };
    Putter p;
    if (put) {
        p = [this, put = std::move(put)](const Variant& v) {
            Value ignored;
            return guard(
                [&] {
                    put(v);
                    return Value();
                },
                ignored);
        };
    }
    AddProperty(nextId(isDefault), name, std::move(g), std::move(p));
}

void NativeObject::Indexed(const std::string& name, Body get, Body put, bool isDefault) {
    DispatchObject::Method g = [this, get = std::move(get)](Args& args, Variant& out) {
        return guard([&] { return get(args); }, out);
    };
    DispatchObject::Method p;
    if (put) {
        p = [this, put = std::move(put)](Args& args, Variant& out) {
            return guard([&] { return put(args); }, out);
        };
    }
    AddIndexedProperty(nextId(isDefault), name, std::move(g), std::move(p));
}

} // namespace wdl::vbs
