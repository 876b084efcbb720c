// libwdldbod with real drivers: SQLite files and a private PostgreSQL server
// (psqlODBC), data sources in a private odbcinst.ini/odbc.ini; then the real
// wdlsrvc checking a PostgreSQL item whose password is stored protected.
#include "config/secrets.h"
#include "platform/plugin_library.h"
#include "tests/support/harness.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace wdl::test {
namespace {

namespace fs = std::filesystem;
using CheckFn = int (*)(const char*, const char*, const char*, char*, int);
constexpr const char* kDrivers = "/usr/lib/x86_64-linux-gnu/odbc";
constexpr const char* kPgBin = "/usr/lib/postgresql/15/bin";

// Runs the command through the shell, so every command string in this file is quoted by hand. The
// raw std::system status is returned, and callers only compare it with 0.
int Run(const std::string& command) {
    return std::system(command.c_str());
}

// A PostgreSQL 15 cluster of its own, run as the package's user on a free
// loopback port, with a login role "wdl" whose password is "pw;x}".
class Postgres {
  public:
    // The directory must exist and be owned by postgres before initdb runs as that user. Its
    // parent gets 0755 so the postgres user can reach it. ok_ is true only if initdb, the first
    // start and the role creation all return 0, and the && chain stops at the first failure. Host
    // logins need scram-sha-256, while socket logins are trusted, which is how psql creates the
    // role over the socket in dir_.
    explicit Postgres(const std::string& dir) : dir_(dir), port_(freePort()) {
        fs::create_directories(dir_);
        fs::permissions(fs::path(dir_).parent_path(), fs::perms(0755));
        writeFile(dir_ + "/pwfile", "admin\n");
        Run("chown -R postgres: '" + dir_ + "'");
        ok_ = Run(As("'" + std::string(kPgBin) + "/initdb' -D '" + dir_ +
                     "/data' -U wdladmin --pwfile='" + dir_ +
                     "/pwfile' --auth-local=trust --auth-host=scram-sha-256 >/dev/null")) == 0 &&
              Start() &&
              Run(As("'" + std::string(kPgBin) + "/psql' -h '" + dir_ + "' -p " +
                     std::to_string(port_) +
                     " -U wdladmin -d postgres -qc \"create role wdl login password 'pw;x}'\"")) ==
                  0;
    }
    // The destructor stops the server even when a test already stopped it; Stop discards output
    // and errors, so a second stop stays silent.
    ~Postgres() { Stop(); }
    bool Start() {
        return Run(As("'" + std::string(kPgBin) + "/pg_ctl' -D '" + dir_ + "/data' -l '" + dir_ +
                      "/log' -w -o \"-c listen_addresses=127.0.0.1 -p " + std::to_string(port_) +
                      " -k " + dir_ + " -c fsync=off\" start >/dev/null")) == 0;
    }
    // -m fast disconnects clients instead of waiting for them. -w returns only after the server
    // has stopped, so the service test can expect the database gone right after this call.
    void Stop() {
        Run(As("'" + std::string(kPgBin) + "/pg_ctl' -D '" + dir_ +
               "/data' -m fast -w stop >/dev/null 2>&1"));
    }
    bool ok() const { return ok_; }
    int port() const { return port_; }

  private:
    // Runs the command as the postgres user through sh -c. The whole command sits inside one pair
    // of single quotes, so any single quote inside it must first pass through Quote.
    static std::string As(const std::string& command) {
        return "runuser -u postgres -- sh -c '" + Quote(command) + "'";
    }
    // Turns each ' into '\'' (close quote, escaped quote, reopen). For example, password 'pw;x}'
    // becomes password '\''pw;x}'\'' inside the outer quotes, so the inner shell still sees the
    // original quotes.
    static std::string Quote(const std::string& s) {
        std::string out;
        for (char c : s)
            out += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return out;
    }
    std::string dir_;
    // Picked once at construction, so a Start after Stop listens on the same port again.
    int port_;
    bool ok_ = false;
};

// Accepts connections (the kernel does) and never says a word.
class SilentPeer {
  public:
    // Binding to loopback with port 0 lets the kernel choose a free port, which getsockname reads
    // back. After listen, the kernel completes handshakes into the backlog of 8 without any
    // accept, so a client connects and then waits for a reply that never comes.
    SilentPeer() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd_, 8);
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        // sin_port is in network byte order; ntohs turns it into the port number a data source can
        // name.
        port_ = ntohs(a.sin_port);
    }
    ~SilentPeer() { ::close(fd_); }
    int port() const { return port_; }

  private:
    int fd_ = -1;
    int port_ = 0;
};

