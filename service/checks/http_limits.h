// Settings of the HTTP plug-in from the registry file (key
// HKEY_LOCAL_MACHINE\Software\Orvanta\Wardline), read by the check before
// every session and handed to the plug-in (HttpSetLimits):
//   HttpCaFile            PEM file of certificates trusted besides the
//                         system store (internal sites, tests)
//   HttpConnectTimeLimit  seconds to establish a connection (60)
//   HttpReceiveTimeLimit  seconds without a received byte before the
//                         transfer fails (30)
//   HttpCheckTimeLimit    seconds for connecting and reading together (300);
//                         then reading ends as at the end of the body, so an
//                         endless page cannot hold the only HTTP thread
// A missing, non-numeric or non-positive value is the default.
#pragma once

#include <string>

namespace wdl {

struct HttpLimits {
    std::string caFile;
    long connectSeconds = 60;
    long receiveSeconds = 30;
    long checkSeconds = 300;
};

HttpLimits ReadHttpLimits();

} // namespace wdl
