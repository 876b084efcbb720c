// The Http/Https check's algorithm over stand-in plug-in functions: the
// order of the calls, what each result turns into, the content search over
// chunk seams, and the certificate extra.
#include "config/monitor_types.h"
#include "service/checks/check_http.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace wdl {
namespace {

// What the stand-in plug-in answers and what it was called with.
struct Script {
    // Each field the check reads back is set per case: open and connect are what Open and Connect
    // return, body is served by Read from position at, days is what Days answers, reason is what
    // Reason copies out, and calls logs every call in order so a case can compare the exact
    // sequence.
    int32_t open = 0;
    int32_t connect = 0;
    std::string body;
    int32_t days = -1;
    std::string reason;
    size_t at = 0;
    std::vector<std::string> calls;
};
Script* gScript = nullptr;

// The logged line shows the proxy and its account: "open ||" when the third code is 0, the
// Param[3..5] values when it is 1. A negative return, such as -11, ends the check before any
// connect or close.
int32_t Open(const char* proxy, const char* user, const char* password) {
    gScript->calls.push_back(std::string("open ") + proxy + "|" + user + "|" + password);
    return gScript->open;
}
void Close() {
    gScript->calls.push_back("close");
}
// The log carries the secure flag (fifth code) and the site account (second code); with neither
// set the line equals kConnect.
int32_t Connect(int32_t secure, const char* host, const char* path, const char* user,
                const char* password) {
    gScript->calls.push_back("connect " + std::to_string(secure) + " " + host + " " + path + " " +
                             user + "|" + password);
    return gScript->connect;
}
void Disconnect() {
    gScript->calls.push_back("disconnect");
}
// Hands out at most capacity bytes and writes a NUL after them, so the caller's buffer needs
// capacity + 1 bytes. For the 40960-byte body the log is read 16384, 16384, 8192, then read 0,
// which ends the body.
int32_t Read(char* buffer, int32_t capacity) {
    size_t n = std::min(size_t(capacity), gScript->body.size() - gScript->at);
    gScript->body.copy(buffer, n, gScript->at);
    buffer[n] = '\0';
    gScript->at += n;
    gScript->calls.push_back("read " + std::to_string(n));
    return int32_t(n);
}
int32_t Days() {
    return gScript->days;
}
// Copies at most size - 1 characters plus a NUL, so size must be at least 1.
int32_t Reason(char* buffer, int32_t size) {
    std::string r = gScript->reason.substr(0, size_t(size - 1));
    r.copy(buffer, r.size());
    buffer[r.size()] = '\0';
    return int32_t(r.size());
}

// Days and Reason are the two extras; the last test leaves them null.
const HttpFunctions kFns{Open, Close, Connect, Disconnect, Read, Days, Reason};

// Param[2] is the text searched for and Param[3..5] the proxy and its account; Param[0] is set per
// case by the caller.
ConfigNode Item(const char* codes) {
    ConfigNode n(7);
    n.Type = MonitorHttp;
    n.ParamServer = "web.test:8080";
    n.Param[1] = "/index.html";
    n.Param[2] = "<h1>Welcome</h1>";
    n.ParamByteCodes = codes;
    n.ParamLogin = "site";
    n.ParamPassword = "sitepw";
    n.Param[3] = "proxy.test:3128";
    n.Param[4] = "puser";
    n.Param[5] = "ppw";
    return n;
}

// Fills size bytes with 'x' and overwrites from offset at. For example, text at 16380 occupies
// 16380..16395 and so straddles the first 16384-byte chunk.
std::string BodyWith(const std::string& text, size_t at, size_t size = 40960) {
    std::string body(size, 'x');
    body.replace(at, text.size(), text);
    return body;
}

struct CheckCase {
    const char* name;
    const char* codes;
    int32_t open;
    int32_t connect;
    std::string body;
    int32_t days;
    const char* param1;
    int32_t code;
    std::string text;
    std::vector<std::string> calls; // empty: not compared
};

// Plain HTTP, no site account: secure 0 and an empty user|password.
const std::string kConnect = "connect 0 web.test:8080 /index.html |";

// From these cases, the codes are read by position: 0 content search, 1 site account, 2 proxy, 4
// HTTPS, 5 certificate days. Missing positions count as 0, as the "short codes" case shows.
// Param[0] is the lowest day count accepted, and with "" the days are only shown. Days of -1 add
// nothing. A failed connect closes without disconnecting, while a refused session does not even
// close.
std::vector<CheckCase> Cases() {
    return {
        {"session refused",
         "00100",
         -11,
         0,
         "",
         -1,
         "",
         StatusUnknown,
         kHttpNoSessionText,
         {"open proxy.test:3128|puser|ppw"}},
        {"connection refused",
         "00000",
         0,
         -30,
         "",
         -1,
         "",
         StatusError,
         std::string(kHttpNoConnectionText) + " (HTTP status 404)",
         {"open ||", kConnect, "close"}},
        {"availability only",
         "00000",
         0,
         0,
         "",
         -1,
         "",
         StatusSuccess,
         kHttpAvailableText,
         {"open ||", kConnect, "disconnect", "close"}},
        {"short codes: availability", "", 0, 0, "", -1, "", StatusSuccess, kHttpAvailableText, {}},
        {"site account",
         "01000",
         0,
         0,
         "",
         -1,
         "",
         StatusSuccess,
         kHttpAvailableText,
         {"open ||", "connect 0 web.test:8080 /index.html site|sitepw", "disconnect", "close"}},
        {"secure",
         "00001",
         0,
         0,
         "",
         -1,
         "",
         StatusSuccess,
         kHttpAvailableText,
         {"open ||", "connect 1 web.test:8080 /index.html |", "disconnect", "close"}},
        {"text in the second chunk",
         "10000",
         0,
         0,
         BodyWith("<H1>welcome</H1>", 20000),
         -1,
         "",
         StatusSuccess,
         kHttpMatchedText,
         {"open ||", kConnect, "read 16384", "read 16384", "disconnect", "close"}},
        {"text across the seam",
         "10000",
         0,
         0,
         BodyWith("<h1>Welcome</h1>", 16380),
         -1,
         "",
         StatusSuccess,
         kHttpMatchedText,
         {}},
        {"text absent",
         "10000",
         0,
         0,
         BodyWith("nothing", 100),
         -1,
         "",
         StatusError,
         kHttpNotMatchedText,
         {"open ||", kConnect, "read 16384", "read 16384", "read 8192", "read 0", "disconnect",
          "close"}},
        {"a NUL does not end the chunk",
         "10000",
         0,
         0,
         std::string("abc\0def", 7) + "<h1>welcome</h1>",
         -1,
         "",
         StatusSuccess,
         kHttpMatchedText,
         {}},
        {"empty body", "10000", 0, 0, "", -1, "", StatusError, kHttpNotMatchedText, {}},
        {"certificate days shown",
         "000011",
         0,
         0,
         "",
         40,
         "30",
         StatusSuccess,
         "Website available (certificate expires in 40 days)",
         {}},
        {"certificate days with content",
         "100011",
         0,
         0,
         "<h1>Welcome</h1>",
         40,
         "",
         StatusSuccess,
         "Website available, content matched successfully (certificate expires in 40 days)",
         {}},
        {"certificate too close",
         "100011",
         0,
         0,
         "<h1>Welcome</h1>",
         12,
         "30",
         StatusError,
         "Website available, but its certificate expires in 12 days",
         {}},
        {"certificate unknown",
         "000011",
         0,
         0,
         "",
         -1,
         "30",
         StatusSuccess,
         kHttpAvailableText,
         {}},
        {"certificate flag needs HTTPS",
         "000001",
         0,
         0,
         "",
         40,
         "30",
         StatusSuccess,
         kHttpAvailableText,
         {}},
    };
}

// Every case gets a fresh Script, so read positions and logs never carry over. The reason is
// always "HTTP status 404", so a connect failure shows it in parentheses.
TEST(HttpCheck, Algorithm) {
    for (const CheckCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        Script script;
        script.open = c.open;
        script.connect = c.connect;
        script.body = c.body;
        script.days = c.days;
        script.reason = "HTTP status 404";
        gScript = &script;
        ConfigNode item = Item(c.codes);
        item.Param[0] = c.param1;
        CheckOutcome outcome;
        RunHttpCheck(kFns, item, outcome);
        EXPECT_EQ(outcome.code, c.code);
        EXPECT_EQ(outcome.text, c.text);
        if (!c.calls.empty()) {
            EXPECT_EQ(script.calls, c.calls);
        }
        gScript = nullptr;
    }
}

// Without the Reason function the failure text has no parenthesised reason, even though Connect
// fails with -30 exactly as in "connection refused".
TEST(HttpCheck, WithoutTheExtrasThereIsNoReason) {
    Script script;
    script.connect = -30;
    gScript = &script;
    HttpFunctions five{Open, Close, Connect, Disconnect, Read, nullptr, nullptr};
    CheckOutcome outcome;
    RunHttpCheck(five, Item("00001"), outcome);
    EXPECT_EQ(outcome.text, kHttpNoConnectionText);
    gScript = nullptr;
}

// The matcher keeps its partial match between Feed calls. The rows show that an unrelated byte
// between pieces breaks a match, that case is folded for ASCII only ("ß" matches "ß" but not
// "SS"), that an empty pattern matches, and that a NUL neither ends a chunk nor resets the search.
TEST(HttpCheck, MatcherAcrossSeamsAndCase) {
    struct Row {
        const char* pattern;
        std::vector<std::string> chunks;
        bool found;
    };
    const Row rows[] = {
        {"abc", {"xxa", "bcx"}, true},        {"abc", {"xxa", "b", "c"}, true},
        {"ABC", {"xxab", "xc"}, false},       {"Straße", {"xxSTRAße"}, true},
        {"straße", {"xxSTRASSE"}, false},     {"", {"anything"}, true},
        {"q", {std::string("\0q", 2)}, true},
    };
    for (const Row& r : rows) {
        ContentMatcher m(r.pattern);
        bool found = false;
        for (const auto& c : r.chunks)
            found = found || m.Feed(c.data(), c.size());
        EXPECT_EQ(found, r.found) << r.pattern;
    }
    // Only the first 1023 characters of the pattern count.
    std::string longPattern = std::string(1023, 'a') + "zzz";
    // The pattern is 1026 characters long, but the trailing "zzz" lies past the first 1023, so a
    // body of 2000 'a's matches.
    ContentMatcher m(longPattern);
    std::string body(2000, 'a');
    EXPECT_TRUE(m.Feed(body.data(), body.size()));
}

} // namespace
} // namespace wdl
