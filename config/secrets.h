// Passwords at rest (`ParamPassword` of a node, `Password` of section SMTP).
//
// A stored secret is "wdlbox1:" followed by the base64 of a random nonce and
// a libsodium secret box (XSalsa20-Poly1305) of the clear text. The key is 32
// random bytes in root + "server/cfg/secret.key", made the first time a
// secret is stored; console and service share it through the root. The key
// is mode 0640 with the group of server/cfg (group `wardline` after
// installation), so that console users, who are members, can read it; the
// service relaxes a key it made earlier with mode 0600 when it starts.
// A value without the prefix is taken as a clear password written before
// protection existed. A protected value that does not open (another
// installation's key, a damaged value, a missing key file) reads as an empty
// password and leaves one log line; neither the key nor any password is ever
// logged.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace wdl {

inline constexpr const char* kSecretPrefix = "wdlbox1:";
// Width of a stored secret: a 384-character password grows to about 580.
inline constexpr size_t kStoredSecretWidth = 1024;

bool IsProtectedSecret(std::string_view stored);

// The stored form of `clear` (empty stays empty). When no key can be had (the
// key file cannot be created or read) the result is empty and a line is
// logged: a password is never stored in the clear.
// With `where` (the name RevealSecret was given), a clear text equal to the
// one last revealed for `where` gives back the stored form read then: an
// unchanged password keeps its bytes, and a value that could not be opened
// (read as empty) is kept while the password stays empty.
std::string ProtectSecret(const std::string& root, std::string_view clear,
                          const std::string& where = {});

// The clear password of a stored value. `where` names the value for the log
// line ("node 1234 ParamPassword").
std::string RevealSecret(const std::string& root, std::string_view stored,
                         const std::string& where);

// Whether this user can read the key (or may still make it): false when the
// key file exists but cannot be read or is damaged. Passwords cannot be
// changed then, and the console says so (kKeyUnreadableText).
bool SecretKeyReadable(const std::string& root);
inline constexpr const char* kKeyUnreadableText =
    "Passwords cannot be changed: server/cfg/secret.key is not readable by this user";

// The service's start: a key file it owns gets mode 0640 and the group of
// server/cfg. Failures are ignored (the key then stays as it is).
void RelaxSecretKey(const std::string& root);

// Where secret-store log lines go: by default standard error and the system
// log. Tests and programs with their own log install a sink; nullptr restores
// the default.
using SecretLogSink = void (*)(const std::string& line);
void SetSecretLogSink(SecretLogSink sink);

// Forgets the keys read so far (tests that replace a key file).
void ForgetSecretKeys();

} // namespace wdl
