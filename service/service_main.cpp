#include "service/service_main.h"

#include "platform/system_log.h"
#include "service/event_records.h"
#include "service/reload_request.h"
#include "service/service_process.h"

#include <pthread.h>
#include <signal.h>
#include <syslog.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <system_error>
#include <thread>

namespace wdl {

namespace {

const char* kUsage = "Usage: wdlsrvc [--foreground]\n"
                     "Runs the Orvanta Wardline monitoring service until SIGTERM or SIGINT;\n"
                     "SIGHUP reads the item tree again.\n"
                     "The installation root is RootDirectory of\n"
                     "[HKEY_LOCAL_MACHINE\\Software\\Orvanta\\Wardline] in the registry file\n"
                     "($WDL_REGISTRY, else /etc/orvanta/registry.ini).\n"
                     "  --foreground  run from a shell: log lines also go to standard error\n"
                     "  --help, --version\n";

} // namespace

int ServiceEntry(int argc, char** argv, ThreadFactories threads) {
    bool foreground = false;
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        if (arg == "--foreground" || arg == "-f") {
            foreground = true;
        } else if (arg == "--help" || arg == "-h") {
            fputs(kUsage, stdout);
            return 0;
        } else if (arg == "--version") {
            printf("wdlsrvc (Orvanta Wardline) %s\n", WDL_VERSION);
            return 0;
        } else {
            fprintf(stderr, "wdlsrvc: unknown option '%s'\n%s", argv[i], kUsage);
            return 2;
        }
    }
    OpenSystemLog(kServiceName, foreground);
    signal(SIGPIPE, SIG_IGN); // a peer closing a socket is an error code, not an end

    // The stop control: SIGTERM and SIGINT are blocked in every thread (the
    // mask is inherited by the threads made after this) and taken here by
    // sigwait, so the stop runs as ordinary code. SIGUSR1 wakes this thread
    // when the main routine has returned. SIGHUP asks for a reload of the
    // item tree, taken by the dispatcher at its next tick.
    // A shell starts background jobs with SIGINT ignored, and an ignored
    // signal is dropped even while blocked: take the default back first.
    signal(SIGTERM, SIG_DFL);
    signal(SIGINT, SIG_DFL);
    signal(SIGHUP, SIG_DFL);
    sigset_t controls;
    sigemptyset(&controls);
    sigaddset(&controls, SIGTERM);
    sigaddset(&controls, SIGINT);
    sigaddset(&controls, SIGUSR1);
    sigaddset(&controls, SIGHUP);
    int rc = pthread_sigmask(SIG_BLOCK, &controls, nullptr);
    if (rc != 0) {
        ReportEvent(kEventNoControlHandler, strerror(rc));
        return 1;
    }

    CServiceProcess service(std::move(threads));
    std::atomic<bool> done{false};
    int exitCode = 1;
    pthread_t control = pthread_self();
    std::thread mainRoutine;
    try {
        mainRoutine = std::thread([&] {
            pthread_setname_np(pthread_self(), "WdlSrvcMain");
            try {
                exitCode = service.Main();
            } catch (const std::exception& e) {
                // Nothing may end the process behind the stop control's back.
                SystemLogWrite(LOG_ERR, std::string("The service ended on an error: ") + e.what());
                exitCode = 1;
            }
            done = true;
            pthread_kill(control, SIGUSR1);
        });
    } catch (const std::system_error& e) {
        ReportEvent(kEventNoControlHandler, std::string("no thread for the service: ") + e.what());
        return 1;
    }
    while (!done) {
        int sig = 0;
        if (sigwait(&controls, &sig) != 0) continue;
        if (done) break;
        if (sig == SIGTERM || sig == SIGINT) service.RequestStop();
        if (sig == SIGHUP) RequestTreeReload();
    }
    mainRoutine.join();
    return exitCode;
}

} // namespace wdl
