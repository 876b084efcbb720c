/*
 * Delivers a message to logged-in users' terminals. LoggedInTerminals reads user-process records
 * straight from a utmp file, and TerminalText converts the message once into bytes fit for a
 * terminal. SendToTerminals offers that text to each matching record through SendOne. SendOne
 * checks the line name, looks up the user, opens the device without blocking and checks the opened
 * file before WriteAll pushes the text out within a per-terminal deadline. Each terminal tried
 * counts as either reached or skipped.
 */
#include "platform/terminal_message.h"

#include "ini/ini_file.h"

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utmp.h>

namespace wdl::term {

namespace {

// utmp fields are fixed arrays that may be filled without a NUL, so the copy stops at the first
// NUL or at the field size.
std::string Field(const char* data, size_t size) {
    size_t n = 0;
    while (n < size && data[n] != '\0')
        ++n;
    return std::string(data, n);
}

// A line from the utmp file may name nothing outside the device directory.
bool SafeLine(const std::string& line) {
    // Each slash-separated part must be non-empty and not "." or "..". "pts/3" passes, while
    // "../etc", "pts//3" and "pts/" do not.
    if (line.empty() || line.front() == '/') return false;
    size_t at = 0;
    for (;;) {
        const size_t slash = line.find('/', at);
        const std::string part = line.substr(at, slash == std::string::npos ? slash : slash - at);
        if (part.empty() || part == "." || part == "..") return false;
        if (slash == std::string::npos) return true;
        at = slash + 1;
    }
}

// Length of the UTF-8 sequence at `s`, 0 when it is not one.
size_t Utf8Length(std::string_view s) {
    const auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char c = b(0);
    size_t n = 0;
    uint32_t cp = 0;
    // C0 and C1 are never valid lead bytes (they would be overlong two-byte forms), and neither is
    // anything from F5 up.
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        cp = c & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is not counted.
    if (s.size() < n) return 0;
    for (size_t i = 1; i < n; ++i) {
        if ((b(i) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b(i) & 0x3F);
    }
    // Refuses overlong three- and four-byte forms, code points above U+10FFFF and surrogates. For
    // example, E2 82 AC decodes to 0x20AC and counts 3.
    if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    // C1 controls act like escape sequences on many terminals.
    if (cp >= 0x80 && cp <= 0x9F) return 0;
    return n;
}

// Writes the whole text to a terminal opened without blocking, waiting for
// room until the deadline.
bool WriteAll(int fd, std::string_view text, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n > 0) {
            done += size_t(n);
            continue;
        }
        // Interrupted writes retry at once. A full terminal (EAGAIN) or a zero-byte write falls
        // through to the wait below.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // Once the deadline has passed, the terminal is given up.
        if (left.count() <= 0) return false;
        pollfd p{fd, POLLOUT, 0};
        // A poll timeout just loops back to another write, which then fails on the deadline if the
        // terminal is still full.
        if (::poll(&p, 1, int(left.count())) < 0 && errno != EINTR) return false;
    }
    return true;
}

bool SendOne(const Terminal& t, std::string_view text, const TerminalOptions& options) {
    // The line name is checked before it is joined to the device directory.
    if (!SafeLine(t.line)) return false;
    passwd pw{}, *found = nullptr;
    char buf[4096];
    // An unknown user, or one whose entry does not fit the 4096-byte buffer, makes the terminal
    // skipped.
    if (::getpwnam_r(t.user.c_str(), &pw, buf, sizeof buf, &found) != 0 || !found) return false;
    const std::string path = options.deviceDir + "/" + t.line;
    // O_NONBLOCK keeps a stuck terminal from hanging the open and the writes. O_NOCTTY keeps the
    // device from becoming the controlling terminal.
    const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    // The checks run on the opened descriptor rather than the path, so owner and mode belong to
    // the file actually written.
    bool ok = ::fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && st.st_uid == pw.pw_uid &&
              (st.st_mode & S_IWGRP) != 0;
    if (ok) ok = WriteAll(fd, text, options.timeout);
    ::close(fd);
    return ok;
}

} // namespace

std::vector<Terminal> LoggedInTerminals(const std::string& utmpPath) {
    std::vector<Terminal> out;
    std::ifstream in(utmpPath, std::ios::binary);
    utmp record{};
    // Reads whole records only. A partial record at the end fails the read and is dropped, and a
    // missing file yields an empty list.
    while (in.read(reinterpret_cast<char*>(&record), sizeof record)) {
        if (record.ut_type != USER_PROCESS) continue;
        out.push_back({Field(record.ut_user, sizeof record.ut_user),
                       Field(record.ut_line, sizeof record.ut_line)});
    }
    return out;
}

std::string TerminalText(std::string_view text) {
    std::string out = "\r\n\a";
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // CR LF stays as it is and a lone LF becomes CR LF. A lone CR falls through to the control
        // case and shows as "^M".
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            out += "\r\n";
            i += 2;
        } else if (c == '\n') {
            out += "\r\n";
            ++i;
        } else if (c == '\t' || (c >= 0x20 && c < 0x7F)) {
            out += char(c);
            ++i;
        } else if (c < 0x20 || c == 0x7F) {
            out += '^';
            out += char(c ^ 0x40);
            ++i;
        } else if (const size_t n = Utf8Length(text.substr(i))) {
            out.append(text.substr(i, n));
            i += n;
        } else {
            out += '?';
            ++i;
        }
    }
    out += "\r\n";
    return out;
}

SendResult SendToTerminals(const std::string& user, bool allUsers, std::string_view text,
                           const TerminalOptions& options) {
    SendResult result;
    // Converted once, so the same bytes go to every terminal.
    const std::string shown = TerminalText(text);
    for (const Terminal& t : LoggedInTerminals(options.utmpPath)) {
        // Without allUsers, records of other users count as neither reached nor skipped.
        if (!allUsers && !ini::EqualNoCase(t.user, user)) continue;
        if (SendOne(t, shown, options))
            ++result.reached;
        else
            ++result.skipped;
    }
    return result;
}

} // namespace wdl::term
