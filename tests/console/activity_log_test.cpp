/*
 * Tests the reader of the activity ring. Each case writes a [GuiLog] section holding a ring size
 * and numbered slots whose values have the form "seconds;text", then opens an ActivityLogReader.
 * It checks the slot the reader starts at and the rows that Refresh returns. Refresh returns only
 * rows it has not returned yet, so a second call with no new writes is expected to be empty.
 */
#include "config/activity_ring.h"
#include "config/globals.h"
#include "console/core/activity_log.h"
#include "tests/console/console_fixture.h"

#include <gtest/gtest.h>

#include <map>

namespace wdl::console {
namespace {

using namespace test;
using wdl::test::LocalTime;
using wdl::test::writeFile;

class ActivityLogTest : public DocumentFixture {
  protected:
    // The size goes through WriteGuiLog before the ring text is written, and the ini cache is
    // cleared last so the reader parses the new file and not cached values. extra lands right
    // after the section header, and the map writes the slots in ascending order.
    void Ring(int32_t size, const std::map<int32_t, std::string>& values,
              const std::string& extra = "") {
        GuiLogSettings s;
        s.MaxEntries = size;
        WriteGuiLog(doc_->store(), s);
        std::string file = "[GuiLog]\r\n" + extra;
        for (const auto& [slot, value] : values)
            file += RingKey(slot) + "=" + value + "\r\n";
        writeFile(doc_->store().activityLog, file);
        ini::ClearCache();
    }
    // For example, At(1700000000, "a") gives "1700000000;a", with the time first and the text
    // after the first semicolon.
    static std::string At(int64_t t, const std::string& text) {
        return std::to_string(t) + ";" + text;
    }
};

TEST_F(ActivityLogTest, EmptyRingsShowNothing) {
    // Every case here must leave nextIndex at 0 and yield no rows: a file with no slots, a file
    // with only an EXISTS key, values with no separator ("abc") or no time (";x"), and a valid
    // slot 0 under a size of 0 or -5.
    struct Case {
        const char* name;
        int32_t size;
        std::string extra;
        std::map<int32_t, std::string> values;
    } cases[] = {
        {"empty file", 100, "", {}},
        {"only EXISTS", 100, "EXISTS=1\r\n", {}},
        {"malformed values", 100, "", {{0, "abc"}, {1, ";x"}}},
        {"no slots", 0, "", {{0, At(1700000000, "a")}}},
        {"negative size", -5, "", {{0, At(1700000000, "a")}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ring(c.size, c.values, c.extra);
        ActivityLogReader reader;
        reader.Open(doc_->store());
        EXPECT_EQ(reader.nextIndex(), 0);
        EXPECT_TRUE(reader.Refresh(doc_->store()).empty());
    }
}

TEST_F(ActivityLogTest, AWrappedRingStartsAfterTheBreakAndShowsNewEntriesOnce) {
    const int64_t t = 1700000000;
    std::map<int32_t, std::string> values;
    // Slots 0..36 carry t+100..t+136 and slots 37..99 carry t+37..t+99, so slot 36 holds the
    // newest entry and slot 37 the oldest.
    for (int32_t slot = 0; slot < 100; ++slot)
        values[slot] = At(slot <= 36 ? t + 100 + slot : t + slot, "entry " + std::to_string(slot));
    Ring(100, values);
    ActivityLogReader reader;
    reader.Open(doc_->store());
    EXPECT_EQ(reader.nextIndex(), 38);
    auto rows = reader.Refresh(doc_->store());
    ASSERT_EQ(rows.size(), 99u); // 38..99, then 0..36; 37 is older than 36
    EXPECT_NE(rows.front().find(" - entry 38"), std::string::npos);
    EXPECT_NE(rows.back().find(" - entry 36"), std::string::npos);
    EXPECT_TRUE(reader.Refresh(doc_->store()).empty());

    // Slot 37 becomes the newest entry at t+300. The next Refresh must yield only that row, so the
    // reader continues from where it stopped and does not read the ring again.
    values[37] = At(t + 300, "newest");
    Ring(100, values);
    rows = reader.Refresh(doc_->store());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_NE(rows[0].find(" - newest"), std::string::npos);
    EXPECT_TRUE(reader.Refresh(doc_->store()).empty());
}

// Five slots with the same second fill a five-slot ring. Equal times form no break, and exactly
// five rows are expected, so one pass covers the ring once and does not loop.
TEST_F(ActivityLogTest, EntriesOfOneSecondAreAllShownAndAPassIsBounded) {
    std::map<int32_t, std::string> values;
    for (int32_t slot = 0; slot < 5; ++slot)
        values[slot] = At(1700000000, "same " + std::to_string(slot));
    Ring(5, values);
    ActivityLogReader reader;
    reader.Open(doc_->store());
    EXPECT_EQ(reader.Refresh(doc_->store()).size(), 5u);
}

TEST_F(ActivityLogTest, RowTextsAndCaptureAgain) {
    // LocalTime is read in the fixture's UTC zone. 00:30 must print as 12:30:00 AM and 12:30 as
    // 12:30:00 PM, in the format "MM/DD/YYYY hh:mm:ss AM - text".
    Ring(10, {{0, At(LocalTime(2024, 3, 1, 0, 30, 0), "[web] : ok")},
              {1, At(LocalTime(2024, 3, 1, 12, 30, 0), "[web] : down")}});
    ActivityLogReader reader;
    reader.Open(doc_->store());
    auto rows = reader.Refresh(doc_->store());
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], "03/01/2024 12:30:00 AM - [web] : ok");
    EXPECT_EQ(rows[1], "03/01/2024 12:30:00 PM - [web] : down");
    // Capture switched on again: the ring is read anew from its start.
    reader.FindStart(doc_->store());
    EXPECT_EQ(reader.Refresh(doc_->store()).size(), 2u);
}

// Each value is about 214 bytes (10 digits, ';', 200 'a' and up to 3 digits). 300 slots give about
// 64 KB, well past 32768 bytes, and all 300 rows up to "a299" must still arrive.
TEST_F(ActivityLogTest, ARingSectionOverThirtyTwoKilobytes) {
    std::map<int32_t, std::string> values;
    for (int32_t slot = 0; slot < 300; ++slot)
        values[slot] = At(1700000000 + slot, std::string(200, 'a') + std::to_string(slot));
    Ring(300, values);
    ActivityLogReader reader;
    reader.Open(doc_->store());
    auto rows = reader.Refresh(doc_->store());
    ASSERT_EQ(rows.size(), 300u);
    EXPECT_NE(rows.back().find("a299"), std::string::npos);
}

} // namespace
} // namespace wdl::console
