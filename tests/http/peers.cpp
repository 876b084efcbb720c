/*
 * Starts the real loopback servers and proxies the HTTP tests talk to, each writing its
 * configuration and logs into the directory it is given. MakeCertificates builds a test CA and
 * three certificates with openssl through Shell. Lighttpd::Start writes pages, a digest password
 * file and one configuration with a plain socket and three TLS sockets. Squid::Start writes one
 * proxy configuration per ProxyAuth, and ScriptPeer runs the Python peer or a socat listener.
 * UseRegistry points HttpCaFile at dir/ca.pem, so it needs MakeCertificates (or Lighttpd::Start)
 * run on that same directory. Every start takes fresh ports from freePort and returns only once
 * they answer.
 */
#include "tests/http/peers.h"

#include <sys/stat.h>

#include <cstdlib>
#include <string>

namespace wdl::test::http {

// The subshell lets the redirect silence every command of an && chain. std::system gives 0 only
// when the shell exited 0, that is, when the whole chain succeeded.
bool Shell(const std::string& command) {
    return std::system(("(" + command + ") >/dev/null 2>&1").c_str()) == 0;
}

namespace {

// "<html><body>" and kWelcome, padded with filler and cut to exactly `size` bytes, with no closing
// tags. Page(2000) is 2000 bytes with kWelcome starting at byte 12.
std::string Page(size_t size) {
    std::string page = "<html><body>";
    page += kWelcome;
    while (page.size() < size)
        page += "All quiet on the loopback front. ";
    page.resize(size);
    return page;
}

// Every replace below swaps equal lengths, so the page stays kBigSize (40960) bytes. The 12 is the
// length of "<html><body>", where Page put kWelcome.
std::string BigPage() {
    std::string page = Page(kBigSize);
    page.replace(kBigTextAt, std::string(kBigText).size(), kBigText);
    page.replace(kSeamAt, std::string(kSeamText).size(), kSeamText);
    // The welcome text only in the second half of the body.
    page.replace(12, std::string(kWelcome).size(), std::string(std::string(kWelcome).size(), '-'));
    page.replace(30000, std::string(kWelcome).size(), kWelcome);
    return page;
}

// One leaf signed by the test CA for the names in `san`.
std::string LeafCommand(const std::string& name, const std::string& san) {
    // Makes a P-256 key and a CSR with CN=name, and writes the SAN to name.ext. The CSR is signed
    // with ca.key for 45 days; -CAcreateserial makes the serial file on first use. Certificate and
    // key are then joined into name.pem, the single file each ssl.pemfile below reads.
    return "openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout " + name +
           ".key -out " + name + ".csr -subj /CN=" + name + " && printf 'subjectAltName=" + san +
           "' > " + name + ".ext && openssl x509 -req -in " + name +
           ".csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 45 -extfile " + name +
           ".ext -out " + name + ".crt && cat " + name + ".crt " + name + ".key > " + name + ".pem";
}

} // namespace

void MakeCertificates(const std::string& dir) {
    // An existing good.pem skips all generation, so certificates made once in a directory are
    // kept.
    if (access((dir + "/good.pem").c_str(), R_OK) == 0) return;
    // wrong.pem is signed by the test CA but names only elsewhere.example. self.pem is signed by
    // its own key, so a client trusting only ca.pem rejects it.
    Shell("cd '" + dir +
          "' && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes "
          "-keyout ca.key -out ca.pem -days 60 -subj '/CN=Wardline Test CA' && " +
          LeafCommand("good", "IP:127.0.0.1,DNS:localhost") + " && " +
          LeafCommand("wrong", "DNS:elsewhere.example") +
          " && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes "
          "-keyout self.key -out self.crt -days 30 -subj /CN=127.0.0.1 "
          "-addext subjectAltName=IP:127.0.0.1 && cat self.crt self.key > self.pem");
}

bool Lighttpd::Start(const std::string& dir) {
    // Kept for AccessLog.
    dir_ = dir;
    MakeCertificates(dir);
    Shell("mkdir -p '" + dir + "/doc/basic' '" + dir + "/doc/digest'");
    writeFile(dir + "/doc/index.html", "root index");
    writeFile(dir + "/doc/page.html", Page(2000));
    writeFile(dir + "/doc/big.html", BigPage());
    writeFile(dir + "/doc/basic/index.html", "basic area");
    writeFile(dir + "/doc/digest/index.html", "digest area");
    // One htdigest file serves both areas: user:realm:MD5(user:realm:password).
    Shell("cd '" + dir + "' && printf '%s:%s:' " + kUser + " " + kRealm +
          " > htdigest && printf '%s' '" + kUser + ":" + kRealm + ":" + kPassword +
          "' | md5sum | cut -d' ' -f1 >> htdigest");
    // All four ports are taken before the configuration is built, since it names each of them.
    http = freePort();
    https = freePort();
    wrongName = freePort();
    unknownCa = freePort();
    // One $SERVER["socket"] block per TLS port, each turning on TLS with its own certificate file.
    auto tls = [&](int port, const char* pem) {
        return "$SERVER[\"socket\"] == \"127.0.0.1:" + std::to_string(port) +
               "\" { ssl.engine = \"enable\" ssl.pemfile = \"" + dir + "/" + pem + "\" }\n";
    };
    // Plain HTTP listens on server.port. /moved redirects to page.html, /loop redirects to itself,
    // and /tohttp points to the plain port. The single htdigest backend serves both the Basic and
    // the Digest area, and index-file.names makes "/" serve index.html.
    std::string conf =
        "server.modules = (\"mod_access\", \"mod_accesslog\", \"mod_redirect\", \"mod_auth\", "
        "\"mod_authn_file\", \"mod_openssl\", \"mod_indexfile\")\n"
        "index-file.names = (\"index.html\")\n"
        "server.document-root = \"" +
        dir + "/doc\"\nserver.bind = \"127.0.0.1\"\nserver.port = " + std::to_string(http) +
        "\nserver.errorlog = \"" + dir + "/error.log\"\naccesslog.filename = \"" + dir +
        "/access.log\"\nmimetype.assign = (\".html\" => \"text/html\")\n"
        "url.redirect = (\"^/moved$\" => \"/page.html\", \"^/loop$\" => \"/loop\", "
        "\"^/tohttp$\" => \"http://127.0.0.1:" +
        std::to_string(http) +
        "/page.html\")\n"
        "auth.backend = \"htdigest\"\nauth.backend.htdigest.userfile = \"" +
        dir +
        "/htdigest\"\n"
        "auth.require = (\"/basic/\" => (\"method\" => \"basic\", \"realm\" => \"" +
        kRealm +
        "\", \"require\" => \"valid-user\"), \"/digest/\" => (\"method\" => \"digest\", "
        "\"realm\" => \"" +
        kRealm + "\", \"require\" => \"valid-user\"))\n" + tls(https, "good.pem") +
        tls(wrongName, "wrong.pem") + tls(unknownCa, "self.pem");
    writeFile(dir + "/lighttpd.conf", conf);
    // -D keeps lighttpd in the foreground, so process_ holds the server itself.
    if (!process_.start({"lighttpd", "-D", "-f", dir + "/lighttpd.conf"}, {}, dir + "/out.log"))
        return false;
    // lighttpd exits when one of its ports cannot be bound; answering ports
    // alone could belong to someone else.
    return waitForPort(http) && waitForPort(https) && waitForPort(wrongName) &&
           waitForPort(unknownCa) && process_.running();
}

// Returns the whole log on each call; callers keep an earlier size to look only at what came
// after.
std::string Lighttpd::AccessLog() const {
    return readFile(dir_ + "/access.log");
}

// Squid runs as the proxy user (cache_effective_user), so the directory and everything in it are
// opened to all users for its pid file and logs. cache deny all sends every request on to the
// site, and shutdown_lifetime keeps Stop short.
bool Squid::Start(const std::string& dir, ProxyAuth auth) {
    dir_ = dir;
    ::chmod(dir.c_str(), 0777);
    port = freePort();
    std::string conf = "http_port 127.0.0.1:" + std::to_string(port) + "\npid_filename " + dir +
                       "/squid.pid\ncache_log " + dir + "/cache.log\naccess_log stdio:" + dir +
                       "/access.log\ncache deny all\ncache_effective_user proxy\n"
                       "pinger_enable off\ndns_nameservers 127.0.0.1\nshutdown_lifetime 1 "
                       "seconds\nvisible_hostname localhost\ncoredump_dir " +
                       dir + "\n";
    // Auth helper programs are taken from this fixed directory.
    const std::string helpers = "/usr/lib/squid/";
    switch (auth) {
    case ProxyAuth::Open:
        conf += "http_access allow all\n";
        break;
    case ProxyAuth::Digest:
        // digest_file_auth reads the plain user:password line written here.
        writeFile(dir + "/digest.pw", std::string(kUser) + ":" + kPassword + "\n");
        conf += "auth_param digest program " + helpers + "digest_file_auth " + dir +
                "/digest.pw\nauth_param digest children 1\nauth_param digest realm " + kRealm +
                "\n";
        break;
    case ProxyAuth::Basic:
        // htpasswd -c creates the file and -b takes the password from the command line.
        Shell("htpasswd -bc '" + dir + "/basic.pw' " + kUser + " '" + kPassword + "'");
        conf += "auth_param basic program " + helpers + "basic_ncsa_auth " + dir +
                "/basic.pw\nauth_param basic children 1\nauth_param basic realm " + kRealm + "\n";
        break;
    // ntlm_fake_auth needs no password file.
    case ProxyAuth::Ntlm:
        conf +=
            "auth_param ntlm program " + helpers + "ntlm_fake_auth\nauth_param ntlm children 1\n";
        break;
    }
    // In each mode but Open, every request must carry a proxy login, and any other request is
    // denied.
    if (auth != ProxyAuth::Open)
        conf += "acl authed proxy_auth REQUIRED\nhttp_access allow authed\nhttp_access deny all\n";
    writeFile(dir + "/squid.conf", conf);
    Shell("chmod -R a+rwX '" + dir + "'");
    if (!process_.start({"squid", "-N", "-f", dir + "/squid.conf"}, {}, dir + "/out.log"))
        return false;
    // Only the port is awaited here, without the running() check Lighttpd does.
    return waitForPort(port);
}

void Squid::Stop() {
    process_.stop();
}

std::string Squid::AccessLog() const {
    return readFile(dir_ + "/access.log");
}

// The script comes from the source tree; its optional log file lets tests see what the peer
// received.
bool ScriptPeer::Start(const std::string& mode, const std::string& logFile) {
    port = freePort();
    std::vector<std::string> argv = {"python3", sourceDir() + "/tests/http/http_peer.py", mode,
                                     std::to_string(port)};
    if (!logFile.empty()) argv.push_back(logFile);
    return process_.start(argv) && waitForPort(port);
}

// socat accepts each connection, forks, and runs sleep 60, which writes nothing. A client
// therefore gets a connected peer that stays silent for 60 s.
bool ScriptPeer::StartSilent() {
    port = freePort();
    return process_.start({"socat",
                           "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr,fork",
                           "EXEC:sleep 60"}) &&
           waitForPort(port);
}

// Both spellings are removed, since either may be read.
void ClearProxyVariables() {
    for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy",
                             "ALL_PROXY", "no_proxy", "NO_PROXY"})
        ::unsetenv(name);
}

void UseRegistry(const std::string& dir, const std::string& extra) {
    ClearProxyVariables();
    // The counter lives for the whole process, giving registry1.ini, registry2.ini and so on.
    static int serial = 0;
    // A new file each time: nothing read before can stand in for it.
    std::string file = dir + "/registry" + std::to_string(++serial) + ".ini";
    // `extra` comes after the fixed values, e.g. the RootDirectory line of the end-to-end test.
    writeFile(file, "[HKEY_LOCAL_MACHINE\\Software\\Orvanta\\Wardline]\nHttpCaFile=" + dir +
                        "/ca.pem\nHttpConnectTimeLimit=3\nHttpReceiveTimeLimit=2\n"
                        "HttpCheckTimeLimit=4\n" +
                        extra);
    ::setenv("WDL_REGISTRY", file.c_str(), 1);
}

} // namespace wdl::test::http
