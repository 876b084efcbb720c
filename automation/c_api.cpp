/*
 * Exposes the automation layer through plain C functions. An opaque wdl_object wraps a
 * DispatchPtr, and names are resolved to dispatch identifiers with GetIDsOfNames. Calls then go
 * through Invoke, with wdl_value arguments turned into Variants and the result turned back. Calls
 * that reach finish record a per-thread error text that wdl_error_description returns; early
 * E_POINTER returns leave it unchanged. Strings handed to the caller are malloc'd, so they must be
 * released with wdl_value_clear or wdl_free_string.
 */
#include "automation/c_api.h"

#include "automation/class_registry.h"
#include "automation/dispatch.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

using namespace wdl::automation;

// Holds one shared reference to the component; wdl_release deletes the wrapper and so drops that
// reference.
struct wdl_object {
    DispatchPtr dispatch;
};

namespace {

// Per thread, so callers on different threads never see each other's descriptions; a pointer from
// wdl_error_description stays valid until the next finish on the same thread.
thread_local std::string lastError;

// Uses malloc so that wdl_value_clear and wdl_free_string can release the copy with free; on
// allocation failure it returns null and the caller gets a null str.
char* duplicate(const std::string& s) {
    char* p = static_cast<char*>(std::malloc(s.size() + 1));
    if (p) std::memcpy(p, s.c_str(), s.size() + 1);
    return p;
}

// A null string pointer becomes Null rather than "", any nonzero lval counts as true, and unknown
// codes (WDL_VT_EMPTY among them) become an empty Variant.
Variant toVariant(const wdl_value& v) {
    switch (v.type) {
    case WDL_VT_NULL:
        return Variant::Null();
    case WDL_VT_LONG:
        return Variant(v.lval);
    case WDL_VT_DOUBLE:
        return Variant(v.dval);
    case WDL_VT_STRING:
        return v.str ? Variant(std::string(v.str)) : Variant::Null();
    case WDL_VT_BOOL:
        return Variant(v.lval != 0);
    default:
        return Variant();
    }
}

// Resets the output first, so str is null unless a string is produced and an Empty result stays
// type 0.
void fromVariant(const Variant& v, wdl_value& out) {
    out = wdl_value{};
    switch (v.type()) {
    case VT_EMPTY:
        return;
    case VT_NULL:
        out.type = WDL_VT_NULL;
        return;
    case VT_BOOL:
        out.type = WDL_VT_BOOL;
        out.lval = v.boolean() ? 1 : 0;
        return;
    case VT_I2:
    case VT_I4:
    case VT_UI1:
        out.type = WDL_VT_LONG;
        // Narrowing loses nothing here because I2, I4 and UI1 values all fit in 32 bits.
        out.lval = int32_t(v.integer());
        return;
    case VT_R4:
    case VT_R8:
        out.type = WDL_VT_DOUBLE;
        out.dval = v.real();
        return;
    // Strings and Currency get their text from ToString; types it refuses (dates, objects, arrays,
    // errors) leave the value empty with type 0.
    default: {
        std::string s;
        if (SUCCEEDED(ToString(v, s))) {
            out.type = WDL_VT_STRING;
            out.str = duplicate(s);
        }
        return;
    }
    }
}

// On failure it prefers the description in ex and otherwise uses "call failed"; on success it
// clears the text; hr is always returned unchanged.
wdl_hresult finish(HRESULT hr, const ExcepInfo& ex) {
    if (FAILED(hr))
        lastError = !ex.description.empty() ? ex.description : "call failed";
    else
        lastError.clear();
    return hr;
}

} // namespace

