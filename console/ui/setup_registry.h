// The General page's table learns the setup dialogs of every monitor entry
// beyond Icmp Ping from here.
#pragma once

#include "console/ui/dialogs.h"

namespace wdl::console {

void AddMonitorSetupDialogs(std::map<std::string, SetupRunner>& runners);

} // namespace wdl::console
