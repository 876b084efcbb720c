// The objects the engine itself provides to scripts, by ProgID.
#pragma once

#include "automation/dispatch.h"

#include <cstdint>
#include <memory>
#include <string>

namespace wdl::vbs {

// The engine's own class for a ProgID (any letter case), or null.
automation::DispatchPtr CreateBuiltinObject(const std::string& progId);

automation::DispatchPtr NewDictionary();
automation::DispatchPtr NewFileSystemObject();
automation::DispatchPtr NewShell();
automation::DispatchPtr NewRegExp();

// Calls that wait (WScript.Shell Run with wait, reading a child's output)
// give up with an error once this tick count (wdl::Clock::tickMs) has passed,
// so that a run's deadline also ends waits the interpreter cannot interrupt.
// Per thread; 0 means no deadline.
void SetWaitDeadline(uint64_t tickMs);
uint64_t WaitDeadline();
// Raises the deadline error when the wait deadline has passed.
void CheckWaitDeadline();

// Forgets what earlier scripts on this thread left behind (environment
// changes, the wait deadline); a host calls it before each run.
void ResetThreadState();

} // namespace wdl::vbs
