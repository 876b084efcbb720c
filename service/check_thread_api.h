// What the dispatcher needs from a check thread beyond CThreadBase: the
// accept test for a MonitorType. A check thread class derives from this as
// well as from CThreadBase; a thread of the check table without it is never
// chosen.
#pragma once

#include <cstdint>

namespace wdl {

class CheckThreadApi {
  public:
    // Whether the thread runs checks of MonitorType `type`.
    virtual bool Accepts(int32_t type) const = 0;

  protected:
    ~CheckThreadApi() = default;
};

} // namespace wdl
