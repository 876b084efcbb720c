/*
 * Writes one message as a file for a pickup service: server settings, the SMTP envelope commands,
 * DATA, the composed message and its terminator. PickupDirectory reads the target directory from
 * the registry; WritePickupFile checks that directory, builds the whole text, converts line
 * breaks, then creates a new uniquely named file and writes it out. Error results are 11 for the
 * directory and 12 for the file.
 */
#include "mail/pickup_queue.h"

#include "mail/compose.h"
#include "platform/clock.h"
#include "platform/registry.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wdl::mail {

namespace {

inline constexpr size_t kMaxPickupPath = 260;

// The file is written in text mode: every line feed is stored as carriage
// return and line feed, also where the text already has a carriage return.
std::string textMode(const std::string& s) {
    std::string out;
    out.reserve(s.size() + s.size() / 16);
    for (char c : s) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

} // namespace

std::string PickupDirectory() {
    std::string dir;
    auto key = reg::RegKey::Open(reg::kLocalMachine, "Software\\Orvanta\\Postwick", false);
    if (key && key->GetString("PickupMailDir", dir)) {
        // Longer registry values are cut to kMaxPickupPath characters.
        if (dir.size() > kMaxPickupPath) dir.resize(kMaxPickupPath);
        return dir;
    }
    return "";
}

int WritePickupFile(const std::string& directory, const PickupSettings& s, MailMessage& m,
                    std::string* written) {
    struct stat st {};
    // An empty name, a missing path or a path that is not a directory all give 11.
    if (directory.empty() || stat(directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return 11;

    std::string text = "HOSTADDRESS: " + s.hostName + "\n";
    text += "HOSTPORT: " + std::to_string(s.hostPort) + "\n";
    if (!s.accountName.empty()) {
        text += "ACCOUNTNAME: " + s.accountName + "\n";
        text += "PASSWORD: " + s.accountPassword + "\n";
    }
    if (!m.from.address.empty()) text += "MAIL FROM: <" + m.from.address + ">\r\n";
    for (const auto* list : {&m.to, &m.cc, &m.bcc})
        for (const Mailbox& mb : *list)
            if (!mb.address.empty()) text += "RCPT TO: <" + mb.address + ">\r\n";
    text += "DATA\r\n";
    text += ComposeMessage(m);
    text += "\r\n.\r\n";
    text = textMode(text);

    std::string base = directory;
    // The directory is known to be non-empty here, so back() has a character to read.
    if (base.back() != '/') base += '/';
    // The name starts from the clock's seconds as 8 hex digits: a clock of 1000000000 gives
    // "3B9ACA00.mim", and an existing file moves on to "3B9ACA01.mim".
    uint32_t number = uint32_t(Clock::get().now());
    int fd = -1;
    std::string path;
    for (int tries = 0; tries < 100000 && fd < 0; ++tries, ++number) {
        char name[16];
        std::snprintf(name, sizeof name, "%08X.mim", number);
        path = base + name;
        // The file may carry the account password: readable by its owner only.
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        // Only a name clash moves on to the next number; any other failure gives 12 at once.
        if (fd < 0 && errno != EEXIST) return 12;
    }
    if (fd < 0) return 12;
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        // A write interrupted by a signal is retried.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ::close(fd);
            ::unlink(path.c_str());
            return 12;
        }
        p += n;
        left -= size_t(n);
    }
    if (::close(fd) != 0) return 12;
    // The path is reported only when the whole file was written and closed.
    if (written) *written = path;
    return 0;
}

} // namespace wdl::mail
