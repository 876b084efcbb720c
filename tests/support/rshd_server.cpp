/*
 * Starts in.rshd on a free loopback port behind socat, inside a new mount namespace where a
 * private PAM file and a home holding .rhosts are bind-mounted over the real ones, so it trusts
 * the test's user from 127.0.0.1. Each prerequisite is checked first, and the first absent one is
 * returned as the reason.
 */
#include "tests/support/rshd_server.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wdl::test {

std::string RshdServer::Start() {
    if (access("/usr/sbin/in.rshd", X_OK) != 0)
        return "/usr/sbin/in.rshd is missing (rsh-redone-server, scripts/deps/socket.txt)";
    if (access("/etc/pam.d/rsh", R_OK) != 0) return "/etc/pam.d/rsh is missing";
    const std::string socat = findProgram("socat");
    const std::string unshare = findProgram("unshare");
    if (socat.empty() || unshare.empty()) return "socat or unshare is missing";

    passwd* pw = getpwuid(geteuid());
    if (!pw) return "no account for this user";
    const std::string user = pw->pw_name, home = pw->pw_dir;
    writeFile(dir_ / "pam-rsh", "auth required pam_rhosts.so\n"
                                "account required pam_permit.so\n"
                                "session required pam_permit.so\n");
    mkdir((dir_ / "home").c_str(), 0700);
    writeFile(dir_ / "home/.rhosts", "127.0.0.1 " + user + "\nlocalhost " + user + "\n");
    chmod((dir_ / "home/.rhosts").c_str(), 0600);

    port_ = freePort();
    // Mounts are made private first so the bind mounts stay in the new namespace; exec makes socat
    // the started process, which forks per connection and runs in.rshd on the accepted socket.
    const std::string script = "mount --make-rprivate / && mount --bind '" + (dir_ / "pam-rsh") +
                               "' /etc/pam.d/rsh && mount --bind '" + (dir_ / "home") + "' '" +
                               home + "' && exec " + socat +
                               " TCP-LISTEN:" + std::to_string(port_) +
                               ",bind=127.0.0.1,reuseaddr,fork EXEC:/usr/sbin/in.rshd,nofork";
    if (!server_.start({unshare, "-m", "--", "sh", "-c", script}, {}, dir_ / "server.log"))
        return "unshare could not be started";
    if (!waitForPort(port_)) return "in.rshd did not come up: " + Log();
    return "";
}

} // namespace wdl::test
