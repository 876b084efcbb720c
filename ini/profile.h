// The INI profile layer: the private-profile calls every data file of the
// system is read and written with, with their Windows semantics (rules in
// the project's INI notes) plus what Linux needs on top: atomic replacement,
// an advisory lock per file for read-modify-write, and a parse cache keyed by
// (device, inode, size, modification time).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace wdl::ini {

// Whole-section read. Fills `buffer` with the section's lines as
// "key=value\0...\0\0" in file order and returns the number of bytes written
// without the final NUL. When the buffer is too small the list is cut at a
// line boundary or inside the last line, ended by two NULs, and the result is
// size - 2. A missing file, a missing section and an empty section return 0.
uint32_t ReadSection(const std::string& file, const std::string& section, char* buffer,
                     uint32_t size);

// Whole-section read without a size limit: the same "key=value\0..." list
// as ReadSection (without the final NUL), however long the section is.
// Empty for a missing file, a missing section and an empty section.
std::string ReadSectionList(const std::string& file, const std::string& section);
// The copy of such a list into a caller's buffer, with ReadSection's cut.
uint32_t CopySectionList(std::string_view list, char* buffer, uint32_t size);

// Single-key read (first key wins); returns `def` when the key is missing.
std::string ReadString(const std::string& file, const std::string& section, const std::string& key,
                       const std::string& def);

// Single-key write. `key` null deletes the whole section (header and keys);
// `value` null deletes the key. Returns false when the file cannot be written
// (missing directory, no rights, a read-only file), when a name or value
// holds CR or LF, or when a name could not be read back as written (a ']'
// in a section name; '=' in a key, or a key starting with '[' or ';').
bool WriteString(const std::string& file, const std::string& section, const char* key,
                 const char* value);

// Whole-section write: replaces the key lines of the first copy of the
// section by the NUL-separated, double-NUL-ended list `pairs` (a missing
// section is appended). Null `pairs` deletes the section. Refused like a
// single-key write, and for a pair line starting with '['.
bool WriteSection(const std::string& file, const std::string& section, const char* pairs);

// Sets several keys of one section in one rewrite: a key already there keeps
// its place and spelling, a new one is appended after the section's entries;
// other lines stay. Refused like single-key writes.
bool WriteKeys(const std::string& file, const std::string& section,
               const std::vector<std::pair<std::string, std::string>>& keys);

// True when the file has the section, even an empty one.
bool SectionExists(const std::string& file, const std::string& section);

// Removes a file written through the layer together with its lock file.
// Only for files nobody else uses any more (a probe file): a process waiting
// for the old lock file would not serialise with one using a new one.
bool RemoveFile(const std::string& file);

// Drops every cached parse (tests; and a caller that changed a file behind
// the layer's back with the same size and time stamp).
void ClearCache();

} // namespace wdl::ini
