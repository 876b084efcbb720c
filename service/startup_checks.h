// What start-up checks on the installation besides the root probe,
// so that the service never runs blind: it either refuses to start with a
// record naming the file and the reason, or says once what it cannot do.
#pragma once

#include <string>

namespace wdl {

// "" when the registry file can be read, otherwise "the registry file <path>
// cannot be read: <errno text>". Taken before the root probe, which creates
// a missing file.
std::string RegistryFileProblem();

// The folders below the root that the data files live in. Missing ones are
// made, as the installer would, with the root's own mode and owner. False
// with `why` set when one cannot be made. A path taken by something else is
// left alone: the tree file check or the sink concerned reports it.
bool PrepareRootFolders(const std::string& root, std::string& why);

// The tree file must be a readable regular file, or absent (a new root).
// A directory, a FIFO or an unreadable file is refused at once: reading it
// could never give the tree. False with `why` naming the file and reason.
bool CheckTreeFile(const std::string& path, std::string& why);

// "" when a raw ICMP socket can be opened; otherwise a text naming the
// missing capability and the unit setting that grants it.
std::string RawSocketProblem();

} // namespace wdl
