// Reboot and service restart of another computer: smbd on 127.0.0.2 in the
// test's own network namespace records every shutdown request through its
// shutdown script and serves its print spooler over svcctl, where stop and
// start really toggle it. The spooler's state is read with Samba's own
// `net rpc service`, not with the code under test.
#include "platform/smb_client.h"
#include "service/actions/action_reboot.h"
#include "service/actions/action_restart_service.h"
#include "tests/actions/action_fixture.h"
#include "tests/checks/samba_server.h"
#include "tests/support/mock_clock.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

// libnetapi sets Samba's log file name again with every context it makes,
// and Samba never frees the name it replaces (suppressed in
// samba_server.cpp). That allocation goes through talloc, whose frames the
// fast unwinder cannot follow to debug_set_logfile: unwind slowly here.
extern "C" const char* __asan_default_options() {
    return "fast_unwind_on_malloc=0";
}

namespace wdl::test {
namespace {

constexpr const char* kComputer = "\\\\127.0.0.2";

// The process enters its network namespace before any thread starts.
class RemoteEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        if (!EnterPrivateNetwork(reason_)) return;
        server_ = std::make_unique<SambaServer>();
        if (!server_->Start() || !server_->GrantRootAdministrators()) {
            reason_ = server_->Reason().empty() ? "root could not be made an administrator"
                                                : server_->Reason();
            failed_ = !server_->Missing();
            return;
        }
        writeFile(server_->Dir() + "/net.auth",
                  "username = root\npassword = " + std::string(kSambaPassword) + "\n");
        ready_ = true;
    }
    void TearDown() override { server_.reset(); }

    static inline std::unique_ptr<SambaServer> server_;
    static inline bool ready_ = false;
    static inline bool failed_ = false;
    static inline std::string reason_;
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new RemoteEnvironment);

std::string Output(const std::string& command) {
    return commandOutput(command + " 2>&1");
}

class RemoteActionTest : public RootFixture {
  protected:
    void SetUp() override {
        if (!RemoteEnvironment::ready_) {
            if (RemoteEnvironment::failed_) FAIL() << RemoteEnvironment::reason_;
            GTEST_SKIP() << RemoteEnvironment::reason_;
        }
        Clock::set(&clock_);
    }
    void TearDown() override { Clock::set(nullptr); }

    // `net rpc service <verb> Spooler` as root.
    static std::string Net(const std::string& verb) {
        const std::string d = RemoteEnvironment::server_->Dir();
        return Output("/usr/bin/net rpc service " + verb + " Spooler -S " + kSambaAddress +
                      " -A '" + d + "/net.auth' -s '" + d + "/smb.conf'");
    }
    static std::string SpoolerState() {
        const std::string out = Net("status");
        for (const char* state : {"running", "stopped"})
            if (out.find(std::string("Spooler service is ") + state) != std::string::npos)
                return state;
        return "unknown: " + out;
    }
    static void SetSpooler(const std::string& state) {
        if (SpoolerState() != state) Net(state == "running" ? "start" : "stop");
        ASSERT_EQ(SpoolerState(), state);
    }

    static ConfigNode Item(const std::string& login, const std::string& password) {
        ConfigNode item;
        item.id = 31;
        item.DisplayName = "Print server";
        item.RestartThisComputer = kComputer;
        item.RebootOnFailure = 1;
        item.RestartServiceOnFailure = 1;
        item.ParamIsLogin = login.empty() ? 0 : 1;
        item.ParamLogin = login;
        item.ParamPassword = password;
        return item;
    }
    void Restart(const ConfigNode& item, const std::string& services) {
        ConfigNode copy = item;
        copy.RestartThisService = services;
        CActionRestartService(*store_).Execute(copy, true, false);
    }

    MockClock clock_;
};

TEST_F(RemoteActionTest, SpoolerFoundByEitherNameIsRunningAfterTheRestart) {
    // Started while running, smbd refuses: a restart that leaves nothing in
    // the log from a running spooler has stopped it first.
    SetSpooler("running");
    ASSERT_EQ(Net("start").find("Successfully started"), std::string::npos);

    const ConfigNode root = Item("root", kSambaPassword);
    for (const char* before : {"stopped", "running"}) {
        for (const char* name : {"print spooler", " SPOOLER "}) {
            SCOPED_TRACE(std::string(before) + ", as \"" + name + "\"");
            SetSpooler(before);
            Restart(root, name);
            EXPECT_EQ(SpoolerState(), "running");
        }
    }
    EXPECT_TRUE(log_.Lines().empty()) << log_.Lines().front();
}

