// Says in words why the installation root of the service cannot be used, for
// the record the service writes when it stops at start-up.
#pragma once

#include <string>

namespace wdl {

// "RootDirectory is not set ...", "the installation root /x does not exist",
// "... cannot be written: Permission denied", ...
std::string ExplainRootProblem();

} // namespace wdl
