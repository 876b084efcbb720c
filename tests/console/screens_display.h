// The X display of console_screens (see screens_display.cpp).
#pragma once

#include <string>

namespace wdl::console::test {

// Why the windows cannot be drawn on a real display, or "" when they are.
const std::string& NoDisplayReason();

} // namespace wdl::console::test
