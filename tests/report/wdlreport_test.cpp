// wdlreport as cron runs it: a fixture root named by the registry file, the
// page read back by Python's HTML parser, the root left exactly as it was.
#include "tests/support/harness.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <sys/stat.h>

namespace wdl::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The POSIX TZ rule, passed to the tool as TZ so that its dates match kJan2 and kJan3Noon.
constexpr const char* kZone = "EST5EDT,M3.2.0,M11.1.0";
// 2023-01-02 00:00:00 and 2023-01-03 12:00:00 in that zone.
constexpr long kJan2 = 1672635600;
constexpr long kJan3Noon = 1672765200;

// Holds the shell's exit code (-1 until it is set), its standard output and its standard error.
struct ToolRun {
    int code = -1;
    std::string out, err;
};

class WdlReport : public ::testing::Test {
  protected:
    WdlReport() {
        root_ = dir_ / "root";
        // The tool finds its config under server/cfg and its history months under server/db.
        for (const char* d : {"server/cfg", "server/db", "server/res", "server/ctrl"})
            fs::create_directories(root_ + "/" + d);
        // A root node of type 1 with two items: gate, and a name made of markup characters.
        writeFile(root_ + "/server/cfg/config.wdf",
                  "[1]\nDisplayName=Root\nType=1\nChild=10\nNext=0\n"
                  "[10]\nDisplayName=gate\nType=10\nChild=0\nNext=11\n"
                  "[11]\nDisplayName=<b>Web&\nType=33\nChild=0\nNext=0\n");
        // gate is up from 2 January 00:00 and down from 3 January noon; the other item has a
        // single up line at noon.
        writeFile(root_ + "/server/db/202301.dat",
                  std::to_string(kJan2) + "|10|1|Reply from 10.0.0.1\r\n" +
                      std::to_string(kJan3Noon) + "|10|3|Down for 00h 00m\r\n" +
                      std::to_string(kJan3Noon) + "|11|1|Website available\r\n");
        // The tool reads RootDirectory from this key; WDL_REGISTRY, set below, points at the file.
        writeFile(dir_ / "registry.ini",
                  "[HKEY_LOCAL_MACHINE\\Software\\Orvanta\\Wardline Client]\nRootDirectory=" +
                      root_ + "\n");
        // Readable by anyone, writable by no one but the owner: the cron
        // user below has no write right.
        fs::permissions(dir_.path(), fs::perms(0755));
        for (auto& e : fs::recursive_directory_iterator(dir_.path()))
            fs::permissions(e.path(), e.is_directory() ? fs::perms(0755) : fs::perms(0644));
    }

    // Runs the tool through /bin/sh with each argument in single quotes and standard error sent to
    // err.txt. With asNobody, it goes through setpriv as uid and gid 65534 with no supplementary
    // groups.
    ToolRun Wdlreport(std::vector<std::string> args, bool asNobody = false) {
        std::vector<std::string> argv;
        if (asNobody)
            argv = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
        argv.push_back(binDir() + "/wdlreport");
        argv.insert(argv.end(), args.begin(), args.end());
        ChildProcess p;
        const std::string out = dir_ / "out.txt";
        std::string cmd;
        for (const auto& a : argv)
            cmd += "'" + a + "' ";
        ToolRun r;
        const std::string errFile = dir_ / "err.txt";
        EXPECT_TRUE(p.start({"/bin/sh", "-c", cmd + "2>'" + errFile + "'"},
                            {{"WDL_REGISTRY", dir_ / "registry.ini"}, {"TZ", kZone}}, out));
        r.code = p.wait(std::chrono::seconds(60));
        r.out = readFile(out);
        r.err = readFile(errFile);
        return r;
    }

    // Has the Python script turn the page into JSON, giving its title and each table's attributes
    // and rows as an HTML parser reads them.
    json Parse(const std::string& html) {
        const std::string page = dir_ / "page.htm";
        writeFile(page, html);
        ChildProcess p;
        const std::string out = dir_ / "page.json";
        EXPECT_TRUE(p.start({"/usr/bin/python3", sourceDir() + "/tests/report/read_report.py", page},
                            {}, out));
        EXPECT_EQ(p.wait(std::chrono::seconds(60)), 0);
        return json::parse(readFile(out));
    }

    // Every file below the root with its size, time and bytes.
    std::map<std::string, std::string> Snapshot() {
        std::map<std::string, std::string> s;
        for (auto& e : fs::recursive_directory_iterator(root_)) {
            // lstat reads links themselves. Each entry records the modification time to the
            // nanosecond, plus the bytes of regular files, so any write or touch changes the map.
            struct stat st {};
            ::lstat(e.path().c_str(), &st);
            s[e.path()] = std::to_string(st.st_mtim.tv_sec) + "." +
                          std::to_string(st.st_mtim.tv_nsec) + ":" +
                          (e.is_regular_file() ? readFile(e.path()) : std::string("dir"));
        }
        return s;
    }

