/*
 * Tests two stores kept in INI files: per-node results and the activity ring. A result is one
 * "||"-joined value per node id in a [Results] section, produced by FormatResultValue/WriteResult
 * and parsed back by SplitResultValue/ReadResults. The ring is a [GuiLog] section of
 * "iNNN=time;text" slots whose count comes from MaxEntries in the tree file. ActivityRing::Open
 * picks the slot to write next, and Write stamps entries with the fixture clock. RingSnapshot and
 * ReadRingEntry read the slots back. StoreFixture supplies store_, clock_ and WriteTreeFile, and
 * ini::ClearCache forces a fresh parse between steps that rewrite a file.
 */
#include "config/activity_ring.h"
#include "config/config_node.h"
#include "config/globals.h"
#include "config/results_file.h"
#include "tests/config/store_fixture.h"

#include <gtest/gtest.h>

#include <map>

namespace wdl {
namespace {

using test::readFile;
using test::StoreFixture;
using test::writeFile;

// Gives the results tests their own suite name on top of StoreFixture.
class ResultsTest : public StoreFixture {};

// Builds a node named "web" carrying the run fields a result is formed from.
ConfigNode Item(int32_t id, int32_t status, int64_t t, int32_t busy, std::string expl,
                std::string text) {
    ConfigNode n(id);
    n.DisplayName = "web";
    n.run.status = status;
    n.run.resultTime = t;
    n.run.busy = busy;
    n.run.explanation = std::move(expl);
    n.run.resultText = std::move(text);
    return n;
}

TEST_F(ResultsTest, ValuesRoundTripAndSplit) {
    ConfigNode failed = Item(1234, 3, 1700000500, 0, "Down for 01h 02m", "No answer");
    // Field order is status, result time, busy, explanation, text, joined by "||".
    EXPECT_EQ(FormatResultValue(failed), "3||1700000500||0||Down for 01h 02m||No answer");

    // A "||" inside a field is written as "|" so it cannot split the value. A trailing '|' is
    // dropped. Each CR or LF becomes a space, and a space left at the end trims away on read.
    // Fields longer than 384 characters are cut to 384.
    struct Case {
        const char* name;
        std::string explanation, text;
        std::string wantExplanation, wantText;
    } cases[] = {
        {"plain", "e", "t", "e", "t"},
        {"separator inside", "a||b", "c||d", "a|b", "c|d"},
        {"pipes at the edges", "x|", "|y", "x", "|y"},
        {"line breaks", "l1\r\nl2", "m1\nm2\r", "l1  l2", "m1 m2"},
        {"too long", std::string(500, 'e'), std::string(500, 't'), std::string(384, 'e'),
         std::string(384, 't')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConfigNode n = Item(77, 2, 1700000001, 1, c.explanation, c.text);
        // WriteResult returns 1 on success.
        ASSERT_EQ(WriteResult(*store_, n), 1);
        // Forces ReadResults to parse the file as the write left it.
        ini::ClearCache();
        auto all = ReadResults(*store_);
        ASSERT_EQ(all.count(77), 1u);
        const ResultRecord& r = all[77];
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.resultTime, 1700000001);
        EXPECT_EQ(r.busy, 1);
        EXPECT_EQ(r.explanation, c.wantExplanation);
        EXPECT_EQ(r.resultText, c.wantText);
    }
}

// Missing or non-numeric fields read 0 or empty, a sixth field is ignored, and a status beyond
// int32 range reads INT32_MAX.
TEST_F(ResultsTest, ValuesOfAnyShapeSplit) {
    struct Case {
        const char* value;
        int32_t status;
        int64_t time;
        int32_t busy;
        const char *expl, *text;
    } cases[] = {
        {"3||1700000000||0", 3, 1700000000, 0, "", ""},
        {"", 0, 0, 0, "", ""},
        {"x||y||z||a||b||c", 0, 0, 0, "a", "b"},
        {"1||||||||", 1, 0, 0, "", ""},
        {"99999999999999||-5||7||e", INT32_MAX, -5, 7, "e", ""},
        {"|||||", 0, 0, 0, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        ResultRecord r = SplitResultValue(c.value);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.resultTime, c.time);
        EXPECT_EQ(r.busy, c.busy);
        EXPECT_EQ(r.explanation, c.expl);
        EXPECT_EQ(r.resultText, c.text);
    }
}

TEST_F(ResultsTest, ReadingAMissingFileCreatesItAndDeleteRemovesIt) {
    // Reading when no file exists creates it with only the header and EXISTS=1.
    EXPECT_TRUE(ReadResults(*store_).empty());
    EXPECT_EQ(readFile(store_->resultFile), "[Results]\r\nEXISTS=1\r\n");
    ASSERT_EQ(WriteResult(*store_, Item(5, 1, 10, 0, "", "ok")), 1);
    EXPECT_EQ(ReadResults(*store_).size(), 1u);
    EXPECT_EQ(DeleteResultFile(*store_), 1);
    EXPECT_FALSE(FileExists(store_->resultFile));
    // Deleting a file that is already gone still returns 1.
    EXPECT_EQ(DeleteResultFile(*store_), 1);
}

TEST_F(ResultsTest, ValuesBeyondTheSectionBufferAreSeen) {
    std::string file = "[Results]\r\n";
    for (int id = 1000; id < 1400; ++id)
        file += std::to_string(id) + "=1||5||0||" + std::string(100, 'e') + "||ok\r\n";
    ASSERT_GT(file.size(), size_t(kSectionBufferSize));
    writeFile(store_->resultFile, file);
    auto all = ReadResults(*store_);
    // All 400 records are read, including the last id, so ReadResults is not limited to what one
    // section buffer holds.
    EXPECT_EQ(all.size(), 400u);
    EXPECT_EQ(all[1399].resultText, "ok");
    EXPECT_EQ(all[1399].status, 1);
}

// From the rows: the writer starts at the first slot after slot 0 whose time is strictly older
// than slot 0's, or at 0 when none is. For times 50,50,50,49,60 the first older one is slot 3; an
// equal time does not count.
TEST(Ring, WritePositionTable) {
    struct Case {
        const char* name;
        int32_t size;
        std::map<int32_t, int64_t> times; // missing slots read 0
        int32_t want;
    } cases[] = {
        {"empty ring", 100, {}, 0},
        {"older entries from 42", 100, {}, 42},
        {"all newer or equal", 100, {}, 0},
        {"same second counts as newer", 5, {{0, 50}, {1, 50}, {2, 50}, {3, 49}, {4, 60}}, 3},
        {"gap after slot 0", 5, {{0, 50}}, 1},
    };
    // The two 100-slot rows are filled here. Row 1 gets times 1000+s below slot 42 and 500+s from
    // 42 on; row 2 keeps every time at or above slot 0's 1000.
    for (int32_t s = 0; s < 100; ++s) {
        cases[1].times[s] = s < 42 ? 1000 + s : 500 + s;
        cases[2].times[s] = s == 0 ? 1000 : 1000 + (s % 3);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Absent slots read 0, so in "gap after slot 0" slot 1 (time 0) is older than 50 and is
        // chosen.
        auto timeOf = [&](int32_t slot) {
            auto it = c.times.find(slot);
            return it == c.times.end() ? int64_t(0) : it->second;
        };
        EXPECT_EQ(RingWritePosition(c.size, timeOf), c.want);
    }
}

TEST(Ring, KeysAndValues) {
    // Slot numbers are padded to three digits and grow to four from 1000 on.
    EXPECT_EQ(RingKey(0), "i000");
    EXPECT_EQ(RingKey(42), "i042");
    EXPECT_EQ(RingKey(999), "i999");
    EXPECT_EQ(RingKey(1000), "i1000");
    std::string text;
    EXPECT_EQ(ParseRingValue("1700000000;[web] : ok", &text), 1700000000);
    EXPECT_EQ(text, "[web] : ok");
    // Each of these returns 0: no text, no digits before ';', letters, no ';' at all, or digits
    // followed by other characters.
    for (const char* bad : {"", ";x", "abc;x", "1700000000", "17x;y"})
        EXPECT_EQ(ParseRingValue(bad, &text), 0) << bad;

    ConfigNode n(5);
    n.DisplayName = "web";
    n.run.resultText = "Reply in 3 ms";
    EXPECT_EQ(RingEntryText(n), "[web] : Reply in 3 ms");
    n.run.explanation = "Will be considered as failure after 2 more errors";
    // The explanation follows the result after ", " and the entry ends with a space.
    EXPECT_EQ(RingEntryText(n),
              "[web] : Reply in 3 ms, Will be considered as failure after 2 more errors ");
}

class RingTest : public StoreFixture {};

TEST_F(RingTest, SnapshotReadsTheWholeSection) {
    std::string file = "[GuiLog]\r\nEXISTS=1\r\n";
    for (int slot = 0; slot < 200; ++slot)
        file += RingKey(slot) + "=" + std::to_string(1700000000 + slot) + ";" +
                std::string(300, char('a' + slot % 26)) + "\r\n";
    // A duplicate i005 after the others; INI reads take the first, so the first i005 is what
    // shows.
    file += "i005=1;a second copy is never seen\r\n";
    ASSERT_GT(file.size(), size_t(kSectionBufferSize));
    writeFile(store_->activityLog, file);
    RingSnapshot ring;
    // The header's 10 bytes are not in the list, and each of the 202 lines (EXISTS, 200 slots, the
    // duplicate) loses one byte because its CR LF becomes one NUL.
    EXPECT_EQ(ring.Read(*store_), file.size() - 10 - 202); // no header; NUL for CR LF
    std::string text;
    EXPECT_EQ(ring.Entry(199, text), 1700000199);
    // The 10-digit time and the ';' take 11 of the read width.
    EXPECT_EQ(text.size(), kRingReadWidth - 11); // the value is seen to 255 bytes
    EXPECT_EQ(ring.Entry(5, text), 1700000005);
    // A slot that is not there returns 0 and clears text.
    EXPECT_EQ(ring.Entry(200, text), 0);
    EXPECT_EQ(text, "");
}

TEST_F(RingTest, WriterFindsItsPlaceWrapsAndReadersSeeEntries) {
    // Slot 0 has time 100 and slot 2 (90) is the first older one, so the writer starts at slot 2
    // of 4.
    WriteTreeFile("[GuiLog]\r\nMaxEntries=4\r\n");
    writeFile(store_->activityLog, "[GuiLog]\r\ni000=100;a\r\ni001=101;b\r\ni002=90;c\r\n"
                                   "i003=95;d\r\n");
    ActivityRing ring;
    ring.Open(*store_);
    EXPECT_EQ(ring.size(), 4);
    EXPECT_EQ(ring.position(), 2);

    // Every entry written from here on is stamped 200.
    clock_.setNow(200);
    EXPECT_EQ(ring.Write(*store_, "first\r\nline || x"), 1);
    EXPECT_EQ(ring.Write(*store_, "second"), 1);
    // Slots 2 and 3 were written, then the position wraps to 0 because the ring has 4 slots.
    EXPECT_EQ(ring.position(), 0);
    EXPECT_EQ(ring.Write(*store_, std::string(1000, 'z')), 1);

    std::string text;
    EXPECT_EQ(ReadRingEntry(*store_, 2, text), 200);
    // CR LF became two spaces and "||" became "|".
    EXPECT_EQ(text, "first  line | x");
    EXPECT_EQ(ReadRingEntry(*store_, 3, text, false), 200);
    EXPECT_EQ(text, "second");
    EXPECT_EQ(ReadRingEntry(*store_, 0, text, false), 200);
    // 255 characters of value, less the 4 characters of "200;".
    EXPECT_EQ(text, std::string(255 - 4, 'z')); // readers see 255 characters
    EXPECT_EQ(ReadRingEntry(*store_, 9, text, false), 0);
    EXPECT_EQ(text, "");
    const std::string file = readFile(store_->activityLog);
    // The file keeps 767 characters of value, "200;" plus 763 'z', more than readers see.
    EXPECT_NE(file.find("i000=200;" + std::string(767 - 4, 'z') + "\r\n"), std::string::npos);
}

TEST_F(RingTest, NulBytesAndLongEntriesHideNoSlot) {
    using namespace std::string_literals;
    // Slot 1 holds a NUL; 60 full-width entries make the section far larger
    // than a section read's buffer. The newest entry is slot 45, so the
    // writer goes on at slot 46.
    WriteTreeFile("[GuiLog]\r\nMaxEntries=60\r\n");
    std::string log = "[GuiLog]\r\n";
    for (int slot = 0; slot < 60; ++slot) {
        // Times rise from 1000 up to slot 45 and drop to 500+slot after it, so slot 46 is the
        // first older than slot 0.
        int64_t t = slot <= 45 ? 1000 + slot : 500 + slot;
        // The s suffix keeps the NUL inside slot 1's text. Every other slot carries 760
        // characters.
        std::string text = slot == 1 ? "bad\0entry"s : std::string(760, 'e');
        log += RingKey(slot) + "=" + std::to_string(t) + ";" + text + "\r\n";
    }
    writeFile(store_->activityLog, log);
    // Slot 0 older than slot 1 and 45: the writer starts at the first slot
    // older than slot 0, which is 46.
    ini::ClearCache();
    ActivityRing ring;
    ring.Open(*store_);
    EXPECT_EQ(ring.position(), 46);
    std::string text;
    EXPECT_EQ(ReadRingEntry(*store_, 1, text), 1001);
    // The NUL ends the text and nothing more.
    EXPECT_EQ(text, "bad");
    // Slot 2 is still found after the NUL in slot 1.
    EXPECT_EQ(ReadRingEntry(*store_, 2, text, false), 1002);
}

// Found by fuzzing: a slot key spelled in upper case ("I000") is the line a
// write of slot 0 replaces, since INI keys compare without regard to case;
// the console's snapshot and the writer's start must see it too, or the new
// entry is written and never shown.
TEST_F(RingTest, SlotKeysCompareWithoutRegardToCase) {
    WriteTreeFile("[GuiLog]\r\nMaxEntries=3\r\n");
    writeFile(store_->activityLog, "[GuiLog]\r\nI000=300;newest\r\ni001=100;b\r\nI002=200;c\r\n");
    ini::ClearCache();
    ActivityRing ring;
    ring.Open(*store_);
    // Slot 0 (300) is matched as "I000", and slot 1 (100) is the first older one.
    EXPECT_EQ(ring.position(), 1); // the oldest after slot 0, not slot 0 again
    RingSnapshot snapshot;
    snapshot.Read(*store_);
    std::string text;
    EXPECT_EQ(snapshot.Entry(0, text), 300);
    EXPECT_EQ(text, "newest");

    // No ';' follows the digits, so slot 0 parses as time 0 and no slot is older; the writer
    // starts at 0.
    writeFile(store_->activityLog, "[GuiLog]\r\nI000=1700000001\x01\r\n");
    ini::ClearCache();
    ring.Open(*store_);
    ASSERT_EQ(ring.position(), 0);
    clock_.setNow(500);
    // Slot 0's write replaces the "I000" line, because keys compare without regard to case.
    ASSERT_EQ(ring.Write(*store_, "fuzz entry"), 1);
    ini::ClearCache();
    snapshot.Read(*store_);
    EXPECT_EQ(snapshot.Entry(0, text), 500);
    EXPECT_EQ(text, "fuzz entry");
}

TEST_F(RingTest, RingSizeAndWriterStartCases) {
    struct Case {
        const char* name;
        const char* tree;
        const char* log;
        int32_t size, position;
    } cases[] = {
        {"default size, empty log", "", "", 100, 0},
        {"slot 0 only", "", "[GuiLog]\r\ni000=100;a\r\n", 100, 1},
        {"huge ring, few slots", "[GuiLog]\r\nMaxEntries=2000000000\r\n",
         "[GuiLog]\r\ni000=100;a\r\ni001=100;b\r\n", 2000000000, 2},
        {"no slots", "[GuiLog]\r\nMaxEntries=0\r\n", "", 0, 0},
        {"negative", "[GuiLog]\r\nMaxEntries=-4\r\n", "", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteTreeFile(c.tree);
        writeFile(store_->activityLog, c.log);
        ini::ClearCache();
        ActivityRing ring;
        ring.Open(*store_);
        EXPECT_EQ(ring.size(), c.size);
        EXPECT_EQ(ring.position(), c.position);
        if (c.size == 0) {
            // A ring of size 0 refuses a write and returns 0.
            EXPECT_EQ(ring.Write(*store_, "x"), 0);
        }
    }
    // Slots from 1000 on have four digits.
    WriteTreeFile("[GuiLog]\r\nMaxEntries=1002\r\n");
    // Writes slot 1001 directly, within the 1002 entries the tree allows.
    EXPECT_EQ(WriteRingEntry(*store_, 1001, "x"), 1);
    EXPECT_NE(readFile(store_->activityLog).find("i1001="), std::string::npos);
}

} // namespace
} // namespace wdl
