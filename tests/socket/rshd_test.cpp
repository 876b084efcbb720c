// A real rsh server on loopback. in.rshd runs under socat, which accepts on
// 127.0.0.1 and hands it the connected socket. It trusts the test's user
// from 127.0.0.1 through a private .rhosts and PAM file that only its own
// mount namespace sees: nothing on the machine changes.
#include "automation/class_registry.h"
#include "socket/rsh_object.h"
#include "tests/support/harness.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace wdl::test;
using namespace wdl::automation;
using wdl::tethra::RSh;

namespace {

class RshServer : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!isRoot()) GTEST_SKIP() << "in.rshd and the client's reserved ports need root";
        ASSERT_EQ(access("/usr/sbin/in.rshd", X_OK), 0)
            << "rsh-redone-server is in scripts/deps/socket.txt";
        ASSERT_EQ(access("/etc/pam.d/rsh", R_OK), 0);
        std::string socat = findProgram("socat");
        std::string unshare = findProgram("unshare");
        ASSERT_FALSE(socat.empty());
        ASSERT_FALSE(unshare.empty());

        passwd* pw = getpwuid(geteuid());
        ASSERT_NE(pw, nullptr);
        const std::string user = pw->pw_name, home = pw->pw_dir;
        writeFile(dir_ / "pam-rsh", "auth required pam_rhosts.so\n"
                                    "account required pam_permit.so\n"
                                    "session required pam_permit.so\n");
        mkdir((dir_ / "home").c_str(), 0700);
        writeFile(dir_ / "home/.rhosts", "127.0.0.1 " + user + "\nlocalhost " + user + "\n");
        chmod((dir_ / "home/.rhosts").c_str(), 0600);

        port_ = freePort();
        const std::string script = "mount --make-rprivate / && mount --bind '" +
                                   (dir_ / "pam-rsh") + "' /etc/pam.d/rsh && mount --bind '" +
                                   (dir_ / "home") + "' '" + home + "' && exec " + socat +
                                   " TCP-LISTEN:" + std::to_string(port_) +
                                   ",bind=127.0.0.1,reuseaddr,fork EXEC:/usr/sbin/in.rshd,nofork";
        ASSERT_TRUE(
            server_.start({unshare, "-m", "--", "sh", "-c", script}, {}, dir_ / "server.log"));
        ASSERT_TRUE(waitForPort(port_)) << readFile(dir_ / "server.log");
    }

    // Creates RSh the way a program does, by ProgID, and points its
    // "shell" service at the test's server.
    DispatchPtr Create() {
        DispatchPtr obj;
        EXPECT_EQ(CreateObject("Orvanta.RSh", obj), S_OK);
        auto rsh = std::dynamic_pointer_cast<RSh>(obj);
        EXPECT_NE(rsh, nullptr);
        int port = port_;
        rsh->Engine().SetServiceLookup([port](const std::string& service, const std::string&) {
            return service == "shell" ? port : -1;
        });
        return obj;
    }

    static void Put(IDispatch& obj, const char* name, Variant value) {
        std::vector<Variant> args{std::move(value)};
        EXPECT_EQ(InvokeByName(obj, name, DISPATCH_PROPERTYPUT, args, nullptr), S_OK) << name;
    }
    static std::string Get(IDispatch& obj, const char* name) {
        std::vector<Variant> none;
        Variant r;
        EXPECT_EQ(InvokeByName(obj, name, DISPATCH_PROPERTYGET, none, &r), S_OK) << name;
        return r.isString() ? r.str() : "";
    }

    TempDir dir_{"rshd"};
    ChildProcess server_;
    int port_ = 0;
};

// Collects what is written to the process's standard error meanwhile.
class StandardErrorCapture {
  public:
    explicit StandardErrorCapture(const std::string& path) {
        fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, STDERR_FILENO);
        close(fd);
    }
    ~StandardErrorCapture() { Restore(); }
    void Restore() {
        if (saved_ < 0) return;
        dup2(saved_, STDERR_FILENO);
        close(saved_);
        saved_ = -1;
    }

  private:
    int saved_ = -1;
};

} // namespace

TEST_F(RshServer, RunsACommandWhoseOutputArrivesInPieces) {
    DispatchPtr rsh = Create();
    Put(*rsh, "Host", Variant("127.0.0.1"));
    Put(*rsh, "Command",
        Variant("printf 'one '; sleep 0.3; printf 'two '; sleep 0.3; echo three; echo oops >&2"));
    std::vector<Variant> none;
    {
        StandardErrorCapture capture(dir_ / "stderr.txt");
        ASSERT_EQ(InvokeByName(*rsh, "Run", DISPATCH_METHOD, none, nullptr), S_OK);
    }
    EXPECT_EQ(Get(*rsh, "StdOut"), "one two three\n");
    EXPECT_EQ(Get(*rsh, "StdErr"), "");
    EXPECT_EQ(readFile(dir_ / "stderr.txt"), "STDERR: oops\n");

    // The object keeps its settings: a second run on it works the same.
    Put(*rsh, "Command", Variant("echo again"));
    ASSERT_EQ(InvokeByName(*rsh, "Run", DISPATCH_METHOD, none, nullptr), S_OK);
    EXPECT_EQ(Get(*rsh, "StdOut"), "again\n");
}

TEST_F(RshServer, AnUntrustedUserGetsTheServersRefusalAsOutput) {
    DispatchPtr rsh = Create();
    Put(*rsh, "Host", Variant("localhost"));
    Put(*rsh, "UserName", Variant("nobody"));
    Put(*rsh, "Command", Variant("id"));
    std::vector<Variant> none;
    ASSERT_EQ(InvokeByName(*rsh, "Run", DISPATCH_METHOD, none, nullptr), S_OK);
    std::string out = Get(*rsh, "StdOut");
    // The server's own refusal text, not an error of the client.
    EXPECT_NE(out.find("Authentication failure"), std::string::npos) << out;
    EXPECT_EQ(Get(*rsh, "StdErr"), "");
}
