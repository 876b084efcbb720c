#include "console/report/availability.h"

#include "config/config_node.h"
#include "config/history.h"
#include "config/monitor_types.h"
#include "config/text_clean.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

namespace wdl::report {

namespace {

int MonthIndex(int year, int month) {
    return year * 12 + (month - 1);
}

int MonthOf(int64_t t) {
    time_t tt = time_t(t);
    struct tm tm {};
    localtime_r(&tt, &tm);
    return MonthIndex(tm.tm_year + 1900, tm.tm_mon + 1);
}

// The last second of a month: the first second of the next one, minus one.
int64_t LastSecondOf(int monthIndex) {
    int next = monthIndex + 1;
    return DayStart(next / 12, next % 12 + 1, 1) - 1;
}

bool LessIgnoringCase(const std::string& a, const std::string& b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = (unsigned char)a[i], y = (unsigned char)b[i];
        if (x >= 'A' && x <= 'Z') x = x - 'A' + 'a';
        if (y >= 'A' && y <= 'Z') y = y - 'A' + 'a';
        if (x != y) return x < y;
    }
    return a.size() < b.size();
}

// Reads an open file line by line with one buffer; a line is handed over
// whole however long it is, so the tail of a long text can never pass for a
// record of its own.
bool ForEachLine(int fd, const std::function<bool(std::string_view)>& line) {
    std::string pending;
    char buf[1 << 16];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        std::string_view chunk(buf, size_t(n));
        size_t pos = 0;
        for (;;) {
            size_t nl = chunk.find('\n', pos);
            if (nl == std::string_view::npos) {
                pending.append(chunk.substr(pos));
                break;
            }
            bool more;
            if (pending.empty()) {
                more = line(chunk.substr(pos, nl - pos));
            } else {
                pending.append(chunk.substr(pos, nl - pos));
                more = line(pending);
                pending.clear();
            }
            if (!more) return true;
            pos = nl + 1;
        }
    }
    if (!pending.empty()) line(pending);
    return true;
}

} // namespace

int64_t DayStart(int year, int month, int day) {
    struct tm tm {};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_isdst = -1;
    return int64_t(mktime(&tm));
}

int64_t DayEnd(int year, int month, int day) {
    struct tm tm {};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = 23;
    tm.tm_min = 59;
    tm.tm_sec = 59;
    tm.tm_isdst = -1;
    return int64_t(mktime(&tm));
}