TEST_F(RemoteActionTest, RefusedRestartLeavesTheServiceAlone) {
    struct Case {
        const char* what;
        ConfigNode item;
        const char* service;
        const char* logged;
    };
    Case cases[] = {
        {"wrong password", Item("root", "not-the-password"), "Spooler",
         "the service manager was not reached: NT_STATUS_LOGON_FAILURE"},
        {"no administrator", Item("nobody", kSambaPassword), "Spooler",
         "the service manager was not opened: WERR_ACCESS_DENIED"},
        {"unknown service", Item("root", kSambaPassword), "Fax Service", "no such service"},
        {"binding options in the name", Item("root", kSambaPassword), "Spooler",
         "NT_STATUS_OBJECT_NAME_INVALID"},
    };
    cases[3].item.RestartThisComputer = std::string(kComputer) + "[sign]";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetSpooler("stopped");
        const size_t before = log_.Lines().size();
        Restart(c.item, c.service);
        EXPECT_EQ(SpoolerState(), "stopped");
        const auto lines = log_.Lines();
        ASSERT_EQ(lines.size(), before + 1);
        EXPECT_NE(lines.back().find(c.logged), std::string::npos) << lines.back();
    }
    for (const std::string& line : log_.Lines())
        EXPECT_EQ(line.find(kSambaPassword), std::string::npos) << line;
    SetSpooler("running");
}

TEST_F(RemoteActionTest, RebootReachesTheShutdownScriptOnlyWithAGoodAccount) {
    SambaServer& server = *RemoteEnvironment::server_;
    const std::string before = server.ShutdownLog();
    CActionReboot action(*store_);
    // The account in its DOMAIN\user form (this server's workgroup).
    action.Execute(Item("WARDTEST\\root", kSambaPassword), true, false);
    const std::string log = server.ShutdownLog();
    ASSERT_GT(log.size(), before.size());
    const std::string line = log.substr(before.size());
    EXPECT_EQ(line.rfind("Orvanta_Wardline_has_forced_the_system_to_reboot_ ", 0), 0u) << line;
    EXPECT_NE(line.find(" -r -f\n"), std::string::npos) << line;
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1);
    EXPECT_TRUE(log_.Lines().empty());

    // A refused account asks for nothing and is logged with its code, also
    // after a good one (no connection is kept for the next request).
    action.Execute(Item("root", "not-the-password"), true, false);
    action.Execute(Item("root", kSambaPassword), false, true); // recovery
    EXPECT_EQ(server.ShutdownLog(), log);
    const auto lines = log_.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("computer \"127.0.0.2\": error 1003 (not rebooted"), std::string::npos)
        << lines[0];
    EXPECT_EQ(lines[0].find("not-the-password"), std::string::npos) << lines[0];

    // libnetapi tears its globals down after each request: the SMB client
    // and svcctl of the same process still work.
    auto session = smb::Session::Open(smb::MakeAccount("root", kSambaPassword));
    ASSERT_TRUE(session);
    EXPECT_EQ(session->ProbeShare(kSambaAddress, "files"), 0);
    SetSpooler("stopped");
    Restart(Item("root", kSambaPassword), "spooler");
    EXPECT_EQ(SpoolerState(), "running");
}

// A computer that drops every packet (127.0.0.3 behind a netfilter rule in
// the namespace): each action gives up on its own bound instead of Samba's
// minute, logs why, and the next one is free to run.
TEST_F(RemoteActionTest, SilentComputerIsGivenUp) {
    if (findProgram("nft").empty()) GTEST_SKIP() << "nft is not installed";
    ASSERT_EQ(std::system("nft add table ip wdlremote && nft add chain ip wdlremote in "
                          "'{ type filter hook input priority 0; }' && "
                          "nft add rule ip wdlremote in ip daddr 127.0.0.3 drop"),
              0);
    ConfigNode item = Item("root", kSambaPassword);
    item.RestartThisComputer = "127.0.0.3";
    const auto start = std::chrono::steady_clock::now();
    Restart(item, "Spooler");
    CActionReboot(*store_).Execute(item, true, false);
    const auto took = std::chrono::steady_clock::now() - start;
    std::system("nft delete table ip wdlremote");
    EXPECT_LT(took, std::chrono::seconds(30)); // a hang, not a speed goal
    EXPECT_EQ(log_.Containing("not reached: NT_STATUS_IO_TIMEOUT").size(), 1u);
    EXPECT_EQ(log_.Containing("computer \"127.0.0.3\": error 1003").size(), 1u);
}

} // namespace
} // namespace wdl::test
