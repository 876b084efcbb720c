// The dispatch interface: objects are reached by member name, resolved once
// to a dispatch identifier, then invoked by identifier as a property get, a
// property put or a method call. This is the only way scripts and programs
// talk to the components.
#pragma once

#include "automation/variant.h"

#include <string>
#include <vector>

namespace wdl::automation {

using DISPID = int32_t;
inline constexpr DISPID DISPID_VALUE = 0;
inline constexpr DISPID DISPID_UNKNOWN = -1;
inline constexpr DISPID DISPID_NEWENUM = -4;

enum DispatchFlags : uint16_t {
    DISPATCH_METHOD = 1,
    DISPATCH_PROPERTYGET = 2,
    DISPATCH_PROPERTYPUT = 4,
    DISPATCH_PROPERTYPUTREF = 8,
};

// Filled by Invoke when it returns DISP_E_EXCEPTION.
struct ExcepInfo {
    int32_t scode = 0;
    std::string source;
    std::string description;
};

class IDispatch {
  public:
    virtual ~IDispatch() = default;

    // Resolves a member name (without regard to letter case).
    virtual HRESULT GetIDsOfNames(const std::string& name, DISPID& id) = 0;

    // Invokes a member. `args` are in call order (first argument first); for
    // a property put the new value is the last argument. A callee may write
    // back into `args` (by-reference parameters); the caller decides whether
    // to copy them back into its variables. `result` may be null.
    virtual HRESULT Invoke(DISPID id, uint16_t flags, std::vector<Variant>& args, Variant* result,
                           ExcepInfo* excep) = 0;

    // The class name scripts see through TypeName().
    virtual std::string TypeName() const { return "Object"; }

    // For Each support: the items of a collection, in order. E_NOTIMPL when
    // the object is not a collection.
    virtual HRESULT Enumerate(std::vector<Variant>& items) {
        (void)items;
        return E_NOTIMPL;
    }
};

// Calls by name: GetIDsOfNames then Invoke.
HRESULT InvokeByName(IDispatch& obj, const std::string& name, uint16_t flags,
                     std::vector<Variant>& args, Variant* result, ExcepInfo* excep = nullptr);

} // namespace wdl::automation
