// wdlsrvc: the monitoring service. Runs in the foreground; under systemd as a
// Type=notify unit, from a shell with --foreground.
#include "service/service_main.h"

int main(int argc, char** argv) {
    return wdl::ServiceEntry(argc, argv, wdl::RegisteredThreads());
}
