// Strings are counted and indexed as VBScript does: in UTF-16 code units,
// while the text itself stays UTF-8 (what every file, console and caller
// exchanges). Plain ASCII text, by far the most common, is indexed
// directly. Other text gets an index, a byte offset for every 64th code
// unit, that is kept with the string's value for as long as the string is
// unchanged: Len, Mid, Left, Right and InStr cost the same on a megabyte of
// text whatever it contains. A character beyond U+FFFF counts as two code
// units; a byte that is not valid UTF-8 counts as one (U+FFFD).
#pragma once

#include "automation/variant.h"

#include <memory>
#include <string_view>
#include <vector>

namespace wdl::vbs {

class TextUnits {
  public:
    // The text of a string value; its index is kept with the value.
    explicit TextUnits(const automation::Variant& v);
    // Text that is not held by a value (a converted number, a temporary).
    explicit TextUnits(std::string_view s);

    // Length in code units.
    size_t size() const;
    // Byte offset where code unit `u` starts (u <= size()). A unit inside
    // a character beyond U+FFFF maps to the start of the next character.
    size_t byteAt(size_t u) const;
    // Code unit where the byte offset `b` (a character start) lies.
    size_t unitAt(size_t b) const;

  private:
    struct Mark {
        size_t unit, byte; // a character starting at this code unit and byte
    };
    struct Index {
        size_t units = 0;
        std::vector<Mark> marks; // the first character at or after unit 64*k
    };
    static std::shared_ptr<const Index> build(std::string_view s);

    std::string_view s_;
    bool ascii_ = true;
    std::shared_ptr<const Index> index_;
};

} // namespace wdl::vbs
