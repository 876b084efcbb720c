// The shipped monitor scripts, each function run through a real copy of the
// script host (vbscript_probe). What they read of this computer is replaced
// inside a private mount namespace (/sys/block, /etc/group, the home with
// ssh's keys); printers, mail and the remote host are private cupsd,
// aiosmtpd and sshd instances on loopback ports.
#include "tests/support/harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <pwd.h>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace wdl {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Scripts are read from the source tree, so the tests check the files as they will be shipped.
std::string ScriptDir() {
    return test::sourceDir() + "/packaging/scripts/monitor";
}

// Wraps s in single quotes for sh and turns each embedded quote into '\'' (close, escaped quote,
// reopen). For example, a'b becomes 'a'\''b'. Probe passes each mount path, environment entry and
// argument through it.
std::string Quote(const std::string& s) {
    std::string out = "'";
    for (char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// A VBScript string literal, as the console stores a preset's field.
std::string Lit(const std::string& s) {
    // For example, sshd becomes "sshd". The script host receives each argument as an expression,
    // so a plain word would not arrive as text.
    return "\"" + s + "\"";
}

// One probe run: the script file relative to ScriptDir(), the function, at most five arguments
// (vbscript_probe refuses more), bind mounts and extra environment variables.
struct Call {
    std::string file, function;
    std::vector<std::string> args;
    // Bind mounts (source, target) made in the probe's own namespace.
    std::vector<std::pair<std::string, std::string>> mounts = {};
    std::map<std::string, std::string> env = {};
};

// code stays -1 when the probe failed or printed no tab. Such runs therefore never match the
// expected codes 0 or 1 used by the cases.
struct Outcome {
    int code = -1;
    std::string text;
};

// One table row for Check. When prefix is set, text only needs to match the start of the output.
struct Expect {
    const char* name;
    Call run;
    int code;
    std::string text; // the whole text, or its start when `prefix`
    bool prefix = false;
};

// A copy of sleep serves as a long-lived process whose name the test chooses. The check covers
// both usual locations of the binary.
std::string FindSleep() {
    return fs::exists("/usr/bin/sleep") ? "/usr/bin/sleep" : "/bin/sleep";
}

// A server in a mount namespace of its own, with a private /run (sshd and
// cupsd want directories there).
bool StartServer(test::ChildProcess& child, const std::string& command, const std::string& log) {
    // --make-rprivate keeps the tmpfs mounted on /run from showing outside this namespace. exec
    // replaces the shell, so the started process becomes the server itself.
    return child.start({"unshare", "-m", "sh", "-c",
                        "mount --make-rprivate / && mount -t tmpfs tmpfs /run && "
                        "mkdir -p /run/sshd /run/cups && exec " +
                            command},
                       {}, log);
}

class Presets : public ::testing::Test {
  protected:
    void SetUp() override {
        // Root is needed because every probe and server runs under unshare -m and bind-mounts over
        // system paths.
        if (!test::isRoot()) GTEST_SKIP() << "needs root for mount namespaces";
        if (test::binDir().empty()) GTEST_SKIP() << "WDL_BIN_DIR is not set";
    }

    // Builds one shell line that runs in a fresh mount namespace. It makes mounts private, binds
    // each (from, to) pair, then execs env with the extra variables into vbscript_probe. The probe
    // receives the library directory, the script path, the function and the arguments. Output and
    // errors both go to probe.txt.
    Outcome Probe(const Call& r) {
        std::string inner = "mount --make-rprivate / &&";
        for (const auto& [from, to] : r.mounts)
            inner += " mount --bind " + Quote(from) + " " + Quote(to) + " &&";
        inner += " exec env";
        for (const auto& [k, v] : r.env)
            inner += " " + Quote(k + "=" + v);
        inner += " " + Quote(test::binDir() + "/../tests/vbscript_probe") + " " +
                 Quote(test::binDir()) + " " + Quote(ScriptDir() + "/" + r.file) + " " +
                 Quote(r.function);
        for (const auto& a : r.args)
            inner += " " + Quote(a);
        const std::string out = dir_ / "probe.txt";
        // timeout ends a hung probe after 120 s. Its non-zero status then takes the "probe failed"
        // path below.
        std::string command =
            "timeout 120 unshare -m sh -c " + Quote(inner) + " > " + Quote(out) + " 2>&1";
        Outcome o;
        // Any non-zero status, from the shell, the mounts or the probe, leaves code at -1 and
        // prefixes the captured output.
        if (std::system(command.c_str()) != 0) {
            o.text = "probe failed: " + test::readFile(out);
            return o;
        }
        std::string line = test::readFile(out);
        while (!line.empty() && line.back() == '\n')
            line.pop_back();
        // The probe prints "<code>\t<text>\n". After trailing newlines are stripped, the part
        // before the first tab is the code. For example, "1\tAll 3 disks OK" gives code 1 and text
        // "All 3 disks OK".
        size_t tab = line.find('\t');
        // Without a tab the output is not a result line. It is kept whole as the text, and the
        // code stays -1.
        if (tab == std::string::npos) {
            o.text = line;
            return o;
        }
        o.code = std::atoi(line.substr(0, tab).c_str());
        o.text = line.substr(tab + 1);
        return o;
    }

    // With prefix, rfind(text, 0) == 0 checks that the output starts with text. This is used for
    // outputs whose end is not fixed.
    void Check(const std::vector<Expect>& cases) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            Outcome o = Probe(c.run);
            EXPECT_EQ(o.code, c.code) << o.text;
            if (c.prefix)
                EXPECT_EQ(o.text.rfind(c.text, 0), 0u) << o.text;
            else
                EXPECT_EQ(o.text, c.text);
        }
    }

    // Scratch directory per test, holding probe.txt and every file a test prepares.
    test::TempDir dir_{"wdlpresets"};
};

