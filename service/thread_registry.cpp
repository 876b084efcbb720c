#include "service/thread_registry.h"

namespace wdl {

ThreadFactories& RegisteredThreads() {
    // Built on first use: registrations run during static initialisation, in
    // no particular order between files.
    static ThreadFactories factories;
    return factories;
}

ReportThreadRegistration::ReportThreadRegistration(ReportThreadFactory f) {
    RegisteredThreads().report = std::move(f);
}

DispatcherRegistration::DispatcherRegistration(DispatcherFactory f) {
    RegisteredThreads().dispatcher = std::move(f);
}

CheckPoolRegistration::CheckPoolRegistration(CheckPool pool, CheckThreadFactory f) {
    RegisteredThreads().checks[size_t(pool)] = std::move(f);
}

} // namespace wdl
