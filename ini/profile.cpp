#include "ini/profile.h"

#include "ini/ini_disk.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace wdl::ini {

namespace {

// CR and LF would split the line; a NUL would be written into the file,
// where a reader takes it for the end of the name or value.
bool hasLineBreak(std::string_view s) {
    return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// Names that could not be read back as written are refused like line
// breaks: a ']' ends a header early, a key with '=' would be found under
// another name, and one starting with '[' or ';' would become a header or a
// comment. Each would make later writes add copies instead of replacing.
bool validSection(std::string_view s) {
    return !hasLineBreak(s) && s.find(']') == std::string_view::npos;
}

bool validKey(std::string_view k) {
    std::string_view t = TrimBlanks(k);
    return !hasLineBreak(k) && k.find('=') == std::string_view::npos &&
           (t.empty() || (t.front() != '[' && t.front() != ';'));
}

bool validPair(std::string_view p) {
    std::string_view t = TrimBlanks(p);
    return !hasLineBreak(p) && (t.empty() || t.front() != '[');
}

// The read-modify-write every writer goes through: under the file's lock,
// take the current content, let `edit` put out the new one and replace the
// file when it changed. The edit runs twice, first only to compare: that is
// cheap (untouched ranges are compared by address) and spares holding the
// new content.
template <class Edit> bool modify(const std::string& path, bool createIfMissing, Edit edit) {
    FileLock lock(path);
    if (!lock.locked()) return false; // missing directory, no rights
    std::shared_ptr<const IniFile> current;
    struct stat st;
    LoadResult r = Load(path, current, &st);
    if (r == LoadResult::Failed) return false;
    // The rename would replace a file its owner made read-only.
    if (r == LoadResult::Ok && ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0)
        return false;
    if (r == LoadResult::Missing) {
        if (!createIfMissing) return true;
        current = IniFile::Parse({});
    }
    SameBytesSink compare(current->data());
    edit(*current, compare);
    // A missing file stays missing when the edit leaves nothing.
    if (compare.same()) return true;
    if (!ReplaceFile(
            path, [&](ByteSink& out) { edit(*current, out); }, r == LoadResult::Ok ? &st : nullptr))
        return false;
    if (r == LoadResult::Ok) Forget(st);
    return true;
}

} // namespace

uint32_t ReadSection(const std::string& file, const std::string& section, char* buffer,
                     uint32_t size) {
    std::shared_ptr<const IniFile> f;
    std::string list;
    if (buffer && size && Load(file, f, nullptr) == LoadResult::Ok)
        if (const IniSection* s = f->find(section)) list = f->listOf(*s);
    return CopySectionList(list, buffer, size);
}

std::string ReadSectionList(const std::string& file, const std::string& section) {
    std::shared_ptr<const IniFile> f;
    if (Load(file, f, nullptr) == LoadResult::Ok)
        if (const IniSection* s = f->find(section)) return f->listOf(*s);
    return {};
}

uint32_t CopySectionList(std::string_view list, char* buffer, uint32_t size) {
    if (!buffer || size == 0) return 0;
    if (list.size() + 1 <= size) {
        if (!list.empty()) std::memcpy(buffer, list.data(), list.size());
        buffer[list.size()] = '\0';
        if (list.empty() && size > 1) buffer[1] = '\0';
        return uint32_t(list.size());
    }
    // Too small: cut, end with two NULs, report size - 2.
    if (size < 2) {
        buffer[0] = '\0';
        return 0;
    }
    if (size > 2) std::memcpy(buffer, list.data(), size - 2);
    buffer[size - 2] = '\0';
    buffer[size - 1] = '\0';
    return size - 2;
}

std::string ReadString(const std::string& file, const std::string& section, const std::string& key,
                       const std::string& def) {
    std::shared_ptr<const IniFile> f;
    if (Load(file, f, nullptr) != LoadResult::Ok) return def;
    const IniSection* s = f->find(section);
    if (!s) return def;
    std::optional<IniLine> l = f->findKey(*s, key);
    return l ? std::string(f->valueOf(*l)) : def;
}

bool SectionExists(const std::string& file, const std::string& section) {
    std::shared_ptr<const IniFile> f;
    return Load(file, f, nullptr) == LoadResult::Ok && f->find(section) != nullptr;
}

bool WriteString(const std::string& file, const std::string& section, const char* key,
                 const char* value) {
    if (!validSection(section) || (key && !validKey(key)) || (value && hasLineBreak(value)))
        return false;
    if (!key)
        return modify(file, false,
                      [&](const IniFile& f, ByteSink& out) { f.deleteSection(section, out); });
    return modify(file, value != nullptr,
                  [&](const IniFile& f, ByteSink& out) { f.setKey(section, key, value, out); });
}

bool WriteSection(const std::string& file, const std::string& section, const char* pairs) {
    if (!validSection(section)) return false;
    if (!pairs)
        return modify(file, false,
                      [&](const IniFile& f, ByteSink& out) { f.deleteSection(section, out); });
    std::vector<std::string_view> lines;
    for (const char* p = pairs; *p; p += std::strlen(p) + 1) {
        lines.emplace_back(p);
        if (!validPair(lines.back())) return false;
    }
    return modify(file, true,
                  [&](const IniFile& f, ByteSink& out) { f.replaceSection(section, lines, out); });
}

bool WriteKeys(const std::string& file, const std::string& section,
               const std::vector<std::pair<std::string, std::string>>& keys) {
    if (!validSection(section)) return false;
    for (const auto& [k, v] : keys)
        if (!validKey(k) || hasLineBreak(v) || TrimBlanks(k).empty()) return false;
    return modify(file, true, [&](const IniFile& f, ByteSink& out) {
        // The section's entry lines as they stand, with the values of the
        // given keys put in; keys the section lacks go after them.
        std::vector<std::string> lines;
        std::vector<bool> used(keys.size(), false);
        std::unordered_map<std::string, size_t> byName; // lower case -> first of the keys
        for (size_t k = keys.size(); k-- > 0;)
            byName[LowerAscii(TrimBlanks(keys[k].first))] = k;
        if (const IniSection* s = f.find(section)) {
            for (uint32_t i = s->firstLine; i < s->endLine; ++i) {
                if (f.kind(i) != IniLine::Key && f.kind(i) != IniLine::Text) continue;
                const IniLine l = f.line(i);
                std::string line(std::string_view(f.data()).substr(l.begin, l.end - l.begin));
                if (l.kind == IniLine::Key) {
                    auto it = byName.find(LowerAscii(f.keyOf(l)));
                    if (it != byName.end()) {
                        line = std::string(f.keyOf(l)) + "=" + keys[it->second].second;
                        used[it->second] = true;
                    }
                }
                lines.push_back(std::move(line));
            }
        }
        for (size_t k = 0; k < keys.size(); ++k) {
            auto& first = byName[LowerAscii(TrimBlanks(keys[k].first))];
            if (used[first]) continue; // a key given twice is written once
            used[first] = true;
            lines.push_back(keys[first].first + "=" + keys[first].second);
        }
        std::vector<std::string_view> views(lines.begin(), lines.end());
        f.replaceSection(section, views, out);
    });
}

bool RemoveFile(const std::string& file) {
    bool ok;
    {
        FileLock lock(file);
        ok = ::unlink(file.c_str()) == 0 || errno == ENOENT;
    }
    ::unlink(LockPathFor(file).c_str());
    return ok;
}

void ClearCache() {
    ForgetAll();
}

} // namespace wdl::ini