    TempDir dir_;
    std::string root_;
};

TEST_F(WdlReport, SummaryAsBrowserReadsItAndTheRootStaysAsItWas) {
    auto before = Snapshot();
    // When the tests run as root, the tool runs as uid 65534, which has no write right on the
    // root.
    ToolRun r = Wdlreport({"--summary", "--from", "2023-01-02", "--to", "2023-01-03"}, isRoot());
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(Snapshot(), before);

    json page = Parse(r.out);
    EXPECT_EQ(page["title"], "Availability Report - Summary");
    ASSERT_EQ(page["tables"].size(), 3u);
    EXPECT_EQ(page["tables"][0]["attrs"]["bgcolor"], "#c4e1ff");
    EXPECT_EQ(page["tables"][0]["rows"][0][0],
              "*** Availability Report - Summary ***\nFrom 01/02/2023 to 01/03/2023");
    const json& rows = page["tables"][1]["rows"];
    EXPECT_EQ(page["tables"][1]["attrs"]["bgcolor"], "#ffffcc");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], json::parse(R"(["Server","Up","Down","Maintenance","On Hold","Unknown"])"));
    // "<b>Web&" sorts before "gate" and shows as text, not markup.
    EXPECT_EQ(rows[1][0], "<b>Web&");
    // The window lasts 48 h less one second. Web is unknown for 36 h until noon, then up for 12 h
    // less one second, which rounds to 12 hrs 0 min.
    EXPECT_EQ(rows[1][1], "12 hrs 0 min\n(25%)");
    EXPECT_EQ(rows[1][5], "36 hrs 0 min\n(75%)");
    EXPECT_EQ(rows[2][0], "gate");
    EXPECT_EQ(rows[2][1], "36 hrs 0 min\n(75%)");
    EXPECT_EQ(rows[2][2], "12 hrs 0 min\n(25%)");
    EXPECT_EQ(page["tables"][2]["rows"][0][0], "Report generated by Orvanta Software.");
}

TEST_F(WdlReport, DetailedIntoAFile) {
    const std::string out = dir_ / "reports/jan.htm";
    fs::create_directories(dir_ / "reports");
    ToolRun r = Wdlreport({"--detailed", "--from", "2023-01-02", "--to", "2023-01-03", "--output", out});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(r.out.empty());
    json page = Parse(readFile(out));
    const json& rows = page["tables"][1]["rows"];
    // A header row plus two periods for each of the two items.
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0], json::parse(R"(["Server","From","To","Result","Duration"])"));
    EXPECT_EQ(rows[1], json::parse(R"(["<b>Web&","01/02/2023\n00:00:00","01/03/2023\n12:00:00","Unknown","36 hrs 0 min"])"));
    // An item's second row leaves its name cell empty, which the parser reads as a line break.
    EXPECT_EQ(rows[4], json::parse(R"(["\n","01/03/2023\n12:00:00","01/03/2023\n23:59:59","Down","12 hrs 0 min"])"));
    EXPECT_EQ(fs::status(out).permissions() & fs::perms::all, fs::perms(0644));
}

TEST_F(WdlReport, ErrorsAndUsage) {
    struct {
        std::vector<std::string> args;
        int code;
        const char* says;
    } cases[] = {
        {{}, 2, "Usage: wdlreport"},
        {{"--summary", "--from", "2023-02-30", "--to", "2023-03-01"}, 2, "not a date: 2023-02-30"},
        {{"--summary", "--from", "2023-01-01"}, 2, "Usage:"},
        {{"--kind", "weekly", "--last-month"}, 2, "Unknown report, report cannot be generated"},
        {{"--summary", "--last-month", "--root", "/nonexistent-wdl-root"}, 1,
         "wdlreport: /nonexistent-wdl-root: No such file or directory"},
        {{"--summary", "--last-month", "--output", "/nonexistent-wdl-dir/r.htm"}, 1,
         "wdlreport: /nonexistent-wdl-dir/r.htm: No such file or directory"},
        {{"--help"}, 0, ""},
    };
    for (const auto& c : cases) {
        ToolRun r = Wdlreport(c.args);
        std::string all;
        for (const auto& a : c.args)
            all += a + " ";
        EXPECT_EQ(r.code, c.code) << all << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << all << r.err;
    }
}

} // namespace
} // namespace wdl::test
