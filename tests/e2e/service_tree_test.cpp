// The real wdlsrvc with trees written by hand: two ping items whose ids agree
// modulo 10000 (one live address, one dead), a tree edited and reloaded with
// SIGHUP, and trees the service must speak about (no Root, too many items).
//
// The service runs in a network namespace of its own: loopback, and a veth
// pair whose far end holds no address, so 10.200.0.2 never answers.
#include "config/activity_ring.h"
#include "config/config_store.h"
#include "config/globals.h"
#include "ini/profile.h"
#include "config/results_file.h"
#include "tests/e2e/installation.h"
#include "tests/support/harness.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace wdl {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// A node section as the console would write its keys (the rest defaults).
std::string Section(int32_t id, const std::string& name, int type, const std::string& extra) {
    return "[" + std::to_string(id) + "]\r\nDisplayName=" + name +
           "\r\nType=" + std::to_string(type) + "\r\n" + extra;
}

std::string Ping(int32_t id, const std::string& name, const std::string& server, int32_t next) {
    return Section(id, name, 10,
                   "ParamServer=" + server +
                       "\r\nParam1=1000\r\nInterval=5\r\nErrors2Failure=1000\r\n"
                       "NotifyMailOffline_Enabled=0\r\nNotifyNetworkOffline_Enabled=0\r\n"
                       "NotifySmsOffline_Enabled=0\r\n" +
                       (next ? "Next=" + std::to_string(next) + "\r\n" : ""));
}

class ServiceTree : public ::testing::Test {
  protected:
    void SetUp() override {
        if (auto why = test::WhyServiceCannotRun(); !why.empty()) GTEST_SKIP() << why;
        root_ = dir_ / "root";
        registry_ = dir_ / "registry.ini";
        test::LayOutInstallation(root_, registry_);
        store_ = OpenStoreAt(root_);
        ASSERT_TRUE(store_);
        out_ = dir_ / "service-output.txt";
    }

    void WriteTree(const std::string& sections) {
        test::writeFile(store_->treeFile, "[GuiLog]\r\nMaxEntries=1000\r\n" + sections);
        ini::ClearCache();
    }

    void StartService() {
        const std::string script =
            "PATH=$PATH:/usr/sbin:/sbin; set -e; ip link set lo up; "
            "ip link add wdl0 type veth peer name wdl1; ip link set wdl0 up; ip link set wdl1 up; "
            "ip addr add 10.200.0.1/24 dev wdl0; exec '" +
            test::binDir() + "/wdlsrvc' --foreground";
        ASSERT_TRUE(service_.start({"unshare", "--net", "sh", "-c", script},
                                   {{"WDL_REGISTRY", registry_}, {"NOTIFY_SOCKET", ""}}, out_));
        ASSERT_TRUE(test::waitUntil(
            [&] { return Output().find("Status: Running") != std::string::npos; }, 60s))
            << Output();
    }

    void Stop() {
        ASSERT_TRUE(service_.signal(SIGTERM));
        EXPECT_EQ(service_.wait(60s), 0) << Output();
    }

    std::string Output() { return test::readFile(out_); }

    // The texts the ring holds for an item, oldest first.
    std::vector<std::string> RingTexts(const std::string& name) {
        std::vector<std::string> out;
        ini::ClearCache();
        const std::string head = "[" + name + "] : ";
        ReadRingSection(*store_);
        for (int32_t slot = 0; slot < 1000; slot++) {
            std::string text;
            if (ReadRingEntry(*store_, slot, text, false) == 0) break;
            if (text.rfind(head, 0) == 0) out.push_back(text.substr(head.size()));
        }
        return out;
    }

    test::TempDir dir_{"wdltree"};
    std::string root_, registry_, out_;
    std::unique_ptr<ConfigStore> store_;
    test::ChildProcess service_;
};

TEST_F(ServiceTree, ItemsSharingAnIdentifierDoNotTakeEachOthersReplies) {
    // 1001 and 11001 both send identifier 1001. They come first in the same
    // pass, so both requests are out at once.
    WriteTree(Section(1, "Root", 1, "Child=1001\r\n") + Ping(1001, "Live", "127.0.0.1", 11001) +
              Ping(11001, "Dead", "10.200.0.2", 0));
    StartService();
    ASSERT_TRUE(test::waitUntil(
        [&] { return RingTexts("Live").size() >= 3 && RingTexts("Dead").size() >= 3; }, 120s))
        << Output();
    Stop();
    for (const std::string& t : RingTexts("Live"))
        EXPECT_EQ(t.rfind("Reply from 127.0.0.1: ", 0), 0u) << t;
    for (const std::string& t : RingTexts("Dead"))
        EXPECT_EQ(t.rfind("Request from 10.200.0.2 timed out", 0), 0u) << t;
}

TEST_F(ServiceTree, SighupReloadsATreeEditedByHand) {
    const std::string first =
        Section(1, "Root", 1, "Child=101\r\n") + Ping(101, "A", "127.0.0.1", 0);
    WriteTree(first);
    StartService();
    ASSERT_TRUE(test::waitUntil([&] { return !RingTexts("A").empty(); }, 60s)) << Output();
    // An edit by hand leaves the modification stamp alone: the service goes
    // on with the tree it has until it is told.
    WriteTree(Section(1, "Root", 1, "Child=101\r\n") + Ping(101, "A", "127.0.0.1", 102) +
              Ping(102, "Added by hand", "127.0.0.1", 0));
    ASSERT_TRUE(service_.signal(SIGHUP));
    ASSERT_TRUE(test::waitUntil([&] { return !RingTexts("Added by hand").empty(); }, 60s))
        << Output();
    EXPECT_EQ(RingTexts("Added by hand").front().rfind("Reply from 127.0.0.1: ", 0), 0u);
    EXPECT_EQ(Count(Output(), "Event 0x40000003"), 1u) << Output();
    Stop();
}

TEST_F(ServiceTree, TreesWithoutRootOrWithTooManyItemsAreReported) {
    // Garbage where the tree should be: no item section at all.
    std::string garbage;
    for (int i = 0; i < 20000; ++i)
        garbage += char((i * 7919) % 251 + 1);
    test::writeFile(store_->treeFile, garbage);
    StartService();
    ASSERT_TRUE(test::waitUntil(
        [&] { return Output().find("Event 0x8000000A") != std::string::npos; }, 30s))
        << Output();
    // Now 2050 items on hold (no packet leaves for them): 3 are left out.
    std::string tree = Section(1, "Root", 1, "Child=100000\r\n");
    for (int32_t id = 100000; id < 102050; ++id)
        tree += Section(
            id, "H" + std::to_string(id), 10,
            "OnHold=1\r\nInterval=3600\r\nParamServer=127.0.0.1\r\n" +
                (id + 1 < 102050 ? "Next=" + std::to_string(id + 1) + "\r\n" : std::string()));
    WriteTree(tree);
    ASSERT_TRUE(service_.signal(SIGHUP));
    ASSERT_TRUE(test::waitUntil(
        [&] { return Output().find("Event 0x8000000B") != std::string::npos; }, 60s))
        << Output();
    EXPECT_NE(Output().find("3 of 2050 items are never scheduled"), std::string::npos) << Output();
    // Said once, not at every pass.
    test::sleepMs(6000);
    EXPECT_EQ(Count(Output(), "Event 0x8000000A"), 1u);
    EXPECT_EQ(Count(Output(), "Event 0x8000000B"), 1u);
    Stop();
}

} // namespace
} // namespace wdl
