/*
 * Starts dovecot as a loopback POP3 server with a private configuration in its own temporary
 * directory, accepting any user without a password, and waits until its port accepts connections.
 */
#include "tests/support/pop3_server.h"

#include <unistd.h>

namespace wdl::test {

bool Pop3Server::Available() {
    return access(kProgram, X_OK) == 0;
}

std::string Pop3Server::Start() {
    if (!Available()) return std::string(kProgram) + " is missing (dovecot-pop3d)";
    port_ = freePort();
    const std::string conf = dir_ / "dovecot.conf";
    writeFile(conf, "base_dir = " + (dir_ / "run") + "\nstate_dir = " + (dir_ / "state") +
                        "\nlog_path = " + (dir_ / "dovecot.log") +
                        "\nprotocols = pop3\nlisten = 127.0.0.1\nssl = no\n"
                        "passdb {\n  driver = static\n  args = nopassword=y\n}\n"
                        "userdb {\n  driver = static\n  args = uid=nobody gid=nogroup "
                        "home=/nonexistent\n}\n"
                        "service pop3-login {\n  inet_listener pop3 {\n    port = " +
                        std::to_string(port_) + "\n  }\n}\n");
    // -F keeps dovecot in the foreground, so the ChildProcess owns it and stops it when the server
    // object goes.
    if (!server_.start({kProgram, "-F", "-c", conf}, {}, dir_ / "out.txt"))
        return "dovecot could not be started";
    // Both the startup output and dovecot's own log go into the reason.
    if (!waitForPort(port_))
        return "dovecot did not come up: " + readFile(dir_ / "out.txt") +
               readFile(dir_ / "dovecot.log");
    return "";
}

} // namespace wdl::test
