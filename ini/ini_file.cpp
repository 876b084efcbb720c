#include "ini/ini_file.h"

#include <algorithm>
#include <cstring>

namespace wdl::ini {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

const char kCrLf[] = "\r\n";

// Builds new content from the old bytes: byte ranges to leave out and one
// piece of text to put in. Everything else is copied as it was.
struct Splice {
    const std::string& data;
    std::vector<std::pair<uint32_t, uint32_t>> drops; // ascending, disjoint
    uint32_t insertAt = 0;
    std::string insert;

    // A line added at the very end needs a line break before it when the
    // file's last line has none.
    void insertAtEnd(std::string text) {
        insertAt = uint32_t(data.size());
        if (!data.empty() && data.back() != '\n' && data.back() != '\r') insert = kCrLf;
        insert += text;
    }

    std::string build() const {
        std::string out;
        out.reserve(data.size() + insert.size());
        uint32_t cursor = 0;
        bool inserted = false;
        for (auto [b, e] : drops) {
            if (!inserted && insertAt <= b) {
                out.append(data, cursor, insertAt - cursor);
                out += insert;
                cursor = insertAt;
                inserted = true;
            }
            out.append(data, cursor, b - cursor);
            cursor = e;
        }
        if (!inserted) {
            out.append(data, cursor, insertAt - cursor);
            out += insert;
            cursor = insertAt;
        }
        out.append(data, cursor, std::string::npos);
        return out;
    }
};

bool isEntry(const IniLine& l) {
    return l.kind == IniLine::Key || l.kind == IniLine::Text;
}

std::string headerLine(std::string_view section) {
    std::string s;
    s.reserve(section.size() + 4);
    s += '[';
    s += section;
    s += "]\r\n";
    return s;
}

std::string keyLine(std::string_view key, std::string_view value) {
    std::string s;
    s.reserve(key.size() + value.size() + 3);
    s += key;
    s += '=';
    s += value;
    s += kCrLf;
    return s;
}

} // namespace

