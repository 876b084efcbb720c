#include "mail_fixtures.h"

#include "tests/support/harness.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

namespace wdl::mailtest {

using namespace wdl::test;

ParsedMail ParseWithPython(const std::string& file) {
    TempDir out;
    std::string cmd =
        "python3 " + sourceDir() + "/tests/mail/check_mail.py '" + file + "' > " + out / "parsed";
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

std::string Hex(const std::string& s) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : s) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::string UnixLines(std::string s) {
    for (size_t p; (p = s.find("\r\n")) != std::string::npos;)
        s.erase(p, 1);
    return s;
}

const std::string& CertificateDir() {
    static TempDir dir("wdlcerts");
    static bool made =
        std::system(("sh " + sourceDir() + "/tests/mail/make_certs.sh " + dir.path()).c_str()) == 0;
    EXPECT_TRUE(made);
    return dir.path();
}

} // namespace wdl::mailtest
