// RSh against a real in.rshd on loopback (tests/support/rshd_server.h).
#include "automation/class_registry.h"
#include "socket/rsh_object.h"
#include "tests/support/harness.h"
#include "tests/support/rshd_server.h"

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
        // Start returns an empty string on success and the failure text otherwise; the server's
        // port is kept for Create.
        if (!isRoot()) GTEST_SKIP() << "in.rshd and the client's reserved ports need root";
        const std::string failure = server_.Start();
        ASSERT_EQ(failure, "");
        port_ = server_.port();
    }

    // Creates RSh the way a program does, by ProgID, and points its
    // "shell" service at the test's server.
    DispatchPtr Create() {
        DispatchPtr obj;
        EXPECT_EQ(CreateObject("Orvanta.RSh", obj), S_OK);
        // The concrete RSh is reached through a cast because the service lookup cannot be set
        // through dispatch. This lookup ignores the protocol.
        auto rsh = std::dynamic_pointer_cast<RSh>(obj);
        EXPECT_NE(rsh, nullptr);
        // The port is copied so the lambda captures a value rather than the fixture.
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
        // Any non-string result reads as "".
        return r.isString() ? r.str() : "";
    }

    TempDir dir_{"rshd"};
    RshdServer server_;
    int port_ = 0;
};

// Collects what is written to the process's standard error meanwhile.
class StandardErrorCapture {
  public:
    explicit StandardErrorCapture(const std::string& path) {
        // Flushing first keeps earlier buffered output out of the file. dup saves the real stderr,
        // then the file takes descriptor 2 and its own descriptor is closed.
        fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, STDERR_FILENO);
        close(fd);
    }
    ~StandardErrorCapture() { Restore(); }
    // Restores the saved stderr only once; later calls and the destructor do nothing.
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
        // The inner scope ends the capture before the file is read. The run's error-stream line
        // reaches the process's stderr with a "STDERR: " prefix.
        StandardErrorCapture capture(dir_ / "stderr.txt");
        ASSERT_EQ(InvokeByName(*rsh, "Run", DISPATCH_METHOD, none, nullptr), S_OK);
    }
    // The pieces, sent with pauses between them, are joined; echo contributes the trailing
    // newline.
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
    // The server does not let "nobody" run commands, so the run itself succeeds and the refusal
    // arrives as output.
    Put(*rsh, "UserName", Variant("nobody"));
    Put(*rsh, "Command", Variant("id"));
    std::vector<Variant> none;
    ASSERT_EQ(InvokeByName(*rsh, "Run", DISPATCH_METHOD, none, nullptr), S_OK);
    std::string out = Get(*rsh, "StdOut");
    // The server's own refusal text, not an error of the client.
    EXPECT_NE(out.find("Authentication failure"), std::string::npos) << out;
    EXPECT_EQ(Get(*rsh, "StdErr"), "");
}
