/*
 * Encrypts and decrypts stored passwords with libsodium secretbox, using one random key file per
 * installation root. Keys are cached by file path. ProtectSecret creates a missing key file, while
 * RevealSecret never does. A protected value is kSecretPrefix followed by the base64 of the nonce,
 * then the MAC and ciphertext. RevealSecret remembers each stored form with its clear text by root
 * and value name, so a later ProtectSecret of the same clear text returns that stored form
 * unchanged rather than a new encryption. Failures are logged through the sink and read as empty
 * passwords.
 */
#include "config/secrets.h"

#include "config/config_store.h"

#include <sodium.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

namespace wdl {

namespace {

using Key = std::array<unsigned char, crypto_secretbox_KEYBYTES>;

constexpr const char* kKeyFile = "server/cfg/secret.key";
// Standard base64 alphabet with padding.
constexpr int kBase64 = sodium_base64_VARIANT_ORIGINAL;

void DefaultSink(const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
    syslog(LOG_WARNING, "%s", line.c_str());
}

// Atomic, so SetSecretLogSink may run while Log is reading it. A null sink means DefaultSink.
std::atomic<SecretLogSink> g_sink{nullptr};

void Log(const std::string& line) {
    SecretLogSink sink = g_sink.load();
    (sink ? sink : DefaultSink)(line);
}

// Keys already read, by key file path. A key never changes once made, so a
// cached key stays right; a missing file is not cached (it may appear).
std::mutex g_keysMutex;
std::map<std::string, Key> g_keys;

// The stored form last revealed, by root and value name, with what it read as.
struct Revealed {
    std::string clear;
    std::string stored;
};
// Guarded by g_keysMutex, like g_keys.
std::map<std::pair<std::string, std::string>, Revealed> g_revealed;

void Remember(const std::string& root, const std::string& where, const std::string& clear,
              std::string_view stored) {
    std::lock_guard<std::mutex> lock(g_keysMutex);
    Revealed& r = g_revealed[{root, where}];
    // The old clear text is wiped before it is overwritten.
    sodium_memzero(r.clear.data(), r.clear.size());
    r.clear = clear;
    r.stored = std::string(stored);
}

// The group of the directory holding the key: console users share it.
bool KeyGroup(const std::string& path, gid_t& gid) {
    const std::string dir = path.substr(0, path.find_last_of('/'));
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0) return false;
    gid = st.st_gid;
    return true;
}

// Mode 0640 and the directory's group; the group change may be refused
// (a user outside the group), the mode is what counts.
bool ShareWithGroup(int fd, const std::string& path) {
    gid_t gid = 0;
    // A refused group change is ignored; the (void)! only discards the result.
    if (KeyGroup(path, gid)) (void)!::fchown(fd, uid_t(-1), gid);
    return ::fchmod(fd, 0640) == 0;
}

bool SodiumReady() {
    // sodium_init runs once, on the first call, through a function-local static.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

bool ReadKeyFile(const std::string& path, Key& key, bool& missing) {
    missing = false;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        missing = errno == ENOENT;
        return false;
    }
    // One byte larger than a key, so a longer file reads more than a key's size and is rejected.
    // Only a file of exactly the key's size is accepted.
    unsigned char buf[crypto_secretbox_KEYBYTES + 1];
    ssize_t got = ::read(fd, buf, sizeof buf);
    ::close(fd);
    if (got != ssize_t(key.size())) return false;
    std::memcpy(key.data(), buf, key.size());
    sodium_memzero(buf, sizeof buf);
    return true;
}

// Writes a fresh key under a temporary name and links it into place, so two
// programs making the key at once agree on one (the loser reads the winner's).
bool CreateKeyFile(const std::string& path, Key& key) {
    randombytes_buf(key.data(), key.size());
    std::string tmp = path + ".new." + std::to_string(::getpid());
    // The temporary name carries the process id and O_EXCL. The file stays 0600 until
    // ShareWithGroup sets 0640.
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = ShareWithGroup(fd, path) &&
              ::write(fd, key.data(), key.size()) == ssize_t(key.size()) && ::fsync(fd) == 0;
    ::close(fd);
    // link fails when the key file already exists, so a key made first by another process is never
    // replaced.
    if (ok && ::link(tmp.c_str(), path.c_str()) != 0) ok = false;
    ::unlink(tmp.c_str());
    return ok;
}

std::optional<Key> GetKey(const std::string& root, bool create) {
    const std::string path = BuildPath(root, kKeyFile);
    std::lock_guard<std::mutex> lock(g_keysMutex);
    auto it = g_keys.find(path);
    // A cached key is returned without touching the disk.
    if (it != g_keys.end()) return it->second;
    Key key{};
    bool missing = false;
    if (!ReadKeyFile(path, key, missing)) {
        if (!missing || !create) return std::nullopt;
        // When creation fails, for example because another process linked its key first, the file
        // that now exists is read instead.
        if (!CreateKeyFile(path, key) && !ReadKeyFile(path, key, missing)) return std::nullopt;
    }
    g_keys[path] = key;
    return key;
}

} // namespace