class OdbcReal : public ::testing::Test {
  protected:
    // Order matters. The server must be running before odbc.ini is written, because its port is
    // known only then. Both ODBC variables are set before the plug-in is opened and any check
    // runs. GTEST_SKIP in SetUp also skips the test body.
    void SetUp() override {
        if (!isRoot() || !fs::exists(std::string(kPgBin) + "/initdb") ||
            !fs::exists(std::string(kDrivers) + "/psqlodbcw.so"))
            GTEST_SKIP() << "needs root, PostgreSQL 15 and psqlODBC";
        pg_ = std::make_unique<Postgres>(dir_ / "pg");
        // On failure the server log is printed, which shows why initdb or the start failed.
        ASSERT_TRUE(pg_->ok()) << readFile(dir_ / "pg/log");
        // These lines are shared by the PostgreSQL data sources. Each section appends its own
        // Port, and only pgaccount adds a stored account.
        const std::string pg = "Driver=PostgreSQL Unicode\nServername=127.0.0.1\nDatabase=postgres\n";
        writeFile(dir_ / "odbcinst.ini",
                  // Drivers stay loaded, so what they keep for the process
                  // is still theirs by name when the leak checker looks.
                  "[PostgreSQL Unicode]\nDriver=" + std::string(kDrivers) +
                      "/psqlodbcw.so\nDontDLClose=1\n" + "[SQLite3]\nDriver=" + kDrivers +
                      "/libsqlite3odbc.so\nDontDLClose=1\n" +
                      "[Missing]\nDriver=/nonexistent/libwdlmissing.so\n");
        // There is one data source for each path LogonsThroughRealDrivers checks: pg with no
        // account, pgaccount with its own Username and Password, silent aimed at the SilentPeer
        // port, lite on a file the test creates, litenocreat with NoCreat=1 on a file that never
        // exists, and gone, whose driver library path does not exist.
        writeFile(dir_ / "odbc.ini",
                  "[pg]\n" + pg + "Port=" + std::to_string(pg_->port()) + "\n" +
                      "[pgaccount]\n" + pg + "Port=" + std::to_string(pg_->port()) +
                      "\nUsername=wdl\nPassword=pw;x}\n" + "[silent]\n" + pg +
                      "Port=" + std::to_string(silent_.port()) + "\n" +
                      "[lite]\nDriver=SQLite3\nDatabase=" + dir_ / "lite.db" + "\n" +
                      "[litenocreat]\nDriver=SQLite3\nDatabase=" + dir_ / "absent.db" +
                      "\nNoCreat=1\n" + "[gone]\nDriver=Missing\n");
        // Under unixODBC, ODBCSYSINI names the directory searched for odbcinst.ini, and ODBCINI
        // names the data source file.
        sysini_ = std::make_unique<ScopedEnv>("ODBCSYSINI", dir_.path());
        ini_ = std::make_unique<ScopedEnv>("ODBCINI", dir_ / "odbc.ini");
        // RTLD_NOW resolves every symbol at open, so an unresolved one fails here instead of at
        // the first call. RTLD_NODELETE keeps the library mapped after it is closed.
        ASSERT_TRUE(plugin_.Open(binDir(), "libwdldbod.so", RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE))
            << plugin_.Error();
        check_ = plugin_.Bind<CheckFn>("CheckDatabase");
        setTimeout_ = plugin_.Bind<void (*)(long)>("SetLoginTimeout");
        ASSERT_TRUE(check_ && setTimeout_);
    }

    // Members are built in declaration order, so dir_ and silent_ exist before SetUp uses them.
    // They are destroyed in reverse, so plugin_ goes first, then the environment variables, then
    // the server, and the temporary directory last.
    TempDir dir_;
    SilentPeer silent_;
    std::unique_ptr<Postgres> pg_;
    std::unique_ptr<ScopedEnv> sysini_, ini_;
    PluginLibrary plugin_;
    CheckFn check_ = nullptr;
    void (*setTimeout_)(long) = nullptr;
};

