// Scripting.FileSystemObject with its File, Folder and collection objects.
// Paths may use "\" as scripts written for other systems do; it is read as
// "/". Errors are the VBScript file errors: 53 file not found, 58 file
// already exists, 70 permission denied, 76 path not found.
#include "scripthost/vbscript/native_object.h"
#include "scripthost/vbscript/script_objects.h"
#include "scripthost/vbscript/textstream.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fnmatch.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace wdl::vbs {

using namespace automation;

namespace {

std::string NormalisePath(std::string p) {
    // Only the separator changes: "C:\a\b" becomes "C:/a/b", and the "C:" stays as a plain name.
    std::replace(p.begin(), p.end(), '\\', '/');
    return p;
}

std::string PathArg(const NativeObject::Args& a, size_t i) {
    return NormalisePath(ToStr(ArgAt(a, i)));
}

// Splits at the last separator, ignoring separators at the end.
void SplitPath(const std::string& raw, std::string& parent, std::string& name) {
    // Trailing slashes are stripped down to at most one character, so "a/b/" gives parent "a" and
    // name "b", "/x" gives "/" and "x", a bare "x" gives an empty parent, and "/" alone gives both
    // empty.
    std::string p = NormalisePath(raw);
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    size_t slash = p.find_last_of('/');
    if (slash == std::string::npos) {
        parent.clear();
        name = p;
    } else {
        parent = slash == 0 ? "/" : p.substr(0, slash);
        name = p.substr(slash + 1);
        if (p == "/") {
            parent.clear();
            name.clear();
        }
    }
}

std::string FileNameOf(const std::string& path) {
    std::string parent, name;
    SplitPath(path, parent, name);
    return name;
}

// The last dot in the name counts: "a.tar.gz" gives "gz", and ".profile" gives "profile" while
// BaseNameOf gives "".
std::string ExtensionOf(const std::string& path) {
    std::string name = FileNameOf(path);
    size_t dot = name.find_last_of('.');
    return dot == std::string::npos ? "" : name.substr(dot + 1);
}

std::string BaseNameOf(const std::string& path) {
    std::string name = FileNameOf(path);
    size_t dot = name.find_last_of('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

// A relative path is joined to the working directory first; if getcwd fails this raises 76.
std::string AbsolutePath(const std::string& raw) {
    std::string p = NormalisePath(raw);
    if (p.empty() || p[0] != '/') {
        char cwd[4096];
        if (!::getcwd(cwd, sizeof cwd)) Raise(76);
        p = std::string(cwd) + (p.empty() ? "" : "/" + p);
    }
    // Resolve "." and ".." without touching the disk.
    std::vector<std::string> parts;
    // The loop runs to i == p.size() so the text after the last slash is handled; empty parts from
    // "//" are dropped and ".." at the root is ignored, so "/a/./b/../c" gives "/a/c" and "/../a"
    // gives "/a". Symbolic links are not resolved.
    size_t i = 0;
    while (i <= p.size()) {
        size_t j = p.find('/', i);
        if (j == std::string::npos) j = p.size();
        std::string part = p.substr(i, j - i);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        i = j + 1;
    }
    std::string out;
    for (const std::string& part : parts)
        out += "/" + part;
    return out.empty() ? "/" : out;
}

// stat follows symbolic links, so a link to a file counts as a file and a link to a folder as a
// folder.
bool IsFile(const std::string& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsDir(const std::string& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The caller picks the code for ENOENT (53 for files, 76 for folders); errno values not listed map
// to 75. No case breaks, which relies on Raise never returning.
[[noreturn]] void RaiseErrno(int err, int notFound) {
    switch (err) {
    case ENOENT:
        Raise(notFound);
    case ENOTDIR:
        Raise(76);
    case EEXIST:
        Raise(58);
    case ENOSPC:
        Raise(61);
    case EACCES:
    case EPERM:
    case EROFS:
    case EBUSY:
    case EISDIR:
    case ENOTEMPTY:
        Raise(70);
    default:
        Raise(75);
    }
}

// Names in a folder matching a pattern, sorted.
std::vector<std::string> ListDir(const std::string& dir, bool wantDirs, const char* pattern) {
    // fnmatch runs with no flags, so "*" also matches names starting with a dot. Entries that are
    // neither regular files nor folders, such as dangling links, appear in neither list. The
    // result is sorted by byte order.
    std::vector<std::string> out;
    DIR* d = ::opendir(dir.c_str());
    if (!d) RaiseErrno(errno, 76);
    while (dirent* e = ::readdir(d)) {
        std::string n = e->d_name;
        if (n == "." || n == "..") continue;
        if (pattern && ::fnmatch(pattern, n.c_str(), 0) != 0) continue;
        // At the root this avoids building "//name".
        std::string full = (dir == "/" ? "" : dir) + "/" + n;
        if (wantDirs ? IsDir(full) : IsFile(full)) out.push_back(n);
    }
    ::closedir(d);
    std::sort(out.begin(), out.end());
    return out;
}

std::string Join(const std::string& dir, const std::string& name) {
    // An empty folder leaves the name as is, so paths made from a relative pattern stay relative.
    if (dir.empty()) return name;
    return dir.back() == '/' ? dir + name : dir + "/" + name;
}

void CopyOne(const std::string& from, const std::string& to, bool overwrite) {
    // With overwrite off, any existing target raises 58; a folder as the target raises 70 even
    // with overwrite on.
    if (!overwrite && ::access(to.c_str(), F_OK) == 0) Raise(58);
    if (IsDir(to)) Raise(70);
    FILE* in = std::fopen(from.c_str(), "rb");
    if (!in) RaiseErrno(errno, 53);
    FILE* out = std::fopen(to.c_str(), "wb");
    if (!out) {
        int err = errno;
        std::fclose(in);
        RaiseErrno(err, 76);
    }
    char buf[65536];
    size_t n;
    bool ok = true;
    // A short write or a read error is only noted here; both files are closed before 57 is raised.
    while ((n = std::fread(buf, 1, sizeof buf, in)) > 0)
        if (std::fwrite(buf, 1, n, out) != n) ok = false;
    ok = ok && !std::ferror(in);
    std::fclose(in);
    if (std::fclose(out) != 0) ok = false;
    if (!ok) Raise(57);
    struct stat st {};
    // Permission bits are copied from the source after the data, and a failing chmod is ignored.
    if (::stat(from.c_str(), &st) == 0) ::chmod(to.c_str(), st.st_mode & 07777);
}

// Files matching the last component's wildcards; 53 when nothing matches.
std::vector<std::string> Expand(const std::string& pattern) {
    std::string parent, name;
    SplitPath(pattern, parent, name);
    // Only the last component may hold wildcards; without one, the pattern is returned only if it
    // names a regular file.
    if (name.find_first_of("*?") == std::string::npos) {
        if (!IsFile(pattern)) Raise(53);
        return {pattern};
    }
    // With no parent, "." is listed but names are joined to the empty parent, so "*.txt" yields
    // "a.txt" rather than "./a.txt".
    std::string dir = parent.empty() ? "." : parent;
    if (!IsDir(dir)) Raise(76);
    std::vector<std::string> out;
    for (const std::string& n : ListDir(dir, false, name.c_str()))
        out.push_back(Join(parent, n));
    if (out.empty()) Raise(53);
    return out;
}

void CopyFiles(const std::string& src, const std::string& dst, bool overwrite) {
    std::vector<std::string> files = Expand(src);
    // The target is treated as a folder when it ends in "/" or already is one; several matches
    // into anything else raise 76.
    bool intoDir = !dst.empty() && (dst.back() == '/' || IsDir(dst));
    if (files.size() > 1 && !intoDir) Raise(76);
    for (const std::string& f : files)
        CopyOne(f, intoDir ? Join(dst, FileNameOf(f)) : dst, overwrite);
}

void RemoveTree(const std::string& dir) {
    // Subfolders are removed first, depth first, then every remaining entry that is not a folder
    // is unlinked, and finally the folder itself.
    for (const std::string& n : ListDir(dir, true, nullptr))
        RemoveTree(Join(dir, n));
    DIR* d = ::opendir(dir.c_str());
    if (d) {
        while (dirent* e = ::readdir(d)) {
            std::string n = e->d_name;
            if (n != "." && n != ".." && !IsDir(Join(dir, n)))
                if (::unlink(Join(dir, n).c_str()) != 0) {
                    // errno is kept before closedir, which may change it.
                    int err = errno;
                    ::closedir(d);
                    RaiseErrno(err, 53);
                }
        }
        ::closedir(d);
    }
    // If the second opendir fails, rmdir still runs and reports the error.
    if (::rmdir(dir.c_str()) != 0) RaiseErrno(errno, 76);
}

uint64_t TreeSize(const std::string& dir, int depth = 0) {
    // Levels below 64 count as zero. File sizes come from stat, which follows links, while folders
    // reached through a symbolic link are not descended.
    if (depth > 64) return 0;
    uint64_t total = 0;
    for (const std::string& n : ListDir(dir, false, nullptr)) {
        struct stat st {};
        if (::stat(Join(dir, n).c_str(), &st) == 0) total += uint64_t(st.st_size);
    }
    for (const std::string& n : ListDir(dir, true, nullptr)) {
        struct stat st {};
        if (::lstat(Join(dir, n).c_str(), &st) == 0 && !S_ISLNK(st.st_mode))
            total += TreeSize(Join(dir, n), depth + 1);
    }
    return total;
}

Value SizeValue(uint64_t n) {
    // Sizes up to 2147483647 return a Long; larger ones such as 3000000000 return a Double.
    if (n <= 2147483647u) return Value(int32_t(n));
    return Value(double(n));
}

struct stat StatOf(const std::string& p, int notFound) {
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) RaiseErrno(errno, notFound);
    return st;
}

DispatchPtr NewFolder(const std::string& path);

// Holds only its path; each property stats the file when read, so values follow the disk and a
// missing file raises 53.
class FileObject : public NativeObject {
  public:
    explicit FileObject(std::string path) : NativeObject("File"), path_(std::move(path)) {
        Prop(
            "Path", [this] { return Value(path_); }, nullptr, true);
        Prop("Name", [this] { return Value(FileNameOf(path_)); });
        Prop("ShortName", [this] { return Value(FileNameOf(path_)); });
        Prop("ShortPath", [this] { return Value(path_); });
        Prop("Size", [this] { return SizeValue(uint64_t(StatOf(path_, 53).st_size)); });
        Prop("Type", [] { return Value("File"); });
        Prop("Attributes", [this] {
            StatOf(path_, 53);
            // Returns 32 when this process can write the file and 33 otherwise.
            return Value(int32_t(::access(path_.c_str(), W_OK) == 0 ? 32 : 33));
        });
        Prop("DateLastModified",
             [this] { return Value::Date(DateFromUnix(StatOf(path_, 53).st_mtime)); });
        Prop("DateLastAccessed",
             [this] { return Value::Date(DateFromUnix(StatOf(path_, 53).st_atime)); });
        Prop("DateCreated",
             [this] { return Value::Date(DateFromUnix(StatOf(path_, 53).st_ctime)); });
        Prop("ParentFolder", [this] {
            std::string parent, name;
            SplitPath(path_, parent, name);
            // A bare name with no parent yields the working directory as a folder.
            return Value(NewFolder(parent.empty() ? AbsolutePath(".") : parent));
        });
        Func("OpenAsTextStream", [this](Args& a) {
            // Mode defaults to 1 when omitted, and the stream never creates the file.
            int32_t mode = ArgGiven(a, 0) ? ToLong(a[0]) : 1;
            return Value(DispatchPtr(OpenFileStream(path_, mode, false)));
        });
        Func("Delete", [this](Args&) {
            if (::unlink(path_.c_str()) != 0) RaiseErrno(errno, 53);
            return Value();
        });
        Func("Copy", [this](Args& a) {
            NeedArgs(a, 1);
            // Overwrite defaults to true; path_ stays on the original file.
            bool overwrite = !ArgGiven(a, 1) || ToBool(a[1]);
            CopyFiles(path_, PathArg(a, 0), overwrite);
            return Value();
        });
        Func("Move", [this](Args& a) {
            NeedArgs(a, 1);
            std::string to = PathArg(a, 0);
            // Moving into an existing folder keeps the file name; any existing target raises 58,
            // since rename would replace it silently.
            if (IsDir(to)) to = Join(to, FileNameOf(path_));
            if (::access(to.c_str(), F_OK) == 0) Raise(58);
            if (::rename(path_.c_str(), to.c_str()) != 0) RaiseErrno(errno, 53);
            // path_ follows the file so later properties read the new place.
            path_ = to;
            return Value();
        });
    }

  private:
    std::string path_;
};

// Files and SubFolders: a snapshot of the folder's entries.
class EntryCollection : public NativeObject {
  public:
    EntryCollection(std::string dir, bool dirs)
        : NativeObject(dirs ? "Folders" : "Files"), dir_(std::move(dir)), dirs_(dirs) {
        // Count, Item and enumeration each list the folder again through names(), so they see the
        // folder as it is at that call.
        Prop("Count", [this] { return Value(int32_t(names().size())); });
        Indexed(
            "Item",
            [this](Args& a) {
                NeedArgs(a, 1);
                // Names match exactly and case-sensitively; a missing name raises 76 for folders
                // and 53 for files.
                std::string n = ToStr(ArgAt(a, 0));
                for (const std::string& have : names())
                    if (have == n) return make(have);
                Raise(dirs_ ? 76 : 53);
            },
            nullptr, true);
    }

    HRESULT Enumerate(std::vector<Variant>& items) override {
        // Enumerate returns an HRESULT, so a script error raised while listing becomes E_FAIL.
        try {
            items.clear();
            for (const std::string& n : names())
                items.push_back(make(n));
            return S_OK;
        } catch (const ScriptError&) {
            return E_FAIL;
        }
    }

  private:
    std::vector<std::string> names() const { return ListDir(dir_, dirs_, nullptr); }
    Value make(const std::string& n) const {
        std::string full = Join(dir_, n);
        return dirs_ ? Value(NewFolder(full))
                     : Value(DispatchPtr(std::make_shared<FileObject>(full)));
    }
    std::string dir_;
    bool dirs_;
};

class FolderObject : public NativeObject {
  public:
    explicit FolderObject(std::string path) : NativeObject("Folder"), path_(std::move(path)) {
        Prop(
            "Path", [this] { return Value(path_); }, nullptr, true);
        Prop("Name", [this] { return Value(FileNameOf(path_)); });
        Prop("ShortName", [this] { return Value(FileNameOf(path_)); });
        Prop("ShortPath", [this] { return Value(path_); });
        Prop("Type", [] { return Value("File Folder"); });
        // Each read walks the whole tree again through TreeSize.
        Prop("Size", [this] { return SizeValue(TreeSize(path_)); });
        Prop("Attributes", [this] {
            StatOf(path_, 76);
            // 16 is returned once StatOf confirms the folder exists; otherwise 76 is raised.
            return Value(int32_t(16));
        });
        // Only the exact text "/" counts as root.
        Prop("IsRootFolder", [this] { return Value(path_ == "/"); });
        Prop("DateLastModified",
             [this] { return Value::Date(DateFromUnix(StatOf(path_, 76).st_mtime)); });
        Prop("DateLastAccessed",
             [this] { return Value::Date(DateFromUnix(StatOf(path_, 76).st_atime)); });
        Prop("DateCreated",
             [this] { return Value::Date(DateFromUnix(StatOf(path_, 76).st_ctime)); });
        Prop("Files", [this] {
            // The folder is checked on creation, so a missing folder raises 76 here and not on
            // first use.
            StatOf(path_, 76);
            return Value(DispatchPtr(std::make_shared<EntryCollection>(path_, false)));
        });
        Prop("SubFolders", [this] {
            StatOf(path_, 76);
            return Value(DispatchPtr(std::make_shared<EntryCollection>(path_, true)));
        });
        Prop("ParentFolder", [this] {
            std::string parent, name;
            SplitPath(path_, parent, name);
            // The root, or a bare relative name, has no parent and yields an empty object.
            if (parent.empty()) return Value(DispatchPtr());
            return Value(NewFolder(parent));
        });
        Func("CreateTextFile", [this](Args& a) {
            NeedArgs(a, 1);
            // The name is taken relative to this folder; overwrite defaults to true, and the check
            // runs before the stream opens in mode 2 with create.
            std::string p = Join(path_, PathArg(a, 0));
            bool overwrite = !ArgGiven(a, 1) || ToBool(a[1]);
            if (!overwrite && ::access(p.c_str(), F_OK) == 0) Raise(58);
            return Value(DispatchPtr(OpenFileStream(p, 2, true)));
        });
        Func("Delete", [this](Args&) {
            // Removes the folder and everything under it.
            RemoveTree(path_);
            return Value();
        });
    }

  private:
    std::string path_;
};

DispatchPtr NewFolder(const std::string& path) {
    return std::make_shared<FolderObject>(path);
}

std::string TempName() {
    // The generator is seeded once per thread. The low 20 bits become five hex digits, so a draw
    // of 0x3A7 gives "rad003A7.tmp"; existing files are not checked.
    static thread_local std::mt19937 rng(std::random_device{}());
    char buf[32];
    std::snprintf(buf, sizeof buf, "rad%05X.tmp", unsigned(rng() & 0xFFFFF));
    return buf;
}

class FileSystemObject : public NativeObject {
  public:
    // The object keeps no state; every method works only from its arguments and the disk.
    FileSystemObject() : NativeObject("FileSystemObject") {
        Func("FileExists", [](Args& a) {
            NeedArgs(a, 1);
            return Value(IsFile(PathArg(a, 0)));
        });
        Func("FolderExists", [](Args& a) {
            NeedArgs(a, 1);
            return Value(IsDir(PathArg(a, 0)));
        });
        Func("CreateTextFile", [](Args& a) {
            NeedArgs(a, 1);
            std::string p = PathArg(a, 0);
            bool overwrite = !ArgGiven(a, 1) || ToBool(a[1]);
            if (!overwrite && ::access(p.c_str(), F_OK) == 0) Raise(58);
            return Value(DispatchPtr(OpenFileStream(p, 2, true)));
        });
        Func("OpenTextFile", [](Args& a) {
            NeedArgs(a, 1);
            // Mode defaults to 1 and create to false when omitted.
            int32_t mode = ArgGiven(a, 1) ? ToLong(a[1]) : 1;
            bool create = ArgGiven(a, 2) && ToBool(a[2]);
            return Value(DispatchPtr(OpenFileStream(PathArg(a, 0), mode, create)));
        });
        Func("GetFile", [](Args& a) {
            NeedArgs(a, 1);
            std::string p = PathArg(a, 0);
            if (!IsFile(p)) Raise(53);
            return Value(DispatchPtr(std::make_shared<FileObject>(p)));
        });
        Func("GetFolder", [](Args& a) {
            NeedArgs(a, 1);
            std::string p = PathArg(a, 0);
            if (!IsDir(p)) Raise(76);
            // Trailing slashes are stripped after the check, so "d/" and "d" give the same Path
            // and "/" stays "/".
            while (p.size() > 1 && p.back() == '/')
                p.pop_back();
            return Value(NewFolder(p));
        });
        Func("GetSpecialFolder", [](Args& a) {
            NeedArgs(a, 1);
            int32_t which = ToLong(a[0]);
            // 0, 1 and 2 map to fixed folders, with TMPDIR used for 2 when set and not empty; any
            // other value raises 5. The folder is not checked for existence.
            const char* tmp = std::getenv("TMPDIR");
            std::string p = which == 0   ? "/etc"
                            : which == 1 ? "/usr/bin"
                            : which == 2 ? (tmp && *tmp ? tmp : "/tmp")
                                         : "";
            if (p.empty()) Raise(5);
            return Value(NewFolder(p));
        });
        Func("CreateFolder", [](Args& a) {
            NeedArgs(a, 1);
            std::string p = PathArg(a, 0);
            // Only the last component is created, and an existing entry of any kind raises 58; a
            // missing parent fails with ENOENT and so raises 76.
            if (::access(p.c_str(), F_OK) == 0) Raise(58);
            if (::mkdir(p.c_str(), 0777) != 0) RaiseErrno(errno, 76);
            return Value(NewFolder(p));
        });
        Func("DeleteFile", [](Args& a) {
            NeedArgs(a, 1);
            // Wildcards expand first; the first failing unlink raises, and files already deleted
            // stay deleted.
            for (const std::string& f : Expand(PathArg(a, 0)))
                if (::unlink(f.c_str()) != 0) RaiseErrno(errno, 53);
            return Value();
        });
        Func("DeleteFolder", [](Args& a) {
            NeedArgs(a, 1);
            std::string p = PathArg(a, 0);
            if (!IsDir(p)) Raise(76);
            RemoveTree(p);
            return Value();
        });
        Func("CopyFile", [](Args& a) {
            NeedArgs(a, 2);
            // Overwrite defaults to true when the third argument is omitted.
            bool overwrite = !ArgGiven(a, 2) || ToBool(a[2]);
            CopyFiles(PathArg(a, 0), PathArg(a, 1), overwrite);
            return Value();
        });
        Func("MoveFile", [](Args& a) {
            NeedArgs(a, 2);
            std::string to = PathArg(a, 1);
            for (const std::string& f : Expand(PathArg(a, 0))) {
                // Each match goes into the target when it is a folder or ends in "/"; otherwise
                // all matches share one target, so with two matches the second hits the first's
                // new file and raises 58.
                std::string dest = IsDir(to) || to.back() == '/' ? Join(to, FileNameOf(f)) : to;
                if (::access(dest.c_str(), F_OK) == 0) Raise(58);
                if (::rename(f.c_str(), dest.c_str()) != 0) RaiseErrno(errno, 53);
            }
            return Value();
        });
        Func("GetTempName", [](Args&) { return Value(TempName()); });
        Func("BuildPath", [](Args& a) {
            NeedArgs(a, 2);
            std::string p = ToStr(ArgAt(a, 0)), n = ToStr(ArgAt(a, 1));
            if (p.empty()) return Value(n);
            // No separator is added when the folder ends in one or the name starts with one: ("a",
            // "b") gives "a/b" and ("a\", "b") gives "a\b", with backslashes kept.
            bool sep = p.back() == '/' || p.back() == '\\' ||
                       (!n.empty() && (n[0] == '/' || n[0] == '\\'));
            return Value(sep ? p + n : p + "/" + n);
        });
        Func("GetFileName", [](Args& a) {
            NeedArgs(a, 1);
            // These name functions work on the text alone and never touch the disk.
            return Value(FileNameOf(ToStr(ArgAt(a, 0))));
        });
        Func("GetBaseName", [](Args& a) {
            NeedArgs(a, 1);
            return Value(BaseNameOf(ToStr(ArgAt(a, 0))));
        });
        Func("GetExtensionName", [](Args& a) {
            NeedArgs(a, 1);
            return Value(ExtensionOf(ToStr(ArgAt(a, 0))));
        });
        Func("GetParentFolderName", [](Args& a) {
            NeedArgs(a, 1);
            std::string parent, name;
            SplitPath(ToStr(ArgAt(a, 0)), parent, name);
            // A bare name such as "a" has an empty parent.
            return Value(parent);
        });
        Func("GetAbsolutePathName", [](Args& a) {
            NeedArgs(a, 1);
            return Value(AbsolutePath(ToStr(ArgAt(a, 0))));
        });
    }
};

} // namespace

DispatchPtr NewFileSystemObject() {
    return std::make_shared<FileSystemObject>();
}

} // namespace wdl::vbs
