// The item state machine: how one outcome a check thread handed back turns
// into the item's new status, explanation and error count. Pure: time and
// the maintenance test come in as arguments, so the whole table can be
// driven case by case.
#pragma once

#include "config/config_node.h"

#include <cstdint>
#include <functional>
#include <string>

namespace wdl {

inline constexpr const char* kMoreErrorsFormat =
    "Will be considered as failure after %d more errors";
inline constexpr const char* kDownForFormat = "Down for %02dh %02dm";
inline constexpr const char* kMaintenanceText =
    "Error during maintenance period; it will not lead to a failure";

// "Will be considered as failure after 2 more errors".
std::string MoreErrorsText(int32_t remaining);
// "Down for 01h 30m" for the whole hours and remaining whole minutes of
// `seconds` (negative spans read as 0).
std::string DownForText(int64_t seconds);

// Applies outcome `code` with `text` (cut at kTextWidth) to the run-time part
// of `node` at time `now`. `inMaintenance` is asked only for an error
// outcome (it reads the down-time schedule). Only status, result text,
// explanation, error count and down-since time change here; the caller sets
// the times, the busy flag and the reported/previous status bookkeeping.
void ApplyOutcome(ConfigNode& node, int32_t code, const std::string& text, int64_t now,
                  const std::function<bool()>& inMaintenance);

} // namespace wdl
