// Content types of attachments by file name extension, from the system's
// mime.types table.
#pragma once

#include <string>

namespace wdl::mail {

// The type registered for `extension` (without the leading dot, letter case
// ignored), or "" when the table has none. The table is read once.
std::string ContentTypeForExtension(const std::string& extension);

// Reads another table instead of /etc/mime.types (tests).
void SetContentTypeTable(const std::string& path);

} // namespace wdl::mail
