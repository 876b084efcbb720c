// The sources an Event Log check can name on this computer: the distinct
// SYSLOG_IDENTIFIER values of the journal, for the console's source list.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace wdl::journal {

// This computer's journal, or the journal file or directory at `path` when
// it is not empty. Sorted, at most `limit` names; empty when the journal
// cannot be read.
std::vector<std::string> Sources(const std::string& path, size_t limit = 1000);

} // namespace wdl::journal
