/*
 * Tracks the console's position in the activity ring. Open sizes the ring from the GUI log
 * settings and FindStart picks a start index. Each Refresh then reads a fresh snapshot and turns
 * the entries from next_ onward into row texts, advancing next_ and last_.
 */
#include "console/core/activity_log.h"

#include "config/config_store.h"
#include "config/globals.h"

#include <cstdio>
#include <ctime>

namespace wdl::console {

void ActivityLogReader::Open(ConfigStore& store) {
    GuiLogSettings settings;
    ReadGuiLog(store, settings);
    size_ = settings.MaxEntries > 0 ? settings.MaxEntries : 0;
    FindStart(store);
}

void ActivityLogReader::FindStart(ConfigStore& store) {
    last_ = 0;
    next_ = 0;
    if (size_ <= 0) return;
    ring_.Read(store);
    std::string text;
    int64_t previous = ring_.Entry(0, text);
    if (previous == 0) return;
    for (int32_t i = 1; i < size_; ++i) {
        const int64_t t = ring_.Entry(i, text);
        if (t == 0) return;
        // Example: times 50, 60, 30, 40 in a ring of 4 break order at index 2, so next_ is 3. A
        // first Refresh reads 40, 50, 60, then stops at 30, which is older than last_.
        if (t < previous) {
            next_ = i + 1 >= size_ ? 0 : i + 1;
            return;
        }
        previous = t;
    }
}

std::vector<std::string> ActivityLogReader::Refresh(ConfigStore& store) {
    std::vector<std::string> rows;
    if (size_ <= 0) return rows;
    ring_.Read(store);
    std::string text;
    // Entries of one second all count as new, so without a bound a ring of
    // equal times would be read round and round.
    for (int32_t n = 0; n < size_; ++n) {
        const int64_t t = ring_.Entry(next_, text);
        // An empty entry ends the pass; an equal time is still taken.
        if (t == 0 || t < last_) break;
        rows.push_back(LogRowText(t, text));
        last_ = t;
        next_ = next_ + 1 >= size_ ? 0 : next_ + 1;
    }
    return rows;
}

std::string LogRowText(int64_t t, const std::string& text) {
    std::time_t tt = std::time_t(t);
    std::tm tm{};
    localtime_r(&tt, &tm);
    // Hour 0 becomes 12 AM and hour 13 becomes 1 PM.
    int hour = tm.tm_hour % 12;
    if (hour == 0) hour = 12;
    char head[64];
    std::snprintf(head, sizeof head, "%02d/%02d/%04d %02d:%02d:%02d %s - ", tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_year + 1900, hour, tm.tm_min, tm.tm_sec,
                  tm.tm_hour < 12 ? "AM" : "PM");
    return head + text;
}

} // namespace wdl::console