extern "C" {

wdl_hresult wdl_create_object(const char* name, wdl_object** out) {
    if (!out || !name) return E_POINTER;
    *out = nullptr;
    try {
        DispatchPtr d;
        HRESULT hr = CreateObject(name, d);
        // CreateObject's own code is passed through (class not registered, no factory, or a null
        // object), but the description always reads "no class named ...".
        if (FAILED(hr)) return finish(hr, {0, "", std::string("no class named ") + name});
        *out = new wdl_object{std::move(d)};
        return finish(S_OK, {});
    } catch (...) {
        return finish(E_OUTOFMEMORY, {0, "", "out of memory"});
    }
}

// Deleting null does nothing, so releasing a null handle is harmless.
void wdl_release(wdl_object* obj) {
    delete obj;
}

// *dispid is written even on failure, where it holds DISPID_UNKNOWN unless GetIDsOfNames set
// something else.
wdl_hresult wdl_get_id(wdl_object* obj, const char* name, int32_t* dispid) {
    if (!obj || !name || !dispid) return E_POINTER;
    DISPID id = DISPID_UNKNOWN;
    HRESULT hr = obj->dispatch->GetIDsOfNames(name, id);
    *dispid = id;
    return finish(hr, {0, "", std::string("unknown member ") + name});
}

// The C flag values equal DispatchFlags, so flags are passed to Invoke unchanged.
wdl_hresult wdl_invoke(wdl_object* obj, int32_t dispid, uint16_t flags, const wdl_value* args,
                       size_t argCount, wdl_value* result) {
    if (!obj || (argCount && !args)) return E_POINTER;
    // Overwritten without freeing, so a caller reusing a result must clear it first; on failure it
    // stays empty.
    if (result) *result = wdl_value{};
    try {
        std::vector<Variant> in;
        in.reserve(argCount);
        for (size_t i = 0; i < argCount; ++i)
            in.push_back(toVariant(args[i]));
        Variant out;
        ExcepInfo ex;
        // Any by-reference writes the callee makes into in are dropped, since nothing copies them
        // back to args.
        HRESULT hr = obj->dispatch->Invoke(dispid, flags, in, &out, &ex);
        // The result is filled only on success; a failed call leaves it empty.
        if (result && SUCCEEDED(hr)) fromVariant(out, *result);
        return finish(hr, ex);
    } catch (...) {
        return finish(E_FAIL, {0, "", "call failed"});
    }
}

// Resetting after free makes a second clear of the same value a no-op.
void wdl_value_clear(wdl_value* value) {
    if (!value) return;
    std::free(value->str);
    *value = wdl_value{};
}

wdl_hresult wdl_call(wdl_object* obj, const char* name, const wdl_value* args, size_t argCount,
                     wdl_value* result) {
    int32_t id = 0;
    wdl_hresult hr = wdl_get_id(obj, name, &id);
    // A null obj or name is rejected here by wdl_get_id with E_POINTER.
    if (hr < 0) return hr;
    return wdl_invoke(obj, id, WDL_DISPATCH_METHOD, args, argCount, result);
}

wdl_hresult wdl_put_string(wdl_object* obj, const char* name, const char* value) {
    int32_t id = 0;
    wdl_hresult hr = wdl_get_id(obj, name, &id);
    if (hr < 0) return hr;
    wdl_value v{};
    v.type = value ? WDL_VT_STRING : WDL_VT_NULL;
    // toVariant only reads str and copies it into a std::string, so the caller's buffer is neither
    // written nor freed.
    v.str = const_cast<char*>(value);
    return wdl_invoke(obj, id, WDL_DISPATCH_PROPERTYPUT, &v, 1, nullptr);
}

wdl_hresult wdl_put_long(wdl_object* obj, const char* name, int32_t value) {
    int32_t id = 0;
    wdl_hresult hr = wdl_get_id(obj, name, &id);
    if (hr < 0) return hr;
    wdl_value v{};
    v.type = WDL_VT_LONG;
    v.lval = value;
    return wdl_invoke(obj, id, WDL_DISPATCH_PROPERTYPUT, &v, 1, nullptr);
}

// A double is truncated toward zero by the cast (2.9 gives 2, -2.9 gives -2), a bool gives 0 or 1,
// and a string gives DISP_E_TYPEMISMATCH; r is cleared on every path past the lookup.
wdl_hresult wdl_get_long(wdl_object* obj, const char* name, int32_t* value) {
    if (!value) return E_POINTER;
    int32_t id = 0;
    wdl_hresult hr = wdl_get_id(obj, name, &id);
    if (hr < 0) return hr;
    wdl_value r{};
    hr = wdl_invoke(obj, id, WDL_DISPATCH_PROPERTYGET, nullptr, 0, &r);
    if (hr >= 0) {
        if (r.type == WDL_VT_LONG || r.type == WDL_VT_BOOL)
            *value = r.lval;
        else if (r.type == WDL_VT_DOUBLE)
            *value = int32_t(r.dval);
        else
            hr = DISP_E_TYPEMISMATCH;
    }
    wdl_value_clear(&r);
    return hr;
}

// On a string result, ownership of r.str passes straight to the caller; any other successful
// result yields a fresh "" copy instead, so the caller frees in both cases.
wdl_hresult wdl_get_string(wdl_object* obj, const char* name, char** value) {
    if (!value) return E_POINTER;
    *value = nullptr;
    int32_t id = 0;
    wdl_hresult hr = wdl_get_id(obj, name, &id);
    if (hr < 0) return hr;
    wdl_value r{};
    hr = wdl_invoke(obj, id, WDL_DISPATCH_PROPERTYGET, nullptr, 0, &r);
    if (hr < 0) return hr;
    if (r.type == WDL_VT_STRING) {
        *value = r.str;
        return hr;
    }
    wdl_value_clear(&r);
    *value = duplicate("");
    return hr;
}

void wdl_free_string(char* value) {
    std::free(value);
}

const char* wdl_error_description(void) {
    return lastError.c_str();
}

} // extern "C"
