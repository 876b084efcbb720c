// Array values: creation from declared bounds, element access, ReDim.
#pragma once

#include "scripthost/vbscript/builtin.h"

#include <vector>

namespace wdl::vbs {

// An array with lower bound 0 and the given upper bounds (-1: no elements).
// Raises 9 for bounds below -1 and 7 when the array would be too large.
Value MakeArray(const std::vector<int32_t>& upper);

// The element at the given indexes; 9 when out of range or the number of
// indexes does not match.
Value& ArrayElement(automation::SafeArray& a, const Value* const* idx, size_t n);

// ReDim [Preserve]: keeps the elements whose indexes still exist.
void ReDimArray(Value& target, const std::vector<int32_t>& upper, bool preserve);

// A copy of an array (its elements as they are), charged to the running script.
automation::ArrayPtr CopyArray(const automation::SafeArray& a);
// A copy of an array and of the arrays inside it.
automation::ArrayPtr DeepCopy(const automation::SafeArray& a);

} // namespace wdl::vbs
