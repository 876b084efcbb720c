/*
 * Holds the rules every setup dialog shares. They pick a dialog's start values, change a node's
 * type, and edit ParamByteCodes one character at a time. They also clean single-line text and
 * recognise service paths and typed URLs. Family groups related monitor types so a dialog can keep
 * the values of a sibling type. Text cleaning is layered: SingleLine, then Trim, then OneLine cuts
 * to the item width.
 */
#include "console/rules/setup_common.h"

#include "config/config_store.h"
#include "config/monitor_types.h"
#include "config/text_clean.h"

#include <algorithm>
#include <cctype>

namespace wdl::console {

namespace {

// Pop3 and Smtp map onto TcpIp, and MsSql maps onto Odbc. Every other type is a family of its own.
int32_t Family(int32_t type) {
    if (type == MonitorTcpIp || type == MonitorPop3 || type == MonitorSmtp) return MonitorTcpIp;
    if (type == MonitorOdbc || type == MonitorMsSql) return MonitorOdbc;
    return type;
}

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

std::string Lower(std::string s) {
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool StartsWithNoCase(const std::string& s, const char* prefix) {
    const std::string p(prefix);
    return s.size() >= p.size() && Lower(s.substr(0, p.size())) == p;
}

} // namespace

bool SameFamily(int32_t a, int32_t b) {
    return Family(a) == Family(b);
}

NodeConfig SetupStart(const NodeConfig& copy, int32_t type, const std::string& root) {
    // A copy whose Type is 0 or 1 is never reused, even when SameFamily would match. The dialog
    // then starts from the type's defaults.
    if (copy.Type > 1 && SameFamily(copy.Type, type)) return copy;
    NodeConfig blank;
    ApplyTypeDefaults(blank, type, root);
    blank.Type = type;
    return blank;
}

void SetType(NodeConfig& copy, int32_t type) {
    // A proxy password is protected only under its own type: it goes rather
    // than stay in clear under another.
    if (copy.Type == MonitorHttp && type != MonitorHttp) copy.Param[5].clear();
    // The Ftp proxy password sits at Param[3], because kFtpProxy puts the address at Param[1].
    if (copy.Type == MonitorFtp && type != MonitorFtp) copy.Param[3].clear();
    copy.Type = type;
}

void SetByteCode(std::string& codes, size_t index, char c) {
    // With codes "1", index 3 and c '1', the result is "1001". The gap is filled with '0'.
    if (codes.size() <= index) codes.resize(index + 1, '0');
    codes[index] = c;
}

char ByteCodeAt(const std::string& codes, size_t index) {
    return index < codes.size() ? codes[index] : '0';
}

std::string SingleLine(const std::string& text) {
    std::string out = text;
    std::replace(out.begin(), out.end(), '\r', ' ');
    std::replace(out.begin(), out.end(), '\n', ' ');
    return out;
}

std::string Trim(const std::string& s) {
    const size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    // b was found, so find_last_not_of is also found and the length is at least 1.
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

std::string ServerName(const std::string& text) {
    std::string s = Trim(SingleLine(text));
    s.erase(0,
            s.find_first_not_of('\\') == std::string::npos ? s.size() : s.find_first_not_of('\\'));
    return OneLine(s, kTextWidth);
}

std::string FieldValue(const std::string& text) {
    return OneLine(text, kTextWidth);
}

bool IsUncForm(const std::string& p) {
    if (p.size() < 5 || !IsSeparator(p[0]) || !IsSeparator(p[1])) return false;
    // The search starts at index 3, so the server needs at least one character. "//a/b" passes;
    // "///ab" fails.
    return std::any_of(p.begin() + 3, p.end(), IsSeparator);
}

bool IsServicePath(const std::string& p) {
    if (IsUncForm(p)) return true;
    // "//x" falls through here and is refused, because p[1] is a separator. A lone "/" is too
    // short.
    return p.size() > 1 && p[0] == '/' && p[1] != '/';
}

std::string PathServer(const std::string& p) {
    if (!IsUncForm(p)) return "localhost";
    // The server runs up to the next separator or the end. "\\fs1\share\x" gives "fs1".
    const size_t end = std::find_if(p.begin() + 2, p.end(), IsSeparator) - p.begin();
    return p.substr(2, end - 2);
}

UrlParts SplitUrl(const std::string& text, bool ftp) {
    std::string t = CutToWidth(SingleLine(text), 260);
    if (ftp) {
        if (StartsWithNoCase(t, "ftp://")) t.erase(0, 6);
    } else if (StartsWithNoCase(t, "http://")) {
        t.erase(0, 7);
    } else if (StartsWithNoCase(t, "https://")) {
        t.erase(0, 8);
    }
    const size_t slash = t.find('/');
    if (slash == std::string::npos) return {Lower(t), {}};
    return {Lower(t.substr(0, slash)), t.substr(slash)};
}

std::string NonZeroOr(const std::string& stored, const char* fallback) {
    // When ParseNumber reads 0, the fallback is returned. Otherwise the stored text is returned
    // trimmed, not re-encoded.
    return ParseNumber(stored.c_str()) == 0 ? fallback : Trim(stored);
}

} // namespace wdl::console
