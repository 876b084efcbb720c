// One node of the item tree (folder or item). Filled in by the item tree code.
#pragma once

namespace wdl {

struct ConfigNode {};

} // namespace wdl
