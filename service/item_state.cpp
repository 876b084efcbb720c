/*
 * Formats the explanation texts and applies one check outcome to an item's run state. Error
 * outcomes raise a counter against Errors2Failure. Below that limit the item shows an error and
 * how many errors remain; at the limit it fails and its down-since time is set; past the limit the
 * shown down time grows from that start. Success resets the counter and the down time, and other
 * known codes only set status and explanation.
 */
#include "service/item_state.h"

#include "config/monitor_types.h"
#include "config/text_clean.h"

#include <cstdio>

namespace wdl {

std::string MoreErrorsText(int32_t remaining) {
    char buf[96];
    std::snprintf(buf, sizeof buf, kMoreErrorsFormat, int(remaining));
    return buf;
}

std::string DownForText(int64_t seconds) {
    if (seconds < 0) seconds = 0;
    char buf[64];
    // Example: 5430 seconds gives 5430/3600 = 1 hour and 1830/60 = 30 minutes, so "Down for 01h
    // 30m".
    std::snprintf(buf, sizeof buf, kDownForFormat, int(seconds / 3600), int(seconds % 3600 / 60));
    return buf;
}

void ApplyOutcome(ConfigNode& node, int32_t code, const std::string& text, int64_t now,
                  const std::function<bool()>& inMaintenance) {
    NodeRunState& r = node.run;
    const int32_t limit = node.Errors2Failure;
    switch (code) {
    case StatusUnknown:
        r.status = StatusUnknown;
        r.explanation.clear();
        break;
    case StatusSuccess:
        r.status = StatusSuccess;
        r.explanation.clear();
        r.errorCount = 0;
        r.downSince = 0;
        break;
    case StatusError:
        if (inMaintenance && inMaintenance()) {
            // The error count stands still: counting resumes after the window.
            r.status = StatusMaintenance;
            r.explanation = kMaintenanceText;
            break;
        }
        ++r.errorCount;
        // With a limit of 3, the first error leaves 2 remaining and the second leaves 1. The third
        // equals the limit and fails the item.
        if (r.errorCount < limit) {
            r.status = StatusError;
            r.explanation = MoreErrorsText(limit - r.errorCount);
        } else if (r.errorCount == limit) {
            r.status = StatusFailure;
            r.downSince = now;
            r.explanation = DownForText(0);
        } else {
            // Down-since is still zero when the equality branch was never reached, for example
            // with a limit of 0 or less, so the down time starts now.
            if (r.downSince == 0) r.downSince = now;
            r.status = StatusFailure;
            r.explanation = DownForText(now - r.downSince);
        }
        break;
    case StatusMaintenance:
        r.status = StatusMaintenance;
        r.explanation = kMaintenanceText;
        break;
    case StatusOnHold:
        r.status = StatusOnHold;
        r.explanation.clear();
        break;
    default:
        // Not an outcome a check produces: the item stays as cleared at
        // dispatch, its result text empty too.
        r.status = StatusUnknown;
        r.explanation.clear();
        r.resultText.clear();
        return;
    }
    // Every branch that breaks ends here, so each known code gets its text cut to kTextWidth.
    r.resultText = CutToWidth(text, kTextWidth);
}

} // namespace wdl
