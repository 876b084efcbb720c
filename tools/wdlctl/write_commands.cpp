// The commands that change the tree or ask the service for something. Each
// holds the session's lock from reading the tree to its last write, writes
// the node sections it changed (a new node before the link that names it,
// so the tree file never points at a missing section) and then one new
// modification stamp, which makes a running service reload at its next pass.
#include "tools/wdlctl/ctl.h"

#include "config/control_file.h"
#include "config/monitor_types.h"
#include "config/text_clean.h"
#include "config/tree_file.h"
#include "config/tree_ops.h"
#include "ini/ini_disk.h"
#include "platform/clock.h"

#include <cstdio>
#include <set>

namespace wdl::ctl {

namespace {

ConfigNode& FolderNamed(Session& s, const std::string& name) {
    ConfigNode& f = s.Resolve(name);
    if (!f.isFolder()) Fail("'" + name + "'", "not a folder");
    return f;
}

// The node whose link will name a node appended to `folder`.
ConfigNode& AppendHolder(ConfigNode& folder) {
    ConfigNode* last = folder.child.get();
    if (!last) return folder;
    while (last->next)
        last = last->next.get();
    return *last;
}

// Appends and writes: the new node, then the node that links it, then the stamp.
void Link(Session& s, ConfigNode& folder, std::unique_ptr<ConfigNode> node) {
    ConfigNode& holder = AppendHolder(folder);
    ConfigNode* added = AppendChild(folder, std::move(node));
    s.Write(*added, false);
    s.Write(holder, true);
}

// Stamps a new node with the time, links and writes it, and prints its id.
int AddNode(Session& s, ConfigNode& folder, std::unique_ptr<ConfigNode> node) {
    node->CfgTime = Clock::get().now();
    const int32_t id = node->id;
    Link(s, folder, std::move(node));
    if (s.options().json)
        PrintJson(Json{{"id", id}});
    else
        std::printf("%d\n", id);
    return ExitDone;
}

// Items named directly and every item below the folders named.
std::vector<ConfigNode*> ItemsNamed(Session& s, const std::vector<std::string>& names) {
    std::vector<ConfigNode*> items;
    std::set<int32_t> seen;
    auto take = [&](ConfigNode& n) {
        if (n.isItem() && seen.insert(n.id).second) items.push_back(&n);
    };
    for (const std::string& name : names) {
        ConfigNode& n = s.Resolve(name);
        if (n.isItem())
            take(n);
        else
            ForEachNode(n.child.get(), take);
    }
    return items;
}

// The proxy password of an Http item (Param6) or an Ftp item (Param4).
std::string& ProxyPassword(ConfigNode& node) {
    if (node.Type == MonitorHttp) return node.Param[5];
    if (node.Type == MonitorFtp) return node.Param[3];
    Fail("proxy password", "only an Http or Ftp item has one");
}

// The passwords given on standard input: the item's first, then the proxy's.
struct Passwords {
    explicit Passwords(const Options& o) {
        if (o.passwordStdin) item = ReadPasswordLine();
        if (o.proxyPasswordStdin) proxy = ReadPasswordLine();
    }
    void apply(const Options& o, ConfigNode& node) const {
        if (o.passwordStdin) node.ParamPassword = CutToWidth(item, kTextWidth);
        if (o.proxyPasswordStdin) ProxyPassword(node) = CutToWidth(proxy, kTextWidth);
    }
    std::string item, proxy;
};

std::vector<std::string> Operands(const Options& o, size_t from) {
    return {o.args.begin() + long(std::min(from, o.args.size())), o.args.end()};
}

} // namespace

int CmdAdd(const Options& o) {
    if (o.args.size() < 3) BadUsage("add TYPE NAME --server S [--folder PATH] [KEY=VALUE...]");
    const int32_t type = TypeByName(o.args[1]);
    if (type == 0) Fail("type '" + o.args[1] + "'", "unknown type");
    std::vector<std::pair<std::string, std::string>> keys;
    for (const std::string& word : Operands(o, 3))
        keys.push_back(SplitAssignment(word));
    const Passwords passwords(o);

    Session s(o, true);
    ConfigNode& folder = FolderNamed(s, o.folder.empty() ? "/" : o.folder);
    std::unique_ptr<ConfigNode> node = NewItem(s.store(), s.root());
    ApplyTypeDefaults(*node, type, s.store().root);
    node->Type = type;
    SetItemKey(*node, "DisplayName", o.args[2]);
    if (!o.server.empty()) SetItemKey(*node, "ParamServer", o.server);
    if (!o.interval.empty()) SetItemKey(*node, "Interval", o.interval);
    if (!o.errors.empty()) SetItemKey(*node, "Errors2Failure", o.errors);
    for (const auto& [key, value] : keys)
        SetItemKey(*node, key, value);
    passwords.apply(o, *node);
    CheckItem(*node);
    return AddNode(s, folder, std::move(node));
}

int CmdSet(const Options& o) {
    if (o.args.size() < 2 || (o.args.size() < 3 && !o.passwordStdin && !o.proxyPasswordStdin))
        BadUsage("set ITEM KEY=VALUE... [--password-stdin] [--proxy-password-stdin]");
    std::vector<std::pair<std::string, std::string>> keys;
    for (const std::string& word : Operands(o, 2))
        keys.push_back(SplitAssignment(word));
    const Passwords passwords(o);

    Session s(o, true);
    ConfigNode& n = s.Resolve(o.args[1]);
    if (&n == &s.root()) Fail("'" + o.args[1] + "'", "the Root is not changed by set");
    for (const auto& [key, value] : keys) {
        if (!n.isItem() && key != "DisplayName")
            Fail("key " + key, "a folder has only its DisplayName");
        SetItemKey(n, key, value);
    }
    if ((o.passwordStdin || o.proxyPasswordStdin) && !n.isItem())
        Fail("password", "a folder has no password");
    passwords.apply(o, n);
    if (n.isItem())
        CheckItem(n);
    else if (n.DisplayName.find_first_not_of(" \t") == std::string::npos)
        Fail("key DisplayName", "DisplayName field is required");
    n.CfgTime = Clock::get().now();
    s.Write(n, true);
    return ExitDone;
}

int CmdMkdir(const Options& o) {
    if (o.args.size() != 2) BadUsage("mkdir PATH");
    std::string path = o.args[1];
    while (!path.empty() && path.back() == '/')
        path.pop_back();
    const size_t slash = path.find_last_of('/');
    const std::string parent = slash == std::string::npos ? "/" : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty()) BadUsage("mkdir needs a folder name");
    if (name.find_first_of("\r\n") != std::string::npos)
        Fail("'" + name + "'", "the name must be one line");

