// The INI profile layer on a hostile file. The input is the file, optionally
// followed by "\n--\n" and three lines: a section, a key and a value to write
// into it. The parse keeps its line table inside the data, every read of a
// section the file names stays within the caller's buffer and ends with two
// NULs, and a write the layer accepts reads back as written.
#include "ini/ini_file.h"
#include "ini/profile.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/harness.h"

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace wdl::ini;
using wdl::fuzz::Require;

namespace {

const std::string& FilePath() {
    static wdl::test::TempDir dir("wdlfuzz");
    static const std::string path = dir / "profile.ini";
    return path;
}

void CheckParse(const IniFile& ini) {
    const uint32_t size = uint32_t(ini.data().size());
    const std::string_view data = ini.data();
    for (uint32_t i = 0; i < ini.lineCount(); ++i) {
        const IniLine l = ini.line(i);
        Require(l.begin <= l.end && l.end <= l.next && l.next <= size, "line inside the data");
        Require(i + 1 == ini.lineCount() || ini.line(i + 1).begin == l.next, "lines follow");
        Require(data.substr(l.begin, l.end - l.begin).find_first_of("\r\n") == data.npos,
                "a line holds no line break");
        if (l.kind == IniLine::Key) {
            auto inLine = [&](std::string_view part) {
                return part.data() >= data.data() + l.begin &&
                       part.data() + part.size() <= data.data() + l.end;
            };
            Require(inLine(ini.keyOf(l)), "key inside its line");
            Require(inLine(ini.valueOf(l)), "value inside its line");
        }
    }
    for (const IniSection& s : ini.sections()) {
        Require(s.header < s.firstLine && s.firstLine <= s.endLine && s.endLine <= ini.lineCount(),
                "section inside the line table");
        Require(ini.find(s.name) != nullptr, "a section the parse lists is found");
    }
}

void CheckSectionReads(const std::string& file, const std::string& section) {
    std::string list = ReadSectionList(file, section);
    for (uint32_t size : {2u, 3u, 17u, 4096u}) {
        std::vector<char> buf(size + 8, '\x7f');
        uint32_t n = ReadSection(file, section, buf.data(), size);
        Require(n + 1 <= size, "a section read fits the buffer");
        Require(buf[size] == '\x7f', "nothing is written past the buffer");
        Require(buf[n] == '\0', "the list is ended by NUL");
        if (n + 2 < size) Require(std::string(buf.data(), n) == list, "both reads agree");
    }
}

std::vector<std::string> Lines(std::string_view s) {
    std::vector<std::string> out;
    size_t start = 0;
    while (out.size() < 3) {
        size_t nl = s.find('\n', start);
        out.emplace_back(s.substr(start, nl == std::string_view::npos ? s.npos : nl - start));
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    out.resize(3);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto [file, edit] = wdl::fuzz::SplitInput({reinterpret_cast<const char*>(data), size});
    auto ini = IniFile::Parse(std::string(file));
    CheckParse(*ini);

    const std::string& path = FilePath();
    wdl::fuzz::WriteWholeFile(path, file);
    ClearCache();
    size_t checked = 0;
    for (const IniSection& s : ini->sections()) {
        if (++checked > 8) break;
        CheckSectionReads(path, s.name);
        SectionExists(path, s.name);
    }

    std::vector<std::string> w = Lines(edit);
    const std::string& section = w[0];
    const std::string key = w[1].c_str(); // the C interface ends names at NUL
    const std::string value = w[2].c_str();
    // Names are trimmed when read, so only names without surrounding blanks
    // can be looked up as written.
    bool plain = !key.empty() && TrimBlanks(key) == key && TrimBlanks(section) == section;
    if (WriteString(path, section, key.c_str(), value.c_str()) && plain) {
        ClearCache();
        std::string back = ReadString(path, section, key, "\x01");
        Require(back == TrimBlanks(value), "a written key reads back");
        std::ifstream in(path, std::ios::binary);
        std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        CheckParse(*IniFile::Parse(std::move(written)));
    }
    return 0;
}
