#include "platform/system_log.h"

#include <syslog.h>

#include <atomic>
#include <cstdlib>
#include <mutex>

namespace wdl {

namespace {
std::mutex identLock;
std::string* identText = nullptr; // openlog keeps the pointer: never freed
std::atomic<SystemLogSink*> sinkInForce{nullptr};
} // namespace

void OpenSystemLog(const std::string& ident, bool echoToStderr) {
    std::lock_guard<std::mutex> g(identLock);
    // systemd sets JOURNAL_STREAM when standard error goes to the journal; a
    // copy there would show every line twice.
    bool stderrIsJournal = getenv("JOURNAL_STREAM") != nullptr;
    int options = LOG_PID | LOG_NDELAY;
    if (echoToStderr || !stderrIsJournal) options |= LOG_PERROR;
    identText = new std::string(ident);
    openlog(identText->c_str(), options, LOG_DAEMON);
}

void SystemLogWrite(int priority, const std::string& text) {
    if (SystemLogSink* sink = sinkInForce.load(std::memory_order_acquire)) {
        sink->Write(priority, text);
        return;
    }
    syslog(priority, "%s", text.c_str());
}

void SetSystemLogSink(SystemLogSink* sink) {
    sinkInForce.store(sink, std::memory_order_release);
}

} // namespace wdl
