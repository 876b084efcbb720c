#include "config/config_store.h"

#include "config/config_node.h"
#include "ini/profile.h"
#include "config/tree_file.h"
#include "platform/clock.h"
#include "platform/registry.h"

#include <cstring>

namespace wdl {

// Cut to what the 247-byte buffer of the value held; empty when the key or
// the value is missing.
std::string ReadRoot(StoreUser user) {
    std::string root;
    if (auto key = reg::RegKey::Open(reg::kLocalMachine, RootKeyFor(user), false))
        key->GetString(kRootValueName, root);
    if (root.size() > kRootMax) root.resize(kRootMax);
    return root;
}

const char* RootKeyFor(StoreUser user) {
    // The console has a key of its own so that it can point at another
    // computer's root.
    return user == StoreUser::Service ? "Software\\Orvanta\\Wardline"
                                      : "Software\\Orvanta\\Wardline Client";
}

ConfigStore::ConfigStore() {
    std::memset(section, 0, sizeof section);
    std::memset(value, 0, sizeof value);
}

ConfigStore::~ConfigStore() = default;

std::string BuildPath(const std::string& root, const std::string& relative) {
    std::string path = root.substr(0, kRootCopyMax);
    if (path.empty() || path.back() != '/') path += '/';
    return path + relative;
}

int ProbeAccess(StoreUser user) {
    const char* keyPath = RootKeyFor(user);
    std::string stored;
    // Opening creates a missing key; writing the value back creates an empty
    // one, so an administrator finds both ready to fill in.
    auto key = reg::RegKey::Open(reg::kLocalMachine, keyPath, true);
    if (key) {
        key->GetString(kRootValueName, stored);
        key->SetString(kRootValueName, stored);
    }
    std::string root = stored.substr(0, kRootMax);
    if (root.empty()) return -1;

    const std::string probe = BuildPath(root, std::to_string(Clock::get().now()) + ".ini");
    int written = PutString("Test", "Test", "1", probe);
    ini::RemoveFile(probe);
    return written ? 0 : -1;
}

std::unique_ptr<ConfigStore> OpenStore(StoreUser user) { return OpenStoreAt(ReadRoot(user)); }

namespace {

std::unique_ptr<ConfigStore> openStore(const std::string& root, bool readOnly) {
    if (root.empty()) return nullptr;
    auto store = std::make_unique<ConfigStore>();
    store->readOnly = readOnly;
    store->root = root;
    store->treeFile = BuildPath(root, kTreeFileRel);
    store->resultFile = BuildPath(root, kResultFileRel);
    store->activityLog = BuildPath(root, kActivityLogRel);
    store->historyDir = BuildPath(root, kHistoryDirRel);
    store->controlFile = BuildPath(root, kControlFileRel);
    LoadDefaultNode(*store);
    return store;
}

} // namespace

std::unique_ptr<ConfigStore> OpenStoreAt(const std::string& root) {
    return openStore(root, false);
}

std::unique_ptr<ConfigStore> OpenStoreReadOnly(const std::string& root) {
    return openStore(root, true);
}

void CloseStore(std::unique_ptr<ConfigStore> store) {
    store.reset();
}

} // namespace wdl
