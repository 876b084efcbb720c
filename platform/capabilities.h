// The service's unit grants it CAP_NET_RAW (raw ICMP) and
// CAP_NET_BIND_SERVICE (the remote shell client's reserved ports) as ambient
// capabilities. Ambient capabilities pass on to every program a process
// starts; clearing them at start-up keeps both for the service while the
// programs it starts (scripts' Exec and Run, the program action) get none.
#pragma once

namespace wdl {

// Clears the calling process's ambient set. Call before any thread starts
// (the set is per thread). 0, or -1 with errno set.
int ClearAmbientCapabilities();

} // namespace wdl
