// The objects the engine itself provides to scripts, by ProgID.
#pragma once

#include "automation/dispatch.h"

#include <string>

namespace wdl::vbs {

// The engine's own class for a ProgID (any letter case), or null.
automation::DispatchPtr CreateBuiltinObject(const std::string& progId);

} // namespace wdl::vbs
