/*
 * Turns the item's "host[:port]" and path into a URL: the host and port are checked here, the path
 * is encoded, and libcurl's URL API assembles the parts. The same port parsing checks the proxy
 * text, and CutCharacters trims proxy accounts by UTF-8 characters.
 */
#include "plugins/http/http_target.h"

#include <curl/curl.h>

#include <memory>

namespace wdl::http {

namespace {

bool BadHostByte(unsigned char c) {
    // A '/' or '@' in the host would move the path or add an account inside the URL.
    return c <= 0x20 || c == 0x7F || c == '/' || c == '@';
}

// Digits only, as a port: -1 when not all digits, 0 when empty or zero,
// 65536 for anything above 65535.
long PortValue(std::string_view text) {
    if (text.empty()) return 0;
    long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
        // Stops early so long digit strings cannot overflow: "99999" already exceeds 65535 at its
        // fifth digit.
        if (value > 65535) return 65536;
    }
    return value;
}

struct UrlDeleter {
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
};

} // namespace

std::optional<HostPort> SplitHostPort(std::string_view hostAndPort, bool secure) {
    size_t colon = hostAndPort.find(':');
    std::string_view host = hostAndPort.substr(0, colon);
    if (host.empty()) return std::nullopt;
    for (unsigned char c : host)
        if (BadHostByte(c)) return std::nullopt;
    long port = 0;
    if (colon != std::string_view::npos) {
        port = PortValue(hostAndPort.substr(colon + 1));
        if (port > 65535) return std::nullopt;
        // Example: "host:abc" ends as port 0 and so as 80, or 443 when secure.
        if (port < 0) port = 0; // not a number: the scheme's port
    }
    if (port == 0) port = secure ? 443 : 80;
    return HostPort{std::string(host), int(port)};
}

std::string EncodePath(std::string_view path) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    // Example: "index.html" becomes "/index.html", and "a b" becomes "/a%20b"; '?', '#' and '%'
    // are kept as they are.
    if (path.empty()) return "/";
    if (path.front() != '/') out += '/';
    for (unsigned char c : path) {
        if (c < 0x21 || c >= 0x7F) {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += char(c);
        }
    }
    return out;
}

std::optional<std::string> BuildUrl(bool secure, std::string_view hostAndPort,
                                    std::string_view path) {
    auto target = SplitHostPort(hostAndPort, secure);
    if (!target) return std::nullopt;
    // The deleter frees the URL handle on every return path.
    std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
    if (!url) return std::nullopt;
    std::string port = std::to_string(target->port);
    std::string encoded = EncodePath(path);
    // The first part libcurl refuses stops the chain and yields nothing.
    if (curl_url_set(url.get(), CURLUPART_SCHEME, secure ? "https" : "http", 0) != CURLUE_OK ||
        curl_url_set(url.get(), CURLUPART_HOST, target->host.c_str(), 0) != CURLUE_OK ||
        curl_url_set(url.get(), CURLUPART_PORT, port.c_str(), 0) != CURLUE_OK ||
        curl_url_set(url.get(), CURLUPART_PATH, encoded.c_str(), 0) != CURLUE_OK)
        return std::nullopt;
    char* text = nullptr;
    if (curl_url_get(url.get(), CURLUPART_URL, &text, 0) != CURLUE_OK || !text) return std::nullopt;
    std::string result(text);
    // The string was allocated by libcurl, so libcurl frees it.
    curl_free(text);
    return result;
}

bool ValidProxy(std::string_view proxy) {
    size_t colon = proxy.find(':');
    std::string_view host = proxy.substr(0, colon);
    if (host.empty()) return false;
    for (unsigned char c : host)
        if (c <= 0x20 || c == 0x7F || c == '/') return false;
    if (colon == std::string_view::npos) return true;
    long port = PortValue(proxy.substr(colon + 1));
    // "proxy:" gives port 0 and is refused; "proxy:8080" is accepted.
    return port >= 1 && port <= 65535;
}

std::string CutCharacters(std::string_view text, size_t maxChars) {
    size_t chars = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // A byte that starts a character (not 10xxxxxx) begins the next one.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (chars == maxChars) return std::string(text.substr(0, i));
            ++chars;
        }
    }
    return std::string(text);
}

} // namespace wdl::http
