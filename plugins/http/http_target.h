// Where a request goes: the item's "host[:port]" and path turned into a URL,
// and the proxy setting checked. Built from parts, never pasted, so a host
// or path can never change the scheme, the account or the server asked.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace wdl::http {

struct HostPort {
    std::string host;
    int port = 0;
};

// Splits at the first ":"; a missing, zero or non-numeric port is the
// scheme's (443 secure, else 80). Nothing for an empty host, a host with
// "/", "@", blanks or control bytes, or a port above 65535 (which 16 bits
// would silently turn into another port).
std::optional<HostPort> SplitHostPort(std::string_view hostAndPort, bool secure);

// The path as it goes on the request line: empty becomes "/", bytes below
// 0x21 and from 0x7F are percent-encoded, everything else is kept.
std::string EncodePath(std::string_view path);

// The full URL from scheme, host, port and path (through libcurl's URL
// parser, which also checks the host); nothing when the parts are refused.
std::optional<std::string> BuildUrl(bool secure, std::string_view hostAndPort,
                                    std::string_view path);

// A proxy is "host" or "host:port" with a port of 1..65535 and no blanks,
// control bytes or "/".
bool ValidProxy(std::string_view proxy);

// The first `maxChars` characters of UTF-8 text, never cut inside a
// character.
std::string CutCharacters(std::string_view text, size_t maxChars);

} // namespace wdl::http
