/*
 * Configures OpenSMTPD to deliver every recipient into one maildir owned by nobody, and polls that
 * maildir's new/ subdirectory for delivered files; the configuration must be written before the
 * server starts.
 */
#include "tests/support/mail_peer.h"

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wdl::test {

// Lets other users traverse the directory, so the delivery user can reach the maildir inside it.
std::string WriteOpenSmtpdConfig(const TempDir& dir, const std::string& listen) {
    ::chmod(dir.path().c_str(), 0755);
    const std::string maildir = OpenSmtpdMaildir(dir);
    ::mkdir(maildir.c_str(), 0700);
    if (passwd* nobody = getpwnam("nobody"))
        (void)::chown(maildir.c_str(), nobody->pw_uid, nobody->pw_gid);
    writeFile(dir / "vusers", "@ nobody\n");
    const std::string conf = dir / "smtpd.conf";
    writeFile(conf, "table vusers file:" + dir / "vusers" + "\n" + "action \"deliver\" maildir \"" +
                        maildir + "\" virtual <vusers>\n" +
                        "match from any for any action \"deliver\"\n" + "listen on " + listen +
                        "\n");
    // OpenSMTPD refuses a configuration others can read.
    ::chmod(conf.c_str(), 0600);
    return conf;
}

namespace {
// Full paths of the entries whose names do not start with '.'; empty when the directory cannot be
// opened.
std::vector<std::string> List(const std::string& d) {
    std::vector<std::string> out;
    if (DIR* dir = opendir(d.c_str())) {
        while (dirent* e = readdir(dir))
            if (e->d_name[0] != '.') out.push_back(d + "/" + e->d_name);
        closedir(dir);
    }
    return out;
}
} // namespace

// On timeout the last listing is returned, which may hold fewer than `count` files.
std::vector<std::string> WaitForMessages(const std::string& maildir, size_t count,
                                         std::chrono::milliseconds timeout) {
    std::vector<std::string> files;
    waitUntil(
        [&] {
            files = List(maildir + "/new");
            return files.size() >= count;
        },
        timeout);
    return files;
}

} // namespace wdl::test
