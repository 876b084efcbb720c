// The plug-in's one session and one connection, in the order of the calls:
// open the session, connect (which runs the send loop until the page or its
// error body starts), read the body, disconnect, close. The exports hold a
// lock around each call; this class itself is not shared.
#pragma once

#include "plugins/http/http_rounds.h"
#include "plugins/http/http_transfer.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace wdl::http {

// Time limits and the extra trusted certificates, in force from the next
// connect on; the defaults are those of a session nobody configured.
struct Limits {
    std::string caFile;
    long connectSeconds = 60;
    long receiveSeconds = 30;
    long checkSeconds = 300;
};

// Longest proxy account kept, in characters (longer ones are cut).
inline constexpr size_t kProxyAccountChars = 129;

class Client {
  public:
    int32_t OpenSession(const char* proxy, const char* user, const char* password);
    void CloseSession();
    int32_t Connect(bool secure, const char* host, const char* path, const char* user,
                    const char* password);
    void Disconnect();
    // Zero or negative seconds, a null or empty file: the default.
    void SetLimits(const char* caFile, int32_t connectSeconds, int32_t receiveSeconds,
                   int32_t checkSeconds);
    int32_t ReadData(char* buffer, int32_t capacity);

    int32_t CertificateDaysLeft() const { return daysLeft_; }
    const std::string& LastError() const { return lastError_; }

  private:
    void SetUpRound(const std::string& url, bool secure, const RoundState& state,
                    const std::string& user, const std::string& password);
    // The round's status: the response code, or the proxy's answer to
    // CONNECT when the tunnel was refused; 0 when the transfer failed.
    long RoundStatus();
    int32_t Fail(std::string why);
    void NoteCertificate();

    bool open_ = false;
    std::string proxy_;
    std::string proxyUser_;
    std::string proxyPassword_;
    Limits limits_;
    // The handles and the block outlive a connection: libcurl keeps its
    // trusted-certificate store with them, so it is read once, not per check.
    std::unique_ptr<Transfer> transfer_;
    bool connected_ = false;
    Deadline deadline_{};
    int32_t daysLeft_ = -1;
    std::string lastError_;
    char curlError_[CURL_ERROR_SIZE] = {};
};

// Days from `now` until an "Expire date" of libcurl's certificate
// information ("Jan 14 05:20:15 2027 GMT"), rounded down; nothing when the
// text is not such a date.
std::optional<int32_t> DaysUntil(const std::string& expireDate, int64_t now);

} // namespace wdl::http