    Session s(o, true);
    ConfigNode& folder = FolderNamed(s, parent);
    for (ConfigNode* c = folder.child.get(); c; c = c->next.get())
        if (c->DisplayName == name) Fail("'" + o.args[1] + "'", "already exists");
    std::unique_ptr<ConfigNode> node = NewFolder(s.root());
    node->DisplayName = OneLine(name, kTextWidth);
    return AddNode(s, folder, std::move(node));
}

int CmdMove(const Options& o) {
    if (o.args.size() != 3) BadUsage("mv ITEM FOLDER");
    Session s(o, true);
    ConfigNode& n = s.Resolve(o.args[1]);
    if (&n == &s.root()) Fail("'" + o.args[1] + "'", "the Root cannot be moved");
    ConfigNode& target = FolderNamed(s, o.args[2]);
    switch (MoveNode(s.store(), s.root(), n.id, target.id)) {
    case MoveDone:
        s.Stamp(); // the move's own stamp may equal the one before it
        return ExitDone;
    case MoveIntoOwnSubtree:
        Fail("mv", "a folder cannot go into its own subtree");
    case MoveRefused:
        Fail("mv", "'" + o.args[1] + "' is already in '" + o.args[2] + "'");
    default:
        Fail("mv", "'" + o.args[1] + "' not found");
    }
}

int CmdRemove(const Options& o) {
    if (o.args.size() != 2) BadUsage("rm ITEM [--recursive]");
    Session s(o, true);
    ConfigNode& n = s.Resolve(o.args[1]);
    if (&n == &s.root()) Fail("'" + o.args[1] + "'", "the Root cannot be removed");
    if (n.child && !o.recursive)
        Fail("'" + o.args[1] + "'", "the folder is not empty (--recursive)");
    std::vector<int32_t> ids{n.id};
    ForEachNode(n.child.get(), [&](ConfigNode& c) { ids.push_back(c.id); });
    ConfigNode* holder = FindLinkHolder(s.root(), n.id);
    if (!holder) Fail("'" + o.args[1] + "'", "not linked in the tree");
    // The link goes first: a tree file without the link but with the
    // sections still there is a tidy tree with a few unused sections.
    std::unique_ptr<ConfigNode> gone = Unlink(s.root(), n.id, true, nullptr);
    s.Write(*holder, false);
    if (!DeleteNodeSections(s.store(), ids))
        Fail("write", s.store().treeFile + ": cannot be written");
    s.Stamp();
    return ExitDone;
}

int CmdHold(const Options& o, bool hold) {
    if (o.args.size() < 2) BadUsage(std::string(hold ? "hold" : "release") + " ITEM...");
    Session s(o, true);
    for (ConfigNode* n : ItemsNamed(s, Operands(o, 1))) {
        n->OnHold = hold ? 1 : 0;
        s.Write(*n, false);
    }
    s.Stamp();
    return ExitDone;
}

int CmdCheck(const Options& o) {
    if ((o.args.size() < 2) == !o.all) BadUsage("check ITEM... | check --all");
    Session s(o, true);
    std::vector<int32_t> ids;
    for (ConfigNode* n : ItemsNamed(s, o.all ? std::vector<std::string>{"/"} : Operands(o, 1)))
        ids.push_back(n->id);
    if (!RequestChecks(s.store(), ids))
        Fail("write", s.store().controlFile + ": cannot be written");
    return ExitDone;
}

int CmdExport(const Options& o) {
    if (o.args.size() != 2) BadUsage("export FILE");
    Session s(o, false);
    if (!ExportTree(s.store(), o.args[1])) Fail("export " + o.args[1], "cannot be written");
    return ExitDone;
}

int CmdImport(const Options& o) {
    if (o.args.size() != 2) BadUsage("import FILE");
    std::shared_ptr<const ini::IniFile> file;
    if (ini::LoadUncached(o.args[1], file) != ini::LoadResult::Ok)
        Fail("import " + o.args[1], "cannot be read");
    const ini::IniSection* rootSection = file->find(std::to_string(kRootId));
    if (!rootSection || file->listOf(*rootSection).find("DisplayName=") == std::string::npos)
        Fail("import " + o.args[1], "not a saved configuration (no Root section)");
    Session s(o, true);
    if (!ImportTree(s.store(), o.args[1]))
        Fail("import " + o.args[1], "the tree file cannot be written");
    return ExitDone;
}

} // namespace wdl::ctl