// The empty lite.db makes the lite and DSN-less cases open an existing file, while litenocreat's
// absent.db stays missing.
TEST_F(OdbcReal, LogonsThroughRealDrivers) {
    writeFile(dir_ / "lite.db", "");
    // The short login time-out is what lets the silent case fail within the 20-second bound
    // checked for each case.
    setTimeout_(2);
    // A connection string rather than a data source name; it names the odbcinst.ini driver section
    // directly.
    const std::string dsnLess = "DRIVER={SQLite3};DATABASE=" + dir_ / "lite.db";
    struct {
        std::string source, user, password;
        int result;
        const char* starts;
    } cases[] = {
        {"pg", "wdl", "pw;x}", 1, ""},
        {"pg", "wdl", "wrong", 2, "ERROR: Unable to connect to the database - [08001]"},
        {"pgaccount", "", "", 1, ""}, // the data source's own account
        {"nosuchdsn", "wdl", "pw", 2, "ERROR: Unable to connect to the database - [IM002]"},
        {"gone", "", "", 2, "ERROR: Unable to connect to the database - [01000]"},
        {"lite", "", "", 1, ""},
        {"litenocreat", "", "", 2, "ERROR: Unable to connect to the database"},
        {dsnLess, "", "", 1, ""},
        {"DRIVER={PostgreSQL Unicode};SERVER=127.0.0.1;PORT=" + std::to_string(pg_->port()) +
             ";DATABASE=postgres",
         "wdl", "pw;x}", 1, ""},
        {"silent", "wdl", "pw", 2, "ERROR: Unable to connect to the database"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        char text[384];
        auto began = std::chrono::steady_clock::now();
        EXPECT_EQ(check_(c.source.c_str(), c.user.c_str(), c.password.c_str(), text, sizeof text),
                  c.result)
            << text;
        // rfind(prefix, 0) returns 0 only when the text starts with the prefix, and an empty
        // prefix always matches. For example, the wrong-password case must begin with "...database
        // - [08001]".
        EXPECT_EQ(std::string(text).rfind(c.starts, 0), 0u) << text;
        EXPECT_EQ(std::string(text).find("pw;x}"), std::string::npos);
        // Even the silent peer ends at the login time-out.
        EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(20));
    }
}

// The service checks a PostgreSQL item through the plug-in; the password is
// stored protected in the tree file. Once the server stops, so does the item.
TEST_F(OdbcReal, ServiceReportsRunningThenNotRunning) {
    const std::string root = dir_ / "root";
    for (const char* d : {"server/cfg", "server/res", "server/db", "server/ctrl", "server/logs"})
        fs::create_directories(root + "/" + d);
    // Root (1) holds a single item 10 with Interval 5 and Errors2Failure 1, pointed at data source
    // pg with login wdl. Its password is written in ProtectSecret form, and the next line asserts
    // that the plain text is absent from the file.
    writeFile(root + "/server/cfg/config.wdf",
              "[1]\nDisplayName=Root\nType=1\nChild=10\nNext=0\n"
              "[10]\nDisplayName=Database\nType=110\nInterval=5\nErrors2Failure=1\n"
              "ParamServer=pg\nParamLogin=wdl\nParamPassword=" +
                  ProtectSecret(root, "pw;x}") + "\nChild=0\nNext=0\n");
    ASSERT_EQ(readFile(root + "/server/cfg/config.wdf").find("pw;x}"), std::string::npos);
    // The service finds the root through this file, named by WDL_REGISTRY. Its lines end in \r\n.
    writeFile(dir_ / "registry.ini",
              "[HKEY_LOCAL_MACHINE\\Software\\Orvanta\\Wardline]\r\nRootDirectory=" + root +
                  "\r\nOdbcLoginTimeLimit=3\r\n");
    // The service gets the fixture's ODBC variables, so the name pg resolves against the private
    // odbc.ini.
    ChildProcess service;
    ASSERT_TRUE(service.start({binDir() + "/wdlsrvc", "--foreground"},
                              {{"WDL_REGISTRY", dir_ / "registry.ini"},
                               {"NOTIFY_SOCKET", ""},
                               {"ODBCSYSINI", dir_.path()},
                               {"ODBCINI", dir_ / "odbc.ini"}},
                              dir_ / "service.log"));
    // result.dat is read again on every call, so each wait sees the newest text.
    auto result = [&] { return readFile(root + "/server/res/result.dat"); };
    EXPECT_TRUE(waitUntil([&] { return result().find("Database is running") != std::string::npos; },
                          std::chrono::seconds(60)))
        << result() << readFile(dir_ / "service.log");
    // The service keeps running; the item must turn to "not running" within 60 seconds of the
    // server stopping.
    pg_->Stop();
    EXPECT_TRUE(
        waitUntil([&] { return result().find("Database is not running") != std::string::npos; },
                  std::chrono::seconds(60)))
        << result();
    // After SIGTERM the service must exit with status 0, and its log must not hold the plain
    // password.
    service.signal(SIGTERM);
    EXPECT_EQ(service.wait(std::chrono::seconds(30)), 0);
    EXPECT_EQ(readFile(dir_ / "service.log").find("pw;x}"), std::string::npos);
}

} // namespace
} // namespace wdl::test
