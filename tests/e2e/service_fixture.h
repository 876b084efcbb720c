// A temporary installation root for the real wdlsrvc, found through a
// registry file of its own, and the service started on it inside a network
// namespace with only its loopback up: a lookup of a ".invalid" name fails
// there and nothing leaves the machine. Needs root.
#pragma once

#include "config/activity_ring.h"
#include "config/config_store.h"
#include "tests/e2e/installation.h"
#include "tests/support/harness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace wdl::test {

struct RingEntry {
    int64_t time;
    std::string text;
};

class ServiceFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        if (auto why = WhyServiceCannotRun(); !why.empty()) GTEST_SKIP() << why;
        root_ = dir_ / "root";
        registry_ = dir_ / "registry.ini";
        LayOutInstallation(root_, registry_);
        env_ = std::make_unique<ScopedEnv>("WDL_REGISTRY", registry_);
        store_ = OpenStore(StoreUser::Service);
        ASSERT_TRUE(store_);
        out_ = dir_ / "service-output.txt";
    }

    // Starts the service in the foreground in a new network namespace;
    // `before` runs there first (a shell command line, e.g. a peer started
    // in the background). Returns once the service reports it runs.
    void StartService(const std::string& before = "") {
        const std::string script = "PATH=$PATH:/usr/sbin:/sbin; ip link set lo up && " + before +
                                   (before.empty() ? "" : " ") + "exec '" + binDir() +
                                   "/wdlsrvc' --foreground";
        ASSERT_TRUE(service_.start({"unshare", "--net", "sh", "-c", script},
                                   {{"WDL_REGISTRY", registry_}, {"NOTIFY_SOCKET", ""}}, out_));
        ASSERT_TRUE(
            waitUntil([&] { return readFile(out_).find("Status: Running") != std::string::npos; },
                      std::chrono::seconds(90)))
            << readFile(out_);
    }

    // The activity-log ring as written from a fresh file: slot 0 on, up to
    // the first empty slot.
    std::vector<RingEntry> Ring() {
        std::vector<RingEntry> out;
        ReadRingSection(*store_);
        for (int32_t slot = 0; slot < 1000; slot++) {
            std::string text;
            int64_t t = ReadRingEntry(*store_, slot, text, false);
            if (t == 0) break;
            out.push_back({t, text});
        }
        return out;
    }

    // The texts of one item's ring entries.
    static std::vector<std::string> RingTextsOf(const std::vector<RingEntry>& ring,
                                                const std::string& name) {
        std::vector<std::string> out;
        const std::string head = "[" + name + "] : ";
        for (const auto& e : ring)
            if (e.text.compare(0, head.size(), head) == 0)
                out.push_back(e.text.substr(head.size()));
        return out;
    }

    TempDir dir_{"wdle2e"};
    std::string root_, registry_, out_;
    std::unique_ptr<ScopedEnv> env_;
    std::unique_ptr<ConfigStore> store_;
    ChildProcess service_;
};

} // namespace wdl::test
