// The INI profile layer: one row per reading and writing rule, then the
// buffer cut, file modes, the lock file and the parse cache.
#include "ini/profile.h"

#include "tests/support/harness.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace wdl::test {
namespace {

// "a=1|b=2|" for the list "a=1\0b=2\0\0".
std::string showList(const char* buf, uint32_t n) {
    // Copies exactly n bytes, so NULs inside the list are kept and then shown as '|';
    // showList("a\0b\0", 4) gives "a|b|".
    std::string s(buf, n);
    for (char& c : s)
        if (c == '\0') c = '|';
    return s;
}

// "a=1|b=2" -> "a=1\0b=2\0\0"
std::string pairList(const std::string& bars) {
    // The '|' notation maps straight onto the NULs that end each pair.
    std::string s = bars;
    for (char& c : s)
        if (c == '|') c = '\0';
    // Only a non-empty list gets a NUL for its last pair; then the list terminator follows. So ""
    // becomes a single NUL, the empty list, and "a=1" becomes "a=1\0\0".
    if (!s.empty()) s += '\0';
    s += '\0';
    return s;
}

std::string readSection(const std::string& file, const std::string& section) {
    // Prefilled with 'x' so that bytes ReadSection never wrote can be told apart from the NULs it
    // did write.
    std::vector<char> buf(65536, 'x');
    uint32_t n = ini::ReadSection(file, section, buf.data(), uint32_t(buf.size()));
    // Every line ends with a NUL and the list with a second one.
    EXPECT_EQ(buf[n], '\0');
    // With n == 0 the empty list must be two NULs, at indexes 0 and 1. Otherwise buf[n-1] ends the
    // last line and buf[n] ends the list.
    EXPECT_EQ(buf[n == 0 ? 1 : n - 1], '\0');
    return showList(buf.data(), n);
}

enum class Op { ReadSection, ReadString, WriteString, DeleteKey, DeleteSection, WriteSection };

// One row of the rules table. The number at the start of rule groups rows of the same rule. ok is
// compared only for the write operations.
struct IniCase {
    const char* rule;
    const char* before; // null: no file
    Op op;
    const char* section;
    const char* key;    // key, or the '|'-separated pairs of WriteSection
    const char* value;  // value to write
    const char* expect; // read result, or the whole file after a write (null: no file)
    bool ok = true;     // what a write returns
};

// Default passed to ReadString, so rows expecting it prove the key was not found.
const char kMissing[] = "<missing>";

// Read rows compare the read result. Write rows compare the return value with ok and then the
// whole file with expect, or require that no file exists when expect is null (a delete in a
// missing file, a refused write into a missing file).
const IniCase kCases[] = {
    {"1 names ignore letter case", "[Sec]\r\nKey=v\r\n", Op::ReadString, "sEC", "kEY", nullptr,
     "v"},
    {"2 header: blanks, rest of line ignored", "  [ My Sec ] junk\r\nk=v\r\n", Op::ReadSection,
     "my sec", nullptr, nullptr, "k=v|"},
    {"2 empty section name", "[]\r\nk=v\r\n", Op::ReadSection, "", nullptr, nullptr, "k=v|"},
    {"2 lines before the first header are never read", "k=x\r\n[s]\r\nk=v\r\n", Op::ReadString, "",
     "k", nullptr, kMissing},
    {"3 CR LF, LF and CR alone", "[s]\rk1=a\nk2=b\r\nk3=c", Op::ReadSection, "s", nullptr, nullptr,
     "k1=a|k2=b|k3=c|"},
    {"4 comments are never returned; ; and # elsewhere are text",
     "[s]\r\n;k=1\r\n  ; c=2\r\nk2=x;y\r\n#k3=z\r\n", Op::ReadSection, "s", nullptr, nullptr,
     "k2=x;y|#k3=z|"},
    {"4 a comment is never a key", "[s]\r\n;k=1\r\n", Op::ReadString, "s", ";k", nullptr, kMissing},
    {"5 trimming, empty value, line without =",
     "[s]\r\n  k \t=  v v \t\r\nempty=\r\n plain text\r\n\r\n", Op::ReadSection, "s", nullptr,
     nullptr, "k=v v|empty=| plain text|"},
    {"5 single-key read trims too", "[s]\r\n\tk =  v v \r\n", Op::ReadString, "s", "k", nullptr,
     "v v"},
    {"6 duplicate keys: the first wins", "[s]\r\nk=1\r\nk=2\r\n", Op::ReadString, "s", "K", nullptr,
     "1"},
    {"6 duplicate sections: only the first is seen", "[s]\r\nk=1\r\nk=2\r\n[S]\r\nk=3\r\nj=4\r\n",
     Op::ReadSection, "s", nullptr, nullptr, "k=1|k=2|"},
    {"7 missing file", nullptr, Op::ReadSection, "s", nullptr, nullptr, ""},
    {"7 missing section", "[t]\r\nk=1\r\n", Op::ReadSection, "s", nullptr, nullptr, ""},
    {"7 empty section", "[s]\r\n; only a comment\r\n[t]\r\nk=1\r\n", Op::ReadSection, "s", nullptr,
     nullptr, ""},
    {"9 a UTF-8 BOM is skipped, bytes pass through", "\xEF\xBB\xBF[s]\r\nk=gr\xC3\xBC\xC3\x9F\r\n",
     Op::ReadString, "s", "k", nullptr, "gr\xC3\xBC\xC3\x9F"},
    {"10 existing key keeps place and spelling", "[s]\r\nKeY=1\r\nother=2\r\n", Op::WriteString,
     "S", "key", "9", "[s]\r\nKeY=9\r\nother=2\r\n"},
    {"10 new key after the last key line", "[s]\r\na=1\r\n; c\r\n\r\n[t]\r\n", Op::WriteString, "s",
     "b", "2", "[s]\r\na=1\r\nb=2\r\n; c\r\n\r\n[t]\r\n"},
    {"10 new key in an empty section follows the header", "[s]\r\n[t]\r\nk=1\r\n", Op::WriteString,
     "s", "b", "2", "[s]\r\nb=2\r\n[t]\r\nk=1\r\n"},
    {"10 missing section appended after a CR LF", "[s]\r\na=1", Op::WriteString, "t", "k", "v",
     "[s]\r\na=1\r\n[t]\r\nk=v\r\n"},
    {"10 missing file is created", nullptr, Op::WriteString, "s", "k", "v", "[s]\r\nk=v\r\n"},
    {"11 missing value deletes the key", "[s]\r\na=1\r\nb=2\r\n", Op::DeleteKey, "s", "A", nullptr,
     "[s]\r\nb=2\r\n"},
    {"11 the header stays when the section empties", "[s]\r\na=1\r\n[t]\r\n", Op::DeleteKey, "s",
     "a", nullptr, "[s]\r\n[t]\r\n"},
    {"11 missing key deletes header and key lines", "[s]\r\n;c\r\na=1\r\n[t]\r\nb=2\r\n",
     Op::DeleteSection, "S", nullptr, nullptr, ";c\r\n[t]\r\nb=2\r\n"},
    {"11 deleting a missing key succeeds and changes nothing", "[s]\na=1\n", Op::DeleteKey, "s",
     "b", nullptr, "[s]\na=1\n"},
    {"11 deleting a missing section succeeds", "[s]\na=1\n", Op::DeleteSection, "t", nullptr,
     nullptr, "[s]\na=1\n"},
    {"11 deleting in a missing file creates nothing", nullptr, Op::DeleteKey, "s", "a", nullptr,
     nullptr},
    {"12 whole-section write replaces key lines in place, comments stay",
     "[s]\r\n;keep\r\na=1\r\nb=2\r\n[t]\r\nc=3\r\n", Op::WriteSection, "s", "x=9|y=8", nullptr,
     "[s]\r\n;keep\r\nx=9\r\ny=8\r\n[t]\r\nc=3\r\n"},
    {"12 whole-section write appends a missing section", "[t]\r\nc=3\r\n", Op::WriteSection, "s",
     "x=9", nullptr, "[t]\r\nc=3\r\n[s]\r\nx=9\r\n"},
    {"12 whole-section write with an empty list leaves the header", "[s]\r\na=1\r\n",
     Op::WriteSection, "s", "", nullptr, "[s]\r\n"},
    {"13 written as given, no blanks around =", "", Op::WriteString, "s", " k", "v ",
     "[s]\r\n k=v \r\n"},
    {"13 a line break in a value is refused", "[s]\r\na=1\r\n", Op::WriteString, "s", "a",
     "x\r\nb=2", "[s]\r\na=1\r\n", false},
    {"13 a line break in a key is refused", "[s]\r\na=1\r\n", Op::WriteString, "s", "a\nb", "1",
     "[s]\r\na=1\r\n", false},
    {"13 a line break in a section name is refused", nullptr, Op::WriteString, "s\r[t]", "a", "1",
     nullptr, false},
    {"13 a line break in a pair is refused", "[s]\r\na=1\r\n", Op::WriteSection, "s", "x=1\r\ny=2",
     nullptr, "[s]\r\na=1\r\n", false},
    {"13 a section name with ] is refused", "", Op::WriteString, "a]b", "k", "1", "", false},
    {"13 a key with = is refused", "", Op::WriteString, "s", "a=b", "1", "", false},
    {"13 a key that would read as a header is refused", "", Op::WriteString, "s", " [x]", "1", "",
     false},
    {"13 a key that would read as a comment is refused", "", Op::WriteString, "s", ";x", "1", "",
     false},
    {"13 a pair that would read as a header is refused", "[s]\r\na=1\r\n", Op::WriteSection, "s",
     "x=1|[t]", nullptr, "[s]\r\na=1\r\n", false},
    {"5 a name asked for with blanks finds the trimmed key", "[s]\r\nk=1\r\n", Op::WriteString,
     " s ", " k", "2", "[s]\r\nk=2\r\n"},
    {"14 untouched lines keep their bytes", "\xEF\xBB\xBF[s]\n A = 1 \n; c\n[t]\rk=v\r",
     Op::WriteString, "s", "B", "2", "\xEF\xBB\xBF[s]\n A = 1 \nB=2\r\n; c\n[t]\rk=v\r"},
    {"14 a changed key line is the only line rewritten", "[s]\n A = 1 \nb = 2\n", Op::WriteString,
     "s", "b", "3", "[s]\n A = 1 \nb=3\r\n"},
};

// Each row gets a fresh directory, so no file carries over from the row before.
TEST(Profile, RulesTable) {
    for (const IniCase& c : kCases) {
        SCOPED_TRACE(c.rule);
        TempDir dir;
        const std::string file = dir / "f.ini";
        // A null before means no file at all, which exercises the missing-file paths.
        if (c.before) writeFile(file, c.before);
        switch (c.op) {
        case Op::ReadSection:
            EXPECT_EQ(readSection(file, c.section), c.expect);
            // continue skips the file check below, since expect holds the read result here and not
            // the file's bytes.
            continue;
        case Op::ReadString:
            EXPECT_EQ(ini::ReadString(file, c.section, c.key, kMissing), c.expect);
            continue;
        case Op::WriteString:
            EXPECT_EQ(ini::WriteString(file, c.section, c.key, c.value), c.ok);
            break;
        case Op::DeleteKey:
            // A null value asks for the key to be deleted.
            EXPECT_EQ(ini::WriteString(file, c.section, c.key, nullptr), c.ok);
            break;
        case Op::DeleteSection:
            // A null key and value ask for the whole section to be deleted.
            EXPECT_EQ(ini::WriteString(file, c.section, nullptr, nullptr), c.ok);
            break;
        case Op::WriteSection:
            // The temporary string from pairList lives until the end of the full expression, so
            // its c_str() stays valid during the call.
            EXPECT_EQ(ini::WriteSection(file, c.section, pairList(c.key).c_str()), c.ok);
            break;
        }
        struct stat st;
        // Runs only for write rows. A null expect means the file must not have been created.
        if (c.expect) {
            ASSERT_EQ(::stat(file.c_str(), &st), 0);
            EXPECT_EQ(readFile(file), c.expect);
        } else {
            EXPECT_NE(::stat(file.c_str(), &st), 0) << "file was created";
        }
    }
}

// The value contains '=' and ';' yet comes back whole, so only the first '=' splits key from value
// and a ';' inside a line is text. The names are read back in other letter cases.
TEST(Profile, WrittenValuesReadBack) {
    TempDir dir;
    const std::string file = dir / "f.ini";
    ASSERT_TRUE(ini::WriteString(file, "Sec", "Key", "value with = and ; inside"));
    ASSERT_TRUE(ini::WriteString(file, "Sec", "Empty", ""));
    EXPECT_EQ(ini::ReadString(file, "sec", "key", "-"), "value with = and ; inside");
    EXPECT_EQ(ini::ReadString(file, "sec", "empty", "-"), "");
    // SectionExists matches the section name without regard to case, like the reads.
    EXPECT_TRUE(ini::SectionExists(file, "SEC"));
    EXPECT_FALSE(ini::SectionExists(file, "other"));
}

// A buffer too small for the list: cut, two NULs, size - 2.
TEST(Profile, SectionReadCutsToTheBuffer) {
    TempDir dir;
    const std::string file = dir / "f.ini";
    writeFile(file, "[s]\r\nab=1\r\ncd=2\r\n"); // list "ab=1\0cd=2\0\0", 10 bytes + NUL
    // size is the byte count passed to ReadSection, result the expected return and seen the
    // expected bytes. A list that does not fit is cut, ends in two NULs and returns size - 2. Take
    // size 10 for the 11-byte list: result 8, "ab=1\0cd=", NULs at 8 and 9. Size 2 leaves only the
    // two NULs and returns 0.
    struct Row {
        uint32_t size;
        uint32_t result;
        const char* seen;
    } rows[] = {
        {11, 10, "ab=1|cd=2|"}, // fits exactly
        {10, 8, "ab=1|cd="},    // cut inside the last line
        {7, 5, "ab=1|"},        // cut at a line boundary
        {4, 2, "ab"},           {2, 0, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.size);
        // Four spare 'x' bytes after the given size let the last check catch a write past the
        // buffer.
        std::vector<char> buf(r.size + 4, 'x');
        EXPECT_EQ(ini::ReadSection(file, "s", buf.data(), r.size), r.result);
        EXPECT_EQ(showList(buf.data(), r.result), r.seen);
        EXPECT_EQ(buf[r.size - 1], '\0');
        // buf[size - 2] exists only when the buffer has room for two bytes.
        if (r.size >= 2) {
            EXPECT_EQ(buf[r.size - 2], '\0');
        }
        EXPECT_EQ(buf[r.size], 'x') << "wrote past the buffer";
    }
}

TEST(Profile, MalformedInputIsReadAsFarAsPossible) {
    TempDir dir;
    const std::string file = dir / "f.ini";
    using namespace std::string_literals;
    // The s suffix makes a std::string, so the NUL inside "k=v\0w" stays in the content; a plain
    // literal would end there.
    std::string junk = "[unclosed\r\n=novalue\r\n[s]\r\nk=v\0w\r\n\xFF\xFE[\x01]\r\n"s;
    // One line of 100000 '[' characters with no ']' ends the file.
    junk += std::string(100000, '[');
    writeFile(file, junk);
    // "[unclosed" without ']' is still found as a section, and "=novalue" reads as an empty key
    // with value "novalue".
    EXPECT_EQ(ini::ReadString(file, "unclosed", "", "-"), "novalue");
    EXPECT_EQ(ini::ReadString(file, "s", "k", "-"), "v"); // a NUL ends the value
    // The writer also works on the same malformed file, and the new value reads back.
    EXPECT_TRUE(ini::WriteString(file, "s", "k", "fixed"));
    EXPECT_EQ(ini::ReadString(file, "s", "k", "-"), "fixed");
}

// A NUL inside a line ends that name or value and nothing more: the keys
// after it stay in the section list.
TEST(Profile, NulBytesEndAValueNotTheSection) {
    TempDir dir;
    const std::string file = dir / "f.ini";
    using namespace std::string_literals;
    // name labels the row, content is the whole file (s literals keep their NULs) and list is the
    // expected section list.
    struct Row {
        const char* name;
        std::string content;
        const char* list;
    } rows[] = {
        {"value", "[s]\r\nDisplayName=Folder\0\r\nType=1\r\nChild=5\r\n"s,
         "DisplayName=Folder|Type=1|Child=5|"},
        {"value with more after the NUL", "[s]\r\na=x \0 rest\r\nb=2\r\n"s, "a=x|b=2|"},
        {"key", "[s]\r\nke\0y=1\r\nb=2\r\n"s, "ke=1|b=2|"},
        {"line of a NUL only", "[s]\r\na=1\r\n\0\r\n\0junk\r\nb=2\r\n"s, "a=1|b=2|"},
        {"NUL-only value", "[s]\r\na=\0\0\r\nb=2\r\n"s, "a=|b=2|"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        writeFile(file, r.content);
        // Every row rewrites the same path, so the cache is cleared to parse each row's new bytes
        // rather than serve the parse of the previous row.
        ini::ClearCache();
        EXPECT_EQ(readSection(file, "s"), r.list);
        // The first row has no "b=2", so the read falls back to "-". The other rows show that keys
        // after a NUL are still found.
        EXPECT_EQ(ini::ReadString(file, "s", "b", "-"),
                  r.content.find("b=2") != std::string::npos ? "2" : "-");
    }
    // The writer refuses a NUL as it refuses CR and LF; the file stays.
    writeFile(file, "[s]\r\na=1\r\n");
    ini::ClearCache();
    // The three-byte name with a NUL inside reaches the writer as a std::string and is refused.
    EXPECT_FALSE(ini::WriteString(file, "s\0x"s, "a", "2"));
    // The char literal adds its own terminating NUL, so "a=2\0" is a well-formed one-pair list;
    // only the section name causes the refusal.
    EXPECT_FALSE(ini::WriteSection(file, "s\0x"s, "a=2\0"));
    // A delete-section request whose name is a single NUL is refused as well.
    EXPECT_FALSE(ini::WriteString(file, "\0"s, nullptr, nullptr));
    EXPECT_EQ(readFile(file), "[s]\r\na=1\r\n");
}

// A FIFO at the path is read as if no file were there (the default comes back), and writes to a
// FIFO or to a directory return false.
TEST(Profile, SomethingElseThanAFileIsNeitherReadNorReplaced) {
    TempDir dir;
    const std::string fifo = dir / "fifo.ini";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(ini::ReadString(fifo, "s", "k", "-"), "-");
    EXPECT_FALSE(ini::WriteString(fifo, "s", "k", "v"));
    ASSERT_EQ(::mkdir((dir / "sub").c_str(), 0700), 0);
    EXPECT_FALSE(ini::WriteString(dir / "sub", "s", "k", "v"));
}

// A write that would leave the same bytes does not replace the file: the
// inode stays, so readers holding its parse and other writers see no change.
TEST(Profile, WritesThatChangeNothingLeaveTheFileAlone) {
    // Holds a comment, a key line, a line "t" without '=', and an empty section [u]. The "same
    // section lines" case passes "k=1|t" because the plain line counts as one of the section's
    // lines.
    const std::string before = "[s]\r\n;c\r\nk=1\r\nt\r\n[u]\r\n";
    struct {
        const char* what;
        std::function<bool(const std::string&)> write;
    } cases[] = {
        {"same value", [](auto& f) { return ini::WriteString(f, "s", "K", "1"); }},
        {"missing key deleted", [](auto& f) { return ini::WriteString(f, "s", "x", nullptr); }},
        {"missing section deleted",
         [](auto& f) { return ini::WriteString(f, "x", nullptr, nullptr); }},
        {"same section lines",
         [](auto& f) { return ini::WriteSection(f, "s", pairList("k=1|t").c_str()); }},
        {"same keys",
         [](auto& f) {
             // The section is named "S" and the key matches "k=1" already in [s], so nothing
             // changes.
             return ini::WriteKeys(f, "S", {{"k", "1"}});
         }},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string file = dir / "f.ini";
        writeFile(file, before);
        struct stat st0, st1;
        ASSERT_EQ(::stat(file.c_str(), &st0), 0);
        EXPECT_TRUE(c.write(file)) << c.what;
        ASSERT_EQ(::stat(file.c_str(), &st1), 0);
        // An unchanged inode shows the file was not replaced by a new one.
        EXPECT_EQ(st1.st_ino, st0.st_ino) << c.what;
        EXPECT_EQ(readFile(file), before) << c.what;
    }
}

TEST(Profile, WriteIntoMissingDirectoryFails) {
    TempDir dir;
    // Three missing directory levels below the temp directory.
    const std::string file = dir / "no/such/dir/f.ini";
    EXPECT_FALSE(ini::WriteString(file, "s", "k", "v"));
    EXPECT_FALSE(ini::WriteSection(file, "s", pairList("k=v").c_str()));
    struct stat st;
    // Neither writer creates missing parent directories.
    EXPECT_NE(::stat((dir / "no").c_str(), &st), 0) << "a directory was created";
}

TEST(Profile, WriteKeepsModeAndLeavesNoTemporaryFiles) {
    TempDir dir;
    const std::string file = dir / "f.ini";
    writeFile(file, "[s]\r\nk=1\r\n");
    // A mode other than the default, so keeping it can be checked after the file is replaced.
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    ASSERT_TRUE(ini::WriteString(file, "s", "k", "2"));
    struct stat st;
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    std::vector<std::string> names;
    for (auto& e : std::filesystem::directory_iterator(dir.path()))
        names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    // After a write, the file and its ".lock" companion remain and no other file does. The names
    // are sorted because directory order is unspecified.
    EXPECT_EQ(names, (std::vector<std::string>{"f.ini", "f.ini.lock"}));
}

TEST(Profile, ReadOnlyFileIsNotReplaced) {
    // Permission bits do not stop root, so the refusal could not be observed.
    if (isRoot()) GTEST_SKIP() << "root may write any file";
    TempDir dir;
    const std::string file = dir / "f.ini";
    writeFile(file, "[s]\r\nk=1\r\n");
    ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
    // With mode 0444 the write fails and the bytes stay as they were.
    EXPECT_FALSE(ini::WriteString(file, "s", "k", "2"));
    EXPECT_EQ(readFile(file), "[s]\r\nk=1\r\n");
}

TEST(Profile, RemoveFileTakesTheLockFileAlong) {
    TempDir dir;
    const std::string file = dir / "probe.ini";
    // This write creates both probe.ini and its lock file.
    ASSERT_TRUE(ini::WriteString(file, "Test", "Test", "1"));
    EXPECT_TRUE(ini::RemoveFile(file));
    // An empty directory shows that RemoveFile deleted the lock file too.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

void setMtime(const std::string& file, time_t sec, long nsec) {
    // Sets access and modification time alike. Flags 0 follow a symlink at the path.
    timespec times[2] = {{sec, nsec}, {sec, nsec}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

// Rewrites the file in place: same inode, same size.
void rewriteInPlace(const std::string& file, const std::string& content) {
    // Opening without O_TRUNC and writing at offset 0 keeps the inode. The size stays only when
    // content is no shorter than what was there.
    int fd = ::open(file.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, content.data(), content.size(), 0), ssize_t(content.size()));
    ::close(fd);
}

TEST(Profile, CacheServesOnlyWhileDeviceInodeSizeAndTimeMatch) {
    ini::ClearCache();
    TempDir dir;
    const std::string file = dir / "f.ini";
    writeFile(file, "[s]\r\nk=1\r\n");
    // A time 100 seconds in the past, so the freshness rule tested below does not force a reparse.
    const time_t past = time(nullptr) - 100;
    setMtime(file, past, 100);
    EXPECT_EQ(ini::ReadString(file, "s", "k", "-"), "1");

    // Same inode, size and time: the cached parse is served.
    rewriteInPlace(file, "[s]\r\nk=2\r\n");
    setMtime(file, past, 100);
    // The bytes now say 2 but device, inode, size and time are unchanged, so the cached "1" comes
    // back: the cache compares file metadata, not content.
    EXPECT_EQ(ini::ReadString(file, "s", "k", "-"), "1");

    // A time differing only in nanoseconds is another version.
    setMtime(file, past, 200);
    EXPECT_EQ(ini::ReadString(file, "s", "k", "-"), "2");

    // Another size.
    rewriteInPlace(file, "[s]\r\nk=33\r\n");
    setMtime(file, past, 200);
    EXPECT_EQ(ini::ReadString(file, "s", "k", "-"), "33");

    // Another inode with the same size and time.
    writeFile(dir / "g.ini", "[s]\r\nk=44\r\n");
    setMtime(dir / "g.ini", past, 200);
    // rename puts a new inode at the path with the same size as "k=33" and the same time.
    ASSERT_EQ(::rename((dir / "g.ini").c_str(), file.c_str()), 0);
    EXPECT_EQ(ini::ReadString(file, "s", "k", "-"), "44");

    rewriteInPlace(file, "[s]\r\nk=55\r\n");
    setMtime(file, past, 200);
    // After ClearCache the in-place rewrite is seen even though the metadata matches the previous
    // parse.
    ini::ClearCache();
    EXPECT_EQ(ini::ReadString(file, "s", "k", "-"), "55");
}

// A file changed twice within one tick of the file-time clock keeps its time
// stamp; what was read in between must not be served afterwards. A time
// stamp at or after the moment of reading stands for "changed this tick".
TEST(Profile, FreshlyChangedFileIsNotServedStale) {
    ini::ClearCache();
    TempDir dir;
    const std::string file = dir / "f.ini";
    writeFile(file, "[s]\r\nk=1\r\n");
    // A stamp two seconds ahead is at or after the moment of reading, so it counts as changed this
    // tick.
    const time_t stamp = time(nullptr) + 2;
    setMtime(file, stamp, 0);
    EXPECT_EQ(ini::ReadString(file, "s", "k", "-"), "1");
    rewriteInPlace(file, "[s]\r\nk=2\r\n");
    setMtime(file, stamp, 0);
    // Identical metadata, yet the new bytes are read, because the earlier parse was not kept for a
    // file stamped this fresh.
    EXPECT_EQ(ini::ReadString(file, "s", "k", "-"), "2");
}

TEST(Profile, OwnWritesAreSeenAtOnce) {
    TempDir dir;
    const std::string file = dir / "f.ini";
    for (int i = 0; i < 50; ++i) {
        // Every value is a single digit, so the size never changes and many writes share one time
        // stamp. Each read must still see the value just written.
        ASSERT_TRUE(ini::WriteString(file, "s", "k", std::to_string(i % 10).c_str()));
        ASSERT_EQ(ini::ReadString(file, "s", "k", "-"), std::to_string(i % 10));
    }
}

} // namespace
} // namespace wdl::test
