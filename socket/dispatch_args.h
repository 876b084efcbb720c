// Argument helpers for the component's dispatch tables. Members never fail
// towards the caller, so an argument that does not convert reads as absent.
#pragma once

#include "automation/variant.h"

#include <string>
#include <vector>

namespace wdl::tethra {

// False when the argument is missing, Null or not convertible to text.
inline bool ArgString(const std::vector<automation::Variant>& a, size_t i, std::string& out) {
    if (i >= a.size() || a[i].isMissing() || a[i].isNull()) return false;
    return automation::SUCCEEDED(automation::ToString(a[i], out));
}

inline int32_t ArgLong(const std::vector<automation::Variant>& a, size_t i, int32_t dflt = 0) {
    int32_t v = dflt;
    if (i < a.size() && !a[i].isMissing() && automation::FAILED(automation::ToLong(a[i], v)))
        return dflt;
    return v;
}

// An out parameter is both the call's result and, when the caller passed a
// variable for it, written back into that argument.
inline void ReturnOut(std::vector<automation::Variant>& a, size_t i, automation::Variant& result,
                      automation::Variant value) {
    if (i < a.size()) a[i] = value;
    result = std::move(value);
}

} // namespace wdl::tethra
