// A parsed INI file: the bytes as read, where each line starts with its kind,
// and the sections. Everything else (where a line ends, the key and value of
// a key line, the list a whole-section read returns) is worked out from the
// bytes when asked for: a parse stays at the size of the file plus five bytes
// a line, which counts when a damaged file of many megabytes is read.
// Edits never re-serialise the file: they put out untouched byte ranges with
// the new lines between them, piece by piece into a sink, so a rewrite never
// holds the new file whole beside the old one.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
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
    Kind kind = Outside;
};

struct IniSection {
    std::string name;   // as written, trimmed
    uint32_t header;    // line index of the header
    uint32_t firstLine; // first line after the header
    uint32_t endLine;   // one past the last line of the section
};

// Where new content goes, in order, piece by piece.
class ByteSink {
  public:
    virtual ~ByteSink() = default;
    virtual void put(std::string_view bytes) = 0;
};

// Collects the pieces into one string (small files, tests).
class StringSink : public ByteSink {
  public:
    void put(std::string_view bytes) override { text.append(bytes); }
    std::string text;
};

// Tells whether the pieces add up to exactly `old`, without keeping them.
class SameBytesSink : public ByteSink {
  public:
    explicit SameBytesSink(std::string_view old) : old_(old) {}
    void put(std::string_view bytes) override;
    bool same() const { return same_ && at_ == old_.size(); }

  private:
    std::string_view old_;
    size_t at_ = 0;
    bool same_ = true;
};

class IniFile {
  public:
    // Never fails: whatever cannot be understood is kept as text.
    static std::shared_ptr<const IniFile> Parse(std::string data);

    const std::string& data() const { return data_; }
    uint32_t lineCount() const { return uint32_t(kinds_.size()); }
    IniLine line(uint32_t i) const;
    IniLine::Kind kind(uint32_t i) const { return IniLine::Kind(kinds_[i] & kKindMask); }
    const std::vector<IniSection>& sections() const { return sections_; }
    // The first copy of a section, or null.
    const IniSection* find(std::string_view name) const;
    // What a whole-section read returns: "key=value\0..." in file order
    // (keys and values trimmed, other lines as they stand, each up to a NUL).
    std::string listOf(const IniSection& s) const;
    // The first key line of `name` in the section.
    std::optional<IniLine> findKey(const IniSection& s, std::string_view name) const;

    // The name and value of a Key line: trimmed, each ended early by a NUL.
    std::string_view keyOf(const IniLine& l) const;
    std::string_view valueOf(const IniLine& l) const;

    // Edits put the whole new content into `out` (the old bytes as they are
    // when the edit changes nothing). A null value deletes the key.
    void setKey(std::string_view section, std::string_view key, const char* value,
                ByteSink& out) const;
    // Removes header and entry lines of every copy of the section.
    void deleteSection(std::string_view section, ByteSink& out) const;
    // Replaces the entry lines of the first copy by `pairs` (one line each).
    void replaceSection(std::string_view section, const std::vector<std::string_view>& pairs,
                        ByteSink& out) const;

    // About the memory a parse holds.
    size_t footprint() const;

  private:
    static constexpr uint8_t kKindMask = 0x07;
    // An entry line a section list takes as it stands: no NUL in it and, for
    // a key line, no blanks around the key or the value. Lines as this layer
    // writes them are all plain, so a section read is mostly whole-line copies.
    static constexpr uint8_t kPlain = 0x08;

    std::string data_;
    // Line i starts at begins_[i]; one more entry holds the end of the data,
    // so a line's next line starts at begins_[i + 1].
    std::vector<uint32_t> begins_;
    std::vector<uint8_t> kinds_; // kind | kPlain
    std::vector<IniSection> sections_;
    std::unordered_map<std::string, uint32_t> index_; // lower-case name -> first copy
};

// Without surrounding blanks and tabs.
std::string_view TrimBlanks(std::string_view s);

// ASCII-only lower case: names compare like the Windows calls do.
std::string LowerAscii(std::string_view s);
bool EqualNoCase(std::string_view a, std::string_view b);

} // namespace wdl::ini
