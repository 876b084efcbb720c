// The pure parts of the plug-in: where a request goes, which proxies are
// accepted, how accounts are cut, what each round of the send loop leads to,
// and the certificate's expiry date.
#include "plugins/http/http_client.h"
#include "plugins/http/http_rounds.h"
#include "plugins/http/http_target.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

namespace wdl::http {
namespace {

// One row of the URL table: the secure flag, host and path passed to BuildUrl, and the exact URL
// expected back, or nullptr where BuildUrl must return an empty optional.
struct UrlCase {
    bool secure;
    const char* host;
    const char* path;
    const char* url; // nullptr: refused
};

// Read together, the rows give BuildUrl's rules. A missing, empty, zero or non-numeric port falls
// back to 80 or 443 by the secure flag. Ports above 65535, even ones too long for an int, are
// refused, as are an empty host and hosts with a leading colon, slash, '@', blank or tab. An empty
// path becomes "/". Blanks, DEL, bytes above 127 and CR LF in the path become lowercase %xx
// escapes, so the CR LF row cannot add a header line.
const UrlCase kUrls[] = {
    {false, "example.test", "/a", "http://example.test:80/a"},
    {true, "example.test", "/a", "https://example.test:443/a"},
    {false, "example.test:8080", "/a", "http://example.test:8080/a"},
    {false, "example.test:", "/a", "http://example.test:80/a"},
    {true, "example.test:", "/a", "https://example.test:443/a"},
    {false, "example.test:0", "/a", "http://example.test:80/a"},
    {false, "example.test:abc", "/a", "http://example.test:80/a"},
    {false, "example.test:65535", "", "http://example.test:65535/"},
    {false, "example.test:65536", "/a", nullptr},
    {false, "example.test:99999999999", "/a", nullptr},
    {false, "", "/a", nullptr},
    {false, ":80", "/a", nullptr},
    {false, "evil.test/x", "/a", nullptr},
    {false, "user@evil.test", "/a", nullptr},
    {false, "two words", "/a", nullptr},
    {false, "tab\there", "/a", nullptr},
    {false, "example.test", "/a b?q=1\x7f\xc3\xa9", "http://example.test:80/a%20b?q=1%7f%c3%a9"},
    {false, "example.test", "/line\r\nX-Injected: 1",
     "http://example.test:80/line%0d%0aX-Injected:%201"},
    {false, "127.0.0.1:81", "/", "http://127.0.0.1:81/"},
};

TEST(HttpTarget, UrlsAreBuiltFromParts) {
    for (const UrlCase& c : kUrls) {
        SCOPED_TRACE(std::string(c.host) + " " + c.path);
        auto url = BuildUrl(c.secure, c.host, c.path);
        if (!c.url) {
            // The streamed text is evaluated only when the expectation fails, which is when url
            // holds a value, so this dereference never reaches an empty optional.
            EXPECT_FALSE(url.has_value()) << *url;
        } else {
            // ASSERT ends the whole test on an empty result, so the dereference below never runs
            // on one.
            ASSERT_TRUE(url.has_value());
            EXPECT_EQ(*url, c.url);
        }
    }
}

TEST(HttpTarget, HostAndPortSplitAtTheFirstColon) {
    auto target = SplitHostPort("host:8080:9", false);
    // "8080:9" is not a number: the scheme's port.
    ASSERT_TRUE(target);
    EXPECT_EQ(target->host, "host");
    EXPECT_EQ(target->port, 80);
    target = SplitHostPort("host:8080", true);
    ASSERT_TRUE(target);
    EXPECT_EQ(target->port, 8080);
}

// Stricter than BuildUrl's handling of ports. An empty, zero, non-numeric or out-of-range port is
// refused instead of being replaced by a default, though the port may be left out. Only a bare
// host or host:port passes; a scheme, a trailing slash, a blank, a line break or an empty host
// fails.
TEST(HttpTarget, Proxies) {
    struct Row {
        const char* proxy;
        bool ok;
    };
    for (Row r : {Row{"proxy.test", true}, Row{"127.0.0.1:3128", true}, Row{"proxy:1", true},
                  Row{"proxy:65535", true}, Row{"proxy:0", false}, Row{"proxy:65536", false},
                  Row{"proxy:", false}, Row{"proxy:x", false}, Row{":3128", false},
                  Row{"pro xy:3128", false}, Row{"proxy\n:3128", false},
                  Row{"http://proxy:3128", false}, Row{"proxy:3128/", false}}) {
        EXPECT_EQ(ValidProxy(r.proxy), r.ok) << r.proxy;
    }
}

// CutCharacters counts characters, not bytes. 200 two-byte characters cut to 129 come back as 258
// bytes, so a cut never splits a sequence. Strings within the limit, the empty one included, are
// unchanged.
TEST(HttpTarget, AccountsAreCutBetweenCharacters) {
    std::string ascii(200, 'a');
    EXPECT_EQ(CutCharacters(ascii, 129).size(), 129u);
    std::string wide;
    for (int i = 0; i < 200; ++i)
        wide += "\xc3\xa9"; // é, two bytes
    std::string cut = CutCharacters(wide, 129);
    EXPECT_EQ(cut.size(), 258u);
    EXPECT_EQ(CutCharacters("short", 129), "short");
    EXPECT_EQ(CutCharacters("", 129), "");
}

// One scripted exchange: the status answered in each round, the CURLAUTH_ bitmasks the server and
// proxy offer in every round, and the decision and schemes expected after the last round.
struct RoundCase {
    const char* name;
    std::vector<long> statuses;
    unsigned long serverOffered;
    unsigned long proxyOffered;
    Next last;
    Scheme server;
    Scheme proxy;
};

const unsigned long kAllServer = CURLAUTH_BASIC | CURLAUTH_DIGEST | CURLAUTH_NTLM;
// The rows fix these rules. 200 is Done, and any other status but 401 and 407 fails, a redirect
// included. On a 401, Negotiate wins over NTLM, NTLM over Digest and Digest over Basic. Basic
// alone is not tried, so that 401 stands as the answer. A second 401 means the account was refused
// and ends with Done, except that Negotiate falls back to NTLM once. A proxy may get Basic, but a
// 407 with nothing offered, or straight after another 407, fails.
const RoundCase kRounds[] = {
    {"200", {200}, 0, 0, Next::Done, Scheme::None, Scheme::None},
    {"404", {404}, 0, 0, Next::Fail, Scheme::None, Scheme::None},
    {"302 not followed", {302}, 0, 0, Next::Fail, Scheme::None, Scheme::None},
    {"Basic only: done", {401}, CURLAUTH_BASIC, 0, Next::Done, Scheme::None, Scheme::None},
    {"NTLM before Digest", {401}, kAllServer, 0, Next::Again, Scheme::Ntlm, Scheme::None},
    {"Digest",
     {401},
     CURLAUTH_DIGEST | CURLAUTH_BASIC,
     0,
     Next::Again,
     Scheme::Digest,
     Scheme::None},
    {"account refused: answered",
     {401, 401},
     CURLAUTH_DIGEST,
     0,
     Next::Done,
     Scheme::Digest,
     Scheme::None},
    {"account taken", {401, 200}, CURLAUTH_DIGEST, 0, Next::Done, Scheme::Digest, Scheme::None},
    {"Negotiate first",
     {401},
     CURLAUTH_NEGOTIATE | CURLAUTH_NTLM,
     0,
     Next::Again,
     Scheme::Negotiate,
     Scheme::None},
    {"Negotiate falls back to NTLM once",
     {401, 401},
     CURLAUTH_NEGOTIATE | CURLAUTH_NTLM,
     0,
     Next::Again,
     Scheme::Ntlm,
     Scheme::None},
    {"then done",
     {401, 401, 401},
     CURLAUTH_NEGOTIATE | CURLAUTH_NTLM,
     0,
     Next::Done,
     Scheme::Ntlm,
     Scheme::None},
    {"Negotiate alone",
     {401, 401},
     CURLAUTH_NEGOTIATE,
     0,
     Next::Done,
     Scheme::Negotiate,
     Scheme::None},
    {"proxy Digest",
     {407},
     0,
     CURLAUTH_DIGEST | CURLAUTH_BASIC,
     Next::Again,
     Scheme::None,
     Scheme::Digest},
    {"proxy Basic only", {407}, 0, CURLAUTH_BASIC, Next::Again, Scheme::None, Scheme::Basic},
    {"proxy offers nothing", {407}, 0, 0, Next::Fail, Scheme::None, Scheme::None},
    {"proxy refuses again", {407, 407}, 0, CURLAUTH_BASIC, Next::Fail, Scheme::None, Scheme::Basic},
    {"proxy then site",
     {407, 401, 200},
     CURLAUTH_DIGEST,
     CURLAUTH_NTLM,
     Next::Done,
     Scheme::Digest,
     Scheme::Ntlm},
    {"401 and 407 for ever",
     {407, 401, 407, 401, 407, 401, 407, 401},
     CURLAUTH_DIGEST,
     CURLAUTH_DIGEST,
     Next::Fail,
     Scheme::Digest,
     Scheme::Digest},
};

// The ASSERT lets a round run only after Again, as a send loop stops on Done or Fail, and one
// state carries the chosen schemes across rounds. In the last row, rounds one to seven return
// Again and the eighth returns Fail.
TEST(HttpRounds, SendLoopDecisions) {
    for (const RoundCase& c : kRounds) {
        SCOPED_TRACE(c.name);
        RoundState state;
        Next next = Next::Again;
        for (size_t i = 0; i < c.statuses.size(); ++i) {
            ASSERT_EQ(next, Next::Again) << "round " << i;
            next = AfterRound(state, c.statuses[i], c.serverOffered, c.proxyOffered);
        }
        EXPECT_EQ(next, c.last);
        EXPECT_EQ(state.server, c.server);
        EXPECT_EQ(state.proxy, c.proxy);
    }
}

// Whole days from the given second to the parsed expiry. Ten days (864000 seconds) before gives 10
// and one second later 9; the expiry instant gives 0 and one second after it -1, so part days
// round down, not toward zero. A blank-padded day ("Jan  4", ten days earlier) gives 0 at the same
// moment, and text that is not a date gives an empty optional.
TEST(HttpCertificate, DaysUntilExpiry) {
    // 2027-01-14 05:20:15 UTC
    const int64_t expires = 1799904015;
    EXPECT_EQ(DaysUntil("Jan 14 05:20:15 2027 GMT", expires - 10 * 86400), 10);
    EXPECT_EQ(DaysUntil("Jan 14 05:20:15 2027 GMT", expires - 10 * 86400 + 1), 9);
    EXPECT_EQ(DaysUntil("Jan 14 05:20:15 2027 GMT", expires), 0);
    EXPECT_EQ(DaysUntil("Jan 14 05:20:15 2027 GMT", expires + 1), -1);
    EXPECT_EQ(DaysUntil("Jan  4 05:20:15 2027 GMT", expires - 10 * 86400), 0);
    EXPECT_FALSE(DaysUntil("not a date", 0).has_value());
}

} // namespace
} // namespace wdl::http