TEST_F(Presets, SampleFunctions) {
    const char* names[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                           "Thursday", "Friday", "Saturday"};
    // The expected verdict comes from the same local clock the script reads, so the case holds on
    // any weekday. tm_wday 0 and 6 are Sunday and Saturday, matching names[].
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const bool weekend = local.tm_wday == 0 || local.tm_wday == 6;
    Check({
        {"IsWeekend matches today",
         {"Sample.vbs", "IsWeekend", {}},
         weekend ? 1 : 0,
         std::string("Today is ") + names[local.tm_wday]},
        {"the dialog's default function",
         {"Sample.vbs", "OrvWatch", {}},
         1,
         "Function OrvWatch returned TRUE"},
    });
}

// Every shipped file compiles, refuses arguments that could become options
// or commands before it runs anything, and defines its functions the way the
// console finds them (a line holding "function" and the name, any case).
TEST_F(Presets, ArgumentsAreCheckedFirst) {
    // Any ssh started would leave its mark.
    const std::string fakeBin = dir_ / "bin";
    // The fake ssh comes first in PATH, so any script that gets as far as starting ssh creates the
    // mark file. Exit 255 is the status ssh itself uses for its own errors.
    fs::create_directories(fakeBin);
    const std::string mark = dir_ / "started";
    test::writeFile(fakeBin + "/ssh", "#!/bin/sh\ntouch " + Quote(mark) + "\nexit 255\n");
    // owner_all gives the fake the execute bit it needs to be run from PATH.
    fs::permissions(fakeBin + "/ssh", fs::perms::owner_all);
    // PATH falls back to /usr/bin when unset, so a null getenv result is never turned into a
    // string.
    const std::map<std::string, std::string> env = {
        {"PATH", fakeBin + ":" + std::string(getenv("PATH") ? getenv("PATH") : "/usr/bin")}};
    // Each rejected argument must give code 0 and an "Invalid ..." text naming the offending
    // value.
    Check({
        {"process on an option",
         {"Os.vbs", "CheckProcess", {Lit("-oProxyCommand=x"), Lit("sshd")}, {}, env},
         0,
         "Invalid server: -oProxyCommand=x"},
        {"process name as an option",
         {"Os.vbs", "CheckProcess", {Lit(""), Lit("-e")}, {}, env},
         0,
         "Invalid process: -e"},
        {"disks on a command",
         {"Hardware.vbs", "CheckDisks", {Lit("a;reboot")}, {}, env},
         0,
         "Invalid server: a;reboot"},
        {"printer server with a blank",
         {"Hardware.vbs", "CheckPrinter", {Lit("a b"), Lit("p")}, {}, env},
         0,
         "Invalid print server: a b"},
        {"printer with a slash",
         {"Hardware.vbs", "CheckPrinter", {Lit(""), Lit("../p")}, {}, env},
         0,
         "Invalid printer: ../p"},
        {"mail server as an option",
         {"Exchange.vbs", "CheckExchange", {Lit("-x")}, {}, env},
         0,
         "Invalid server: -x"},
        {"mail server port that is no number",
         {"Exchange.vbs", "CheckExchange", {Lit("m:smtp")}, {}, env},
         0,
         "Invalid server: m:smtp"},
        {"domain with a quote",
         {"Ads.vbs", "VerifyGroupMembers", {Lit("a'b"), Lit("g"), Lit("x")}, {}, env},
         0,
         "Invalid domain: a'b"},
        {"group as an option",
         {"Ads.vbs", "VerifyGroupMembers", {Lit(""), Lit("-s"), Lit("x")}, {}, env},
         0,
         "Invalid group: -s"},
    });
    // No case may have started ssh, including the CheckProcess cases that name a server.
    EXPECT_FALSE(fs::exists(mark));

    // Each shipped function with the file that must define it.
    const std::pair<const char*, const char*> named[] = {
        {"Sample.vbs", "IsWeekend"},       {"Sample.vbs", "OrvWatch"},
        {"Os.vbs", "CheckProcess"},        {"Hardware.vbs", "CheckDisks"},
        {"Hardware.vbs", "CheckPrinter"},  {"Exchange.vbs", "CheckExchange"},
        {"Ads.vbs", "VerifyGroupMembers"},
    };
    // Script and name are both lowered, so case differences do not matter. A line qualifies when
    // it holds both "function" and the name anywhere; for example, "FUNCTION CheckDisks(server)"
    // matches CheckDisks.
    for (const auto& [file, function] : named) {
        std::ifstream in(ScriptDir() + "/" + file);
        ASSERT_TRUE(in) << file;
        std::string want = function;
        std::transform(want.begin(), want.end(), want.begin(), ::tolower);
        bool found = false;
        for (std::string line; std::getline(in, line);) {
            std::transform(line.begin(), line.end(), line.begin(), ::tolower);
            // found stays true once set, so later lines of the file cannot clear it.
            found = found || (line.find("function") != std::string::npos &&
                              line.find(want) != std::string::npos);
        }
        EXPECT_TRUE(found) << file << " " << function;
    }
}

