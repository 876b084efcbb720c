// File Existence (type 60): is there a file at a UNC path (or an absolute
// local path), and does it hold a piece of text.
//
// '*' and '?' are wildcards in the last component only. Local names match
// case-sensitively, names on other computers without regard to case (as
// their file systems do). With a wildcard, the file read for the pattern is
// the first match in case-insensitive name order, the order in which an
// NTFS directory lists its names; "." and ".." never count.
#pragma once

#include "config/config_node.h"
#include "service/checks/win32_env.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wdl {

inline constexpr const char* kFileMissingText = "File does not exist";
inline constexpr const char* kFileExistsText = "File exists";
inline constexpr const char* kFilePatternMatchedText = "File exists, pattern matched";
inline constexpr const char* kFilePatternNotMatchedText = "File exists, but pattern not matched";
inline constexpr size_t kFileLineChunk = 4094;
inline constexpr size_t kFilePatternMax = 511;

// Searches a lower-cased pattern in text fed piece by piece, a line (or
// kFileLineChunk characters of one) at a time, each line lower-cased. A
// match across two pieces of one line is found; across lines it is not.
class PatternSearch {
  public:
    // `pattern` as configured: cut to kFilePatternMax, lower-cased. An empty
    // pattern never matches.
    explicit PatternSearch(const std::string& pattern);
    // Returns true once the pattern was found.
    bool Feed(std::string_view text);
    bool Finish();
    bool Found() const { return found_; }

  private:
    void EndLine();
    std::string pattern_;
    std::string line_;
    bool found_ = false;
};

// Matches a name against a last-component pattern where only '*' and '?'
// are special.
bool WildcardMatch(const std::string& pattern, const std::string& name, bool caseFold);
bool HasWildcard(const std::string& component);

void CheckFile(const ConfigNode& record, Win32Env& env, CheckOutcome& outcome);

} // namespace wdl
