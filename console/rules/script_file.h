// Where a script path leads, as the service will open it: an absolute local
// path as it is, a UNC path of this computer through the share table, any
// other computer over SMB (platform/unc_path.h, platform/smb_client.h).
#pragma once

#include <string>

namespace wdl::console {

// Reads the whole script; false when it cannot be reached or read (or is
// larger than any script the host would run).
bool ReadScriptFile(const std::string& path, std::string& text);

// What a viewer opens for the path: the local file, or the smb:// URL of a
// file on another computer; the text as typed when it leads nowhere.
std::string ViewTarget(const std::string& path);

// The local directory a file dialog starts in for the path, or "" when the
// path names no local file.
std::string LocalDirectoryOf(const std::string& path);

} // namespace wdl::console
