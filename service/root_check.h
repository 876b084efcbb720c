// Says in words why the installation root of the service cannot be used, for
// the record the service writes when it stops at start-up.
#pragma once

#include <string>

namespace wdl {

// "RootDirectory is not set ...", "the installation root /x does not exist",
// "... cannot be written: Permission denied", ...
// `registryProblem` (RegistryFileProblem, taken before the probe) is added
// when the root is not set, since a missing or unreadable registry file is
// the usual reason.
std::string ExplainRootProblem(const std::string& registryProblem = "");

} // namespace wdl
