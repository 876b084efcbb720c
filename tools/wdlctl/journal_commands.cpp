// The commands that read what the service has recorded: the activity ring
// (`log`) and the monthly history files (`history`).
#include "tools/wdlctl/ctl.h"

#include "config/activity_ring.h"
#include "config/globals.h"
#include "config/history.h"
#include "config/monitor_types.h"
#include "config/tree_ops.h"
#include "platform/clock.h"

#include <cstdio>
#include <ctime>
#include <set>
#include <tuple>

namespace wdl::ctl {

namespace {

// Ordering on slot, time and text together lets the follow loop treat an entry as seen only when
// all three match.
struct RingEntry {
    int32_t slot;
    int64_t time;
    std::string text;
    bool operator<(const RingEntry& o) const {
        return std::tie(slot, time, text) < std::tie(o.slot, o.time, o.text);
    }
};

// The ring oldest first: the slot the service writes next holds the oldest
// entry, and the ring wraps there.
std::vector<RingEntry> ReadRing(ConfigStore& store) {
    GuiLogSettings gui;
    ReadGuiLog(store, gui);
    ReadRingSection(store);
    // A negative MaxEntries gives no slots, and an empty ring is returned at once.
    std::vector<RingEntry> slots(size_t(std::max(gui.MaxEntries, 0)));
    for (int32_t i = 0; i < gui.MaxEntries; ++i) {
        slots[size_t(i)].slot = i;
        // ReadRingEntry fills the text and returns the time; a time of 0 marks an unused slot, and
        // those are skipped below.
        slots[size_t(i)].time = ReadRingEntry(store, i, slots[size_t(i)].text, false);
    }
    std::vector<RingEntry> out;
    if (slots.empty()) return out;
    // The walk starts at the write position and wraps. With 5 slots and a start of 3, the order is
    // 3, 4, 0, 1, 2.
    const int32_t start =
        RingWritePosition(gui.MaxEntries, [&](int32_t i) { return slots[size_t(i)].time; });
    for (int32_t k = 0; k < gui.MaxEntries; ++k) {
        const RingEntry& e = slots[size_t((start + k) % gui.MaxEntries)];
        if (e.time != 0) out.push_back(e);
    }
    return out;
}

void PrintEntry(const RingEntry& e, bool json) {
    if (json) {
        std::puts(Json{{"time", e.time}, {"timeText", FormatTime(e.time)}, {"text", e.text}}
                      .dump()
                      .c_str());
    } else {
        std::printf("%s  %s\n", FormatTime(e.time).c_str(), e.text.c_str());
    }
    // Flushing after each entry makes followed output appear at once, even when stdout is a pipe.
    std::fflush(stdout);
}

// YYYY-MM-DD, local time; `end` gives the last second of the day.
int64_t ParseDay(const std::string& text, bool end) {
    struct tm tm {};
    int y = 0, m = 0, d = 0;
    char tail = 0;
    // A return of 3 means nothing followed the day; trailing text fills tail and makes it 4, so
    // the date is rejected. Days are only checked to be 1 to 31.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) != 3 || m < 1 || m > 12 ||
        d < 1 || d > 31 || y < 1970)
        BadUsage("a date is YYYY-MM-DD, not '" + text + "'");
    tm.tm_year = y - 1900;
    tm.tm_mon = m - 1;
    tm.tm_mday = d;
    tm.tm_hour = end ? 23 : 0;
    tm.tm_min = end ? 59 : 0;
    tm.tm_sec = end ? 59 : 0;
    // A value of -1 lets mktime choose daylight saving, so local midnight is right in either
    // season.
    tm.tm_isdst = -1;
    return int64_t(mktime(&tm));
}

} // namespace

