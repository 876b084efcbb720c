// Many whole-section writes to one INI file in a single rewrite. Saving the
// item tree replaces a section per node; done one write at a time, a tree
// of two thousand items would rewrite a file of megabytes two thousand times.
// The result is exactly what the same writes and deletions done one by one
// through the profile layer would leave, and it happens under the file's lock
// with one atomic replacement.
#pragma once

#include <string>
#include <vector>

namespace wdl {

struct SectionWrite {
    std::string name;
    // Lines "key=value" (no line breaks) replacing the section's key lines.
    std::vector<std::string> lines;
};

// Applies `deletes` (every copy of each section goes, header and key lines)
// and then `writes` (in order; a missing section is appended at the end).
// False when the file could not be written; nothing is changed then.
bool WriteSections(const std::string& file, const std::vector<SectionWrite>& writes,
                   const std::vector<std::string>& deletes = {});

} // namespace wdl
