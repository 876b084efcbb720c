// The real wdlsrvc on damaged installations: each case either refuses to
// start (exit 1) with one record naming the file and the reason, well inside
// the start-up wait, or runs and says once what it cannot do.
//
// The service runs in a network namespace of its own with only its loopback
// up. Cases about rights run it as root without the capabilities that let
// root past file modes (or without CAP_NET_RAW), through setpriv.
#include "tests/e2e/installation.h"
#include "tests/support/harness.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace wdl {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Start-up waits up to 9 s between status reports; a refusal comes well
// before that.
constexpr auto kDecideWithin = 9s;

// Counts occurrences of `what` in `text`, resuming the search one character past each hit, so
// matches may overlap: "aa" in "aaa" counts 2.
size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// Refuses expects exit 1 quickly and no "Status: Running"; Runs waits for "Status: Running", then
// stops the service with SIGTERM and expects exit 0.
enum class Outcome { Refuses, Runs };

struct StartCase {
    const char* name;
    // Damages the installation (root path, registry file path).
    std::function<void(const std::string& root, const std::string& registry)> damage;
    // Names are given without a prefix; Run joins them as "-a,-b" for setpriv.
    std::vector<std::string> dropCaps; // capabilities the service runs without
    Outcome outcome;
    std::vector<std::string> record; // pieces of the one record expected
    const char* event;               // "Event 0x...", the record's identifier
};

class ServiceStartup : public ::testing::Test {
  protected:
    // Each case needs root, unshare and ip (WhyServiceCannotRun) plus setpriv, even when it drops
    // no capabilities.
    void SetUp() override {
        if (auto why = test::WhyServiceCannotRun(); !why.empty()) GTEST_SKIP() << why;
        if (test::findProgram("setpriv").empty()) GTEST_SKIP() << "setpriv is not installed";
    }

    // A fresh installation: root with every folder, a tree of just the Root.
    void Install(const std::string& root, const std::string& registry) {
        test::LayOutInstallation(root, registry);
        // The tree file holds only node 1 with Type=1, in the CR LF lines the store writes.
        test::writeFile(root + "/server/cfg/config.wdf", "[1]\r\nDisplayName=Root\r\nType=1\r\n");
    }

    // Runs the case; returns the service's output.
    std::string Run(const StartCase& c) {
        // Each run gets its own temporary directory, so one case's damage never reaches the next
        // case.
        test::TempDir dir("wdlstart");
        const std::string root = dir / "root";
        const std::string registry = dir / "registry.ini";
        const std::string out = dir / "out.txt";
        fs::create_directories(root);
        Install(root, registry);
        // Damage comes after the fresh install, so it can remove or alter anything laid out there;
        // an ASSERT inside a damage lambda ends only that lambda, not the test.
        c.damage(root, registry);
        std::string wrapper;
        // For example, {"dac_override", "dac_read_search"} gives "-dac_override,-dac_read_search",
        // which is dropped from both the inheritable and the bounding set.
        if (!c.dropCaps.empty()) {
            std::string caps;
            for (const auto& cap : c.dropCaps)
                caps += (caps.empty() ? "-" : ",-") + cap;
            wrapper = "setpriv --inh-caps=" + caps + " --bounding-set=" + caps + " ";
        }
        // The exec replaces the shell, so the exit status that wait reports is the service's own,
        // not the shell's.
        const std::string script = "PATH=$PATH:/usr/sbin:/sbin; ip link set lo up && exec " +
                                   wrapper + "'" + test::binDir() + "/wdlsrvc' --foreground";
        test::ChildProcess service;
        // The clock starts before start(), so the time limits below include setting up the
        // namespace.
        const auto begin = std::chrono::steady_clock::now();
        EXPECT_TRUE(service.start({"unshare", "--net", "sh", "-c", script},
                                  {{"WDL_REGISTRY", registry}, {"NOTIFY_SOCKET", ""}}, out));
        if (c.outcome == Outcome::Refuses) {
            EXPECT_EQ(service.wait(60s), 1) << test::readFile(out);
            EXPECT_LT(std::chrono::steady_clock::now() - begin, kDecideWithin);
            EXPECT_EQ(Count(test::readFile(out), "Status: Running"), 0u);
        } else {
            EXPECT_TRUE(test::waitUntil(
                [&] { return test::readFile(out).find("Status: Running") != std::string::npos; },
                60s))
                << test::readFile(out);
            // A service that runs is allowed 5 s more than a refusal before it must report
            // running.
            EXPECT_LT(std::chrono::steady_clock::now() - begin, kDecideWithin + 5s);
            service.signal(SIGTERM);
            EXPECT_EQ(service.wait(60s), 0) << test::readFile(out);
        }
        std::string output = test::readFile(out);
        // The hook sees the installation before the TempDir at the top of Run goes out of scope.
        if (check) check(root, output);
        return output;
    }

    // Set by a test before Run; when empty, Run makes no extra checks.
    std::function<void(const std::string& root, const std::string& output)> check;
};

