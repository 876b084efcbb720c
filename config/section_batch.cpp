#include "config/section_batch.h"

#include "ini/ini_disk.h"
#include "ini/ini_file.h"

#include <unordered_map>
#include <unordered_set>

namespace wdl {

namespace {

bool IsEntry(const ini::IniLine& l) {
    return l.kind == ini::IniLine::Key || l.kind == ini::IniLine::Text;
}

bool HasLineBreak(const std::string& s) {
    return s.find('\n') != std::string::npos || s.find('\r') != std::string::npos;
}

bool EndsWithBreak(const std::string& s) {
    return !s.empty() && (s.back() == '\n' || s.back() == '\r');
}

std::string Body(const SectionWrite& w) {
    std::string text;
    for (const std::string& l : w.lines) {
        text += l;
        text += "\r\n";
    }
    return text;
}

// One pass over the old lines: untouched lines are copied byte for byte, the
// key lines of a replaced section give way to the new ones (put where the
// first of them stood, or right after the header), deleted sections lose
// their header and key lines (comments stay, as with a single deletion).
std::string Rebuild(const ini::IniFile& f, const std::vector<SectionWrite>& writes,
                    const std::vector<std::string>& deletes) {
    const std::string& data = f.data();
    const auto& lines = f.lines();
    const auto& sections = f.sections();

    std::unordered_set<std::string> deleted;
    for (const std::string& d : deletes)
        deleted.insert(ini::LowerAscii(d));

    // Header line index -> new body, for the first copy of every written
    // section that survives the deletions; the rest is appended.
    std::unordered_map<uint32_t, std::string> bodyAt;
    std::vector<const SectionWrite*> appended;
    std::unordered_map<std::string, size_t> appendedIndex;
    for (const SectionWrite& w : writes) {
        std::string lower = ini::LowerAscii(w.name);
        const ini::IniSection* s = deleted.count(lower) ? nullptr : f.find(w.name);
        if (s) {
            bodyAt[s->header] = Body(w); // a later write of the same section wins
            continue;
        }
        auto it = appendedIndex.find(lower);
        if (it != appendedIndex.end()) {
            appended[it->second] = &w;
        } else {
            appendedIndex[lower] = appended.size();
            appended.push_back(&w);
        }
    }

    std::string out;
    out.reserve(data.size() + data.size() / 8 + 4096);
    if (!lines.empty())
        out.append(data, 0, lines.front().begin); // a byte-order mark
    else
        out = data;

    size_t si = 0; // the section the current line belongs to
    const ini::IniSection* cur = nullptr;
    bool curDeleted = false;
    const std::string* curBody = nullptr;
    bool bodyDone = false;
    for (uint32_t i = 0; i < lines.size(); ++i) {
        const ini::IniLine& l = lines[i];
        if (l.kind == ini::IniLine::Header) {
            cur = &sections[si++];
            curDeleted = deleted.count(ini::LowerAscii(cur->name)) != 0;
            auto it = bodyAt.find(i);
            curBody = it == bodyAt.end() ? nullptr : &it->second;
            bodyDone = false;
            if (curDeleted) continue;
            out.append(data, l.begin, l.next - l.begin);
            if (curBody) {
                bool hasEntry = false;
                for (uint32_t k = cur->firstLine; k < cur->endLine && !hasEntry; ++k)
                    hasEntry = IsEntry(lines[k]);
                if (!hasEntry) {
                    if (l.next == l.end) out += "\r\n"; // header was the last line
                    out += *curBody;
                    bodyDone = true;
                }
            }
            continue;
        }
        if (cur && IsEntry(l) && (curDeleted || curBody)) {
            if (curBody && !bodyDone) {
                out += *curBody;
                bodyDone = true;
            }
            continue;
        }
        out.append(data, l.begin, l.next - l.begin);
    }

    if (!appended.empty()) {
        if (!out.empty() && !EndsWithBreak(out)) out += "\r\n";
        for (const SectionWrite* w : appended) {
            out += "[" + w->name + "]\r\n";
            out += Body(*w);
        }
    }
    return out;
}

} // namespace

bool WriteSections(const std::string& file, const std::vector<SectionWrite>& writes,
                   const std::vector<std::string>& deletes) {
    for (const SectionWrite& w : writes) {
        if (HasLineBreak(w.name)) return false;
        for (const std::string& l : w.lines)
            if (HasLineBreak(l)) return false;
    }
    ini::FileLock lock(file);
    if (!lock.locked()) return false;
    std::shared_ptr<const ini::IniFile> current;
    struct stat st;
    ini::LoadResult r = ini::Load(file, current, &st);
    if (r == ini::LoadResult::Failed) return false;
    if (r == ini::LoadResult::Missing) {
        if (writes.empty()) return true;
        current = ini::IniFile::Parse({});
    }
    std::string next = Rebuild(*current, writes, deletes);
    if (next == current->data()) return true;
    if (!ini::ReplaceFile(file, next, r == ini::LoadResult::Ok ? &st : nullptr)) return false;
    if (r == ini::LoadResult::Ok) ini::Forget(st);
    return true;
}

} // namespace wdl
