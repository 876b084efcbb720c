// The program's entry: options, the log, the stop control, and the service's
// main routine on a thread of its own.
#pragma once

#include "service/thread_registry.h"

namespace wdl {

// Runs the service with the given threads until it stops. Returns the exit
// code: 0 after a normal stop, 1 when start-up failed, 2 for a bad command line.
int ServiceEntry(int argc, char** argv, ThreadFactories threads);

} // namespace wdl
