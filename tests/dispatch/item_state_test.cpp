// The item state machine case by case, and how the report thread classifies
// the result it is given.
#include "config/monitor_types.h"
#include "service/item_state.h"
#include "service/report_thread.h"

#include <gtest/gtest.h>

#include <string>

namespace wdl {
namespace {

// A fixed clock value keeps the down-since times and durations exact: a down-since of kNow - 5400
// is 5400 s earlier and shows as "Down for 01h 30m".
constexpr int64_t kNow = 1700000000;

// One case: the node's state before, what the maintenance schedule answers, the outcome code, and
// the state expected afterwards.
struct Row {
    const char* name;
    int32_t e2f;       // Errors2Failure
    int32_t errors;    // error count before
    int64_t downSince; // before
    bool maintenance;
    // Outcome codes as the table uses them: 1 success, 2 error, 4 maintenance, 5 on hold; 3 and
    // negative codes end as unknown.
    int32_t code;
    // expected
    int32_t status;
    std::string explanation;
    int32_t errorsAfter;
    int64_t downSinceAfter;
    // False for codes the state machine does not recognise, whose result text ends up empty.
    bool textKept; // result text is the outcome text
};

// With Errors2Failure 3, the third error in a row fails and sets down-since to now. A value of 1
// or less fails on the first error. "26 hours down" shows that 26*3600+59 s prints as 26h 00m:
// spare seconds are dropped and hours run past 24.
TEST(ItemState, TransitionTable) {
    const Row rows[] = {
        {"unknown", 3, 2, 0, false, 0, StatusUnknown, "", 2, 0, true},
        {"success resets", 3, 5, kNow - 999, false, 1, StatusSuccess, "", 0, 0, true},
        {"error in maintenance", 3, 1, 0, true, 2, StatusMaintenance, kMaintenanceText, 1, 0, true},
        {"first error of 3", 3, 0, 0, false, 2, StatusError,
         "Will be considered as failure after 2 more errors", 1, 0, true},
        {"second error of 3", 3, 1, 0, false, 2, StatusError,
         "Will be considered as failure after 1 more errors", 2, 0, true},
        {"third error of 3", 3, 2, 0, false, 2, StatusFailure, "Down for 00h 00m", 3, kNow, true},
        {"fourth error, 90 min", 3, 3, kNow - 5400, false, 2, StatusFailure, "Down for 01h 30m", 4,
         kNow - 5400, true},
        {"above E, no down-since", 3, 7, 0, false, 2, StatusFailure, "Down for 00h 00m", 8, kNow,
         true},
        {"E 1", 1, 0, 0, false, 2, StatusFailure, "Down for 00h 00m", 1, kNow, true},
        {"E 0", 0, 0, 0, false, 2, StatusFailure, "Down for 00h 00m", 1, kNow, true},
        {"E negative", -2, 0, 0, false, 2, StatusFailure, "Down for 00h 00m", 1, kNow, true},
        {"26 hours down", 3, 9, kNow - 26 * 3600 - 59, false, 2, StatusFailure, "Down for 26h 00m",
         10, kNow - 26 * 3600 - 59, true},
        {"maintenance outcome", 3, 2, 0, false, 4, StatusMaintenance, kMaintenanceText, 2, 0, true},
        {"on hold", 3, 2, 0, false, 5, StatusOnHold, "", 2, 0, true},
        {"stray code", 3, 2, 0, false, 3, StatusUnknown, "", 2, 0, false},
        {"negative code", 3, 2, 0, false, -7, StatusUnknown, "", 2, 0, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ConfigNode n(42);
        n.Errors2Failure = r.e2f;
        n.run.errorCount = r.errors;
        n.run.downSince = r.downSince;
        // A non-empty starting explanation proves that rows expecting "" really clear it.
        n.run.explanation = "old";
        int asked = 0;
        // Counts how often the maintenance schedule is consulted and answers with the row's flag.
        ApplyOutcome(n, r.code, "outcome text", kNow, [&] {
            ++asked;
            return r.maintenance;
        });
        EXPECT_EQ(n.run.status, r.status);
        EXPECT_EQ(n.run.explanation, r.explanation);
        EXPECT_EQ(n.run.errorCount, r.errorsAfter);
        EXPECT_EQ(n.run.downSince, r.downSinceAfter);
        EXPECT_EQ(n.run.resultText, r.textKept ? "outcome text" : "");
        // The schedule is read for error outcomes only.
        EXPECT_EQ(asked, r.code == 2 ? 1 : 0);
    }
}

TEST(ItemState, OutcomeTextIsCutAt384) {
    ConfigNode n(1);
    // No schedule callback is passed; a success outcome never asks for one.
    ApplyOutcome(n, StatusSuccess, std::string(1000, 'x'), kNow, nullptr);
    EXPECT_EQ(n.run.resultText, std::string(kTextWidth, 'x'));
}

// First report depends on reported being 0. Going down needs a failure reached from a non-failure
// under a threshold above 0. Coming back needs a success directly after a failure, so a success
// after on hold does not count.
TEST(ReportFlags, ClassifiesFirstReportGoingDownAndComingBack) {
    struct C {
        const char* name;
        int32_t status, previous, errors, e2f, reported;
        bool first, down, back;
    } cases[] = {
        {"first result", StatusSuccess, StatusUnknown, 0, 3, 0, true, false, false},
        {"unchanged success", StatusSuccess, StatusSuccess, 0, 3, 1, false, false, false},
        {"into failure", StatusFailure, StatusError, 3, 3, 1, false, true, false},
        {"still failed", StatusFailure, StatusFailure, 4, 3, 1, false, false, false},
        {"E 0 failure never goes down", StatusFailure, StatusUnknown, 1, 0, 1, false, false, false},
        {"back from failure", StatusSuccess, StatusFailure, 0, 3, 1, false, false, true},
        {"success after on hold", StatusSuccess, StatusOnHold, 0, 3, 1, false, false, false},
    };
    for (const C& c : cases) {
        SCOPED_TRACE(c.name);
        ConfigNode n(5);
        n.Errors2Failure = c.e2f;
        n.run.status = c.status;
        n.run.previousStatus = c.previous;
        n.run.errorCount = c.errors;
        // Zero here means the item was never reported, which is what makes a result a first
        // report.
        n.run.reported = c.reported;
        ReportFlags f = ClassifyUpdate(n);
        EXPECT_EQ(f.firstReport, c.first);
        EXPECT_EQ(f.goneDown, c.down);
        EXPECT_EQ(f.comeBack, c.back);
    }
}

} // namespace
} // namespace wdl
