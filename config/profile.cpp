/*
 * Provides the profile read and write calls on top of the cached, parsed INI files. Reads load the
 * file and look up the section or key, and fall back to the default or an empty list when the
 * file, section or key is missing. Every write goes through modify. modify takes the file lock,
 * reloads the current content and applies an edit that builds the new text. It replaces the file
 * only when the edit reports a change. Deleting a key or a section never creates a file.
 */
#include "config/profile.h"

#include "config/ini_disk.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

namespace wdl::ini {

namespace {

bool hasLineBreak(std::string_view s) {
    return s.find_first_of("\r\n") != std::string_view::npos;
}

// The read-modify-write every writer goes through: under the file's lock,
// take the current content, let `edit` produce the new one and replace the
// file when it changed.
template <class Edit> bool modify(const std::string& path, bool createIfMissing, Edit edit) {
    FileLock lock(path);
    if (!lock.locked()) return false; // missing directory, no rights
    std::shared_ptr<const IniFile> current;
    struct stat st;
    // The stat that Load fills lets ReplaceFile and Forget recognise the old content, so its
    // cached copy is dropped after the replace.
    LoadResult r = Load(path, current, &st);
    if (r == LoadResult::Failed) return false;
    if (r == LoadResult::Missing) {
        // A delete on a missing file has nothing to do and counts as success without creating the
        // file.
        if (!createIfMissing) return true;
        current = IniFile::Parse({});
    }
    bool changed = false;
    std::string next = edit(*current, changed);
    // An edit that changes nothing skips the write and still succeeds.
    if (!changed) return true;
    // The old stat is passed only when the file existed; a new file gets nullptr.
    if (!ReplaceFile(path, next, r == LoadResult::Ok ? &st : nullptr)) return false;
    if (r == LoadResult::Ok) Forget(st);
    return true;
}

} // namespace

uint32_t ReadSection(const std::string& file, const std::string& section, char* buffer,
                     uint32_t size) {
    // A null buffer or zero size returns 0 and writes nothing.
    if (!buffer || size == 0) return 0;
    std::shared_ptr<const IniFile> f;
    std::string_view list;
    if (Load(file, f, nullptr) == LoadResult::Ok)
        if (const IniSection* s = f->find(section)) list = s->list;
    // list is the section's NUL-separated key list. When it fits with its terminator it is copied
    // whole: size 10 and a 6-byte list put a NUL at index 6 and return 6. An empty list gets a
    // second NUL when there is room.
    if (list.size() + 1 <= size) {
        if (!list.empty()) std::memcpy(buffer, list.data(), list.size());
        buffer[list.size()] = '\0';
        if (list.empty() && size > 1) buffer[1] = '\0';
        return uint32_t(list.size());
    }
    // Too small: cut, end with two NULs, report size - 2.
    if (size < 2) {
        // Size 1 holds only the single NUL.
        buffer[0] = '\0';
        return 0;
    }
    // For example, a 20-byte list and size 8 copy 6 bytes, put NULs at indexes 6 and 7, and return
    // 6.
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
    const IniLine* l = f->findKey(*s, key);
    return l ? std::string(f->valueOf(*l)) : def;
}

bool SectionExists(const std::string& file, const std::string& section) {
    std::shared_ptr<const IniFile> f;
    return Load(file, f, nullptr) == LoadResult::Ok && f->find(section) != nullptr;
}

bool WriteString(const std::string& file, const std::string& section, const char* key,
                 const char* value) {
    // Any CR or LF in the section, key or value is refused, because it would split a line of the
    // file.
    if (hasLineBreak(section) || (key && hasLineBreak(key)) || (value && hasLineBreak(value)))
        return false;
    // A null key deletes the whole section.
    if (!key)
        return modify(file, false, [&](const IniFile& f, bool& changed) {
            return f.deleteSection(section, changed);
        });
    // A null value deletes the key. Only setting a value may create a missing file.
    return modify(file, value != nullptr, [&](const IniFile& f, bool& changed) {
        return f.setKey(section, key, value, changed);
    });
}

bool WriteSection(const std::string& file, const std::string& section, const char* pairs) {
    if (hasLineBreak(section)) return false;
    if (!pairs)
        return modify(file, false, [&](const IniFile& f, bool& changed) {
            return f.deleteSection(section, changed);
        });
    std::vector<std::string_view> lines;
    // pairs is a list of NUL-ended strings that ends with an empty string. Each step moves past
    // one string and its NUL.
    for (const char* p = pairs; *p; p += std::strlen(p) + 1) {
        lines.emplace_back(p);
        if (hasLineBreak(lines.back())) return false;
    }
    return modify(file, true, [&](const IniFile& f, bool& changed) {
        return f.replaceSection(section, lines, changed);
    });
}

bool RemoveFile(const std::string& file) {
    bool ok;
    {
        FileLock lock(file);
        // The unlink runs under the lock, and a file already gone counts as removed.
        ok = ::unlink(file.c_str()) == 0 || errno == ENOENT;
    }
    ::unlink(LockPathFor(file).c_str());
    return ok;
}

void ClearCache() {
    // Drops every cached file, so the next read loads from disk.
    ForgetAll();
}

} // namespace wdl::ini
