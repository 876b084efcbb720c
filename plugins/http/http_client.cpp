/*
 * Drives the plug-in's one session and one connection. OpenSession stores a checked proxy and a
 * trimmed proxy account. Connect builds the URL, creates the Transfer once and keeps it, then
 * loops over rounds: SetUpRound configures the easy handle from the limits, the proxy and the
 * schemes in RoundState, Transfer::Start runs the round until body bytes arrive, the transfer ends
 * or the deadline passes, and the status with the offered schemes goes to AfterRound, which
 * answers Done, Again or Fail. Fail records the text and disconnects. ReadData then drains body
 * bytes under the same deadline Connect set.
 */
#include "plugins/http/http_client.h"

#include "plugins/http/http_target.h"
#include "plugins/http/wdlhttp.h"

#include <cstring>
#include <ctime>

namespace wdl::http {

namespace {

constexpr const char* kUserAgent = "WinHTTP Orvanta";

// A null C string from the exports becomes an empty string.
std::string Text(const char* s) {
    return s ? std::string(s) : std::string();
}

} // namespace

std::optional<int32_t> DaysUntil(const std::string& expireDate, int64_t now) {
    struct tm tm {};
    const char* end = strptime(expireDate.c_str(), "%b %d %H:%M:%S %Y", &tm);
    if (!end) return std::nullopt;
    int64_t expires = int64_t(timegm(&tm));
    int64_t seconds = expires - now;
    // Rounds toward the earlier day for negative spans: 86399 seconds left gives 0, while 1 second
    // past expiry gives -((1 + 86399) / 86400) = -1.
    int64_t days = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
    return int32_t(days);
}

int32_t Client::OpenSession(const char* proxy, const char* user, const char* password) {
    // A second open without a close is refused and keeps the first session's proxy and account.
    if (open_) return kHttpSessionOpen;
    std::string p = Text(proxy);
    // An empty proxy means a direct connection; an invalid one is refused and leaves the session
    // closed.
    if (!p.empty() && !ValidProxy(p)) return kHttpSessionFailed;
    proxy_ = p;
    // Each account is cut to kProxyAccountChars UTF-8 characters, never inside a character.
    proxyUser_ = CutCharacters(Text(user), kProxyAccountChars);
    proxyPassword_ = CutCharacters(Text(password), kProxyAccountChars);
    open_ = true;
    return kHttpOk;
}

void Client::SetLimits(const char* caFile, int32_t connectSeconds, int32_t receiveSeconds,
                       int32_t checkSeconds) {
    const Limits defaults;
    limits_.caFile = Text(caFile);
    // Zero or a negative value falls back to the Limits default, for example 0 connect seconds
    // gives 60.
    limits_.connectSeconds = connectSeconds > 0 ? connectSeconds : defaults.connectSeconds;
    limits_.receiveSeconds = receiveSeconds > 0 ? receiveSeconds : defaults.receiveSeconds;
    limits_.checkSeconds = checkSeconds > 0 ? checkSeconds : defaults.checkSeconds;
}

void Client::CloseSession() {
    // The limits are kept; only the connection, the open flag and the proxy settings are cleared.
    Disconnect();
    open_ = false;
    proxy_.clear();
    proxyUser_.clear();
    proxyPassword_.clear();
}

// The reason is stored before Disconnect, so LastError reads it after any failed connect; the
// result is always kHttpConnectFailed.
int32_t Client::Fail(std::string why) {
    lastError_ = std::move(why);
    Disconnect();
    return kHttpConnectFailed;
}

void Client::SetUpRound(const std::string& url, bool secure, const RoundState& state,
                        const std::string& user, const std::string& password) {
    CURL* e = transfer_->Easy();
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    // Keeps libcurl from using signals for its timeouts, which would otherwise reach the host
    // process.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    // Every check is a connection of its own with a full handshake: a kept
    // connection or a resumed session would hide a server that no longer
    // accepts new ones (and a resumed session shows no certificate).
    curl_easy_setopt(e, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(e, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_SESSIONID_CACHE, 0L);
    // The buffer is the member curlError_, which Connect empties before every round so an old
    // message never shows.
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, curlError_);
    curl_easy_setopt(e, CURLOPT_USERAGENT, kUserAgent);
    // NTLM needs HTTP/1.1, and it is what the service always spoke.
    curl_easy_setopt(e, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 10L);
    // A secure page never continues in the clear.
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, limits_.connectSeconds);
    // A transfer slower than 1 byte per second for receiveSeconds is aborted by libcurl.
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, limits_.receiveSeconds);
    if (!limits_.caFile.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, limits_.caFile.c_str());
    // Certificate details are only gathered for secure pages, where NoteCertificate reads them.
    curl_easy_setopt(e, CURLOPT_CERTINFO, secure ? 1L : 0L);
    if (!proxy_.empty()) {
        curl_easy_setopt(e, CURLOPT_PROXY, proxy_.c_str());
        curl_easy_setopt(e, CURLOPT_PROXYTYPE, long(CURLPROXY_HTTP));
        // No bypass list: loopback goes through the proxy too.
        curl_easy_setopt(e, CURLOPT_NOPROXY, "");
    }
    if (state.server != Scheme::None) {
        // The account is only sent once a 401 has chosen a scheme; the first round always goes
        // without one.
        curl_easy_setopt(e, CURLOPT_HTTPAUTH, SchemeMask(state.server));
        curl_easy_setopt(e, CURLOPT_USERNAME, user.c_str());
        curl_easy_setopt(e, CURLOPT_PASSWORD, password.c_str());
    }
    if (state.proxy != Scheme::None) {
        curl_easy_setopt(e, CURLOPT_PROXYAUTH, SchemeMask(state.proxy));
        curl_easy_setopt(e, CURLOPT_PROXYUSERNAME, proxyUser_.c_str());
        curl_easy_setopt(e, CURLOPT_PROXYPASSWORD, proxyPassword_.c_str());
    }
}

