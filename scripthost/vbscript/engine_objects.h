// The parts of the library that need the engine itself: the Err object,
// Eval/Execute/ExecuteGlobal/GetRef.
#pragma once

#include "scripthost/vbscript/interp.h"

namespace wdl::vbs {

automation::DispatchPtr MakeErrObject(Interp& in);
void RegisterEngineFunctions(Interp& in);

} // namespace wdl::vbs
