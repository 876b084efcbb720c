// Appending one record to a line-oriented log (history, text log). A record
// goes on a line of its own even when the file's last line was torn by a
// full disk or a power loss: it is then preceded by a line break, so the torn
// line stays one damaged line and the new record is read intact. A last
// line ending in a lone CR (a CR LF cut in half) gets its LF.
#pragma once

#include <string>

namespace wdl {

// Appends `line` (which carries its own line end) to `path`, creating the
// file when absent (never its directory). 0, or an errno value: a path that
// is not a regular file (a directory, a FIFO) gives EISDIR, ENXIO or EINVAL
// rather than blocking or writing somewhere odd.
int AppendRecordLine(const std::string& path, const std::string& line);

// A text for the user on why `path` cannot be written: the errno text of the
// first thing in the way (the directory, the file, the rights).
std::string DescribeWriteProblem(const std::string& path);

} // namespace wdl