int CmdLog(const Options& o) {
    // args[0] is the command itself, so log has exactly one word.
    if (o.args.size() != 1) BadUsage("log takes no operand");
    Session s(o, false);
    std::vector<RingEntry> entries = ReadRing(s.store());
    size_t first = 0;
    // -n keeps the newest N entries. With 50 entries and -n 10, first is 40. A negative count
    // shows every entry.
    if (o.count >= 0 && size_t(o.count) < entries.size()) first = entries.size() - size_t(o.count);
    // Without --follow, JSON is one document. With --follow, each entry is printed as a separate
    // one-line object by PrintEntry.
    if (o.json && !o.follow) {
        Json list = Json::array();
        for (size_t i = first; i < entries.size(); ++i)
            list.push_back({{"time", entries[i].time},
                            {"timeText", FormatTime(entries[i].time)},
                            {"text", entries[i].text}});
        PrintJson(Json{{"entries", list}});
        return ExitDone;
    }
    for (size_t i = first; i < entries.size(); ++i)
        PrintEntry(entries[i], o.json);
    if (!o.follow) return ExitDone;
    // An entry is new when its slot holds another time or text than before;
    // the ring is read again every second until the tool is interrupted.
    std::set<RingEntry> seen(entries.begin(), entries.end());
    for (;;) {
        Clock::get().sleepMs(1000);
        std::set<RingEntry> now;
        for (const RingEntry& e : ReadRing(s.store())) {
            now.insert(e);
            if (!seen.count(e)) PrintEntry(e, o.json);
        }
        // Replacing seen with the latest ring keeps the set at the ring's size rather than letting
        // it grow for as long as the loop runs.
        seen = std::move(now);
    }
}

int CmdHistory(const Options& o) {
    if (o.args.size() != 2) BadUsage("history takes one item");
    Session s(o, false);
    ConfigNode& target = s.Resolve(o.args[1]);
    // An item gives its own id, and a folder gives the ids of the items ForEachNode visits under
    // it.
    std::set<int32_t> ids;
    if (target.isItem())
        ids.insert(target.id);
    else
        ForEachNode(target.child.get(), [&](ConfigNode& n) {
            if (n.isItem()) ids.insert(n.id);
        });
    const int64_t now = Clock::get().now();
    time_t nowT = time_t(now);
    struct tm today {};
    localtime_r(&nowT, &today);
    // With no --from, the range starts on the first day of the current local month.
    char monthStart[48];
    std::snprintf(monthStart, sizeof monthStart, "%04d-%02d-01", today.tm_year + 1900,
                  today.tm_mon + 1);
    const int64_t from = ParseDay(o.from.empty() ? monthStart : o.from, false);
    // With no --to, the range ends now; a given day ends at 23:59:59.
    const int64_t to = o.to.empty() ? now : ParseDay(o.to, true);
    if (from > to) BadUsage("--from is after --to");

    Json records = Json::array();
    time_t at = time_t(from);
    struct tm month {};
    localtime_r(&at, &month);
    int y = month.tm_year + 1900, m = month.tm_mon + 1;
    time_t last = time_t(to);
    struct tm end {};
    localtime_r(&last, &end);
    const int endKey = (end.tm_year + 1900) * 12 + end.tm_mon;
    // Months are compared as year*12 + month index, and m wraps from 12 to 1 with the year moving
    // on. A range from November to the next February reads four monthly files.
    for (; y * 12 + (m - 1) <= endKey; m == 12 ? (m = 1, ++y) : ++m) {
        for (const HistoryRecord& r : ReadHistoryMonth(s.store(), y, m)) {
            // Each monthly file covers whole months, so records are also checked against the exact
            // from and to seconds and the chosen ids.
            if (!ids.count(r.id) || r.time < from || r.time > to) continue;
            if (o.json) {
                records.push_back({{"time", r.time},
                                   {"timeText", FormatTime(r.time)},
                                   {"id", r.id},
                                   {"state", StatusText(r.status)},
                                   {"status", r.status},
                                   {"text", r.text}});
            } else {
                std::printf("%s  %-10d %-12s %s\n", FormatTime(r.time).c_str(), r.id,
                            StatusText(r.status), r.text.c_str());
            }
        }
    }
    // Text lines were printed as they were read, so only JSON is printed once, after every month.
    if (o.json)
        PrintJson(Json{{"id", target.id}, {"path", s.PathOf(target)}, {"records", records}});
    return ExitDone;
}

} // namespace wdl::ctl
