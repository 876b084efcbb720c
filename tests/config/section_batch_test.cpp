/*
 * Checks that WriteSections, which applies section deletions and section rewrites to an ini file
 * in one call, leaves the same bytes as deleting each section with ini::WriteString and rewriting
 * each with ini::WriteSection in turn. Each case runs both paths on twin copies of one starting
 * file, deletions first, and compares the results. A second test checks that values or names
 * holding line breaks, and paths whose directory is missing, are refused and leave the file as it
 * was.
 */
#include "ini/profile.h"
#include "config/section_batch.h"
#include "tests/support/harness.h"

#include <gtest/gtest.h>

namespace wdl {
namespace {

using test::readFile;
using test::TempDir;
using test::writeFile;

// Packs a section's lines into the NUL-separated block ini::WriteSection takes: each line followed
// by a NUL, then one more NUL, so lines a=1 and b=2 give "a=1\0b=2\0\0"; an empty list gives a
// single NUL, followed by the string's own terminator.
std::string PairsOf(const SectionWrite& w) {
    std::string p;
    for (const std::string& l : w.lines)
        p += l + '\0';
    return p + '\0';
}

// The batch must leave exactly what the same edits one by one leave.
TEST(SectionBatch, SameBytesAsOneWriteAtATime) {
    struct Case {
        const char* name;
        std::string start;
        std::vector<SectionWrite> writes;
        std::vector<std::string> deletes;
    } cases[] = {
        {"new file", "", {{"1", {"a=1", "b=2"}}, {"2", {"c=3"}}}, {}},
        {"replace, keep others and comments",
         "; head\r\n[1]\r\na=old\r\n; note\r\nb=old\r\n\r\n[SMTP]\r\nServer=x\r\n[2]\r\nz=9\r\n",
         {{"2", {"z=1"}}, {"1", {"a=new"}}, {"3", {"q=1"}}},
         {}},
        {"case-insensitive names, duplicates",
         "[Sec]\r\nk=1\r\n[sec]\r\nk=2\r\n",
         {{"SEC", {"k=3", "j=4"}}},
         {}},
        {"header without keys, last line without break",
         "[1]\r\nx=1\r\n[2]",
         {{"2", {"y=2"}}, {"1", {}}},
         {}},
        {"no final line break", "[1]\r\nx=1", {{"9", {"n=1"}}}, {}},
        {"byte-order mark and lines outside",
         "\xEF\xBB\xBFstray\r\n[1]\r\nx=1\r\n",
         {{"1", {"x=2"}}},
         {}},
        {"deletes, then writes",
         "[1]\r\na=1\r\n[2]\r\nb=2\r\n; c\r\n[3]\r\nc=3\r\n[2]\r\nd=4\r\n",
         {{"3", {"c=4"}}, {"1", {"a=9"}}},
         {"2", "1", "absent"}},
        {"a later write of a section wins", "[1]\r\na=1\r\n", {{"1", {"a=2"}}, {"1", {"a=3"}}}, {}},
        {"lf only", "[1]\nx=1\n[2]\ny=2\n", {{"2", {"y=3"}}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string one = dir / "one.ini", batch = dir / "batch.ini";
        // Only the "new file" case starts with no file at all, so the batch must create it; every
        // other case writes its start to both copies, even when that start is empty.
        if (!c.start.empty() || c.name != std::string("new file")) {
            writeFile(one, c.start);
            writeFile(batch, c.start);
        }
        // The one-at-a-time reference removes whole sections with WriteString given null key and
        // value, and does so before any write, the order the "deletes, then writes" case expects
        // of the batch.
        for (const std::string& d : c.deletes)
            ASSERT_TRUE(ini::WriteString(one, d, nullptr, nullptr));
        for (const SectionWrite& w : c.writes) {
            std::string pairs = PairsOf(w);
            ASSERT_TRUE(ini::WriteSection(one, w.name, pairs.data()));
        }
        ASSERT_TRUE(WriteSections(batch, c.writes, c.deletes));
        EXPECT_EQ(readFile(batch), readFile(one));
    }
}

TEST(SectionBatch, RefusesLineBreaksAndMissingDirectories) {
    TempDir dir;
    const std::string f = dir / "x.ini";
    writeFile(f, "[1]\r\na=1\r\n");
    // A CR LF inside a line or a name would split into extra lines, so both calls must fail, and
    // the check after them shows neither changed the file.
    EXPECT_FALSE(WriteSections(f, {{"1", {"a=1\r\nb=2"}}}));
    EXPECT_FALSE(WriteSections(f, {{"1\n", {"a=1"}}}));
    EXPECT_EQ(readFile(f), "[1]\r\na=1\r\n");
    EXPECT_FALSE(WriteSections(dir / "no/such.ini", {{"1", {"a=1"}}}));
}

} // namespace
} // namespace wdl
