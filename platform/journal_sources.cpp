/*
 * Lists the distinct SYSLOG_IDENTIFIER values of a journal: the local one when path is empty, a
 * directory when stat says path is one, and otherwise path as a single journal file. Values no
 * longer than the field prefix are skipped, and the rest lose the prefix. Collection stops at
 * limit names, taken in the journal's order; only then are they sorted and duplicates dropped.
 */
#include "platform/journal_sources.h"

#include <systemd/sd-journal.h>

#include <algorithm>
#include <cstring>
#include <sys/stat.h>

namespace wdl::journal {

std::vector<std::string> Sources(const std::string& path, size_t limit) {
    sd_journal* j = nullptr;
    int rc;
    struct stat st {};
    if (path.empty()) {
        rc = sd_journal_open(&j, SD_JOURNAL_LOCAL_ONLY);
    } else if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        rc = sd_journal_open_directory(&j, path.c_str(), 0);
    } else {
        const char* files[] = {path.c_str(), nullptr};
        rc = sd_journal_open_files(&j, files, 0);
    }
    std::vector<std::string> names;
    if (rc < 0 || !j) return names;
    if (sd_journal_query_unique(j, "SYSLOG_IDENTIFIER") >= 0) {
        const void* data;
        size_t length;
        constexpr size_t kPrefix = sizeof("SYSLOG_IDENTIFIER=") - 1;
        SD_JOURNAL_FOREACH_UNIQUE(j, data, length) {
            if (length <= kPrefix) continue;
            names.emplace_back(static_cast<const char*>(data) + kPrefix, length - kPrefix);
            if (names.size() >= limit) break;
        }
    }
    sd_journal_close(j);
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

} // namespace wdl::journal