bool HistoryDirectory::ReadMonth(int year, int month,
                                 const std::function<bool(const HistoryEntry&)>& line) const {
    char name[32];
    std::snprintf(name, sizeof name, "/%04d%02d.dat", year, month);
    // Non-blocking, so that a FIFO under a month file's name cannot hang the
    // report; only a regular file counts as the month's history.
    int fd = ::open((dir_ + name).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    HistoryRecord record;
    ForEachLine(fd, [&](std::string_view text) {
        if (!ParseHistoryLine(text, record)) return true;
        return line(HistoryEntry{record.time, record.id, record.status});
    });
    ::close(fd);
    return true;
}

int HistoryDirectory::OldestMonth() const {
    DIR* d = ::opendir(dir_.c_str());
    if (!d) return -1;
    int oldest = -1;
    while (struct dirent* e = ::readdir(d)) {
        const char* n = e->d_name;
        if (std::strlen(n) != 10 || std::strcmp(n + 6, ".dat") != 0) continue;
        bool digits = true;
        for (int i = 0; i < 6; ++i)
            digits = digits && n[i] >= '0' && n[i] <= '9';
        if (!digits) continue;
        int year = (n[0] - '0') * 1000 + (n[1] - '0') * 100 + (n[2] - '0') * 10 + (n[3] - '0');
        int month = (n[4] - '0') * 10 + (n[5] - '0');
        if (month < 1 || month > 12) continue;
        int index = MonthIndex(year, month);
        if (oldest < 0 || index < oldest) oldest = index;
    }
    ::closedir(d);
    return oldest;
}

std::vector<ReportItem> BuildItemList(const ConfigNode& root) {
    std::vector<ReportItem> items;
    std::vector<const ConfigNode*> stack{&root};
    while (!stack.empty() && items.size() < kMaxReportItems) {
        const ConfigNode* n = stack.back();
        stack.pop_back();
        if (n->Type != MonitorFolder)
            items.push_back({n->id, CutToWidth(n->DisplayName, kReportNameWidth)});
        if (n->next) stack.push_back(n->next.get());
        if (n->child) stack.push_back(n->child.get());
    }
    std::stable_sort(items.begin(), items.end(), [](const ReportItem& a, const ReportItem& b) {
        return LessIgnoringCase(a.name, b.name);
    });
    return items;
}

std::vector<std::vector<Period>> ComputePeriods(const HistorySource& history,
                                                const std::vector<ReportItem>& items,
                                                int64_t start, int64_t end, int64_t now) {
    std::vector<std::vector<Period>> periods(items.size());
    if (start > now || start > end) return periods;

    std::unordered_map<int32_t, size_t> indexOf;
    indexOf.reserve(items.size() * 2);
    for (size_t i = 0; i < items.size(); ++i)
        indexOf.emplace(items[i].id, i);
    auto find = [&](int32_t id) -> long {
        auto it = indexOf.find(id);
        return it == indexOf.end() ? -1 : long(it->second);
    };

    // Start's month is needed twice: for the state at start and for the
    // periods. It is read once and kept.
    const int startMonth = MonthOf(start);
    const int endMonth = MonthOf(end);
    const int oldest = history.OldestMonth();
    std::vector<HistoryEntry> startLines;
    const bool haveStartMonth = history.ReadMonth(startMonth / 12, startMonth % 12 + 1,
                                                  [&](const HistoryEntry& e) {
                                                      startLines.push_back(e);
                                                      return true;
                                                  });

    // State at start: the last line at or before start, in start's month or,
    // for items without one, in the newest earlier month that has one. A
    // month without a file is passed over, down to the oldest file there is.
    std::vector<int32_t> state(items.size(), 0);
    std::vector<char> known(items.size(), 0);
    size_t unknown = items.size();
    for (const HistoryEntry& e : startLines) {
        if (e.time > start) break;
        long i = find(e.id);
        if (i < 0 || e.status == 2) continue;
        state[size_t(i)] = e.status;
        known[size_t(i)] = 1;
    }
    for (char k : known)
        unknown -= k ? 1 : 0;
    std::vector<char> foundHere(items.size(), 0);
    for (int m = startMonth - 1; unknown > 0 && oldest >= 0 && m >= oldest; --m) {
        const int64_t limit = LastSecondOf(m);
        std::fill(foundHere.begin(), foundHere.end(), 0);
        history.ReadMonth(m / 12, m % 12 + 1, [&](const HistoryEntry& e) {
            if (e.time > limit) return false;
            long i = find(e.id);
            if (i < 0 || e.status == 2 || known[size_t(i)]) return true;
            state[size_t(i)] = e.status;
            foundHere[size_t(i)] = 1;
            return true;
        });
        for (size_t i = 0; i < items.size(); ++i)
            if (foundHere[i]) {
                known[i] = 1;
                --unknown;
            }
    }

    std::vector<Period> open(items.size());
    for (size_t i = 0; i < items.size(); ++i)
        open[i] = Period{start, start, state[i]};

    bool finished = false;
    auto take = [&](const HistoryEntry& e) {
        if (e.time > end) {
            for (size_t i = 0; i < items.size(); ++i) {
                open[i].end = end;
                periods[i].push_back(open[i]);
            }
            finished = true;
            return false;
        }
        if (e.time < start || e.status == 2) return true;
        long i = find(e.id);
        if (i < 0 || e.status == open[size_t(i)].status) return true;
        Period& p = open[size_t(i)];
        p.end = e.time;
        periods[size_t(i)].push_back(p);
        p = Period{e.time, e.time, e.status};
        return true;
    };
    // Months up to end's are read whether or not one between has no file (a
    // quiet month writes no history); past end's month the reading goes on
    // only while files follow, to meet the first line later than end.
    for (int m = startMonth; !finished; ++m) {
        bool present;
        if (m == startMonth) {
            present = haveStartMonth;
            for (const HistoryEntry& e : startLines)
                if (!take(e)) break;
        } else {
            present = history.ReadMonth(m / 12, m % 12 + 1, take);
        }
        if (!present && m >= endMonth) break;
    }
    if (!finished) {
        for (size_t i = 0; i < items.size(); ++i) {
            if (end < now) {
                open[i].end = end;
                periods[i].push_back(open[i]);
            } else {
                open[i].end = now;
                periods[i].push_back(open[i]);
                periods[i].push_back(Period{now, end, 0});
            }
        }
    }
    return periods;
}

} // namespace wdl::report
