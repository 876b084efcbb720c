#include "tests/checks/samba_server.h"

#include "platform/smb_client.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sched.h>

// libsmbclient keeps its log file name once per context it makes and never
// frees it, so the client keeps its contexts for reuse; what those hold at
// exit is not freed either. Neither grows with the number of checks (the
// same test repeated leaves the same bytes behind). Every test program that
// talks to smbd links this file, so they share the suppressions.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:debug_set_logfile\nleak:libsmbclient.so\n";
}

namespace wdl::test {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

bool EnterPrivateNetwork(std::string& reason) {
    if (!isRoot()) {
        reason = "a network namespace needs root";
        return false;
    }
    if (unshare(CLONE_NEWNET) != 0) {
        reason = "no network namespace could be made";
        return false;
    }
    if (std::system("PATH=$PATH:/usr/sbin:/sbin; ip link set lo up") != 0) {
        reason = "the namespace's loopback could not be brought up";
        return false;
    }
    return true;
}

SambaServer::SambaServer() : dir_(std::make_unique<TempDir>("wdlsmb")) {}

SambaServer::~SambaServer() {
    smbd_.stop();
    // samba-dcerpcd detaches and outlives smbd.
    std::ifstream pid(Dir() + "/pid/samba-dcerpcd.pid");
    long n = 0;
    if (pid >> n && n > 1) ::kill(pid_t(n), SIGTERM);
}

bool SambaServer::Start() {
    if (!fs::exists("/usr/sbin/smbd") || !fs::exists("/usr/bin/smbpasswd")) {
        reason_ = "samba is not installed";
        missing_ = true;
        return false;
    }
    const std::string d = Dir();
    // Guests are "nobody": they must be able to reach the shares.
    fs::permissions(d, fs::perms(0755));
    for (const char* sub : {"private", "lock", "state", "cache", "pid", "ncalrpc", "c", "files"})
        fs::create_directories(d + "/" + sub);
    SetDfree(2048, 1024);
    writeFile(d + "/dfree.sh",
              "#!/bin/sh\necho call >> '" + d + "/dfree.log'\ncat '" + d + "/dfree.txt'\n");
    // The dfree command runs as the connected user, a guest too.
    writeFile(d + "/dfree.log", "");
    fs::permissions(d + "/dfree.sh", fs::perms(0755));
    fs::permissions(d + "/dfree.log", fs::perms(0666));
    writeFile(d + "/shutdown.sh", "#!/bin/sh\necho \"$*\" >> '" + d + "/shutdown.log'\n");
    fs::permissions(d + "/shutdown.sh", fs::perms(0755));
    const std::string conf =
        "[global]\n"
        "interfaces = 127.0.0.2/8\nbind interfaces only = yes\nsmb ports = 445\n"
        "server role = standalone server\nworkgroup = WARDTEST\n"
        "passdb backend = tdbsam:" +
        d + "/private/passdb.tdb\nprivate dir = " + d + "/private\nlock directory = " + d +
        "/lock\nstate directory = " + d + "/state\ncache directory = " + d +
        "/cache\npid directory = " + d + "/pid\nncalrpc dir = " + d + "/ncalrpc\nlog file = " + d +
        "/log.%m\n"
        // The spooler is one of the services smbd serves over svcctl.
        "load printers = no\ndisable spoolss = no\n"
        "map to guest = bad user\nguest account = nobody\ndfree cache time = 0\n"
        "shutdown script = " +
        d +
        "/shutdown.sh %z %t %r %f\n"
        "[C$]\npath = " +
        d + "/c\nread only = yes\nguest ok = yes\ndfree command = " + d +
        "/dfree.sh\n"
        "[files]\npath = " +
        d + "/files\nread only = yes\nguest ok = yes\n";
    writeFile(d + "/smb.conf", conf);
    std::string setup;
    for (const char* user : {"root", "nobody"})
        setup += "printf '%s\\n%s\\n' '" + std::string(kSambaPassword) + "' '" + kSambaPassword +
                 "' | /usr/bin/smbpasswd -c '" + d + "/smb.conf' -s -a " + user + " >> '" + d +
                 "/setup.log' 2>&1 && ";
    setup += "true";
    if (std::system(setup.c_str()) != 0) {
        reason_ = "setup failed: " + readFile(d + "/setup.log");
        return false;
    }
    smbd_.start(
        {"/usr/sbin/smbd", "--foreground", "--no-process-group", "--configfile=" + d + "/smb.conf"},
        {}, d + "/smbd.out");
    int lastError = 0;
    bool up = waitUntil(
        [&] {
            auto s = smb::Session::Open(std::nullopt);
            lastError = s ? s->ProbeShare(kSambaAddress, "files") : -1;
            return lastError == 0;
        },
        20s);
    if (!up) {
        reason_ = "smbd did not start (" + std::to_string(lastError) +
                  "): " + readFile(d + "/smbd.out") + readFile(d + "/log.smbd");
        return false;
    }
    return true;
}

int SambaServer::DfreeCalls() const {
    std::string log = readFile(Dir() + "/dfree.log");
    return int(std::count(log.begin(), log.end(), '\n'));
}

std::string SambaServer::ShutdownLog() const {
    return readFile(Dir() + "/shutdown.log");
}

bool SambaServer::GrantRootAdministrators() {
    const std::string d = Dir();
    return std::system(
               ("/usr/bin/net -s '" + d +
                "/smb.conf' groupmap add sid=S-1-5-32-544 unixgroup=root type=builtin >> '" + d +
                "/setup.log' 2>&1")
                   .c_str()) == 0;
}

void SambaServer::SetDfree(uint64_t totalMb, uint64_t freeMb) const {
    writeFile(Dir() + "/dfree.txt",
              std::to_string(totalMb) + " " + std::to_string(freeMb) + " 1048576\n");
}

} // namespace wdl::test
