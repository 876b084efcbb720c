/*
 * Serves the dispatch interface from two tables filled by AddProperty, AddIndexedProperty and
 * AddMethod. ids_ maps lower-cased names to identifiers, and members_ holds the handlers for each
 * identifier. Invoke picks a handler by the call flags. Handlers report errors through Fail, which
 * stores an ExcepInfo that Invoke copies out.
 */
#include "automation/dispatch_object.h"

#include <algorithm>
#include <cctype>

namespace wdl::automation {

namespace {
std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}
} // namespace

HRESULT InvokeByName(IDispatch& obj, const std::string& name, uint16_t flags,
                     std::vector<Variant>& args, Variant* result, ExcepInfo* excep) {
    DISPID id;
    HRESULT hr = obj.GetIDsOfNames(name, id);
    if (FAILED(hr)) return hr;
    return obj.Invoke(id, flags, args, result, excep);
}

// Adding a property and a method under one id merges them into one Member; two names for one id
// both resolve, and the last name added is kept as the member's name.
DispatchObject::Member& DispatchObject::member(DISPID id, const std::string& name) {
    ids_[lower(name)] = id;
    Member& m = members_[id];
    m.name = name;
    return m;
}

void DispatchObject::AddProperty(DISPID id, const std::string& name, Getter get, Putter put) {
    Member& m = member(id, name);
    m.get = std::move(get);
    m.put = std::move(put);
}

void DispatchObject::AddIndexedProperty(DISPID id, const std::string& name, Method get,
                                        Method put) {
    Member& m = member(id, name);
    m.indexedGet = std::move(get);
    m.indexedPut = std::move(put);
}

void DispatchObject::AddMethod(DISPID id, const std::string& name, Method call) {
    member(id, name).call = std::move(call);
}

// The stored description reaches the caller only if the handler passes the returned
// DISP_E_EXCEPTION back out of Invoke.
HRESULT DispatchObject::Fail(int32_t scode, const std::string& source,
                             const std::string& description) {
    pending_ = ExcepInfo{scode, source, description};
    hasPending_ = true;
    return DISP_E_EXCEPTION;
}

HRESULT DispatchObject::GetIDsOfNames(const std::string& name, DISPID& id) {
    auto it = ids_.find(lower(name));
    if (it == ids_.end()) {
        id = DISPID_UNKNOWN;
        return DISP_E_UNKNOWNNAME;
    }
    id = it->second;
    return S_OK;
}

HRESULT DispatchObject::Invoke(DISPID id, uint16_t flags, Args& args, Variant* result,
                               ExcepInfo* excep) {
    auto it = members_.find(id);
    if (it == members_.end()) return DISP_E_MEMBERNOTFOUND;
    Member& m = it->second;
    Variant scratch;
    // Lets handlers write a result even when the caller passed none.
    Variant& out = result ? *result : scratch;
    // Cleared per call so a Fail from an earlier call is never reported for this one.
    hasPending_ = false;
    HRESULT hr = DISP_E_MEMBERNOTFOUND;

    // A put flag takes precedence over all others; a member with no put handler gives
    // DISP_E_MEMBERNOTFOUND.
    if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
        if (m.indexedPut) {
            if (args.empty()) return DISP_E_BADPARAMCOUNT;
            // The index arguments come first and the value last: Item("k") = 5 arrives as ["k",
            // 5].
            hr = m.indexedPut(args, out);
        } else if (m.put) {
            if (args.size() != 1) return DISP_E_BADPARAMCOUNT;
            hr = m.put(args[0]);
        }
    } else if (m.call && (flags & DISPATCH_METHOD)) {
        hr = m.call(args, out);
    } else if (flags & (DISPATCH_PROPERTYGET | DISPATCH_METHOD)) {
        // Fallback order is indexed get, plain get, then method; a plain get called with arguments
        // gives DISP_E_BADPARAMCOUNT.
        if (m.indexedGet) {
            hr = m.indexedGet(args, out);
        } else if (m.get) {
            if (!args.empty()) return DISP_E_BADPARAMCOUNT;
            hr = m.get(out);
        } else if (m.call) {
            hr = m.call(args, out); // a method read as a property: obj.Send
        }
    }
    if (hr == DISP_E_EXCEPTION && excep && hasPending_) *excep = pending_;
    return hr;
}

} // namespace wdl::automation
