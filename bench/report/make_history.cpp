// Writes a root for the report benchmark: 2047 items in 32 folders and a year
// of history (2023, local time) in which each item goes down and comes back
// every 20 to 76 hours, plus a weekly stop and restart of the service.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

// One history record, written as "time|id|status|text" with time in epoch seconds.
struct Line {
    long time;
    int id, status;
    const char* text;
};

// Epoch seconds of local midnight on the date; tm_isdst -1 lets mktime choose daylight saving
// itself.
long Local(int year, int month, int day) {
    struct tm tm {};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_isdst = -1;
    return long(mktime(&tm));
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: report_make_history ROOT\n");
        return 2;
    }
    const std::string root = argv[1];
    std::filesystem::create_directories(root + "/server/cfg");
    std::filesystem::create_directories(root + "/server/db");
    const int items = 2047, folders = 32;
    {
        std::ofstream tree(root + "/server/cfg/config.wdf");
        tree << "[1]\nDisplayName=Root\nType=1\nChild=100\nNext=0\n";
        int id = 1000;
        for (int f = 0; f < folders; ++f) {
            // Spreads the remainder over the first folders: 2047 / 32 is 63 rem 31, so folders
            // 0..30 hold 64 items and folder 31 holds 63.
            int per = items / folders + (f < items % folders ? 1 : 0);
            // Folders are sections 100..131, each with Child at its first item and Next at the
            // following folder, 0 for the last.
            tree << "[" << 100 + f << "]\nDisplayName=Folder " << f << "\nType=1\nChild=" << id
                 << "\nNext=" << (f + 1 < folders ? 101 + f : 0) << "\n";
            for (int k = 0; k < per; ++k, ++id)
                tree << "[" << id << "]\nDisplayName=server-" << id << "\nType=10\nParamServer=10.0."
                     << id / 250 << "." << id % 250 << "\nChild=0\nNext="
                     << (k + 1 < per ? id + 1 : 0) << "\n";
        }
    }
    std::vector<Line> lines;
    // Fixed seed, so every run writes the same history.
    std::mt19937 rng(2023);
    const long from = Local(2023, 1, 1), to = Local(2024, 1, 1);
    for (int id = 1000; id < 1000 + items; ++id) {
        // Each item's first up line is staggered by id % 600 seconds.
        lines.push_back({from + id % 600, id, 1, "Reply from 10.0.0.1: < 10 msec"});
        for (long t = from + 3600; t < to;) {
            // Up for 20 h plus up to 56 h, then down for 180 to 3779 s; the last pair may fall
            // past the year's end.
            t += 20 * 3600 + long(rng() % (56 * 3600));
            lines.push_back({t, id, 3, "Down for 00h 03m"});
            t += 180 + long(rng() % 3600);
            lines.push_back({t, id, 1, "Reply from 10.0.0.1: < 10 msec"});
        }
    }
    // Weekly from one week in, every item stops (status 0) and answers again two minutes later.
    for (long t = from + 7 * 86400; t < to; t += 7 * 86400)
        for (int id = 1000; id < 1000 + items; ++id) {
            lines.push_back({t, id, 0, "Service is stopped"});
            lines.push_back({t + 120, id, 1, "Reply from 10.0.0.1: < 10 msec"});
        }
    // Stable, so lines of the same second keep their generated order.
    std::stable_sort(lines.begin(), lines.end(),
                     [](const Line& a, const Line& b) { return a.time < b.time; });
    FILE* out = nullptr;
    int month = -1;
    for (const Line& l : lines) {
        // Lines are sorted, so the first one past the year's end ends the output.
        if (l.time >= to) break;
        time_t tt = l.time;
        struct tm tm {};
        localtime_r(&tt, &tm);
        // One file per local month, YYYYMM.dat; sorted input opens each month's file once.
        if (tm.tm_mon != month) {
            if (out) std::fclose(out);
            month = tm.tm_mon;
            char name[64];
            std::snprintf(name, sizeof name, "/server/db/%04d%02d.dat", tm.tm_year + 1900,
                          tm.tm_mon + 1);
            out = std::fopen((root + name).c_str(), "w");
            if (!out) return 1;
        }
        std::fprintf(out, "%ld|%d|%d|%s\r\n", l.time, l.id, l.status, l.text);
    }
    if (out) std::fclose(out);
    // The count includes any lines dropped past the year's end.
    std::printf("%zu lines\n", lines.size());
    return 0;
}
