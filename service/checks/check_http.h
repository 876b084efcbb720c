// The Http/Https check: one page fetched through the HTTP plug-in, and
// optionally a text looked for in its body. The plug-in's functions come in
// as a table, bound anew for every check, so tests can run the algorithm on
// their own stand-ins.
#pragma once

#include "config/config_node.h"
#include "plugins/http/wdlhttp.h"
#include "service/checks/check_icmp.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace wdl {

class PluginLibrary;

inline constexpr const char* kHttpLibraryName = "libwdlhttp.so";
inline constexpr const char* kHttpNotLoadedText =
    "Internal Error: Unable to load libwdlhttp.so. Probably, libcurl is missing.";
inline constexpr const char* kHttpNotBoundText = "Internal Error: Cannot bind to libwdlhttp.so";
inline constexpr const char* kHttpNoSessionText =
    "Unable to create a new internet session. Maybe your proxy settings are not OK";
inline constexpr const char* kHttpNoConnectionText =
    "Unable to establish a new connection. Check your URL, path and credentials";
inline constexpr const char* kHttpAvailableText = "Website available";
inline constexpr const char* kHttpNotMatchedText = "Website available, but content not matched";
inline constexpr const char* kHttpMatchedText = "Website available, content matched successfully";
inline constexpr const char* kHttpExpiresSuffix = " (certificate expires in %d days)";
inline constexpr const char* kHttpExpiresSoonText =
    "Website available, but its certificate expires in %d days";

inline constexpr int32_t kHttpChunk = 16384;
inline constexpr size_t kHttpPatternMax = 1023;
// The reason the plug-in gives for a failed connection, at most this long.
inline constexpr int32_t kHttpReasonMax = 384;

// ParamByteCodes positions.
enum HttpFlag : size_t {
    kHttpFlagContent = 0,
    kHttpFlagSiteAccount = 1,
    kHttpFlagProxy = 2,
    kHttpFlagSecure = 4,
    kHttpFlagCertificate = 5,
};

// The plug-in's exports. The first five are required; the others are
// extras a plug-in may lack (then default limits, no certificate days and
// no reason).
struct HttpFunctions {
    HttpOpenSessionFn open = nullptr;
    HttpCloseSessionFn close = nullptr;
    HttpConnectFn connect = nullptr;
    HttpDisconnectFn disconnect = nullptr;
    HttpReadDataFn read = nullptr;
    HttpCertificateDaysLeftFn daysLeft = nullptr;
    HttpLastErrorFn lastError = nullptr;
    HttpSetLimitsFn setLimits = nullptr;
};

// Looks every export up by name; false when one of the required five is
// missing.
bool BindHttpFunctions(PluginLibrary& library, HttpFunctions& fns);

// Finds a pattern in a body that arrives in chunks, letters compared without
// regard to ASCII case. A NUL inside a chunk is just another byte, and the
// last pattern-length - 1 bytes of each chunk are carried over, so a match
// across a chunk seam is found.
class ContentMatcher {
  public:
    explicit ContentMatcher(std::string_view pattern);
    // True once the pattern has been seen in the body so far.
    bool Feed(const char* data, size_t length);

  private:
    std::string pattern_;
    std::string window_;
};

void RunHttpCheck(const HttpFunctions& fns, const ConfigNode& item, CheckOutcome& outcome);

} // namespace wdl
