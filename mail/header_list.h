// The header entries of a message, kept between compositions. Rendering
// walks it from the last entry to the first, so the entry appended last is
// written first.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace wdl::mail {

class HeaderList {
  public:
    using Entry = std::pair<std::string, std::string>;

    // First entry of that name (letter case ignored), or null.
    const std::string* Find(const std::string& name) const;
    void Append(std::string name, std::string value);
    // Removes the first entry of that name; false when there was none.
    bool Remove(const std::string& name);
    // "%s: %s\r\n" for every entry, last to first.
    std::string Render() const;

    const std::vector<Entry>& entries() const { return entries_; }

  private:
    std::vector<Entry> entries_;
};

} // namespace wdl::mail
