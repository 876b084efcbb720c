// The connect time limit of this component's objects.
#pragma once

#include "platform/connect_deadline.h"

namespace wdl::tethra {

// What a connect may take unless the caller sets otherwise: the 21 s callers
// of this component expect.
inline constexpr int kDefaultConnectTimeLimitMs = 21000;

} // namespace wdl::tethra
