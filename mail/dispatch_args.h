// Argument conversions shared by the mail objects' dispatch tables.
#pragma once

#include "automation/variant.h"

#include <functional>
#include <string>

namespace wdl::mail {

// A string argument: Null (the null string of automation clients), Empty
// and a missing optional argument give `isNull`; other non-strings convert.
automation::HRESULT StringArg(const automation::Variant& v, std::string& out, bool& isNull);
// The same where a null string counts as empty.
automation::HRESULT StringArgOrEmpty(const std::vector<automation::Variant>& args, size_t index,
                                     std::string& out);

} // namespace wdl::mail
