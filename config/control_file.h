// The control file: the tree modification stamp (console to service and to
// other consoles), monitor-now requests (console to service) and the
// console's access probe.
#pragma once

#include <cstdint>
#include <vector>

namespace wdl {

struct ConfigStore;

// `Nodes` of section `ModificationDates`; 0 when there is none.
int64_t ReadStamp(ConfigStore& store);
// Replaces the section with `Nodes` = now (one past the old stamp when that
// is not older than now) and remembers the value as the
// store's known stamp. 1 on success, 0 on failure.
int WriteStamp(ConfigStore& store);

// Console: asks the service to check the item at once (`MonitorNow`, key =
// node id, value "1"). 1 or 0.
int RequestCheck(const ConfigStore& store, int32_t id);
// The same for many items in one rewrite of the control file (Hold, Monitor
// now and Monitor all on any number of rows). Requests already waiting stay.
// 1 or 0; 1 for no ids.
int RequestChecks(const ConfigStore& store, const std::vector<int32_t>& ids);
// Service: the item's request value; a value other than 0 is taken, that is
// its key deleted. 0 when there is no request.
long TakeCheckRequest(ConfigStore& store, int32_t id);

// Console: writes `Result` = "1" into section `SharedAcess` at start.
int WriteAccessProbe(const ConfigStore& store);
// Console: the probe value read back; 0 when the file cannot be read.
long ReadAccessProbe(ConfigStore& store);

} // namespace wdl