TEST_F(Presets, CheckProcess) {
    const std::string program = dir_ / "wdlprobe";
    // The copied sleep is named wdlprobe, a process name that only this test uses.
    fs::copy_file(FindSleep(), program);
    // Two instances, so the count in the expected text is 2. Each sleeps 120 s, so both are still
    // running during the cases.
    test::ChildProcess one, two;
    ASSERT_TRUE(one.start({program, "120"}));
    ASSERT_TRUE(two.start({program, "120"}));
    // "localhost" and "." must both mean this computer. An upper-case name with ".exe" still
    // matches wdlprobe, and the text echoes the name exactly as given.
    Check({
        {"two instances",
         {"Os.vbs", "CheckProcess", {Lit(""), Lit("wdlprobe")}},
         1,
         "Process wdlprobe is running (2 instances)"},
        {"with the extension the console asks for",
         {"Os.vbs", "CheckProcess", {Lit("localhost"), Lit("WDLPROBE.exe")}},
         1,
         "Process WDLPROBE.exe is running (2 instances)"},
        {"not running",
         {"Os.vbs", "CheckProcess", {Lit("."), Lit("wdlnosuchprocess")}},
         0,
         "Process wdlnosuchprocess is not running"},
    });
}

TEST_F(Presets, CheckDisks) {
    // Builds a fake /sys/block tree under dir_/name from (relative path, content) pairs, creating
    // parent directories first. It always adds an empty loop0, which has neither device state nor
    // md and must not be counted.
    auto blockDir = [&](const std::string& name,
                        std::vector<std::pair<std::string, std::string>> files) {
        const std::string root = dir_ / name;
        for (const auto& [rel, content] : files) {
            fs::create_directories(fs::path(root + "/" + rel).parent_path());
            test::writeFile(root + "/" + rel, content);
        }
        fs::create_directories(root + "/loop0"); // no device state: not a disk
        return root;
    };
    // good has sda and sdb running and md0 with 0 degraded, counted as 3 disks (loop0 is left
    // out). bad has sdb offline and md0 missing one member.
    const std::string good = blockDir("good", {{"sda/device/state", "running\n"},
                                               {"sdb/device/state", "running\n"},
                                               {"md0/md/degraded", "0\n"}});
    const std::string bad = blockDir("bad", {{"sda/device/state", "running\n"},
                                             {"sdb/device/state", "offline\n"},
                                             {"md0/md/degraded", "1\n"}});
    // Each case mounts its tree over /sys/block inside the probe's namespace only, so other
    // processes keep the real one.
    Check({
        {"all running",
         {"Hardware.vbs", "CheckDisks", {Lit("")}, {{good, "/sys/block"}}},
         1,
         "All 3 disks OK"},
        {"offline and degraded",
         {"Hardware.vbs", "CheckDisks", {Lit("localhost")}, {{bad, "/sys/block"}}},
         0,
         "sdb: offline; md0: degraded (1 missing)"},
    });
}

