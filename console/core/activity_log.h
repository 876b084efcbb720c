// The activity-log pane's reader of the service's ring: where to start,
// which entries are new on each tick, and the text of a row.
#pragma once

#include "config/activity_ring.h"

#include <cstdint>
#include <string>
#include <vector>

namespace wdl {
struct ConfigStore;
}

namespace wdl::console {

class ActivityLogReader {
  public:
    // Reads the ring size (`MaxEntries`) and finds the start.
    void Open(ConfigStore& store);
    // The start-position search: the entry after the first one that breaks
    // the ascending order of times, or 0.
    void FindStart(ConfigStore& store);
    // The entries written since the last pass, oldest first, as row texts.
    // A pass reads the section once and stops after ring-size entries.
    std::vector<std::string> Refresh(ConfigStore& store);

    int32_t ringSize() const { return size_; }
    int32_t nextIndex() const { return next_; }
    int64_t lastTime() const { return last_; }

  private:
    RingSnapshot ring_;
    int32_t size_ = 0;
    int32_t next_ = 0;
    int64_t last_ = 0;
};

// "MM/DD/YYYY hh:mm:ss AM - text" in local time.
std::string LogRowText(int64_t t, const std::string& text);

} // namespace wdl::console
