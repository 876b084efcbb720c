// Event records and status reports: what reaches the log and the service
// manager, through replaceable writers.
#include "platform/daemon_status.h"
#include "platform/event_log.h"
#include "service/event_records.h"
#include "service/status_reporter.h"

#include <gtest/gtest.h>

#include <syslog.h>

#include <string>
#include <vector>

namespace wdl {
namespace {

// Each row pairs an identifier with the type, syslog priority and record prefix it must produce.
// The rows expect identifiers beginning 0xC to be errors, 0x4 and 0x0 to be information, and 0x8
// to be a warning. The prefix always shows eight hex digits, so identifier 1 prints as 0x00000001.
TEST(EventRecords, TypePriorityAndTextFollowTheIdentifier) {
    struct Case {
        uint32_t id;
        EventType type;
        int priority;
        const char* start;
    } cases[] = {
        {kEventNoControlHandler, EventType::Error, LOG_ERR, "Event 0xC0000004: "},
        {kEventNoInstallation, EventType::Error, LOG_ERR, "Event 0xC0000005: "},
        {kEventNoSockets, EventType::Error, LOG_ERR, "Event 0xC0000006: "},
        {kEventNoReportThread, EventType::Error, LOG_ERR, "Event 0xC0000007: "},
        {kEventStarted, EventType::Information, LOG_INFO, "Event 0x40000001: "},
        {kEventShutdownWaitEnded, EventType::Information, LOG_INFO, "Event 0x40000002: "},
        {0x80000010, EventType::Warning, LOG_WARNING, "Event 0x80000010: "},
        {0x00000001, EventType::Information, LOG_INFO, "Event 0x00000001: "},
    };
    for (const Case& c : cases) {
        // Labels any failure with the row's prefix, so a failing row can be told apart from the
        // others in the loop.
        SCOPED_TRACE(c.start);
        EXPECT_EQ(EventTypeOf(c.id), c.type);
        EXPECT_EQ(SyslogPriorityOf(c.type), c.priority);
        // The record is the prefix followed directly by the caller's text, with nothing added
        // between them.
        EXPECT_EQ(FormatEventRecord(c.id, "text"), std::string(c.start) + "text");
    }
}

// Replaces the process-wide log writer so that records are kept in memory; every write reports 0.
class CapturingEventLog : public EventLog {
  public:
    int Write(uint32_t eventId, const std::string& text) override {
        records.emplace_back(eventId, text);
        return 0;
    }
    std::vector<std::pair<uint32_t, std::string>> records;
};

TEST(EventRecords, ReportEventAddsTheReasonToTheFixedText) {
    CapturingEventLog log;
    // The writer is global, so it is reset to nullptr before the local log is destroyed; otherwise
    // later ReportEvent calls would reach a dead object.
    EventLog::set(&log);
    ReportEvent(kEventNoInstallation, "RootDirectory is not set");
    ReportEvent(kEventStarted);
    EventLog::set(nullptr);
    ASSERT_EQ(log.records.size(), 2u);
    EXPECT_EQ(log.records[0].first, kEventNoInstallation);
    // With a reason, the record is the identifier's fixed text, then ": ", then the reason;
    // without one (below), it is the fixed text alone.
    EXPECT_EQ(log.records[0].second,
              std::string(EventText(kEventNoInstallation)) + ": RootDirectory is not set");
    EXPECT_EQ(log.records[1].second, EventText(kEventStarted));
    // Every identifier named here must have non-empty fixed text.
    for (uint32_t id : {kEventNoControlHandler, kEventNoInstallation, kEventNoSockets,
                        kEventNoReportThread, kEventStarted, kEventShutdownWaitEnded})
        EXPECT_STRNE(EventText(id), "");
}

// Rows give state, service-specific exit code and checkpoint, and the newline-joined notification
// fields expected for them. Pending states carry the checkpoint and EXTEND_TIMEOUT_USEC=9000000,
// which is nine seconds. Only a stopped state with a non-zero code adds that code to STATUS.
TEST(StatusReports, FieldsForEachState) {
    struct Case {
        uint32_t state, code, checkpoint;
        const char* fields;
    } cases[] = {
        {kServiceStartPending, 0, 1, "STATUS=Starting (checkpoint 1)\nEXTEND_TIMEOUT_USEC=9000000"},
        {kServiceRunning, 0, 0, "READY=1\nSTATUS=Running"},
        {kServiceStopPending, 0, 1,
         "STOPPING=1\nSTATUS=Stopping (checkpoint 1)\nEXTEND_TIMEOUT_USEC=9000000"},
        {kServiceStopped, 0, 0, "STATUS=Stopped"},
        {kServiceStopped, 1, 0, "STATUS=Stopped (service-specific exit code 1)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fields);
        EXPECT_EQ(StatusFields(c.state, c.code, c.checkpoint), c.fields);
    }
}

// Records every field string it is handed and returns -1 while fail is set.
class FakeNotifier : public StatusNotifier {
  public:
    int Notify(const std::string& fields) override {
        sent.push_back(fields);
        return fail ? -1 : 0;
    }
    std::vector<std::string> sent;
    bool fail = false;
};

// A report starts at the stopped state. It moves only when Notify returns 0, but failed reports
// are still sent, so sent ends up with two entries.
TEST(StatusReports, OnlyASuccessfulReportChangesTheCurrentState) {
    FakeNotifier notifier;
    StatusNotifier::set(&notifier);
    StatusReporter reporter;
    EXPECT_EQ(reporter.CurrentState(), kServiceStopped);
    EXPECT_EQ(reporter.Report(kServiceStartPending, 0, 1), 0);
    EXPECT_EQ(reporter.CurrentState(), kServiceStartPending);
    notifier.fail = true;
    EXPECT_EQ(reporter.Report(kServiceRunning, 0, 0), -1);
    EXPECT_EQ(reporter.CurrentState(), kServiceStartPending);
    // Unregistered before the local notifier goes out of scope.
    StatusNotifier::set(nullptr);
    EXPECT_EQ(notifier.sent.size(), 2u);
}

TEST(StatusReports, WithoutAServiceManagerNothingIsSentAndTheReportSucceeds) {
    // Without NOTIFY_SOCKET there is no manager socket to send to, so this Notify must still
    // report success.
    unsetenv("NOTIFY_SOCKET");
    SdStatusNotifier notifier;
    EXPECT_EQ(notifier.Notify("READY=1"), 0);
}

} // namespace
} // namespace wdl
