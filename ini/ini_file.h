// A parsed INI file: the bytes as read, the lines with their kinds, and the
// sections. The list a whole-section read returns is put together from the
// section's lines when it is asked for, which costs no more than copying a
// stored one and keeps a parse at about the size of the file plus its line
// table. Edits never re-serialise the file: they splice new lines between
// untouched byte ranges.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace wdl::ini {

struct IniLine {
    enum Kind : uint8_t { Outside, Blank, Header, Comment, Key, Text };
    uint32_t begin = 0; // first byte of the line
    uint32_t end = 0;   // first byte of its line break (or the end of the data)
    uint32_t next = 0;  // first byte of the next line
    uint32_t keyBegin = 0, keyEnd = 0, valueBegin = 0, valueEnd = 0; // Key lines, trimmed
    Kind kind = Outside;
};

struct IniSection {
    std::string name;   // as written, trimmed
    uint32_t header;    // line index of the header
    uint32_t firstLine; // first line after the header
    uint32_t endLine;   // one past the last line of the section
};

class IniFile {
  public:
    // Never fails: whatever cannot be understood is kept as text.
    static std::shared_ptr<const IniFile> Parse(std::string data);

    const std::string& data() const { return data_; }
    const std::vector<IniLine>& lines() const { return lines_; }
    const std::vector<IniSection>& sections() const { return sections_; }
    // The first copy of a section, or null.
    const IniSection* find(std::string_view name) const;
    // What a whole-section read returns: "key=value\0..." in file order
    // (keys and values trimmed, other lines as they stand, each up to a NUL).
    std::string listOf(const IniSection& s) const;
    // The first key line of `name` in the section, or null.
    const IniLine* findKey(const IniSection& s, std::string_view name) const;

    std::string_view keyOf(const IniLine& l) const {
        return std::string_view(data_).substr(l.keyBegin, l.keyEnd - l.keyBegin);
    }
    std::string_view valueOf(const IniLine& l) const {
        return std::string_view(data_).substr(l.valueBegin, l.valueEnd - l.valueBegin);
    }

    // The whole new content after an edit; `changed` is false when the edit
    // leaves the bytes as they are. A null value deletes the key.
    std::string setKey(std::string_view section, std::string_view key, const char* value,
                       bool& changed) const;
    // Removes header and entry lines of every copy of the section.
    std::string deleteSection(std::string_view section, bool& changed) const;
    // Replaces the entry lines of the first copy by `pairs` (one line each).
    std::string replaceSection(std::string_view section, const std::vector<std::string_view>& pairs,
                               bool& changed) const;

  private:
    std::string data_;
    std::vector<IniLine> lines_;
    std::vector<IniSection> sections_;
    std::unordered_map<std::string, uint32_t> index_; // lower-case name -> first copy
};

// Without surrounding blanks and tabs.
std::string_view TrimBlanks(std::string_view s);

// ASCII-only lower case: names compare like the Windows calls do.
std::string LowerAscii(std::string_view s);
bool EqualNoCase(std::string_view a, std::string_view b);

} // namespace wdl::ini
