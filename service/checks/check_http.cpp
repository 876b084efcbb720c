/*
 * Runs one Http/Https check through the plug-in's function table. It opens a session (through a
 * proxy when flagged), connects, reads the certificate's days left when asked for, and streams the
 * body through a ContentMatcher only when content matching is flagged. Every path that got a
 * connection disconnects and then closes the session; a failed open closes nothing, and a failed
 * connect only closes. BindHttpFunctions fills the table beforehand and reports whether the
 * required entries are present.
 */
#include "service/checks/check_http.h"

#include "config/monitor_types.h"
#include "platform/plugin_library.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace wdl {

namespace {

// A flag is set only when its position exists in ParamByteCodes and holds '1'; a shorter string
// reads as all flags off.
bool Flag(const ConfigNode& item, size_t position) {
    return item.ParamByteCodes.size() > position && item.ParamByteCodes[position] == '1';
}

// ASCII only: bytes outside 'a'..'z', including those above 127, pass unchanged, so case folding
// does not depend on the locale.
char Upper(char c) {
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

std::string Format(const char* format, int days) {
    char text[128];
    std::snprintf(text, sizeof text, format, days);
    return text;
}

std::string Reason(const HttpFunctions& fns) {
    if (!fns.lastError) return {};
    char reason[kHttpReasonMax + 1] = {};
    // A result of 0 or less means no reason and nothing is appended; otherwise the text is wrapped
    // as " (reason)" to follow the connection message.
    if (fns.lastError(reason, sizeof reason) <= 0) return {};
    return std::string(" (") + reason + ")";
}

// Reads the body until the pattern shows up or the body ends.
bool BodyContains(const HttpFunctions& fns, const std::string& pattern) {
    auto chunk = std::make_unique<char[]>(kHttpChunk + 1);
    ContentMatcher matcher(pattern);
    for (;;) {
        int32_t got = fns.read(chunk.get(), kHttpChunk);
        if (got <= 0) return false;
        // The min guards against a plug-in reporting more bytes than it was asked for; a read of 0
        // or less ends the body without a match.
        if (matcher.Feed(chunk.get(), size_t(std::min(got, kHttpChunk)))) return true;
    }
}

// Leading decimal digits of Param1, the fewest days a certificate may have
// left; 0 when none are asked for.
long MinimumDays(const std::string& text) {
    return std::strtol(text.c_str(), nullptr, 10);
}

} // namespace

bool BindHttpFunctions(PluginLibrary& library, HttpFunctions& fns) {
    fns.open = library.Bind<HttpOpenSessionFn>("HttpOpenSession");
    fns.close = library.Bind<HttpCloseSessionFn>("HttpCloseSession");
    fns.connect = library.Bind<HttpConnectFn>("HttpConnect");
    fns.disconnect = library.Bind<HttpDisconnectFn>("HttpDisconnect");
    fns.read = library.Bind<HttpReadDataFn>("HttpReadData");
    fns.daysLeft = library.Bind<HttpCertificateDaysLeftFn>("HttpCertificateDaysLeft");
    fns.lastError = library.Bind<HttpLastErrorFn>("HttpLastError");
    fns.setLimits = library.Bind<HttpSetLimitsFn>("HttpSetLimits");
    // Only the first five decide the result; the three optional ones stay null when the library
    // lacks them.
    return fns.open && fns.close && fns.connect && fns.disconnect && fns.read;
}

ContentMatcher::ContentMatcher(std::string_view pattern) {
    // The pattern is cut before upper-casing, so a longer configured pattern is matched by its
    // first 1023 characters only.
    pattern_.assign(pattern.substr(0, kHttpPatternMax));
    std::transform(pattern_.begin(), pattern_.end(), pattern_.begin(), Upper);
}

bool ContentMatcher::Feed(const char* data, size_t length) {
    if (pattern_.empty()) return true;
    window_.append(data, length);
    // Only the bytes just appended are upper-cased; the carried-over tail was already folded in an
    // earlier call.
    std::transform(window_.end() - std::ptrdiff_t(length), window_.end(),
                   window_.end() - std::ptrdiff_t(length), Upper);
    if (window_.find(pattern_) != std::string::npos) return true;
    // Example: with pattern "ABC", a miss on window "XYZAB" keeps "AB", so a next chunk starting
    // with "C" completes the match. The pattern is not empty here, so size() - 1 does not wrap.
    size_t keep = std::min(window_.size(), pattern_.size() - 1);
    window_.erase(0, window_.size() - keep);
    return false;
}

void RunHttpCheck(const HttpFunctions& fns, const ConfigNode& item, CheckOutcome& outcome) {
    const bool proxy = Flag(item, kHttpFlagProxy);
    const bool secure = Flag(item, kHttpFlagSecure);
    int32_t rc = proxy
                     ? fns.open(item.Param[3].c_str(), item.Param[4].c_str(), item.Param[5].c_str())
                     : fns.open("", "", "");
    // A failed open is Unknown rather than Error, and nothing is closed.
    if (rc != 0) {
        outcome = {StatusUnknown, kHttpNoSessionText};
        return;
    }
    const bool account = Flag(item, kHttpFlagSiteAccount);
    rc = fns.connect(secure ? 1 : 0, item.ParamServer.c_str(), item.Param[1].c_str(),
                     account ? item.ParamLogin.c_str() : "",
                     account ? item.ParamPassword.c_str() : "");
    if (rc != 0) {
        outcome = {StatusError, kHttpNoConnectionText + Reason(fns)};
        fns.close();
        return;
    }
    std::string suffix;
    bool certificateShort = false;
    int days = -1;
    // Days are read only for a secure connection with the certificate flag and a plug-in exporting
    // the call; a negative answer adds no suffix and never fails the check.
    if (secure && Flag(item, kHttpFlagCertificate) && fns.daysLeft) {
        days = fns.daysLeft();
        if (days >= 0) {
            suffix = Format(kHttpExpiresSuffix, days);
            long minimum = MinimumDays(item.Param[0]);
            // Param1 "" or "0" gives 0 and disables the limit. For example, 12 days with Param1
            // "30" is short, while 30 days is not.
            certificateShort = minimum > 0 && days < minimum;
        }
    }
    // A short certificate takes precedence over content matching, and the body is then not read.
    if (certificateShort) {
        outcome = {StatusError, Format(kHttpExpiresSoonText, days)};
    } else if (!Flag(item, kHttpFlagContent)) {
        outcome = {StatusSuccess, kHttpAvailableText + suffix};
    } else if (BodyContains(fns, item.Param[2])) {
        outcome = {StatusSuccess, kHttpMatchedText + suffix};
    } else {
        // The not-matched text carries no certificate suffix.
        outcome = {StatusError, kHttpNotMatchedText};
    }
    fns.disconnect();
    fns.close();
}

} // namespace wdl
