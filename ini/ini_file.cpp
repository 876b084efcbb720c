#include "ini/ini_file.h"

#include <algorithm>
#include <cstring>

namespace wdl::ini {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

const char kCrLf[] = "\r\n";

// A NUL ends a name or a value: in the section list it would otherwise end
// the line early and, doubled, the whole list, hiding every key after it.
std::string_view upToNul(std::string_view s) {
    return s.substr(0, strnlen(s.data(), s.size()));
}

// New content from the old bytes: byte ranges to leave out and one piece of
// text to put in. Everything else goes out as it was.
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

    void emit(ByteSink& out) const {
        const std::string_view d(data);
        uint32_t cursor = 0;
        bool inserted = false;
        for (auto [b, e] : drops) {
            if (!inserted && insertAt <= b) {
                out.put(d.substr(cursor, insertAt - cursor));
                out.put(insert);
                cursor = insertAt;
                inserted = true;
            }
            out.put(d.substr(cursor, b - cursor));
            cursor = e;
        }
        if (!inserted) {
            out.put(d.substr(cursor, insertAt - cursor));
            out.put(insert);
            cursor = insertAt;
        }
        out.put(d.substr(cursor));
    }
};

bool isEntry(IniLine::Kind k) {
    return k == IniLine::Key || k == IniLine::Text;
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

// Where a byte value next occurs, found by memchr and kept until the parse
// passes it, so each byte of the file is searched once per value.
class NextByte {
  public:
    NextByte(const char* d, uint32_t n, char c, uint32_t pos) : d_(d), n_(n), c_(c) { search(pos); }
    uint32_t from(uint32_t pos) {
        if (at_ < pos) search(pos);
        return at_;
    }

  private:
    void search(uint32_t pos) {
        const void* p = std::memchr(d_ + pos, c_, n_ - pos);
        at_ = p ? uint32_t(static_cast<const char*>(p) - d_) : n_;
    }

    const char* d_;
    uint32_t n_;
    char c_;
    uint32_t at_ = 0;
};

// LF, and CR not followed by LF; memchr is many times faster at this than
// a loop over the bytes.
size_t lineBreaks(const char* d, uint32_t from, uint32_t n) {
    size_t count = 0;
    for (const char* p = d + from; (p = static_cast<const char*>(std::memchr(p, '\n', d + n - p)));
         ++p)
        ++count;
    for (const char* p = d + from; (p = static_cast<const char*>(std::memchr(p, '\r', d + n - p)));
         ++p)
        if (p + 1 == d + n || p[1] != '\n') ++count;
    return count;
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

void SameBytesSink::put(std::string_view bytes) {
    if (!same_ || bytes.empty()) return;
    if (bytes.size() > old_.size() - at_) {
        same_ = false;
        return;
    }
    // Untouched ranges of the old file come as views of the old bytes.
    const char* at = old_.data() + at_;
    if (bytes.data() != at && std::memcmp(bytes.data(), at, bytes.size()) != 0) same_ = false;
    at_ += bytes.size();
}

std::shared_ptr<const IniFile> IniFile::Parse(std::string data) {
    auto f = std::make_shared<IniFile>();
    f->data_ = std::move(data);
    const char* d = f->data_.data();
    // Offsets are 32-bit; the reader refuses larger files before they get here.
    const uint32_t n = uint32_t(f->data_.size());
    uint32_t pos = (n >= 3 && std::memcmp(d, "\xEF\xBB\xBF", 3) == 0) ? 3 : 0;
    // The table is made the right size at once: growing it by doubling
    // would hold two copies of it for a moment.
    const size_t expected = lineBreaks(d, pos, n) + 1;
    f->begins_.reserve(expected + 1);
    f->kinds_.reserve(expected);
    IniSection* cur = nullptr;

    NextByte lf(d, n, '\n', pos), cr(d, n, '\r', pos), nul(d, n, '\0', pos);
    while (pos < n) {
        const uint32_t begin = pos;
        const uint32_t end = std::min(lf.from(pos), cr.from(pos));
        const bool hasNul = nul.from(pos) < end;
        pos = end;
        if (end < n) {
            pos = end + 1;
            if (d[end] == '\r' && end + 1 < n && d[end + 1] == '\n') pos = end + 2;
        }

        uint32_t i = begin;
        while (i < end && isBlank(d[i]))
            ++i;
        const uint32_t index = uint32_t(f->kinds_.size());
        IniLine::Kind kind;
        bool plain = false;
        if (i < end && d[i] == '[') {
            kind = IniLine::Header;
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
            kind = IniLine::Outside;
        } else if (i == end) {
            kind = IniLine::Blank;
        } else if (d[i] == ';') {
            kind = IniLine::Comment;
        } else if (const void* eqp = std::memchr(d + i, '=', end - i)) {
            kind = IniLine::Key;
            const uint32_t eq = uint32_t(static_cast<const char*>(eqp) - d);
            plain = i == begin && (eq == begin || !isBlank(d[eq - 1])) &&
                    (eq + 1 == end || (!isBlank(d[eq + 1]) && !isBlank(d[end - 1]))) && !hasNul;
        } else {
            kind = IniLine::Text;
            plain = !hasNul;
        }
        f->begins_.push_back(begin);
        f->kinds_.push_back(uint8_t(kind | (plain ? kPlain : 0)));
    }
    f->begins_.push_back(n);
    if (cur) cur->endLine = f->lineCount();
    return f;
}

IniLine IniFile::line(uint32_t i) const {
    IniLine l;
    l.begin = begins_[i];
    l.next = begins_[i + 1];
    l.kind = kind(i);
    // A line holds no CR or LF, so those at its end are its line break.
    uint32_t e = l.next;
    if (e > l.begin && data_[e - 1] == '\n') --e;
    if (e > l.begin && data_[e - 1] == '\r') --e;
    l.end = e;
    return l;
}

size_t IniFile::footprint() const {
    size_t n = data_.size() + begins_.size() * sizeof(uint32_t) + kinds_.size();
    for (const IniSection& s : sections_)
        n += s.name.size() + sizeof s;
    return n;
}

std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

std::string_view IniFile::keyOf(const IniLine& l) const {
    std::string_view text = std::string_view(data_).substr(l.begin, l.end - l.begin);
    return upToNul(TrimBlanks(text.substr(0, text.find('='))));
}

std::string_view IniFile::valueOf(const IniLine& l) const {
    std::string_view text = std::string_view(data_).substr(l.begin, l.end - l.begin);
    size_t eq = text.find('=');
    if (eq == std::string_view::npos) return {};
    return TrimBlanks(upToNul(TrimBlanks(text.substr(eq + 1))));
}

// Names in the file are trimmed, so the names asked for are too: a key
// written as " k" must be found again, not appended a second time.
const IniSection* IniFile::find(std::string_view name) const {
    auto it = index_.find(LowerAscii(TrimBlanks(name)));
    return it == index_.end() ? nullptr : &sections_[it->second];
}

std::string IniFile::listOf(const IniSection& s) const {
    // Each entry gives at most its line and a NUL: one allocation.
    size_t room = 0;
    for (uint32_t i = s.firstLine; i < s.endLine; ++i)
        if (isEntry(kind(i))) room += begins_[i + 1] - begins_[i] + 1;
    std::string list;
    list.reserve(room);
    for (uint32_t i = s.firstLine; i < s.endLine; ++i) {
        const IniLine::Kind k = kind(i);
        if (!isEntry(k)) continue;
        const IniLine l = line(i);
        std::string_view text = std::string_view(data_).substr(l.begin, l.end - l.begin);
        if (kinds_[i] & kPlain) {
            list += text;
            list += '\0';
        } else if (k == IniLine::Key) {
            list += keyOf(l);
            list += '=';
            list += valueOf(l);
            list += '\0';
        } else if (!(text = upToNul(text)).empty()) {
            // Up to a NUL; a line that is empty then would end the list.
            list += text;
            list += '\0';
        }
    }
    return list;
}

std::optional<IniLine> IniFile::findKey(const IniSection& s, std::string_view name) const {
    name = TrimBlanks(name);
    for (uint32_t i = s.firstLine; i < s.endLine; ++i) {
        if (kind(i) != IniLine::Key) continue;
        IniLine l = line(i);
        if (EqualNoCase(keyOf(l), name)) return l;
    }
    return std::nullopt;
}

void IniFile::setKey(std::string_view section, std::string_view key, const char* value,
                     ByteSink& out) const {
    Splice sp{data_, {}, 0, {}};
    const IniSection* s = find(section);
    if (!s) {
        if (!value) return out.put(data_); // nothing to delete
        sp.insertAtEnd(headerLine(section) + keyLine(key, value));
    } else if (!value) {
        for (uint32_t i = s->firstLine; i < s->endLine; ++i) {
            if (kind(i) != IniLine::Key) continue;
            const IniLine l = line(i);
            if (EqualNoCase(keyOf(l), TrimBlanks(key))) sp.drops.emplace_back(l.begin, l.next);
        }
        if (sp.drops.empty()) return out.put(data_);
        sp.insertAt = sp.drops.front().first;
    } else if (std::optional<IniLine> l = findKey(*s, key)) {
        // The key keeps its place and its spelling.
        std::string text = keyLine(keyOf(*l), value);
        if (std::string_view(data_).substr(l->begin, l->next - l->begin) == text)
            return out.put(data_);
        sp.drops.emplace_back(l->begin, l->next);
        sp.insertAt = l->begin;
        sp.insert = std::move(text);
    } else {
        uint32_t after = s->header;
        for (uint32_t i = s->firstLine; i < s->endLine; ++i)
            if (kind(i) == IniLine::Key) after = i;
        std::string text = keyLine(key, value);
        if (begins_[after + 1] == data_.size()) {
            sp.insertAtEnd(std::move(text));
        } else {
            sp.insertAt = begins_[after + 1];
            sp.insert = std::move(text);
        }
    }
    sp.emit(out);
}

void IniFile::deleteSection(std::string_view section, ByteSink& out) const {
    Splice sp{data_, {}, 0, {}};
    std::string lower = LowerAscii(TrimBlanks(section));
    for (const IniSection& s : sections_) {
        if (LowerAscii(s.name) != lower) continue;
        sp.drops.emplace_back(begins_[s.header], begins_[s.header + 1]);
        for (uint32_t i = s.firstLine; i < s.endLine; ++i)
            if (isEntry(kind(i))) sp.drops.emplace_back(begins_[i], begins_[i + 1]);
    }
    if (sp.drops.empty()) return out.put(data_);
    sp.insertAt = sp.drops.front().first;
    sp.emit(out);
}

void IniFile::replaceSection(std::string_view section, const std::vector<std::string_view>& pairs,
                             ByteSink& out) const {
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
            if (isEntry(kind(i))) sp.drops.emplace_back(begins_[i], begins_[i + 1]);
        const uint32_t afterHeader = begins_[s->header + 1];
        if (!sp.drops.empty()) {
            sp.insertAt = sp.drops.front().first;
            sp.insert = std::move(text);
        } else if (afterHeader == data_.size()) {
            sp.insertAtEnd(std::move(text));
        } else {
            sp.insertAt = afterHeader;
            sp.insert = std::move(text);
        }
    }
    sp.emit(out);
}

} // namespace wdl::ini