std::string LowerAscii(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return r;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

std::shared_ptr<const IniFile> IniFile::Parse(std::string data) {
    auto f = std::make_shared<IniFile>();
    f->data_ = std::move(data);
    const char* d = f->data_.data();
    // Offsets are 32-bit; the reader refuses larger files before they get here.
    const uint32_t n = uint32_t(f->data_.size());
    uint32_t pos = (n >= 3 && std::memcmp(d, "\xEF\xBB\xBF", 3) == 0) ? 3 : 0;
    // One allocation for the line table: growing it by doubling would hold
    // two copies of it for a moment, which counts for a big file.
    f->lines_.reserve(size_t(std::count(d, d + n, '\n')) + 1);
    IniSection* cur = nullptr;

    while (pos < n) {
        IniLine line;
        line.begin = pos;
        uint32_t end = pos;
        while (end < n && d[end] != '\n' && d[end] != '\r')
            ++end;
        line.end = end;
        line.next = end;
        if (end < n) {
            line.next = end + 1;
            if (d[end] == '\r' && end + 1 < n && d[end + 1] == '\n') line.next = end + 2;
        }
        pos = line.next;

        uint32_t i = line.begin;
        while (i < end && isBlank(d[i]))
            ++i;
        const uint32_t index = uint32_t(f->lines_.size());
        if (i < end && d[i] == '[') {
            line.kind = IniLine::Header;
            uint32_t nb = i + 1;
            const void* close = std::memchr(d + nb, ']', end - nb);
            uint32_t ne = close ? uint32_t(static_cast<const char*>(close) - d) : end;
            while (nb < ne && isBlank(d[nb]))
                ++nb;
            while (ne > nb && isBlank(d[ne - 1]))
                --ne;
            if (cur) cur->endLine = index;
            f->sections_.push_back(
                IniSection{std::string(d + nb, ne - nb), index, index + 1, index + 1});
            cur = &f->sections_.back();
            f->index_.emplace(LowerAscii(cur->name), uint32_t(f->sections_.size() - 1));
        } else if (!cur) {
            line.kind = IniLine::Outside;
        } else if (i == end) {
            line.kind = IniLine::Blank;
        } else if (d[i] == ';') {
            line.kind = IniLine::Comment;
        } else if (const void* eqp = std::memchr(d + i, '=', end - i)) {
            line.kind = IniLine::Key;
            uint32_t eq = uint32_t(static_cast<const char*>(eqp) - d);
            uint32_t ke = eq;
            while (ke > i && isBlank(d[ke - 1]))
                --ke;
            uint32_t vb = eq + 1, ve = end;
            while (vb < ve && isBlank(d[vb]))
                ++vb;
            while (ve > vb && isBlank(d[ve - 1]))
                --ve;
            // A NUL ends a name or a value: in the section list it would
            // otherwise end the line early and, doubled, the whole list,
            // hiding every key after it.
            ke = i + uint32_t(strnlen(d + i, ke - i));
            ve = vb + uint32_t(strnlen(d + vb, ve - vb));
            while (ve > vb && isBlank(d[ve - 1]))
                --ve;
            line.keyBegin = i;
            line.keyEnd = ke;
            line.valueBegin = vb;
            line.valueEnd = ve;
        } else {
            line.kind = IniLine::Text;
        }
        f->lines_.push_back(line);
    }
    if (cur) cur->endLine = uint32_t(f->lines_.size());
    return f;
}

std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// Names in the file are trimmed, so the names asked for are too: a key
// written as " k" must be found again, not appended a second time.
const IniSection* IniFile::find(std::string_view name) const {
    auto it = index_.find(LowerAscii(TrimBlanks(name)));
    return it == index_.end() ? nullptr : &sections_[it->second];
}

std::string IniFile::listOf(const IniSection& s) const {
    std::string list;
    const char* d = data_.data();
    for (uint32_t i = s.firstLine; i < s.endLine; ++i) {
        const IniLine& l = lines_[i];
        if (l.kind == IniLine::Key) {
            list.append(d + l.keyBegin, l.keyEnd - l.keyBegin);
            list += '=';
            list.append(d + l.valueBegin, l.valueEnd - l.valueBegin);
            list += '\0';
        } else if (l.kind == IniLine::Text) {
            // Up to a NUL; a line that is empty then would end the list.
            size_t len = strnlen(d + l.begin, l.end - l.begin);
            if (len > 0) {
                list.append(d + l.begin, len);
                list += '\0';
            }
        }
    }
    return list;
}

const IniLine* IniFile::findKey(const IniSection& s, std::string_view name) const {
    name = TrimBlanks(name);
    for (uint32_t i = s.firstLine; i < s.endLine; ++i)
        if (lines_[i].kind == IniLine::Key && EqualNoCase(keyOf(lines_[i]), name))
            return &lines_[i];
    return nullptr;
}

std::string IniFile::setKey(std::string_view section, std::string_view key, const char* value,
                            bool& changed) const {
    changed = false;
    Splice sp{data_, {}, 0, {}};
    const IniSection* s = find(section);
    if (!s) {
        if (!value) return data_; // nothing to delete
        sp.insertAtEnd(headerLine(section) + keyLine(key, value));
    } else if (!value) {
        for (uint32_t i = s->firstLine; i < s->endLine; ++i) {
            const IniLine& l = lines_[i];
            if (l.kind == IniLine::Key && EqualNoCase(keyOf(l), TrimBlanks(key)))
                sp.drops.emplace_back(l.begin, l.next);
        }
        if (sp.drops.empty()) return data_;
        sp.insertAt = sp.drops.front().first;
    } else if (const IniLine* l = findKey(*s, key)) {
        // The key keeps its place and its spelling.
        std::string line = keyLine(keyOf(*l), value);
        if (std::string_view(data_).substr(l->begin, l->next - l->begin) == line) return data_;
        sp.drops.emplace_back(l->begin, l->next);
        sp.insertAt = l->begin;
        sp.insert = std::move(line);
    } else {
        uint32_t after = s->header;
        for (uint32_t i = s->firstLine; i < s->endLine; ++i)
            if (lines_[i].kind == IniLine::Key) after = i;
        std::string line = keyLine(key, value);
        if (lines_[after].next == data_.size()) {
            sp.insertAtEnd(std::move(line));
        } else {
            sp.insertAt = lines_[after].next;
            sp.insert = std::move(line);
        }
    }
    changed = true;
    return sp.build();
}

std::string IniFile::deleteSection(std::string_view section, bool& changed) const {
    changed = false;
    Splice sp{data_, {}, 0, {}};
    std::string lower = LowerAscii(TrimBlanks(section));
    for (const IniSection& s : sections_) {
        if (LowerAscii(s.name) != lower) continue;
        const IniLine& h = lines_[s.header];
        sp.drops.emplace_back(h.begin, h.next);
        for (uint32_t i = s.firstLine; i < s.endLine; ++i)
            if (isEntry(lines_[i])) sp.drops.emplace_back(lines_[i].begin, lines_[i].next);
    }
    if (sp.drops.empty()) return data_;
    sp.insertAt = sp.drops.front().first;
    changed = true;
    return sp.build();
}

std::string IniFile::replaceSection(std::string_view section,
                                    const std::vector<std::string_view>& pairs,
                                    bool& changed) const {
    std::string text;
    for (auto p : pairs) {
        text += p;
        text += kCrLf;
    }
    Splice sp{data_, {}, 0, {}};
    const IniSection* s = find(section);
    if (!s) {
        sp.insertAtEnd(headerLine(section) + text);
    } else {
        for (uint32_t i = s->firstLine; i < s->endLine; ++i)
            if (isEntry(lines_[i])) sp.drops.emplace_back(lines_[i].begin, lines_[i].next);
        if (!sp.drops.empty()) {
            sp.insertAt = sp.drops.front().first;
            sp.insert = std::move(text);
        } else if (lines_[s->header].next == data_.size()) {
            sp.insertAtEnd(std::move(text));
        } else {
            sp.insertAt = lines_[s->header].next;
            sp.insert = std::move(text);
        }
    }
    std::string out = sp.build();
    changed = out != data_;
    return out;
}

} // namespace wdl::ini