bool IsProtectedSecret(std::string_view stored) {
    return stored.substr(0, std::strlen(kSecretPrefix)) == kSecretPrefix;
}

std::string ProtectSecret(const std::string& root, std::string_view clear,
                          const std::string& where) {
    // Writing back the clear text last revealed for this value reproduces the stored form it came
    // from.
    if (!where.empty()) {
        std::lock_guard<std::mutex> lock(g_keysMutex);
        auto it = g_revealed.find({root, where});
        if (it != g_revealed.end() && it->second.clear == clear) return it->second.stored;
    }
    // An empty password is stored empty and needs no key.
    if (clear.empty()) return {};
    std::optional<Key> key;
    if (SodiumReady()) key = GetKey(root, true);
    if (!key) {
        Log("Wardline configuration: cannot create or read the password key file " +
            BuildPath(root, kKeyFile) + "; the password is stored empty");
        return {};
    }
    // The box is the nonce followed by the MAC and ciphertext. With the default secretbox sizes
    // (24-byte nonce, 16-byte MAC), an 8-byte password gives 48 bytes.
    std::vector<unsigned char> box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES +
                                   clear.size());
    unsigned char* nonce = box.data();
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(clear.data()), clear.size(), nonce,
                          key->data());
    // The encoded length counts the terminating NUL, which the resize below removes.
    std::string out(sodium_base64_ENCODED_LEN(box.size(), kBase64), '\0');
    sodium_bin2base64(out.data(), out.size(), box.data(), box.size(), kBase64);
    out.resize(std::strlen(out.c_str()));
    return kSecretPrefix + out;
}

std::string RevealSecret(const std::string& root, std::string_view stored,
                         const std::string& where) {
    // A value without the prefix is taken as plain text and returned as is.
    if (!IsProtectedSecret(stored)) return std::string(stored);
    std::string_view b64 = stored.substr(std::strlen(kSecretPrefix));
    // Decoding never yields more bytes than the base64 text has characters, so box is large
    // enough.
    std::vector<unsigned char> box(b64.size());
    size_t len = 0;
    const char* reason = nullptr;
    std::optional<Key> key;
    if (!SodiumReady()) {
        reason = "the crypto library did not start";
    } else if (sodium_base642bin(box.data(), box.size(), b64.data(), b64.size(), nullptr, &len,
                                 nullptr, kBase64) != 0 ||
               len < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) {
        reason = "damaged value";
    } else if (!(key = GetKey(root, false))) {
        reason = "no usable key file";
    }
    std::string clear;
    if (!reason) {
        const unsigned char* nonce = box.data();
        size_t boxLen = len - crypto_secretbox_NONCEBYTES;
        clear.resize(boxLen - crypto_secretbox_MACBYTES);
        if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(clear.data()),
                                       nonce + crypto_secretbox_NONCEBYTES, boxLen, nonce,
                                       key->data()) != 0) {
            sodium_memzero(clear.data(), clear.size());
            clear.clear();
            reason = "wrong key or damaged value";
        }
    }
    if (reason) {
        Log("Wardline configuration: the stored password of " + where +
            " cannot be decrypted with this installation's key (" + reason +
            "); it is read as an empty password");
        // The undecryptable stored form is remembered with an empty clear text. Writing the empty
        // password back unchanged then returns the old stored form, so the original value is kept.
        Remember(root, where, {}, stored);
        return {};
    }
    Remember(root, where, clear, stored);
    return clear;
}

bool SecretKeyReadable(const std::string& root) {
    if (!SodiumReady()) return false;
    const std::string path = BuildPath(root, kKeyFile);
    Key key{};
    bool missing = false;
    // A missing key file counts as readable, since it would be created on first use. The key read
    // here is wiped and not cached.
    const bool ok = ReadKeyFile(path, key, missing) || missing;
    sodium_memzero(key.data(), key.size());
    return ok;
}

void RelaxSecretKey(const std::string& root) {
    const std::string path = BuildPath(root, kKeyFile);
    // O_NOFOLLOW refuses a symbolic link. Only a regular file owned by the effective user has its
    // mode and group changed.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid())
        ShareWithGroup(fd, path);
    ::close(fd);
}

void SetSecretLogSink(SecretLogSink sink) {
    g_sink.store(sink);
}

// Wipes every cached key and remembered clear text before the maps are cleared.
void ForgetSecretKeys() {
    std::lock_guard<std::mutex> lock(g_keysMutex);
    for (auto& [path, key] : g_keys)
        sodium_memzero(key.data(), key.size());
    g_keys.clear();
    for (auto& [name, r] : g_revealed)
        sodium_memzero(r.clear.data(), r.clear.size());
    g_revealed.clear();
}

} // namespace wdl
