#include "config/section_batch.h"

#include "ini/ini_disk.h"
#include "ini/ini_file.h"

#include <unordered_map>
#include <unordered_set>

namespace wdl {

namespace {

bool IsEntry(ini::IniLine::Kind k) {
    return k == ini::IniLine::Key || k == ini::IniLine::Text;
}

bool HasLineBreak(const std::string& s) {
    return s.find('\n') != std::string::npos || s.find('\r') != std::string::npos;
}

// Passes the pieces on and remembers whether the last byte ended a line.
class TrackingSink : public ini::ByteSink {
  public:
    explicit TrackingSink(ini::ByteSink& out) : out_(out) {}
    void put(std::string_view bytes) override {
        if (bytes.empty()) return;
        out_.put(bytes);
        lineEnded_ = bytes.back() == '\n' || bytes.back() == '\r';
        any_ = true;
    }
    bool needsLineBreak() const { return any_ && !lineEnded_; }

  private:
    ini::ByteSink& out_;
    bool lineEnded_ = false;
    bool any_ = false;
};

void PutBody(const SectionWrite& w, ini::ByteSink& out) {
    for (const std::string& l : w.lines) {
        out.put(l);
        out.put("\r\n");
    }
}

// One pass over the old lines: untouched lines go out byte for byte, the key
// lines of a replaced section give way to the new ones (put where the first
// of them stood, or right after the header), deleted sections lose their
// header and key lines (comments stay, as with a single deletion). The new
// content goes into `sink` piece by piece, never held whole.
void Rebuild(const ini::IniFile& f, const std::vector<SectionWrite>& writes,
             const std::vector<std::string>& deletes, ini::ByteSink& sink) {
    const std::string_view data = f.data();
    const auto& sections = f.sections();
    const uint32_t lineCount = f.lineCount();
    TrackingSink out(sink);

    std::unordered_set<std::string> deleted;
    for (const std::string& d : deletes)
        deleted.insert(ini::LowerAscii(d));

    // Header line index -> the write that gives the new body, for the first
    // copy of every written section that survives the deletions; the rest is
    // appended.
    std::unordered_map<uint32_t, const SectionWrite*> bodyAt;
    std::vector<const SectionWrite*> appended;
    std::unordered_map<std::string, size_t> appendedIndex;
    for (const SectionWrite& w : writes) {
        std::string lower = ini::LowerAscii(w.name);
        const ini::IniSection* s = deleted.count(lower) ? nullptr : f.find(w.name);
        if (s) {
            bodyAt[s->header] = &w; // a later write of the same section wins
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

    if (lineCount == 0)
        out.put(data);
    else
        out.put(data.substr(0, f.line(0).begin)); // a byte-order mark

    size_t si = 0; // the section the current line belongs to
    const ini::IniSection* cur = nullptr;
    bool curDeleted = false;
    const SectionWrite* curBody = nullptr;
    bool bodyDone = false;
    for (uint32_t i = 0; i < lineCount; ++i) {
        const ini::IniLine::Kind kind = f.kind(i);
        if (kind == ini::IniLine::Header) {
            const ini::IniLine l = f.line(i);
            cur = &sections[si++];
            curDeleted = deleted.count(ini::LowerAscii(cur->name)) != 0;
            auto it = bodyAt.find(i);
            curBody = it == bodyAt.end() ? nullptr : it->second;
            bodyDone = false;
            if (curDeleted) continue;
            out.put(data.substr(l.begin, l.next - l.begin));
            if (curBody) {
                bool hasEntry = false;
                for (uint32_t k = cur->firstLine; k < cur->endLine && !hasEntry; ++k)
                    hasEntry = IsEntry(f.kind(k));
                if (!hasEntry) {
                    if (l.next == l.end) out.put("\r\n"); // header was the last line
                    PutBody(*curBody, out);
                    bodyDone = true;
                }
            }
            continue;
        }
        if (cur && IsEntry(kind) && (curDeleted || curBody)) {
            if (curBody && !bodyDone) {
                PutBody(*curBody, out);
                bodyDone = true;
            }
            continue;
        }
        const ini::IniLine l = f.line(i);
        out.put(data.substr(l.begin, l.next - l.begin));
    }

    if (!appended.empty()) {
        if (out.needsLineBreak()) out.put("\r\n");
        for (const SectionWrite* w : appended) {
            out.put("[");
            out.put(w->name);
            out.put("]\r\n");
            PutBody(*w, out);
        }
    }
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
    // Compared first, so an unchanged file is not rewritten; the rebuild is
    // cheap next to the write.
    ini::SameBytesSink compare(current->data());
    Rebuild(*current, writes, deletes, compare);
    if (compare.same()) return true;
    if (!ini::ReplaceFile(
            file, [&](ini::ByteSink& out) { Rebuild(*current, writes, deletes, out); },
            r == ini::LoadResult::Ok ? &st : nullptr))
        return false;
    if (r == ini::LoadResult::Ok) ini::Forget(st);
    return true;
}

} // namespace wdl