TEST_F(Presets, VerifyGroupMembers) {
    const std::string group = dir_ / "group";
    // wdlops has members alice and Bob, and wdlnone exists with no members. Bob's capital letter
    // tests case-insensitive matching.
    test::writeFile(group, "root:x:0:\nwdlops:x:990:alice,Bob\nwdlnone:x:991:\n");
    const std::vector<std::pair<std::string, std::string>> mounts = {{group, "/etc/group"}};
    // Builds a VerifyGroupMembers call with the fake group file mounted over /etc/group.
    auto verify = [&](const std::string& domain, const std::string& name,
                      const std::string& members) {
        return Call{
            "Ads.vbs", "VerifyGroupMembers", {Lit(domain), Lit(name), Lit(members)}, mounts};
    };
    // Allowed names match regardless of case and regardless of a domain prefix (CORP\bob) or
    // suffix (alice@corp), so Bob is allowed in the first two cases. With only alice allowed, Bob
    // is reported. A missing group gives its own text.
    Check({
        {"allowed members only", verify(".", "wdlops", "alice, CORP\\bob"), 1,
         "wdlops: 2 members, all allowed"},
        {"a domain group found under its plain name", verify("CORP", "wdlops", "alice@corp,bob"), 1,
         "wdlops: 2 members, all allowed"},
        {"an extra member", verify("", "wdlops", "alice"), 0, "Not allowed in wdlops: Bob"},
        {"no such group", verify("", "wdlnosuch", "alice"), 0, "Group wdlnosuch not found"},
    });
}

