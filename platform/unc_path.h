// UNC paths ("\\server\share\rest", forward slashes accepted) and where they
// lead on this platform. A server that names this computer (its host name in
// any case, "localhost", "127.0.0.1" or ".") maps its share to a local
// directory through the share table; every other server is reached over SMB
// (platform/smb_client.h).
//
// The share table is the registry key
// HKEY_LOCAL_MACHINE\Software\Orvanta\Wardline\Shares: value name = share
// name (any case), value = local directory. "C$" is "/" unless the table
// names it; other shares exist only when named.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wdl::unc {

inline constexpr const char* kSharesKey = "Software\\Orvanta\\Wardline\\Shares";

struct UncPath {
    std::string server;
    std::string share; // empty for "\\server" alone
    // The components after the share, in order, as written (no empty ones).
    std::vector<std::string> rest;
};

// Parses "\\server[\share[\rest]]" with "\" or "/" as separators. Nothing for
// anything that does not start with two separators or has no server.
std::optional<UncPath> Parse(std::string_view text);

// This computer's host name (gethostname), "" when unknown.
std::string HostName();

// True for this computer's host name (any case), "localhost", "127.0.0.1"
// and ".".
bool IsThisComputer(std::string_view server);

// A server name that may go into an SMB URL or an RPC binding: not empty, no
// '@' ';' ':' '/' '?' '#' '%' '\', blanks or control characters. Anything
// else is treated as unreachable.
bool IsValidServerName(std::string_view server);

// The local directory of a share of this computer, or nothing when the share
// table does not know it.
std::optional<std::string> LocalShareRoot(const std::string& share);

// Resolves "." and ".." in components below a share root. Nothing when a
// ".." would leave the root: such a path finds nothing.
std::optional<std::vector<std::string>> Normalise(const std::vector<std::string>& rest);

// Joins the components below a root, resolving "." and "..". Nothing when a
// ".." would leave the root: such a path finds nothing.
std::optional<std::string> JoinBelow(const std::string& root, const std::vector<std::string>& rest);

// The local path a UNC path of this computer stands for; nothing when the
// share is unknown or the path leaves it.
std::optional<std::string> LocalPath(const UncPath& path);

} // namespace wdl::unc
