// SMB access to other computers through libsmbclient: free space of a share,
// directory listings, file contents and the account probe of a logon.
//
// libsmbclient is not thread-safe, not even with one context per thread:
// every call into it (and into Samba's RPC libraries) holds the one
// process-wide lock of SmbLock(). The lock is taken per call, so a check
// never holds it while it sleeps or works on what it read.
//
// A Session is one libsmbclient context for one check and one account. The
// password reaches the library only through the authentication callback,
// which answers from the session's own data; it never goes into a URL.
// Contexts are reused by later sessions with their connections closed
// (the library leaks a little with every new context).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wdl::smb {

// Milliseconds one libsmbclient call may take.
inline constexpr int kCallTimeoutMs = 10000;

std::mutex& SmbLock();

struct Account {
    std::string domain; // from "DOMAIN\user"; empty for a plain name
    std::string user;
    std::string password;
};

// Splits a login "DOMAIN\user" (or "user") into an account.
Account MakeAccount(const std::string& login, const std::string& password);

// One path component encoded for an smb:// URL.
std::string EncodePart(std::string_view part);
// "smb://server/share/rest..." with every component encoded; an empty share
// gives the share list "smb://server/". The server must have passed
// unc::IsValidServerName.
std::string MakeUrl(const std::string& server, const std::string& share,
                    const std::vector<std::string>& rest = {});

class Session {
  public:
    // A context logging on with `account`, or anonymously without one. With
    // an account a failed logon is an error, never a silent guest login.
    // Nothing when the library cannot make a context.
    static std::unique_ptr<Session> Open(std::optional<Account> account);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Each call returns 0 or the errno of the failure.

    // Size and space available to the account of the share holding `url`,
    // in bytes.
    int StatVfs(const std::string& url, uint64_t& totalBytes, uint64_t& availableBytes);
    // Checks that the account may use `share` of `server`: "ipc$" lists the
    // server's shares (file calls on IPC$ always fail), any other share
    // opens its root.
    int ProbeShare(const std::string& server, const std::string& share);
    // The names in a directory, without "." and "..".
    int ListDirectory(const std::string& url, std::vector<std::string>& names);
    int Exists(const std::string& url);
    // Reads a file from the start; `sink` gets each piece read and returns
    // false to stop early.
    int ReadFile(const std::string& url, const std::function<bool(std::string_view)>& sink);

  private:
    struct Context;
    explicit Session(std::unique_ptr<Context> context);
    std::unique_ptr<Context> ctx_;
};

} // namespace wdl::smb
