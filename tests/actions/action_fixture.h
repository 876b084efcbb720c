// What the action tests share: a temporary installation root with a store
// on it, and the system log read back line by line.
#pragma once

#include "config/config_store.h"
#include "platform/system_log.h"
#include "tests/support/harness.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace wdl::test {

// Collects what the service writes to the system log while it is installed.
class LogCapture : public SystemLogSink {
  public:
    LogCapture() { SetSystemLogSink(this); }
    ~LogCapture() override { SetSystemLogSink(nullptr); }
    void Write(int, const std::string& text) override {
        std::lock_guard<std::mutex> g(m_);
        lines_.push_back(text);
    }
    std::vector<std::string> Lines() const {
        std::lock_guard<std::mutex> g(m_);
        return lines_;
    }
    std::vector<std::string> Containing(const std::string& part) const {
        std::vector<std::string> out;
        for (const std::string& l : Lines())
            if (l.find(part) != std::string::npos) out.push_back(l);
        return out;
    }

  private:
    mutable std::mutex m_;
    std::vector<std::string> lines_;
};

class RootFixture : public ::testing::Test {
  protected:
    RootFixture() {
        for (const char* d :
             {"server/cfg", "server/res", "server/db", "server/ctrl", "server/logs"})
            std::filesystem::create_directories(dir_ / d);
        store_ = OpenStoreAt(dir_.path());
    }

    TempDir dir_{"wdlactions"};
    std::unique_ptr<ConfigStore> store_;
    LogCapture log_;
};

} // namespace wdl::test
