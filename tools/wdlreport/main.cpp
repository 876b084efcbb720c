// wdlreport: the console's availability reports without a display, for cron.
// It only reads the root: the tree is loaded read-only, so a job running as a
// user without write rights (or as another user) never rewrites config.wdf.
#include "config/config_node.h"
#include "config/config_store.h"
#include "config/tree_file.h"
#include "console/report/availability.h"
#include "console/report/report.h"
#include "platform/clock.h"
#include "platform/registry.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace wdl;

// The usage text goes to standard output for --help, and to standard error after the reason
// whenever an argument is wrong.
const char kUsage[] =
    "Usage: wdlreport (--detailed|--summary|--kind KIND)\n"
    "                 (--from DATE --to DATE | --last-month) [--output FILE] [--root DIR]\n"
    "\n"
    "Writes the availability report of the items monitored under the console's\n"
    "installation root (registry key HKEY_LOCAL_MACHINE\\Software\\Orvanta\\Wardline Client,\n"
    "value RootDirectory, in $WDL_REGISTRY or /etc/orvanta/registry.ini) as HTML.\n"
    "\n"
    "  --detailed, --summary  the kind of report (--kind detailed|summary)\n"
    "  --from DATE, --to DATE the time window, from 00:00:00 of the first day to\n"
    "                         23:59:59 of the last; DATE is YYYY-MM-DD, today or yesterday\n"
    "  --last-month           the whole previous calendar month\n"
    "  --output FILE          write FILE (replaced at once when complete) instead of\n"
    "                         standard output\n"
    "  --root DIR             read this installation root instead of the registry's\n"
    "  --help, --version\n";

// Returns 2 so that main can end with return Usage(...) for every mistake in the arguments,
// keeping exit code 1 for failures met while working.
int Usage(const char* what) {
    if (what) std::fprintf(stderr, "wdlreport: %s\n", what);
    std::fputs(kUsage, stderr);
    return 2;
}

// Prints "wdlreport: what: why" to standard error and returns 1, so main and WriteOutput can end
// with return Fail(...).
int Fail(const std::string& what, const std::string& why) {
    std::fprintf(stderr, "wdlreport: %s: %s\n", what.c_str(), why.c_str());
    return 1;
}

// A calendar day with the full year and a month counted from 1, the form main passes to
// report::DayStart and report::DayEnd.
struct Date {
    int year = 0, month = 0, day = 0;
};

// YYYY-MM-DD (a real calendar date), "today" or "yesterday" in local time.
bool ParseDate(const std::string& text, Date& out) {
    // "today" and "yesterday" take the local date from the clock; for yesterday, mktime normalises
    // the stepped-back day, so on 1 March the result is the last day of February.
    if (text == "today" || text == "yesterday") {
        time_t now = time_t(Clock::get().now());
        struct tm tm {};
        localtime_r(&now, &tm);
        if (text == "yesterday") {
            tm.tm_mday -= 1;
            tm.tm_hour = 12; // away from any DST change
            tm.tm_isdst = -1;
            mktime(&tm);
        }
        out = {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
        return true;
    }
    // The layout check goes by position (four digits, dash, two digits, dash, two digits), so atoi
    // below only ever sees digits.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
    for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (text[i] < '0' || text[i] > '9') return false;
    out.year = std::atoi(text.substr(0, 4).c_str());
    out.month = std::atoi(text.substr(5, 2).c_str());
    out.day = std::atoi(text.substr(8, 2).c_str());
    // Years before 1970 are refused before any time conversion; a day past the month's length is
    // left for the check after mktime.
    if (out.year < 1970 || out.month < 1 || out.month > 12 || out.day < 1) return false;
    struct tm tm {};
    tm.tm_year = out.year - 1900;
    tm.tm_mon = out.month - 1;
    tm.tm_mday = out.day;
    tm.tm_hour = 12;
    tm.tm_isdst = -1;
    // mktime normalises a day that is out of range, e.g. 31 April becomes 1 May, so comparing the
    // day and month afterwards rejects it.
    if (mktime(&tm) == time_t(-1)) return false;
    return tm.tm_mday == out.day && tm.tm_mon == out.month - 1; // 2023-02-30 is no date
}

// Fills from and to with the first and last day of the calendar month before the current local
// one.
void LastMonth(Date& from, Date& to) {
    time_t now = time_t(Clock::get().now());
    struct tm tm {};
    localtime_r(&now, &tm);
    // tm_mon counts from 0, so the current month's index is the previous month's number counted
    // from 1: in March tm_mon is 2, which is February.
    int year = tm.tm_year + 1900, month = tm.tm_mon; // previous month, 0 = December before
    if (month == 0) {
        month = 12;
        --year;
    }
    from = {year, month, 1};
    struct tm last {};
    last.tm_year = year - 1900;
    last.tm_mon = month; // day 0 of the next month is the last of this one
    // For February 2024, tm_mon 2 (March) with day 0 normalises to 29 February; for December,
    // month is 12, which mktime carries into January of the next year, giving 31 December.
    last.tm_mday = 0;
    last.tm_hour = 12;
    last.tm_isdst = -1;
    mktime(&last);
    to = {year, month, last.tm_mday};
}

// Loops because write may take fewer bytes than asked; an interrupted call is retried, and a write
// of zero bytes counts as failure so the loop cannot spin.
bool WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

// A regular file is written beside the target, then renamed, so a reader
// never sees half a report and a failed run leaves the old file as it was.
// Anything else that exists (/dev/null, a pipe) is written as it is.
int WriteOutput(const std::string& path, const std::string& html) {
    struct stat st {};
    // When stat fails the target does not exist yet, and like a regular file it takes the
    // temporary-file path below.
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        // No O_CREAT or O_TRUNC is needed, since the target exists and is not a regular file.
        int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) return Fail(path, std::strerror(errno));
        bool ok = WriteAll(fd, html);
        // errno is saved first because close may overwrite it.
        int err = errno;
        ::close(fd);
        return ok ? 0 : Fail(path, std::strerror(err));
    }
    // The temporary name is in the target's own directory, so the rename stays within one file
    // system.
    std::string tmp = path + ".XXXXXX";
    int fd = ::mkstemp(tmp.data());
    if (fd < 0) return Fail(path, std::strerror(errno));
    ::fchmod(fd, 0644);
    if (!WriteAll(fd, html)) {
        int err = errno;
        ::close(fd);
        ::unlink(tmp.c_str());
        return Fail(path, std::strerror(err));
    }
    // A failed close counts like a failed write and stops the rename; on either failure the
    // temporary file is removed and the target keeps its old contents.
    if (::close(fd) != 0 || ::rename(tmp.c_str(), path.c_str()) != 0) {
        int err = errno;
        ::unlink(tmp.c_str());
        return Fail(path, std::strerror(err));
    }
    return 0;
}

} // namespace