TEST_F(ServiceStartup, BadFilesTable) {
    // Without these capabilities root is held to file modes, so the chmod-based cases really deny
    // access.
    const std::vector<std::string> noDac = {"dac_override", "dac_read_search"};
    const StartCase cases[] = {
        {"tree file unreadable",
         [](const std::string& root, const std::string&) {
             ::chmod((root + "/server/cfg/config.wdf").c_str(), 0);
         },
         noDac,
         Outcome::Refuses,
         {"server/cfg/config.wdf cannot be read: Permission denied"},
         "Event 0xC0000005"},
        {"tree file is a directory",
         [](const std::string& root, const std::string&) {
             fs::remove(root + "/server/cfg/config.wdf");
             fs::create_directory(root + "/server/cfg/config.wdf");
         },
         {},
         Outcome::Refuses,
         {"server/cfg/config.wdf is a directory"},
         "Event 0xC0000005"},
        {"tree file is a FIFO",
         [](const std::string& root, const std::string&) {
             fs::remove(root + "/server/cfg/config.wdf");
             ASSERT_EQ(::mkfifo((root + "/server/cfg/config.wdf").c_str(), 0644), 0);
         },
         {},
         Outcome::Refuses,
         {"server/cfg/config.wdf is not a regular file (a FIFO)"},
         "Event 0xC0000005"},
        {"registry file missing",
         [](const std::string&, const std::string& registry) { fs::remove(registry); },
         {},
         Outcome::Refuses,
         {"RootDirectory is not set", "registry.ini cannot be read: No such file or directory"},
         "Event 0xC0000005"},
        {"registry file unreadable",
         [](const std::string&, const std::string& registry) { ::chmod(registry.c_str(), 0); },
         noDac,
         Outcome::Refuses,
         {"registry.ini cannot be read: Permission denied"},
         "Event 0xC0000005"},
        {"root folder cannot be made",
         [](const std::string& root, const std::string&) {
             // With ctrl and scripts gone and server made read-only, the service has to create a
             // folder it cannot create.
             fs::remove_all(root + "/server/ctrl");
             fs::remove_all(root + "/server/scripts");
             ::chmod((root + "/server").c_str(), 0555);
         },
         noDac,
         Outcome::Refuses,
         {"server/ctrl is missing and cannot be made: Permission denied"},
         "Event 0xC0000005"},
        {"no raw socket privilege",
         [](const std::string&, const std::string&) {},
         {"net_raw"},
         Outcome::Runs,
         {"CAP_NET_RAW", "AmbientCapabilities=CAP_NET_RAW"},
         "Event 0x80000009"},
        {"log folder taken by a file",
         [](const std::string& root, const std::string&) {
             fs::remove_all(root + "/server/logs");
             test::writeFile(root + "/server/logs", "not a folder");
         },
         {},
         Outcome::Runs,
         {"CReportFileLog", "server/logs: Not a directory"},
         "Event 0x80000008"},
    };
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The table's cases check only the output, so any hook is cleared for each case.
        check = nullptr;
        std::string output = Run(c);
        // Exactly one record of the kind, holding every piece.
        EXPECT_EQ(Count(output, c.event), 1u) << output;
        // The record is the text from the event up to the next newline; if the event is missing,
        // the record is empty and every piece check fails with the full output.
        const size_t at = output.find(c.event);
        const std::string record =
            at == std::string::npos ? "" : output.substr(at, output.find('\n', at) - at);
        for (const std::string& piece : c.record)
            EXPECT_NE(record.find(piece), std::string::npos) << piece << "\n" << output;
    }
}

TEST_F(ServiceStartup, MissingFoldersAreMadeLikeTheRoot) {
    // Every folder, including "saved configurations", which the fresh install never lays out, must
    // come back as a directory with mode 0750 and owner 4242:4343, the values the damage gives the
    // root.
    check = [](const std::string& root, const std::string&) {
        for (const char* d :
             {"server", "server/cfg", "server/res", "server/db", "server/ctrl", "server/logs",
              "server/scripts/monitor", "server/scripts/action", "server/saved configurations"}) {
            struct stat st {};
            ASSERT_EQ(::stat((root + "/" + d).c_str(), &st), 0) << d;
            EXPECT_TRUE(S_ISDIR(st.st_mode)) << d;
            EXPECT_EQ(st.st_mode & 07777, 0750u) << d;
            EXPECT_EQ(st.st_uid, 4242u) << d;
            EXPECT_EQ(st.st_gid, 4343u) << d;
        }
    };
    StartCase c{"root without its folders",
                [](const std::string& root, const std::string&) {
                    // Removing server removes every data folder, so the service must create them
                    // all.
                    fs::remove_all(root + "/server");
                    ::chmod(root.c_str(), 0750);
                    ASSERT_EQ(::chown(root.c_str(), 4242, 4343), 0);
                },
                {},
                Outcome::Runs,
                {},
                ""};
    std::string output = Run(c);
    // Each refusal in the table logs an event beginning "Event 0xC", so none may appear when the
    // service only had to create folders.
    EXPECT_EQ(Count(output, "Event 0xC"), 0u) << output;
}

} // namespace
} // namespace wdl
