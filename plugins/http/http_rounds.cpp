/*
 * Implements the round decisions: AfterRound is called once per finished transfer, counts it,
 * picks the next step from its status and the offered schemes, and records the status as previous
 * for the next call.
 */
#include "plugins/http/http_rounds.h"

#include <curl/curl.h>

namespace wdl::http {

// First match wins in the order Negotiate, NTLM, Digest, then Basic only when allowed.
Scheme ChooseScheme(unsigned long offered, bool allowBasic) {
    if (offered & CURLAUTH_NEGOTIATE) return Scheme::Negotiate;
    if (offered & CURLAUTH_NTLM) return Scheme::Ntlm;
    if (offered & CURLAUTH_DIGEST) return Scheme::Digest;
    if (allowBasic && (offered & CURLAUTH_BASIC)) return Scheme::Basic;
    return Scheme::None;
}

unsigned long SchemeMask(Scheme scheme) {
    switch (scheme) {
    case Scheme::Negotiate:
        return CURLAUTH_NEGOTIATE;
    case Scheme::Ntlm:
        return CURLAUTH_NTLM;
    case Scheme::Digest:
        return CURLAUTH_DIGEST;
    case Scheme::Basic:
        return CURLAUTH_BASIC;
    case Scheme::None:
        break;
    }
    return CURLAUTH_NONE;
}

namespace {

Next AfterServerChallenge(RoundState& state, unsigned long offered) {
    // A 401 after a 401 means the account was already sent, so the page counts as reachable,
    // except for the single switch from Negotiate to NTLM.
    if (state.previous == 401) {
        if (state.server == Scheme::Negotiate && (offered & CURLAUTH_NTLM) &&
            !state.ntlmFallbackTried) {
            state.ntlmFallbackTried = true;
            state.server = Scheme::Ntlm;
            return Next::Again;
        }
        return Next::Done;
    }
    Scheme chosen = ChooseScheme(offered, false);
    // A 401 offering none of the allowed schemes still counts as reached.
    if (chosen == Scheme::None) return Next::Done;
    state.server = chosen;
    return Next::Again;
}

Next AfterProxyChallenge(RoundState& state, unsigned long offered) {
    // A second 407 means the proxy refused the account.
    if (state.previous == 407) return Next::Fail;
    Scheme chosen = ChooseScheme(offered, true);
    if (chosen == Scheme::None) return Next::Fail;
    state.proxy = chosen;
    return Next::Again;
}

} // namespace

Next AfterRound(RoundState& state, long status, unsigned long serverOffered,
                unsigned long proxyOffered) {
    ++state.rounds;
    Next next = Next::Fail;
    if (status == 200)
        next = Next::Done;
    else if (status == 401)
        next = AfterServerChallenge(state, serverOffered);
    else if (status == 407)
        next = AfterProxyChallenge(state, proxyOffered);
    state.previous = status;
    // Example: the eighth round asking for another round becomes Fail.
    if (next == Next::Again && state.rounds >= kMaxRounds) next = Next::Fail;
    return next;
}

} // namespace wdl::http