TEST_F(Presets, CheckExchange) {
    const std::string python = "/usr/bin/python3";
    // Without the aiosmtpd module the test is skipped rather than failed.
    if (std::system((python + " -c 'import aiosmtpd' 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "python3-aiosmtpd is not installed";
    const int port = test::freePort();
    test::ChildProcess smtp;
    // -n keeps aiosmtpd from trying to change user, and -l binds it to the chosen loopback port.
    ASSERT_TRUE(
        smtp.start({python, "-m", "aiosmtpd", "-n", "-l", "127.0.0.1:" + std::to_string(port)}));
    // Waiting for the port keeps the first probe from racing the server's startup.
    ASSERT_TRUE(test::waitForPort(port));
    // Nothing is started on this second free port, so connecting there is refused.
    const int refused = test::freePort();
    Check({
        {"greeting and EHLO",
         {"Exchange.vbs", "CheckExchange", {Lit("127.0.0.1:" + std::to_string(port))}},
         1,
         "220 ",
         true},
        {"refused",
         {"Exchange.vbs", "CheckExchange", {Lit("127.0.0.1:" + std::to_string(refused))}},
         0,
         "Cannot connect to 127.0.0.1:" + std::to_string(refused) + " (error 10061)"},
    });
}

TEST_F(Presets, CheckPrinter) {
    if (test::findProgram("cupsd").empty() || test::findProgram("lpstat").empty())
        GTEST_SKIP() << "cups-daemon and cups-client are not installed";
    const std::string cups = dir_ / "cups";
    // The empty string creates the cups directory itself. The others are subdirectories for
    // cupsd's files.
    for (const char* d : {"", "/spool", "/tmp", "/cache", "/state", "/log", "/ppd"})
        fs::create_directories(cups + d);
    const int port = test::freePort();
    // Listens only on the chosen loopback port, with browsing off and every client allowed without
    // authentication.
    test::writeFile(cups + "/cupsd.conf", "Listen 127.0.0.1:" + std::to_string(port) +
                                              "\nBrowsing No\nDefaultAuthType None\n"
                                              "<Location />\n  Order allow,deny\n  Allow all\n"
                                              "</Location>\n");
    test::writeFile(cups + "/cups-files.conf",
                    "ServerRoot " + cups + "\nRequestRoot " + cups + "/spool\nTempDir " + cups +
                        "/tmp\nCacheDir " + cups + "/cache\nStateDir " + cups +
                        "/state\nAccessLog " + cups + "/log/access_log\nErrorLog " + cups +
                        "/log/error_log\nPageLog " + cups + "/log/page_log\nFileDevice Yes\n");
    // Two queues: lab1 idle and lab2 stopped with the message "Paper jam". Both accept jobs.
    test::writeFile(cups + "/printers.conf",
                    "<Printer lab1>\nDeviceURI file:///dev/null\nState Idle\nAccepting Yes\n"
                    "</Printer>\n<Printer lab2>\nDeviceURI file:///dev/null\nState Stopped\n"
                    "StateMessage Paper jam\nAccepting Yes\n</Printer>\n");
    test::ChildProcess cupsd;
    // cupsd runs in its own mount namespace with a private /run. -f keeps it in the foreground
    // under the ChildProcess.
    ASSERT_TRUE(StartServer(cupsd,
                            "cupsd -f -c " + Quote(cups + "/cupsd.conf") + " -s " +
                                Quote(cups + "/cups-files.conf"),
                            dir_ / "cupsd.txt"));
    ASSERT_TRUE(test::waitForPort(port)) << test::readFile(dir_ / "cupsd.txt");
    const std::string server = Lit("127.0.0.1:" + std::to_string(port));
    // No scheduler listens on this free port, which the script must report as not running.
    const std::string stopped = Lit("127.0.0.1:" + std::to_string(test::freePort()));
    // The lpstat texts go on past the fixed wording, so those cases compare only their start.
    Check({
        {"idle",
         {"Hardware.vbs", "CheckPrinter", {server, Lit("lab1")}},
         1,
         "printer lab1 is idle.",
         true},
        {"stopped with a reason",
         {"Hardware.vbs", "CheckPrinter", {server, Lit("lab2")}},
         0,
         "printer lab2 disabled since ",
         true},
        {"unknown printer",
         {"Hardware.vbs", "CheckPrinter", {server, Lit("lab9")}},
         0,
         "lpstat: Invalid destination name in list",
         true},
        {"scheduler stopped",
         {"Hardware.vbs", "CheckPrinter", {stopped, Lit("lab1")}},
         0,
         "scheduler is not running"},
    });
    // The stop message follows the variable part of lpstat's text, so it is searched for
    // separately instead of being part of the prefix.
    Outcome jam = Probe({"Hardware.vbs", "CheckPrinter", {server, Lit("lab2")}});
    EXPECT_NE(jam.text.find("Paper jam"), std::string::npos) << jam.text;
}

TEST_F(Presets, CheckProcessOverSsh) {
    if (test::findProgram("sshd").empty() || test::findProgram("ssh").empty())
        GTEST_SKIP() << "openssh-server and openssh-client are not installed";
    // ssh reads ~/.ssh under the running user's real home. Each probe binds the prepared user
    // directory over that home.
    const passwd* pw = ::getpwuid(::getuid());
    ASSERT_NE(pw, nullptr);
    const std::string home = pw->pw_dir;
    const std::string srv = dir_ / "sshd", user = dir_ / "home";
    fs::create_directories(srv);
    fs::create_directories(user + "/.ssh");
    // -N '' creates keys without a passphrase, so ssh can use them without prompting.
    auto keygen = [](const std::string& file) {
        return std::system(("ssh-keygen -q -t ed25519 -N '' -f " + Quote(file)).c_str()) == 0;
    };
    ASSERT_TRUE(keygen(srv + "/host_key"));
    ASSERT_TRUE(keygen(user + "/.ssh/id_ed25519"));
    const int port = test::freePort();
    // The user's new public key is the only authorized key.
    test::writeFile(srv + "/authorized_keys", test::readFile(user + "/.ssh/id_ed25519.pub"));
    // UsePAM no and StrictModes no let sshd accept keys from this temporary tree as created.
    // PermitRootLogin yes is needed because the test runs as root.
    test::writeFile(srv + "/sshd_config",
                    "ListenAddress 127.0.0.1\nPort " + std::to_string(port) + "\nHostKey " + srv +
                        "/host_key\nAuthorizedKeysFile " + srv + "/authorized_keys\nPidFile " +
                        srv + "/sshd.pid\nUsePAM no\nStrictModes no\nPermitRootLogin yes\n");
    // known_hosts pins the host key under ssh's [host]:port form for a non-default port, so
    // StrictHostKeyChecking yes passes without a prompt.
    test::writeFile(user + "/.ssh/known_hosts", "[127.0.0.1]:" + std::to_string(port) + " " +
                                                    test::readFile(srv + "/host_key.pub"));
    // The alias wdlpeer is the server name the script receives. ssh resolves it to the loopback
    // port and the current user.
    test::writeFile(user + "/.ssh/config", "Host wdlpeer\n  HostName 127.0.0.1\n  Port " +
                                               std::to_string(port) + "\n  User " + pw->pw_name +
                                               "\n  StrictHostKeyChecking yes\n");
    // owner_all leaves .ssh at 0700.
    fs::permissions(user + "/.ssh", fs::perms::owner_all);

    const std::string program = dir_ / "wdlprobe";
    fs::copy_file(FindSleep(), program);
    test::ChildProcess target, sshd;
    // A single wdlprobe instance, so the expected count is 1 and the text uses the singular
    // "instance".
    ASSERT_TRUE(target.start({program, "120"}));
    ASSERT_TRUE(StartServer(
        sshd, Quote(test::findProgram("sshd")) + " -D -e -f " + Quote(srv + "/sshd_config"),
        dir_ / "sshd.txt"));
    ASSERT_TRUE(test::waitForPort(port)) << test::readFile(dir_ / "sshd.txt");
    const std::vector<std::pair<std::string, std::string>> mounts = {{user, home}};
    Check({
        {"running on the peer",
         {"Os.vbs", "CheckProcess", {Lit("wdlpeer"), Lit("wdlprobe.exe")}, mounts},
         1,
         "Process wdlprobe.exe is running (1 instance)"},
        {"not running on the peer",
         {"Os.vbs", "CheckProcess", {Lit("wdlpeer"), Lit("wdlnosuchprocess")}, mounts},
         0,
         "Process wdlnosuchprocess is not running on wdlpeer"},
    });
    // With sshd stopped, ssh's own connection error must come back as the text, with code 0.
    sshd.stop();
    Outcome down = Probe({"Os.vbs", "CheckProcess", {Lit("wdlpeer"), Lit("wdlprobe")}, mounts});
    EXPECT_EQ(down.code, 0);
    EXPECT_EQ(down.text.rfind("ssh: connect to host 127.0.0.1 port ", 0), 0u) << down.text;
}

} // namespace
} // namespace wdl
