/*
 * Converts automation arguments to strings, treating Null, Empty and missing arguments as absent.
 */
#include "mail/dispatch_args.h"

namespace wdl::mail {

using namespace automation;

HRESULT StringArg(const Variant& v, std::string& out, bool& isNull) {
    isNull = v.isNull() || v.isEmpty() || v.isMissing();
    out.clear();
    if (isNull) return S_OK;
    return ToString(v, out);
}

HRESULT StringArgOrEmpty(const std::vector<Variant>& args, size_t index, std::string& out) {
    out.clear();
    // An index past the end is an omitted trailing argument and gives "" with S_OK.
    if (index >= args.size()) return S_OK;
    bool isNull = false;
    return StringArg(args[index], out, isNull);
}

} // namespace wdl::mail
