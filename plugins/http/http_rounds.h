// The send loop of a connect as a state machine: each round is one libcurl
// transfer; what the round's status and the offered authentication schemes
// mean for the next round is decided here, and only here.
//
// 200 ends the loop. A 401 picks the server scheme (Negotiate, NTLM, Digest;
// Basic never) and sends again with the account; a second 401 means the
// server answered, so the page counts as reachable. Negotiate without a
// Kerberos ticket ends in a second 401 where NTLM would have worked, so
// when NTLM was offered too one NTLM round comes first. A 407 picks the
// proxy scheme in the same order, with Basic as the last resort since most
// proxies offer nothing else; a proxy still refusing the account is a failed
// connection (only the proxy answered, not the site). Everything else fails.
#pragma once

namespace wdl::http {

enum class Scheme { None, Negotiate, Ntlm, Digest, Basic };

enum class Next { Done, Again, Fail };

struct RoundState {
    long previous = 0;
    Scheme server = Scheme::None;
    Scheme proxy = Scheme::None;
    bool ntlmFallbackTried = false;
    int rounds = 0;
};

// The most rounds one connect makes (each scheme change costs one); a peer
// alternating 401 and 407 for ever ends here as a failure.
inline constexpr int kMaxRounds = 8;

// `serverOffered` and `proxyOffered` are libcurl's CURLAUTH_* masks
// (CURLINFO_HTTPAUTH_AVAIL, CURLINFO_PROXYAUTH_AVAIL).
Next AfterRound(RoundState& state, long status, unsigned long serverOffered,
                unsigned long proxyOffered);

// The first of Negotiate, NTLM, Digest (and Basic when allowed) in `offered`.
Scheme ChooseScheme(unsigned long offered, bool allowBasic);

// The CURLAUTH_* bit of a scheme.
unsigned long SchemeMask(Scheme scheme);

} // namespace wdl::http
