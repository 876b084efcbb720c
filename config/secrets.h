// Passwords at rest (`ParamPassword` of a node, `Password` of section SMTP).
//
// A stored secret is "wdlbox1:" followed by the base64 of a random nonce and
// a libsodium secret box (XSalsa20-Poly1305) of the clear text. The key is 32
// random bytes in root + "server/cfg/secret.key" (mode 0600), made the first
// time a secret is stored; console and service share it through the root.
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
std::string ProtectSecret(const std::string& root, std::string_view clear);

// The clear password of a stored value. `where` names the value for the log
// line ("node 1234 ParamPassword").
std::string RevealSecret(const std::string& root, std::string_view stored,
                         const std::string& where);

// Where secret-store log lines go: by default standard error and the system
// log. Tests and programs with their own log install a sink; nullptr restores
// the default.
using SecretLogSink = void (*)(const std::string& line);
void SetSecretLogSink(SecretLogSink sink);

// Forgets the keys read so far (tests that replace a key file).
void ForgetSecretKeys();

} // namespace wdl
