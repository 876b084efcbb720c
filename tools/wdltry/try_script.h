#pragma once

#include <iosfwd>

namespace wdl::tryout {

// "script": seven lines on `in` (file, function, Parameter1 to Parameter5)
// run once through the script host library; one line on `out`. Exit code 0
// for True, 1 for False, 2 when nothing could be run.
int TryScript(std::istream& in, std::ostream& out);

} // namespace wdl::tryout
