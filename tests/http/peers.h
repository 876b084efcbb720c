// Real web servers and proxies for the HTTP tests, each on free loopback
// ports in a directory of its own, stopped when the object goes:
//  - lighttpd: pages, redirects, a Basic and a Digest area, and three TLS
//    sockets (a leaf of the test CA, a leaf for another name, a self-signed
//    certificate nobody trusts);
//  - squid, one configuration per case: open, Digest, Basic only, NTLM;
//  - tests/http/http_peer.py: NTLM, "Negotiate, NTLM", an endless body,
//    endless headers; socat: a peer that never says a word.
// The test CA is trusted through the registry value HttpCaFile.
#pragma once

#include "tests/support/harness.h"

#include <memory>
#include <string>

namespace wdl::test::http {

inline constexpr const char* kUser = "wardline";
inline constexpr const char* kPassword = "s3cret pass";
inline constexpr const char* kRealm = "wardline";
// In the body of page.html and of the 40 KB page big.html.
inline constexpr const char* kWelcome = "<h1>Welcome to Orvanta Demo Page</h1>";
inline constexpr size_t kBigSize = 40960;
// big.html: this text starts at byte 20000, and kSeamText spans bytes
// 16380..16389, across the first 16384-byte chunk.
inline constexpr const char* kBigText = "MARKER-AT-20000";
inline constexpr size_t kBigTextAt = 20000;
inline constexpr const char* kSeamText = "SEAM-TEXT!";
inline constexpr size_t kSeamAt = 16380;

// Makes the certificates: ca.pem (test CA), good.pem (leaf for 127.0.0.1
// and localhost, 45 days), wrong.pem (leaf for another name), self.pem.
void MakeCertificates(const std::string& dir);

class Lighttpd {
  public:
    // Starts the server; false when it did not come up.
    bool Start(const std::string& dir);
    int http = 0, https = 0, wrongName = 0, unknownCa = 0;
    std::string AccessLog() const;

  private:
    std::string dir_;
    ChildProcess process_;
};

enum class ProxyAuth { Open, Digest, Basic, Ntlm };

class Squid {
  public:
    bool Start(const std::string& dir, ProxyAuth auth);
    void Stop();
    int port = 0;
    std::string AccessLog() const;

  private:
    std::string dir_;
    ChildProcess process_;
};

// A peer of http_peer.py (mode as there), or a silent socat.
class ScriptPeer {
  public:
    bool Start(const std::string& mode, const std::string& logFile = "");
    bool StartSilent();
    int port = 0;

  private:
    ChildProcess process_;
};

// No test reaches anything through the machine's proxy settings.
void ClearProxyVariables();

// Writes a registry file trusting the test CA with short limits (connect 3 s,
// receive 2 s, check 4 s) and points $WDL_REGISTRY at it; clears every
// *_proxy variable.
void UseRegistry(const std::string& dir, const std::string& extra = "");

// Runs a shell command line; true when it exited 0.
bool Shell(const std::string& command);

} // namespace wdl::test::http
