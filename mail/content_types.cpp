/*
 * Maps file name extensions to content types, from a table in mime.types format. The table is read
 * on the first lookup into one map shared by all callers under a single mutex. SetContentTypeTable
 * changes the path and marks the table unread, so the next lookup reads it again.
 */
#include "mail/content_types.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

namespace wdl::mail {

namespace {

struct Table {
    std::mutex mutex;
    std::string path = "/etc/mime.types";
    bool loaded = false;
    std::map<std::string, std::string> types;
};

Table& table() {
    static Table t;
    return t;
}

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// Text after a '#' is dropped; the first word is the type and each following word an extension. A
// missing file leaves the map empty but still marks it loaded, so it is not retried until the path
// is set again.
void load(Table& t) {
    t.types.clear();
    std::ifstream in(t.path);
    std::string line;
    while (std::getline(in, line)) {
        auto hash = line.find('#');
        if (hash != std::string::npos) line.erase(hash);
        std::istringstream words(line);
        std::string type, ext;
        if (!(words >> type)) continue;
        // The first type listed for an extension wins.
        while (words >> ext)
            t.types.emplace(lower(ext), type);
    }
    t.loaded = true;
}

} // namespace

std::string ContentTypeForExtension(const std::string& extension) {
    Table& t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    if (!t.loaded) load(t);
    // The extension is lowered to match the stored keys, so "PDF" finds "pdf".
    auto it = t.types.find(lower(extension));
    return it == t.types.end() ? std::string() : it->second;
}

void SetContentTypeTable(const std::string& path) {
    Table& t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    t.path = path;
    t.loaded = false;
}

} // namespace wdl::mail
