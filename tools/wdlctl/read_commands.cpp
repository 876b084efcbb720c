// The commands that only read: status, tree and show. They open the store
// read-only, so a user without write rights can run them and nothing is
// ever created in the root by looking at it.
#include "tools/wdlctl/ctl.h"

#include "config/monitor_types.h"
#include "config/results_file.h"
#include "config/tree_file.h"
#include "config/tree_ops.h"

#include <cstdio>

namespace wdl::ctl {

namespace {

// The items a status names: the item itself, or every item below a folder
// in tree order.
std::vector<ConfigNode*> ItemsOf(ConfigNode& target) {
    std::vector<ConfigNode*> items;
    // A folder with no items gives an empty list, so status prints nothing and exits with 0.
    if (target.isItem()) return {&target};
    ForEachNode(target.child.get(), [&](ConfigNode& n) {
        if (n.isItem()) items.push_back(&n);
    });
    return items;
}

// Each level indents two more spaces. A folder is shown with a trailing slash and its id, and the
// function recurses into it. An item is shown with its id and short type name.
void TreeLines(Session& s, const ConfigNode& folder, int depth) {
    for (const ConfigNode* c = folder.child.get(); c; c = c->next.get()) {
        const std::string indent(size_t(depth) * 2, ' ');
        if (c->isFolder()) {
            std::printf("%s%s/  (%d)\n", indent.c_str(), c->DisplayName.c_str(), c->id);
            TreeLines(s, *c, depth + 1);
        } else {
            std::printf("%s%s  (%d, %s)\n", indent.c_str(), c->DisplayName.c_str(), c->id,
                        ShortTypeName(c->Type).c_str());
        }
    }
}

// A folder always gets a children array, even an empty one; an item gets none.
Json TreeJson(const ConfigNode& node) {
    Json j;
    j["id"] = node.id;
    j["name"] = node.DisplayName;
    j["type"] = ShortTypeName(node.Type);
    if (node.isFolder()) {
        j["children"] = Json::array();
        for (const ConfigNode* c = node.child.get(); c; c = c->next.get())
            j["children"].push_back(TreeJson(*c));
    }
    return j;
}

} // namespace

int CmdStatus(const Options& o) {
    if (o.args.size() > 2) BadUsage("status takes at most one item or folder");
    Session s(o, false);
    ConfigNode& target = s.Resolve(o.args.size() > 1 ? o.args[1] : "/");
    const auto results = ReadResults(s.store());
    int worst = ExitDone;
    Json items = Json::array();
    for (ConfigNode* n : ItemsOf(target)) {
        ResultRecord r;
        // An item with no result record keeps a default ResultRecord.
        if (auto it = results.find(n->id); it != results.end()) r = it->second;
        // Failure sets 2 outright, while Error only raises 0 to 1, so a Failure anywhere wins
        // whatever the order of the items. worst is returned only with --exit-code.
        if (r.status == StatusFailure) worst = 2;
        if (r.status == StatusError && worst == ExitDone) worst = 1;
        const std::string state = DisplayStatusText(r.status, r.busy != 0);
        if (o.json) {
            Json j;
            j["id"] = n->id;
            j["path"] = s.PathOf(*n);
            j["type"] = ShortTypeName(n->Type);
            j["typeName"] = MonitorTypeName(n->Type);
            j["state"] = StatusText(r.status);
            j["status"] = r.status;
            j["busy"] = r.busy != 0;
            j["onHold"] = n->OnHold != 0;
            j["lastCheck"] = r.resultTime;
            j["lastCheckText"] = FormatTime(r.resultTime);
            j["result"] = r.resultText;
            j["explanation"] = r.explanation;
            items.push_back(std::move(j));
        } else {
            std::string line = std::to_string(n->id);
            // The id column is padded to 11 characters and always ends in at least one space. Id
            // 1234 gets seven spaces, and an 11-digit id gets one.
            line.resize(std::max<size_t>(line.size() + 1, 11), ' ');
            char head[160];
            std::snprintf(head, sizeof head, "%-9s %-12s %-19s ", ShortTypeName(n->Type).c_str(),
                          state.c_str(), FormatTime(r.resultTime).c_str());
            line += head;
            line += s.PathOf(*n);
            if (!r.resultText.empty()) line += "  " + r.resultText;
            if (!r.explanation.empty()) line += " (" + r.explanation + ")";
            std::puts(line.c_str());
        }
    }
    if (o.json) PrintJson(Json{{"items", items}});
    return o.exitCode ? worst : ExitDone;
}

int CmdTree(const Options& o) {
    if (o.args.size() > 2) BadUsage("tree takes at most one folder");
    Session s(o, false);
    ConfigNode& top = s.Resolve(o.args.size() > 1 ? o.args[1] : "/");
    if (o.json) {
        PrintJson(TreeJson(top));
        return ExitDone;
    }
    // The root has no path of its own, so it is printed as "/".
    std::printf("%s  (%d)\n", &top == &s.root() ? "/" : s.PathOf(top).c_str(), top.id);
    TreeLines(s, top, 1);
    return ExitDone;
}

int CmdShow(const Options& o) {
    if (o.args.size() != 2) BadUsage("show takes one item");
    Session s(o, false);
    ConfigNode& n = s.Resolve(o.args[1]);
    Json keys = Json::object();
    for (const std::string& key : NodeKeyNames()) {
        std::string value = NodeKeyValue(n, key);
        // Only a non-empty secret is masked, so an unset password still shows as empty.
        if (IsNodeSecret(n, key) && !value.empty()) value = "********";
        keys[key] = value;
    }
    if (o.json) {
        PrintJson(Json{{"id", n.id}, {"path", s.PathOf(n)}, {"keys", keys}});
        return ExitDone;
    }
    std::printf("# %d %s\n", n.id, s.PathOf(n).c_str());
    for (const auto& [key, value] : keys.items())
        std::printf("%s=%s\n", key.c_str(), value.get<std::string>().c_str());
    return ExitDone;
}

} // namespace wdl::ctl
