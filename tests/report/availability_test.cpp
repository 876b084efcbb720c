// Availability periods and report pages. Histories are held in memory (or
// written as month files where the file handling is what is tested); times
// are local times of a zone with daylight saving.
#include "config/config_node.h"
#include "console/report/availability.h"
#include "console/report/report.h"
#include "console/report/report_html.h"
#include "tests/config/store_fixture.h"
#include "tests/support/harness.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <map>
#include <random>
#include <sys/stat.h>

namespace wdl::report {
namespace {

using test::LocalTime;
using test::ScopedTimeZone;

// A POSIX TZ rule, set in each test through ScopedTimeZone so that LocalTime, DayStart and the
// date texts all read times in the same zone. 12 March 2023 is its change to summer time, which
// one window below crosses.
constexpr const char* kZone = "EST5EDT,M3.2.0,M11.1.0";

// Gives the month index used as the key of a month file: year times 12 plus the zero-based month.
// June 2023 is 2023 * 12 + 5 = 24281. Dividing by 12 gives the year back, and the remainder plus
// one gives the calendar month, as the readers below do.
int MonthOfTime(int64_t t) {
    time_t tt = time_t(t);
    struct tm tm {};
    localtime_r(&tt, &tm);
    return (tm.tm_year + 1900) * 12 + tm.tm_mon;
}

// History files in memory: each line goes to the file of the month it is
// listed under (normally its own month; tests may put lines out of place).
class MemoryHistory : public HistorySource {
  public:
    // Files a line under the month in which its own local time falls.
    void Add(int64_t time, int32_t id, int32_t status) {
        months_[MonthOfTime(time)].push_back({time, id, status});
    }
    // Files a line under the given 1-based calendar month whatever its time, which is how the
    // tests make out-of-place lines.
    void AddTo(int year, int month, int64_t time, int32_t id, int32_t status) {
        months_[year * 12 + month - 1].push_back({time, id, status});
    }
    // operator[] creates an empty month, so the month counts as present (ReadMonth returns true)
    // while holding no lines.
    void Touch(int year, int month) { months_[year * 12 + month - 1]; }
    // Takes a month's file away, so readers see that month as missing.
    void Remove(int year, int month) { months_.erase(year * 12 + month - 1); }
    // Counts only the ReadMonth calls that found a month. It is mutable because ReadMonth is
    // const, and it shows how often a reader opens files.
    mutable int reads = 0;

    // Feeds the month's lines in stored order to line until line returns false. A month with no
    // entry returns false without counting a read, and callers take that as a missing file.
    bool ReadMonth(int year, int month,
                   const std::function<bool(const HistoryEntry&)>& line) const override {
        auto it = months_.find(year * 12 + month - 1);
        if (it == months_.end()) return false;
        ++reads;
        for (const HistoryEntry& e : it->second)
            if (!line(e)) break;
        return true;
    }
    // The map is ordered by month index, so its first key is the oldest month; -1 means there are
    // no months at all.
    int OldestMonth() const override { return months_.empty() ? -1 : months_.begin()->first; }

