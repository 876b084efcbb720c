/*
 * Keeps header entries in insertion order in one vector. Find and Remove match names without
 * regard to letter case and act only on the first match, while Render emits the entries in
 * reverse.
 */
#include "mail/header_list.h"

#include <strings.h>

namespace wdl::mail {

const std::string* HeaderList::Find(const std::string& name) const {
    for (const Entry& e : entries_)
        if (strcasecmp(e.first.c_str(), name.c_str()) == 0) return &e.second;
    return nullptr;
}

void HeaderList::Append(std::string name, std::string value) {
    entries_.emplace_back(std::move(name), std::move(value));
}

bool HeaderList::Remove(const std::string& name) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (strcasecmp(it->first.c_str(), name.c_str()) == 0) {
            entries_.erase(it);
            return true;
        }
    }
    return false;
}

std::string HeaderList::Render() const {
    std::string out;
    // Reverse iteration means entries appended as A then B render with B's line first.
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
        out += it->first;
        out += ": ";
        out += it->second;
        out += "\r\n";
    }
    return out;
}

} // namespace wdl::mail
