/*
 * Tests the store's control file, where check requests sit under [MonitorNow] as id=value lines
 * and the Nodes stamp sits under [ModificationDates]. Requests are written one at a time or in one
 * batch, and each is taken back once. The stamp always moves forward, and an access probe reports
 * whether the control directory can be reached. Each test starts from a StoreFixture and checks
 * the raw file text as well as the returned values.
 */
#include "config/control_file.h"
#include "tests/config/store_fixture.h"

#include <gtest/gtest.h>

namespace wdl {
namespace {

using test::readFile;
using test::StoreFixture;
using test::writeFile;

class ControlFileTest : public StoreFixture {};

TEST_F(ControlFileTest, CheckRequestsAreTakenOnlyWhenNotZero) {
    ASSERT_EQ(RequestCheck(*store_, 1700000001), 1);
    EXPECT_NE(readFile(store_->controlFile).find("[MonitorNow]\r\n1700000001=1\r\n"),
              std::string::npos);
    // Each value shape is covered: 1 and 7 are pending requests, 0 and the non-number abc read as
    // zero, and 14 is absent.
    writeFile(store_->controlFile, "[MonitorNow]\r\n10=1\r\n11=0\r\n12=abc\r\n13=7\r\n");
    struct {
        int32_t id;
        long value;
        bool stays;
    } cases[] = {
        {10, 1, false}, {11, 0, true}, {12, 0, true}, {13, 7, false}, {14, 0, false},
    };
    // A take returns the stored number and removes the line only when that number is nonzero. For
    // 11=0 and 12=abc it returns 0 and the line stays.
    for (const auto& c : cases) {
        EXPECT_EQ(TakeCheckRequest(*store_, c.id), c.value) << c.id;
        const std::string file = readFile(store_->controlFile);
        // The leading newline makes the search match whole keys only, so looking for 1 does not
        // hit 10= or 11=.
        EXPECT_EQ(file.find("\n" + std::to_string(c.id) + "=") != std::string::npos, c.stays)
            << c.id;
    }
    // A request is taken once.
    EXPECT_EQ(TakeCheckRequest(*store_, 10), 0);
}

TEST_F(ControlFileTest, ManyRequestsInOneWriteKeepThoseWaiting) {
    writeFile(store_->controlFile,
              "[ModificationDates]\r\nNodes=5\r\n[MonitorNow]\r\n; kept\r\n10=1\r\n11=0\r\n");
    std::vector<int32_t> ids;
    for (int32_t id = 11; id < 3000; ++id)
        ids.push_back(id);
    ids.push_back(12); // given twice, written once
    // One call merges 2990 entries: the comment line and 10=1 keep their place, 11=0 becomes 11=1,
    // and the repeated 12 adds no second line.
    ASSERT_EQ(RequestChecks(*store_, ids), 1);
    const std::string file = readFile(store_->controlFile);
    // find and rfind give the same position only when 12=1 occurs exactly once.
    EXPECT_EQ(file.find("\n12=1"), file.rfind("\n12=1"));
    EXPECT_NE(file.find("[MonitorNow]\r\n; kept\r\n10=1\r\n11=1\r\n12=1\r\n"), std::string::npos);
    EXPECT_EQ(file.find("11=0"), std::string::npos);
    EXPECT_NE(file.find("2999=1\r\n"), std::string::npos);
    // The [ModificationDates] section before [MonitorNow] is left untouched, so the stamp still
    // reads 5.
    EXPECT_EQ(ReadStamp(*store_), 5);
    for (int32_t id : {10, 11, 2999})
        EXPECT_EQ(TakeCheckRequest(*store_, id), 1) << id;
    // An empty list still counts as success.
    EXPECT_EQ(RequestChecks(*store_, {}), 1);
}

TEST_F(ControlFileTest, StampAndAccessProbe) {
    EXPECT_EQ(ReadStamp(*store_), 0);
    // The stamp follows the fixture clock: 1700000500 goes into Nodes and is also cached in
    // knownStamp.
    clock_.setNow(1700000500);
    ASSERT_EQ(WriteStamp(*store_), 1);
    EXPECT_EQ(store_->knownStamp, 1700000500);
    EXPECT_EQ(ReadStamp(*store_), 1700000500);
    EXPECT_NE(readFile(store_->controlFile).find("[ModificationDates]\r\nNodes=1700000500\r\n"),
              std::string::npos);

    // Two changes within one second, and a clock set back, still move it.
    ASSERT_EQ(WriteStamp(*store_), 1);
    // A second write in the same clock second cannot reuse the stored stamp, so it becomes the
    // stored value plus one.
    EXPECT_EQ(ReadStamp(*store_), 1700000501);
    clock_.setNow(1600000000);
    // A clock set back to 1600000000 is below the stored 1700000501, so the stamp again becomes
    // stored plus one, 1700000502.
    ASSERT_EQ(WriteStamp(*store_), 1);
    EXPECT_EQ(ReadStamp(*store_), 1700000502);
    EXPECT_EQ(store_->knownStamp, 1700000502);
    clock_.setNow(1700000600);
    // Once the clock is past the stored stamp, the clock value 1700000600 is used as it is.
    ASSERT_EQ(WriteStamp(*store_), 1);
    EXPECT_EQ(ReadStamp(*store_), 1700000600);

    ASSERT_EQ(WriteAccessProbe(*store_), 1);
    EXPECT_EQ(ReadAccessProbe(*store_), 1);
    // With the control directory removed, the probe reads 0 and WriteStamp fails, and knownStamp
    // keeps the last value written.
    std::filesystem::remove_all(dir_ / "server/ctrl");
    EXPECT_EQ(ReadAccessProbe(*store_), 0);
    EXPECT_EQ(WriteStamp(*store_), 0);
    EXPECT_EQ(store_->knownStamp, 1700000600);
}

} // namespace
} // namespace wdl
