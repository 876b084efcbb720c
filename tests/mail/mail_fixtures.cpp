/*
 * Helpers shared by the mail tests. ParseWithPython runs check_mail.py on a message file and loads
 * its tab-separated output into a multimap, and Value, Hex and UnixLines put strings into the form
 * those tests compare. CertificateDir runs make_certs.sh once per process. Aiosmtpd starts
 * smtp_server.py on a free loopback port with a private directory. The server stores each message
 * it receives as an .eml file in that directory, and messages() collects those files by polling.
 */
#include "mail_fixtures.h"

#include "tests/support/harness.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>

namespace wdl::mailtest {

using namespace wdl::test;

// The script's output goes to a file in a temporary directory and is read back line by line. Each
// line is split at its first tab, so a value may itself contain tabs. Lines with no tab are
// dropped. Repeated keys all stay in the multimap.
ParsedMail ParseWithPython(const std::string& file) {
    TempDir out;
    std::string cmd =
        "python3 " + sourceDir() + "/tests/mail/check_mail.py '" + file + "' > " + out / "parsed";
    // EXPECT rather than ASSERT: if the script fails, the test goes on with whatever was parsed,
    // possibly an empty map.
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    ParsedMail p;
    std::istringstream in(readFile(out / "parsed"));
    std::string line;
    while (std::getline(in, line)) {
        auto tab = line.find('\t');
        if (tab != std::string::npos) p.emplace(line.substr(0, tab), line.substr(tab + 1));
    }
    return p;
}

std::string Value(const ParsedMail& p, const std::string& key) {
    auto it = p.find(key);
    return it == p.end() ? "<missing>" : it->second;
}

// Gives two lowercase digits per byte, high nibble first, so "\x0a\xff" becomes "0aff". Reading
// through unsigned char keeps bytes of 0x80 and above from giving a negative index.
std::string Hex(const std::string& s) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : s) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Each CRLF loses its carriage return, so "a\r\nb" becomes "a\nb". A lone carriage return stays.
std::string UnixLines(std::string s) {
    for (size_t p; (p = s.find("\r\n")) != std::string::npos;)
        s.erase(p, 1);
    return s;
}

// Function-local statics: the directory is made and the script run only on the first call. Later
// calls only re-check the stored result. The directory lasts until the program exits.
const std::string& CertificateDir() {
    static TempDir dir("wdlcerts");
    static bool made =
        std::system(("sh " + sourceDir() + "/tests/mail/make_certs.sh " + dir.path()).c_str()) == 0;
    EXPECT_TRUE(made);
    return dir.path();
}

namespace {
const char* const kPython = "/usr/bin/python3"; // Debian's, which has aiosmtpd
} // namespace

bool Aiosmtpd::Available() {
    return access(kPython, X_OK) == 0 && !findProgram("openssl").empty();
}

Aiosmtpd::Aiosmtpd(const std::string& mode, const std::string& cert) : dir_("wdlaiosmtpd") {
    port_ = freePort();
    ::mkdir((dir_ / "out").c_str(), 0700);
    std::vector<std::string> argv{kPython,  sourceDir() + "/tests/mail/smtp_server.py",
                                  "--port", std::to_string(port_),
                                  "--mode", mode,
                                  "--out",  dir_ / "out",
                                  "--log",  dir_ / "server.log"};
    // Only the TLS modes take a certificate. opt[2] is 'c' only for "--cert", so a cert of "good"
    // gives good.pem for --cert and good.key for --key.
    if (mode != "plain") {
        for (const char* opt : {"--cert", "--key"}) {
            argv.push_back(opt);
            argv.push_back(CertificateDir() + "/" + cert + (opt[2] == 'c' ? ".pem" : ".key"));
        }
    }
    // started_ is true only if the process launched and its port accepted connections within 20 s.
    started_ =
        proc_.start(argv, {}, dir_ / "stderr.txt") && waitForPort(port_, std::chrono::seconds(20));
}

std::string Aiosmtpd::log() const {
    return readFile(dir_ / "server.log") + readFile(dir_ / "stderr.txt");
}

// Each poll clears the list and rescans the directory, keeping names longer than four characters
// that end in ".eml". If the count is not reached in time, fewer paths come back. A count of zero
// gives a zero timeout. The order follows readdir.
std::vector<std::string> Aiosmtpd::messages(size_t count) {
    std::vector<std::string> files;
    waitUntil(
        [&] {
            files.clear();
            if (DIR* d = opendir((dir_ / "out").c_str())) {
                while (dirent* e = readdir(d)) {
                    std::string n = e->d_name;
                    if (n.size() > 4 && n.compare(n.size() - 4, 4, ".eml") == 0)
                        files.push_back(dir_ / ("out/" + n));
                }
                closedir(d);
            }
            return files.size() >= count;
        },
        std::chrono::seconds(count ? 20 : 0));
    return files;
}

} // namespace wdl::mailtest
