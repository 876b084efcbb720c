// Thread objects whose worker would not end. The worker may still be inside
// one of the object's handlers, so the object is never freed; the process
// ends with them. Reachable from here, so leak checkers leave them alone.
#pragma once

#include "service/thread_base.h"

#include <memory>

namespace wdl {

void ParkThread(std::unique_ptr<CThreadBase> thread);

} // namespace wdl