long Client::RoundStatus() {
    CURL* e = transfer_->Easy();
    long status = 0;
    // A failed transfer counts as 407 only when the proxy refused the tunnel, so the proxy round
    // logic can answer it; any other failure is 0.
    if (transfer_->Ended() && transfer_->Result() != CURLE_OK) {
        long tunnel = 0;
        curl_easy_getinfo(e, CURLINFO_HTTP_CONNECTCODE, &tunnel);
        return tunnel == 407 ? 407 : 0;
    }
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
    return status;
}

void Client::NoteCertificate() {
    daysLeft_ = -1;
    struct curl_certinfo* info = nullptr;
    if (curl_easy_getinfo(transfer_->Easy(), CURLINFO_CERTINFO, &info) != CURLE_OK || !info ||
        info->num_of_certs < 1)
        return;
    static const char kExpire[] = "Expire date:";
    // Only the first certificate libcurl reports is searched for its expiry line.
    for (curl_slist* line = info->certinfo[0]; line; line = line->next) {
        if (std::strncmp(line->data, kExpire, sizeof kExpire - 1) == 0) {
            if (auto days = DaysUntil(line->data + sizeof kExpire - 1, int64_t(std::time(nullptr))))
                daysLeft_ = *days;
            // Stops at the first expiry line, parsed or not; an unreadable date leaves daysLeft_
            // at -1.
            return;
        }
    }
}

int32_t Client::Connect(bool secure, const char* host, const char* path, const char* user,
                        const char* password) {
    if (!open_) return kHttpNoSession;
    if (connected_) return kHttpConnectionOpen;
    // Cleared so a successful connect never reports the previous connect's error.
    lastError_.clear();
    daysLeft_ = -1;
    auto url = BuildUrl(secure, Text(host), Text(path));
    if (!url) {
        lastError_ = "host or port not usable in a URL";
        return kHttpConnectFailed;
    }
    // A failed Init drops the new Transfer and leaves transfer_ null, so the next connect tries
    // again.
    if (!transfer_) {
        auto fresh = std::make_unique<Transfer>();
        if (!fresh->Init()) {
            lastError_ = "out of memory";
            return kHttpRequestFailed;
        }
        transfer_ = std::move(fresh);
    }
    // Nothing of the previous connect (accounts, schemes) carries over.
    curl_easy_reset(transfer_->Easy());
    // Set before the loop so that Fail's Disconnect detaches the running transfer.
    connected_ = true;
    // One deadline covers every round and the later reads of the body.
    deadline_ = std::chrono::steady_clock::now() + std::chrono::seconds(limits_.checkSeconds);
    std::string u = Text(user), p = Text(password);
    RoundState state;
    for (;;) {
        curlError_[0] = '\0';
        SetUpRound(*url, secure, state, u, p);
        transfer_->Start(deadline_);
        // Start returns only with bytes buffered, the transfer ended, or the deadline reached, so
        // neither of the first two means time ran out.
        if (!transfer_->Ended() && transfer_->Buffered() == 0)
            return Fail("no answer within the check time limit");
        long status = RoundStatus();
        if (status == 0) {
            CURLcode rc = transfer_->Result();
            // libcurl's detailed message is preferred; the generic text of the result code is used
            // when the buffer stayed empty.
            return Fail(curlError_[0] ? curlError_ : curl_easy_strerror(rc));
        }
        long serverOffered = 0, proxyOffered = 0;
        curl_easy_getinfo(transfer_->Easy(), CURLINFO_HTTPAUTH_AVAIL, &serverOffered);
        curl_easy_getinfo(transfer_->Easy(), CURLINFO_PROXYAUTH_AVAIL, &proxyOffered);
        switch (
            AfterRound(state, status, (unsigned long)serverOffered, (unsigned long)proxyOffered)) {
        case Next::Done:
            // Done also follows a second 401, and the certificate is noted then as well.
            if (secure) NoteCertificate();
            return kHttpOk;
        case Next::Again:
            transfer_->Stop();
            continue;
        case Next::Fail:
            return Fail("HTTP status " + std::to_string(status));
        }
    }
}

void Client::Disconnect() {
    // connected_ is only ever true after transfer_ exists, so the pointer is set here.
    if (connected_) transfer_->Stop();
    connected_ = false;
}

int32_t Client::ReadData(char* buffer, int32_t capacity) {
    if (!connected_) return kHttpNotConnected;
    if (!buffer || capacity <= 0) {
        if (buffer && capacity == 0) buffer[0] = '\0';
        return 0;
    }
    size_t want = size_t(capacity), got = 0;
    // Example: capacity 100, 40 bytes buffered and the transfer ended gives 40 without waiting.
    while (got < want) {
        got += transfer_->Take(buffer + got, want - got);
        if (got == want || transfer_->Ended()) break;
        // Past the check time limit the body ends here, as at its end.
        if (std::chrono::steady_clock::now() >= deadline_) break;
        // Pump returns as soon as bytes are buffered, the transfer ends or the deadline passes.
        transfer_->Pump(deadline_);
    }
    buffer[got] = '\0';
    return int32_t(got);
}

} // namespace wdl::http