// Parses the options, works out the day range, finds and checks the installation root, loads the
// tree and writes the report; exit 0 on success, 1 for a failure while working, 2 for bad usage.
int main(int argc, char** argv) {
    std::string kind, from, to, output, root;
    bool lastMonth = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Copies the next argument into `into` and moves i past it; returns false when the option
        // is the last argument.
        auto value = [&](std::string& into) {
            if (i + 1 >= argc) return false;
            into = argv[++i];
            return true;
        };
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a == "--version") {
            std::printf("wdlreport (Orvanta Wardline) %s\n", WDL_VERSION);
            return 0;
        } else if (a == "--detailed" || a == "--summary") {
            if (!kind.empty()) return Usage("give one kind of report");
            // "--detailed" becomes "detailed", the same word --kind takes, so both forms meet the
            // single check below.
            kind = a.substr(2);
        } else if (a == "--kind") {
            if (!kind.empty() || !value(kind)) return Usage("give one kind of report");
        } else if (a == "--from") {
            if (!value(from)) return Usage("--from needs a date");
        } else if (a == "--to") {
            if (!value(to)) return Usage("--to needs a date");
        } else if (a == "--last-month") {
            lastMonth = true;
        } else if (a == "--output") {
            if (!value(output)) return Usage("--output needs a file");
        } else if (a == "--root") {
            if (!value(root)) return Usage("--root needs a directory");
        } else {
            return Usage(("unknown argument: " + a).c_str());
        }
    }
    if (kind.empty()) return Usage("give --detailed or --summary");
    // --kind accepts any word while parsing; a word other than detailed or summary gets the report
    // module's own message and exit code 2.
    int reportKind = kind == "detailed"  ? int(report::ReportKind::Detailed)
                     : kind == "summary" ? int(report::ReportKind::Summary)
                                         : -1;
    if (reportKind < 0) {
        std::fprintf(stderr, "wdlreport: %s\n", report::kUnknownReportText);
        return 2;
    }
    Date fromDate, toDate;
    if (lastMonth) {
        // --last-month together with --from or --to is refused, so neither one silently overrides
        // the other.
        if (!from.empty() || !to.empty()) return Usage("--last-month goes without --from and --to");
        LastMonth(fromDate, toDate);
    } else {
        if (from.empty() || to.empty()) return Usage("give --from and --to, or --last-month");
        if (!ParseDate(from, fromDate)) return Usage(("not a date: " + from).c_str());
        if (!ParseDate(to, toDate)) return Usage(("not a date: " + to).c_str());
    }

    // With --root given, the registry is not read at all.
    if (root.empty()) {
        root = ReadRoot(StoreUser::Console);
        if (root.empty())
            return Fail(reg::RegistryFile(), std::string("no RootDirectory under HKEY_LOCAL_MACHINE\\") +
                                                 RootKeyFor(StoreUser::Console));
    }
    struct stat st {};
    // The root is checked with stat before the store is opened, so a missing path and a plain file
    // each get their own message.
    if (::stat(root.c_str(), &st) != 0) return Fail(root, std::strerror(errno));
    if (!S_ISDIR(st.st_mode)) return Fail(root, "not a directory");
    auto store = OpenStoreReadOnly(root);
    if (!store) return Fail(root, "cannot open the installation root");
    if (::access(store->treeFile.c_str(), R_OK) != 0)
        return Fail(store->treeFile, std::strerror(errno));

    auto tree = LoadTree(*store);
    const int64_t start = report::DayStart(fromDate.year, fromDate.month, fromDate.day);
    const int64_t end = report::DayEnd(toDate.year, toDate.month, toDate.day);
    std::string html;
    report::GenerateReport(reportKind, *tree, store->historyDir, start, end, Clock::get().now(),
                           html);
    // Without --output the HTML goes to standard output; checking fwrite and fflush turns a full
    // disk or a closed pipe into exit 1 instead of 0.
    if (output.empty()) {
        if (std::fwrite(html.data(), 1, html.size(), stdout) != html.size() ||
            std::fflush(stdout) != 0)
            return Fail("standard output", std::strerror(errno));
        return 0;
    }
    return WriteOutput(output, html);
}
