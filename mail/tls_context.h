// The OpenSSL client contexts of the mail connections, shared by every
// connection of one thread with the same TLS settings.
#pragma once

#include <string>

struct ssl_ctx_st;

namespace wdl::mail {

// A client context for `verify` (chain and host name checked against the
// system store and `caFile`), with one reference for the caller to free
// with SSL_CTX_free; null with `reason` when it cannot be made.
ssl_ctx_st* TlsClientContext(bool verify, const std::string& caFile, std::string& reason);

// The TLS library's text for its latest error ("" when none), clearing the
// error queue.
std::string TlsErrorReason();

} // namespace wdl::mail