  private:
    // Maps a month index, as MonthOfTime gives it, to that month's lines in insertion order.
    std::map<int, std::vector<HistoryEntry>> months_;
};

// The per-item steps, reading the files again for every item: the state at
// start month by month backwards, then the periods month by month forwards.
// A month without a file is passed over (forwards up to end's month,
// backwards down to the oldest file).
std::vector<Period> ReferencePeriods(const MemoryHistory& h, int32_t id, int64_t start,
                                     int64_t end, int64_t now) {
    std::vector<Period> out;
    // A window that starts after now, or ends before it starts, has no periods.
    if (start > now || start > end) return out;
    // Stays 0 (unknown) when no earlier line of the item is found.
    int32_t state = 0;
    bool found = false;
    int64_t t = start;
    // Walks back from start's month and ends at the first month holding a usable line. The
    // OldestMonth() >= 0 test stops the loop at once on an empty history.
    for (int m = MonthOfTime(start); !found && m >= h.OldestMonth() && h.OldestMonth() >= 0;
         --m) {
        // In earlier months every line counts, so t moves to the month's last second, which is the
        // start of the next month minus one. For May 2023, m + 1 decodes to June, and 1 June
        // 00:00:00 minus 1 is the end of May.
        if (m != MonthOfTime(start)) t = DayStart((m + 1) / 12, (m + 1) % 12 + 1, 1) - 1;
        int32_t last = 0;
        bool here = false;
        h.ReadMonth(m / 12, m % 12 + 1, [&](const HistoryEntry& e) {
            // The first line later than t ends this month's scan, so lines stored after it are not
            // looked at even if their time is earlier.
            if (e.time > t) return false;
            // Status 2 lines never set the state; the last other line of the item at or before t
            // wins.
            if (e.id == id && e.status != 2) {
                last = e.status;
                here = true;
            }
            return true;
        });
        if (here) {
            state = last;
            found = true;
        }
    }
    // The open period starts at start in the state found above; its end is filled in when it is
    // closed.
    Period open{start, start, state};
    bool done = false;
    for (int m = MonthOfTime(start); !done; ++m) {
        bool present = h.ReadMonth(m / 12, m % 12 + 1, [&](const HistoryEntry& e) {
            // The first line past end closes the open period at end and stops all reading, so
            // later months are never opened.
            if (e.time > end) {
                open.end = end;
                out.push_back(open);
                done = true;
                return false;
            }
            // Lines before start, lines of other items, status 2 lines and lines repeating the
            // open state all leave the open period alone. For example, an up line inside an up
            // period does not split it.
            if (e.time < start || e.id != id || e.status == 2 || e.status == open.status)
                return true;
            // A changed state closes the open period at the line's time and opens the next one
            // there, so consecutive periods share their boundary second.
            open.end = e.time;
            out.push_back(open);
            open = Period{e.time, e.time, e.status};
            return true;
        });
        // A missing month before end's month is passed over; from end's month on, a missing month
        // ends the reading.
        if (!present && m >= MonthOfTime(end)) break;
    }
    // When no line past end was met, the window closes at end if end is already past. Otherwise
    // the known part stops at now, and the rest up to end is added as an unknown period.
    if (!done) {
        if (end < now) {
            open.end = end;
            out.push_back(open);
        } else {
            open.end = now;
            out.push_back(open);
            out.push_back(Period{now, end, 0});
        }
    }
    return out;
}

std::vector<Period> PeriodsOf(const MemoryHistory& h, int32_t id, int64_t start, int64_t end,
                              int64_t now) {
    // Runs the library's single pass with a one-item list and takes that item's periods.
    return ComputePeriods(h, {ReportItem{id, "x"}}, start, end, now)[0];
}

// Durations round to the nearest minute: 89 s is 1.48 min and shows 1 min, 29 s shows 0, and 7 h
// 59 min 30 s rounds up to 8 h while one second less stays 7 h 59 min. Hours are never folded into
// days.
TEST(ReportTexts, DurationsSharesDatesAndNames) {
    struct {
        int64_t seconds;
        const char* want;
    } durations[] = {{0, "0 hrs 0 min"},
                     {89, "0 hrs 1 min"},
                     {29, "0 hrs 0 min"},
                     {7 * 3600 + 59 * 60 + 30, "8 hrs 0 min"},
                     {7 * 3600 + 59 * 60 + 29, "7 hrs 59 min"},
                     {50 * 3600, "50 hrs 0 min"}};
    for (const auto& c : durations)
        EXPECT_EQ(DurationText(c.seconds), c.want) << c.seconds;
    struct {
        int64_t d, w;
        const char* want;
    } shares[] = {{995, 1000, "99%"}, {1000, 1000, "100%"}, {0, 1000, "0%"},
                  {5, 0, "0%"},       {5, -10, "0%"},       {1, 3, "33%"}};
    for (const auto& c : shares)
        EXPECT_EQ(ShareText(c.d, c.w), c.want) << c.d << "/" << c.w;
    ScopedTimeZone tz(kZone);
    EXPECT_EQ(DateText(LocalTime(2023, 7, 3, 0, 5, 9)), "07/03/2023");
    EXPECT_EQ(TimeText(LocalTime(2023, 7, 3, 0, 5, 9)), "00:05:09");
    EXPECT_STREQ(StateName(1), "Up");
    EXPECT_STREQ(StateName(3), "Down");
    EXPECT_STREQ(StateName(4), "Maintenance");
    EXPECT_STREQ(StateName(5), "On Hold");
    // Statuses without a name, such as 0 and 9, show as Unknown.
    EXPECT_STREQ(StateName(0), "Unknown");
    EXPECT_STREQ(StateName(9), "Unknown");
    // Escapes <, > and & as well as the double quote.
    EXPECT_EQ(EscapeHtml("<b>&\"x\""), "&lt;b&gt;&amp;&quot;x&quot;");
}

TEST(ReportPeriods, Cases) {
    ScopedTimeZone tz(kZone);
    // The window runs from the first second of 15 June to the last second of 20 July.
    const int64_t jun15 = DayStart(2023, 6, 15), jul20 = DayEnd(2023, 7, 20);
    // A now after every window, so no unknown tail is added.
    const int64_t later = LocalTime(2024, 1, 1, 0, 0, 0);
    {
        SCOPED_TRACE("today to today, up since yesterday");
        MemoryHistory h;
        const int64_t now = LocalTime(2023, 5, 10, 14, 0, 0);
        h.Add(LocalTime(2023, 5, 9, 8, 0, 0), 7, 1);
        auto p = PeriodsOf(h, 7, DayStart(2023, 5, 10), DayEnd(2023, 5, 10), now);
        // now falls inside the window, so the item is up until now and unknown from now to the end
        // of the day.
        std::vector<Period> want{{DayStart(2023, 5, 10), now, 1}, {now, DayEnd(2023, 5, 10), 0}};
        EXPECT_EQ(p, want);
    }
    {
        SCOPED_TRACE("a window from tomorrow");
        MemoryHistory h;
        const int64_t now = LocalTime(2023, 5, 10, 14, 0, 0);
        h.Add(LocalTime(2023, 5, 9, 8, 0, 0), 7, 1);
        EXPECT_TRUE(PeriodsOf(h, 7, DayStart(2023, 5, 11), DayEnd(2023, 5, 11), now).empty());
        // A window lying wholly in the future and one whose end is before its start both give
        // nothing.
        EXPECT_TRUE(PeriodsOf(h, 7, DayStart(2023, 5, 9), DayEnd(2023, 5, 8), now).empty());
    }
    {
        SCOPED_TRACE("errors inside an up period, a maintenance line");
        MemoryHistory h;
        h.Add(LocalTime(2023, 6, 1, 0, 0, 0), 7, 1);
        h.Add(LocalTime(2023, 6, 16, 1, 0, 0), 7, 2);
        h.Add(LocalTime(2023, 6, 16, 2, 0, 0), 7, 1);
        h.Add(LocalTime(2023, 6, 17, 3, 0, 0), 7, 4);
        h.Add(LocalTime(2023, 7, 3, 9, 0, 0), 7, 3);
        h.Add(LocalTime(2023, 7, 25, 9, 0, 0), 7, 1);
        auto p = PeriodsOf(h, 7, jun15, jul20, later);
        // The status 2 line at 01:00 and the up line after it leave the up period whole. The 25
        // July line lies past jul20, so the down period is closed at the window's end.
        std::vector<Period> want{{jun15, LocalTime(2023, 6, 17, 3, 0, 0), 1},
                                 {LocalTime(2023, 6, 17, 3, 0, 0), LocalTime(2023, 7, 3, 9, 0, 0), 4},
                                 {LocalTime(2023, 7, 3, 9, 0, 0), jul20, 3}};
        EXPECT_EQ(p, want);
    }
    {
        SCOPED_TRACE("the state at start two months back, past a month without a file");
        MemoryHistory h;
        h.Add(LocalTime(2023, 4, 20, 0, 0, 0), 7, 3);
        h.Add(LocalTime(2023, 6, 20, 0, 0, 0), 8, 1); // June has a file, not for item 7
        // June has a file but no line for item 7, and May has no file, so the state is read back
        // from April: down for the whole window.
        auto p = PeriodsOf(h, 7, jun15, jul20, later);
        std::vector<Period> want{{jun15, jul20, 3}};
        EXPECT_EQ(p, want);
    }
    {
        SCOPED_TRACE("a quiet month without a file does not end the reading");
        MemoryHistory h;
        h.Add(LocalTime(2023, 1, 31, 12, 0, 0), 7, 1);
        h.Add(LocalTime(2023, 3, 10, 12, 0, 0), 7, 3); // no February file
        auto p = PeriodsOf(h, 7, DayStart(2023, 1, 31), DayEnd(2023, 3, 31), later);
        // The state at 31 January 00:00 is unknown because there is no earlier line. Reading goes
        // on past the missing February because February lies before end's month.
        std::vector<Period> want{{DayStart(2023, 1, 31), LocalTime(2023, 1, 31, 12, 0, 0), 0},
                                 {LocalTime(2023, 1, 31, 12, 0, 0), LocalTime(2023, 3, 10, 12, 0, 0), 1},
                                 {LocalTime(2023, 3, 10, 12, 0, 0), DayEnd(2023, 3, 31), 3}};
        EXPECT_EQ(p, want);
    }
    {
        SCOPED_TRACE("a stop record leaves a gap of unknown");
        MemoryHistory h;
        h.Add(LocalTime(2023, 6, 1, 0, 0, 0), 7, 1);
        h.Add(LocalTime(2023, 6, 20, 0, 0, 0), 7, 0); // "Service is stopped"
        h.Add(LocalTime(2023, 6, 21, 0, 0, 0), 7, 1);
        auto p = PeriodsOf(h, 7, jun15, DayEnd(2023, 6, 30), later);
        ASSERT_EQ(p.size(), 3u);
        // Status 0 is unknown, so 20 to 21 June forms its own period between two up periods.
        EXPECT_EQ(p[1], (Period{LocalTime(2023, 6, 20, 0, 0, 0), LocalTime(2023, 6, 21, 0, 0, 0), 0}));
    }
    {
        SCOPED_TRACE("a window over the change to summer time adds up to the window");
        MemoryHistory h;
        h.Add(LocalTime(2023, 3, 1, 0, 0, 0), 7, 1);
        h.Add(LocalTime(2023, 3, 12, 1, 30, 0), 7, 3);
        h.Add(LocalTime(2023, 3, 12, 4, 0, 0), 7, 1);
        // The window runs from 11 March 00:00 to 13 March 23:59:59. The clocks skip an hour on 12
        // March, so it lasts 3 days less one second less one hour, 255599 s. The periods must
        // cover it with no gap or overlap.
        const int64_t s = DayStart(2023, 3, 11), e = DayEnd(2023, 3, 13);
        auto p = PeriodsOf(h, 7, s, e, later);
        int64_t total = 0;
        for (const Period& x : p)
            total += x.end - x.start;
        EXPECT_EQ(total, e - s);
        EXPECT_EQ(e - s, 3 * 86400 - 1 - 3600);
    }
}

// The single pass gives exactly what the per-item steps give, on histories
// with lines out of order, lines exactly at start and end, months missing and
// lines of items that are not in the list.
TEST(ReportPeriods, SinglePassMatchesPerItemSteps) {
    ScopedTimeZone tz(kZone);
    // A fixed seed, so every run builds the same 30 histories.
    std::mt19937 rng(20230615);
    for (int round = 0; round < 30; ++round) {
        MemoryHistory h;
        const int64_t first = LocalTime(2023, 1, 1, 0, 0, 0);
        const int64_t last = LocalTime(2023, 9, 1, 0, 0, 0);
        // start falls at midnight between 1 February and 28 May, and end falls up to 90 days
        // later.
        const int64_t start = DayStart(2023, 2 + int(rng() % 4), 1 + int(rng() % 28));
        const int64_t end = start + int64_t(rng() % (90 * 86400));
        // now ranges from 1 January to 60 days past last, so it can fall before start, inside the
        // window or after it.
        const int64_t now = first + int64_t(rng() % uint32_t(last - first + 60 * 86400));
        int64_t t = first;
        while (t < last) {
            t += int64_t(rng() % (3 * 86400));
            int64_t when = t;
            // Some lines land exactly on start or end; if both draws hit, the later assignment
            // wins.
            if (rng() % 20 == 0) when = start;
            if (rng() % 20 == 0) when = end;
            // An out-of-order line keeps the month file of t but takes an earlier time, which may
            // belong to the month before.
            if (rng() % 25 == 0) when = t - int64_t(rng() % (5 * 86400)); // out of order
            // Items 1000 to 1005 get statuses 0 to 6, which include status 2.
            h.AddTo(int(MonthOfTime(t) / 12), MonthOfTime(t) % 12 + 1, when,
                    1000 + int32_t(rng() % 6), int32_t(rng() % 7));
        }
        // In every third round, one month from February to June loses its file.
        if (round % 3 == 0) h.Remove(2023, 2 + int(rng() % 5)); // a quiet month
        std::vector<ReportItem> items;
        for (int32_t id = 1000; id < 1005; ++id) // item 1005 is not listed
            items.push_back({id, "item" + std::to_string(id)});
        auto all = ComputePeriods(h, items, start, end, now);
        for (size_t i = 0; i < items.size(); ++i)
            ASSERT_EQ(all[i], ReferencePeriods(h, items[i].id, start, end, now))
                << "round " << round << " item " << items[i].id;
    }
}

TEST(ReportPeriods, EachMonthIsReadOnce) {
    ScopedTimeZone tz(kZone);
    MemoryHistory h;
    for (int m = 1; m <= 12; ++m)
        for (int32_t id = 1; id <= 50; ++id)
            h.Add(LocalTime(2023, m, 1 + id % 27, id % 24, 0, 0), id, 1 + int32_t(m % 2) * 2);
    std::vector<ReportItem> items;
    for (int32_t id = 1; id <= 50; ++id)
        items.push_back({id, "n"});
    // Items whose March line falls after 5 March take their state at start from February. Reading
    // per item, as ReferencePeriods does, would open these months once for each of the 50 items.
    ComputePeriods(h, items, DayStart(2023, 3, 5), DayEnd(2023, 8, 5), LocalTime(2024, 1, 1, 0, 0, 0));
    // February once for the states at start and March to August once; the
    // first line after the end is in August, so September is never opened.
    EXPECT_EQ(h.reads, 7);
}

ConfigNode* AddNode(std::unique_ptr<ConfigNode>& slot, int32_t id, int32_t type,
                    const std::string& name) {
    // Replaces whatever the slot held with a new node of the given id, type and display name. The
    // slot keeps ownership, and the raw pointer is returned for linking children and siblings.
    slot = std::make_unique<ConfigNode>(id);
    slot->Type = type;
    slot->DisplayName = name;
    return slot.get();
}

TEST(ReportItems, TreeOrderNamesAndEscaping) {
    ScopedTimeZone tz(kZone);
    std::unique_ptr<ConfigNode> root;
    // Nodes of type 1 (Root and Web) are walked through but do not appear in the item list.
    ConfigNode* r = AddNode(root, 1, 1, "Root");
    ConfigNode* web = AddNode(r->child, 10, 1, "Web");
    ConfigNode* a = AddNode(web->child, 11, 33, "mail");
    // Node 12 is mail's next sibling, and node 15 below is 12's. Mail and alpha follow Web as its
    // siblings.
    ConfigNode* b = AddNode(a->next, 12, 10, "<b>&\"x\"");
    ConfigNode* c = AddNode(web->next, 13, 10, "Mail");
    AddNode(c->next, 14, 0, "alpha"); // type 0 counts as an item
    AddNode(b->next, 15, 10, std::string(300, 'z'));
    auto items = BuildItemList(*root);
    std::vector<int32_t> ids;
    for (const auto& i : items)
        ids.push_back(i.id);
    // Sorted ignoring case; "mail" (walked first) stays before "Mail".
    EXPECT_EQ(ids, (std::vector<int32_t>{12, 14, 11, 13, 15}));
    // The 300-character name comes back with exactly kReportNameWidth characters.
    EXPECT_EQ(items.back().name.size(), kReportNameWidth);

    std::vector<std::vector<Period>> periods(items.size());
    // Item 12, the first row group, has two periods; the other items have none.
    periods[0] = {{DayStart(2023, 1, 1), DayStart(2023, 1, 2), 1},
                  {DayStart(2023, 1, 2), DayEnd(2023, 1, 2), 3}};
    std::string html;
    ASSERT_TRUE(RenderReport(int(ReportKind::Detailed), items, periods, DayStart(2023, 1, 1),
                             DayEnd(2023, 1, 2), html));
    EXPECT_EQ(html.find("<b>&\"x\""), std::string::npos);
    EXPECT_NE(html.find(">&lt;b&gt;&amp;&quot;x&quot;</font>"), std::string::npos);
    // The name in the first row only.
    EXPECT_NE(html.find("<font face=\"verdana\" size=\"2\"><br></font>"), std::string::npos);
    // An unknown kind fails and leaves html empty, although html held the previous page.
    EXPECT_FALSE(RenderReport(7, items, periods, 0, 0, html));
    EXPECT_TRUE(html.empty());
}

TEST(ReportPage, SummaryIsExact) {
    ScopedTimeZone tz(kZone);
    std::vector<ReportItem> items{{5, "Gate"}};
    const int64_t s = DayStart(2023, 1, 1), e = DayEnd(2023, 1, 1);
    // The window lasts 86399 s. One hour up is 3600 / 86399 of it, 4.17%, which shows as 4%; the
    // rest has status 9.
    std::vector<std::vector<Period>> periods{{{s, s + 3600, 1}, {s + 3600, e, 9}}};
    std::string html;
    ASSERT_TRUE(RenderReport(int(ReportKind::Summary), items, periods, s, e, html));
    const std::string cell = "<td valign=\"center\" width=\"15%\"><div align=\"center\">"
                             "<font face=\"verdana\" size=\"1\">";
    const std::string want =
        "<html>\n<title>Availability Report - Summary</title>\n<meta charset=\"utf-8\">\n"
        "<body>\n<center>\n<font face=\"verdana\" size=\"4\">\n"
        "<b>Availability Report - Summary</b><br>\n<hr size=\"1\">\n<br>\n<br>\n"
        "<table width=\"770\" cellpadding=\"3\" cellspacing=\"0\" border=\"1\" bgcolor=\"#c4e1ff\" "
        "bordercolor=\"#c0c0c0\">\n<tr>\n<td valign=\"center\"><div align=\"center\"><font "
        "size=\"2\"><b>*** Availability Report - Summary ***</b><br>From 01/01/2023 to "
        "01/01/2023</font></div></td>\n</tr>\n</table>\n"
        "<table width=\"770\" cellpadding=\"1\" cellspacing=\"0\" border=\"1\" bgcolor=\"#ffffcc\" "
        "bordercolor=\"#c0c0c0\">\n<tr>\n"
        "<td valign=\"center\" width=\"25%\"><div align=\"center\"><font size=\"2\" "
        "face=\"verdana\"><b>Server</b></font></div></td>\n"
        "<td valign=\"center\" width=\"15%\"><div align=\"center\"><font size=\"2\" "
        "face=\"verdana\"><b>Up</b></font></div></td>\n"
        "<td valign=\"center\" width=\"15%\"><div align=\"center\"><font size=\"2\" "
        "face=\"verdana\"><b>Down</b></font></div></td>\n"
        "<td valign=\"center\" width=\"15%\"><div align=\"center\"><font size=\"2\" "
        "face=\"verdana\"><b>Maintenance</b></font></div></td>\n"
        "<td valign=\"center\" width=\"15%\"><div align=\"center\"><font size=\"2\" "
        "face=\"verdana\"><b>On Hold</b></font></div></td>\n"
        "<td valign=\"center\" width=\"15%\"><div align=\"center\"><font size=\"2\" "
        "face=\"verdana\"><b>Unknown</b></font></div></td>\n</tr>\n<tr>\n"
        "<td valign=\"center\" width=\"25%\"><div align=\"center\"><font face=\"verdana\" "
        "size=\"1\">Gate</font></div></td>\n" +
        cell + "1 hrs 0 min<br><font size=\"1\">(4%)</font></font></div></td>\n" + cell +
        "0 hrs 0 min<br><font size=\"1\">(0%)</font></font></div></td>\n" + cell +
        "0 hrs 0 min<br><font size=\"1\">(0%)</font></font></div></td>\n" + cell +
        "0 hrs 0 min<br><font size=\"1\">(0%)</font></font></div></td>\n" + cell +
        // status 9 is Unknown in name only: no summary column counts it
        "0 hrs 0 min<br><font size=\"1\">(0%)</font></font></div></td>\n</tr>\n</table>\n"
        "<table width=\"770\" cellpadding=\"3\" cellspacing=\"0\" border=\"1\" bgcolor=\"#c4e1ff\" "
        "bordercolor=\"#c0c0c0\">\n<tr>\n<td valign=\"center\"><div align=\"center\"><font "
        "size=\"2\">Report generated by Orvanta Software.</font></div></td>\n</tr>\n</table>\n"
        "</font>\n</center>\n</body>\n</html>\n";
    EXPECT_EQ(html, want);
}

class HistoryFiles : public test::StoreFixture {};

// Month files as the service writes them: a text longer than a line buffer
// whose tail looks like a record, malformed lines, and a FIFO or a directory
// under a month's name, which count as a missing month (and never hang).
TEST_F(HistoryFiles, LongLinesMalformedLinesAndOddFiles) {
    ScopedTimeZone tz(kZone);
    const int64_t t1 = LocalTime(2023, 5, 2, 0, 0, 0), t2 = LocalTime(2023, 5, 3, 0, 0, 0);
    std::string text(300, 'x');
    // The tail starts where a reader of 259-character pieces would cut.
    text.replace(259 - 15, 20, std::to_string(t2) + "|7|3|");
    // "not a line" has no fields and "12|x|1|y" has a non-numeric item, so both lines are passed
    // over.
    test::writeFile(store_->historyDir + "/202305.dat",
                    std::to_string(t1) + "|7|1|" + text + "\r\nnot a line\r\n12|x|1|y\r\n" +
                        std::to_string(t2 + 10) + "|7|4|maintenance\r\n");
    // A FIFO stands in June's place; opening it for reading in the usual blocking way would wait
    // for a writer.
    ASSERT_EQ(::mkfifo((store_->historyDir + "/202306.dat").c_str(), 0600), 0);
    ASSERT_EQ(::mkdir((store_->historyDir + "/202307.dat").c_str(), 0700), 0);
    test::writeFile(store_->historyDir + "/202308.dat",
                    std::to_string(LocalTime(2023, 8, 2, 0, 0, 0)) + "|7|3|down\r\n");
    HistoryDirectory dir(store_->historyDir);
    // 202305 is the oldest name, which is month index 2023 * 12 + 4 in the zero-based scheme.
    EXPECT_EQ(dir.OldestMonth(), 2023 * 12 + 4);
    const int64_t s = DayStart(2023, 5, 1), e = DayEnd(2023, 8, 31);
    auto p = ComputePeriods(dir, {{7, "x"}}, s, e, LocalTime(2024, 1, 1, 0, 0, 0))[0];
    // Nothing exists before May, so the window opens as unknown until t1. The record at t2 inside
    // the long text is not read as a line, so up lasts until the maintenance line. June and July
    // count as missing and are passed over because they lie before end's month.
    std::vector<Period> want{{s, t1, 0},
                             {t1, t2 + 10, 1},
                             {t2 + 10, LocalTime(2023, 8, 2, 0, 0, 0), 4},
                             {LocalTime(2023, 8, 2, 0, 0, 0), e, 3}};
    EXPECT_EQ(p, want);
}

} // namespace
} // namespace wdl::report
