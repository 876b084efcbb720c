// The Qt platform the widget tests of a binary run on.
#pragma once

namespace wdl::console::test {

// Called first thing in main(); may replace the process (to run it again
// under a virtual display). Returns the platform name for QT_QPA_PLATFORM.
const char* UiPlatform(int argc, char** argv);

} // namespace wdl::console::test
