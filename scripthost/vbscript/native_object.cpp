/*
 * Registers the members of a native object with the dispatch base as closures. Func, Prop and
 * Indexed each wrap a plain body in guard and add it under the next DISPID, or under 0 for the
 * default member. guard runs the body and turns a ScriptError into a failed HRESULT carrying its
 * source and description. An empty description is replaced by the standard text for the number. A
 * Prop read with arguments indexes into the returned value through IndexInto.
 */
#include "scripthost/vbscript/native_object.h"

namespace wdl::vbs {

using namespace automation;

// Only ScriptError is converted; other exceptions pass through unchanged.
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

// A property read with arguments ("m.SubMatches(0)") is the property's value
// indexed by them: its default member, or an element of an array.
Value NativeObject::IndexInto(const Value& v, Args& args) {
    // An object is indexed through its default member, using both the property-get and the method
    // flags. A null object raises 91, and a failed call is re-raised with its own number.
    if (v.isObject()) {
        if (!v.dispatch()) Raise(91);
        Value r;
        ExcepInfo ex;
        HRESULT hr = v.dispatch()->Invoke(DISPID_VALUE, DISPATCH_PROPERTYGET | DISPATCH_METHOD,
                                          args, &r, &ex);
        if (FAILED(hr)) RaiseFromInvoke(hr, ex);
        return r;
    }
    if (v.isArray() && v.array()) {
        // Each argument is converted with ToLong. A negative offset means an index out of range
        // and raises 9.
        std::vector<int32_t> index;
        for (const Value& a : args)
            index.push_back(ToLong(a));
        int64_t at = v.array()->Offset(index);
        if (at < 0) Raise(9);
        return v.array()->data[size_t(at)];
    }
    // Anything else, including an array with no storage, raises 450.
    Raise(450);
}

void NativeObject::Prop(const std::string& name, GetBody get, PutBody put, bool isDefault) {
    DispatchObject::Method g = [this, get = std::move(get)](Args& args, Variant& out) {
        return guard(
            [&] {
                Value v = get();
                return args.empty() ? v : IndexInto(v, args);
            },
            out);
    };
    DispatchObject::Method p;
    if (put) {
        p = [this, put = std::move(put)](Args& args, Variant& out) {
            return guard(
                [&] {
                    // A property write takes exactly one argument, the new value; anything else
                    // raises 450.
                    if (args.size() != 1) Raise(450);
                    put(args[0]);
                    return Value();
                },
                out);
        };
    }
    // Without a put body, p stays empty and the property can only be read.
    AddIndexedProperty(nextId(isDefault), name, std::move(g), std::move(p));
}

void NativeObject::Indexed(const std::string& name, Body get, Body put, bool isDefault) {
    DispatchObject::Method g = [this, get = std::move(get)](Args& args, Variant& out) {
        return guard([&] { return get(args); }, out);
    };
    DispatchObject::Method p;
    if (put) {
        p = [this, put = std::move(put)](Args& args, Variant& out) {
            // Unlike Prop, an Indexed write returns whatever the put body yields.
            return guard([&] { return put(args); }, out);
        };
    }
    AddIndexedProperty(nextId(isDefault), name, std::move(g), std::move(p));
}

} // namespace wdl::vbs
