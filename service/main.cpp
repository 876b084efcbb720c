// wdlsrvc: the monitoring service. Runs in the foreground; under systemd as a
// Type=notify unit, from a shell with --foreground.
#include "platform/capabilities.h"
#include "service/service_main.h"

int main(int argc, char** argv) {
    // Before any thread: the capabilities the unit grants stay with the
    // service and do not reach the programs it starts.
    wdl::ClearAmbientCapabilities();
    return wdl::ServiceEntry(argc, argv, wdl::RegisteredThreads());
}
