#include "tools/wdlctl/ctl.h"

#include "config/control_file.h"
#include "config/tree_file.h"
#include "config/tree_ops.h"
#include "ini/ini_disk.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unordered_map>

namespace wdl::ctl {

void Fail(const std::string& what, const std::string& why) {
    throw CtlError(ExitFailed, what + ": " + why);
}

void BadUsage(const std::string& text) {
    throw CtlError(ExitUsage, text);
}

struct Session::Lock {
    explicit Lock(const std::string& path) : lock(path) {}
    ini::FileLock lock;
};

namespace {

bool IsDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The store's own checks before anything is read: a root that does not exist
// or is not an installation root is named, and a writer needs to be able to
// write its data directories.
void CheckRoot(const std::string& root, bool writer) {
    if (root.empty())
        Fail("root", "no installation root (RootDirectory is not set in the registry file; "
                     "use --root DIR)");
    if (!IsDirectory(root)) Fail("root " + root, std::strerror(errno ? errno : ENOTDIR));
    const std::string cfg = BuildPath(root, "server/cfg");
    if (!IsDirectory(cfg)) Fail("root " + root, "not an installation root (no server/cfg)");
    if (writer) {
        for (const char* rel : {"server/cfg", "server/ctrl"}) {
            const std::string dir = BuildPath(root, rel);
            if (::access(dir.c_str(), W_OK) != 0)
                Fail("root " + root, dir + ": " + std::strerror(errno));
        }
    }
}

} // namespace

Session::Session(const Options& options, bool writer) : options_(options) {
    std::string root = options.root.empty() ? ReadRoot(StoreUser::Service) : options.root;
    CheckRoot(root, writer);
    // Reads never create a missing section (nor wait for one): a command that
    // fails has written nothing, not even the marker a section read leaves.
    store_ = OpenStoreReadOnly(root);
    if (writer) {
        lock_ = std::make_unique<Lock>(store_->treeFile + ".wdlctl");
        if (!lock_->lock.locked())
            Fail("lock", store_->treeFile + ".wdlctl.lock: cannot be locked");
        // The default item may have changed while this process waited.
        LoadDefaultNode(*store_);
    }
    std::shared_ptr<const ini::IniFile> file;
    if (ini::Load(store_->treeFile, file) == ini::LoadResult::Failed)
        Fail("tree file", store_->treeFile + ": cannot be read");
    tree_ = LoadTree(*store_);
}

Session::~Session() = default;

ConfigNode& Session::Resolve(const std::string& name) {
    bool digits = !name.empty() && name.find_first_not_of("0123456789") == std::string::npos;
    if (digits && name.size() <= 10) {
        long long id = std::stoll(name);
        if (id > 0 && id <= INT32_MAX)
            if (ConfigNode* n = FindNode(tree_.get(), int32_t(id))) return *n;
    }
    ConfigNode* at = tree_.get();
    size_t pos = 0;
    while (pos <= name.size()) {
        size_t slash = name.find('/', pos);
        if (slash == std::string::npos) slash = name.size();
        const std::string part = name.substr(pos, slash - pos);
        pos = slash + 1;
        if (part.empty()) continue;
        ConfigNode* found = nullptr;
        int matches = 0;
        for (ConfigNode* c = at->child.get(); c; c = c->next.get())
            if (c->DisplayName == part) {
                found = c;
                ++matches;
            }
        if (matches == 0) Fail("'" + name + "'", "no such item or folder");
        if (matches > 1)
            Fail("'" + name + "'",
                 std::to_string(matches) + " nodes are named '" + part + "'; name it by id");
        at = found;
    }
    return *at;
}

std::string Session::PathOf(const ConfigNode& node) {
    if (&node == tree_.get()) return "/";
    std::string path;
    for (const ConfigNode* n = &node; n && n != tree_.get(); n = FolderOf(*n))
        path = path.empty() ? n->DisplayName : n->DisplayName + "/" + path;
    return path;
}

ConfigNode* Session::FolderOf(const ConfigNode& node) {
    // One walk fills the map of every node's folder; a status of a few
    // thousand items would otherwise search the tree once per path step.
    if (folders_.empty())
        ForEachNode(tree_.get(), [&](ConfigNode& n) {
            for (ConfigNode* c = n.child.get(); c; c = c->next.get())
                folders_[c->id] = &n;
        });
    auto it = folders_.find(node.id);
    return it == folders_.end() ? nullptr : it->second;
}

void Session::Write(const ConfigNode& node, bool stamp) {
    if (!WriteNode(*store_, node, false)) Fail("write", store_->treeFile + ": cannot be written");
    if (stamp) Stamp();
}

void Session::Stamp() {
    if (!WriteStamp(*store_)) Fail("write", store_->controlFile + ": cannot be written");
}

void PrintJson(const Json& j) {
    std::fputs(j.dump(2).c_str(), stdout);
    std::fputc('\n', stdout);
}

std::string FormatTime(int64_t t) {
    if (t == 0) return {};
    time_t tt = time_t(t);
    struct tm tm {};
    localtime_r(&tt, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

} // namespace wdl::ctl
