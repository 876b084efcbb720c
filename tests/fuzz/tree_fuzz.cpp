// The tree loader on a hostile config.wdf: LoadTree always returns a tree,
// and a tree it returns survives a save and a second load unchanged (the
// same nodes, names and kinds in the same order).
#include "config/config_node.h"
#include "config/config_store.h"
#include "ini/ini_file.h"
#include "ini/profile.h"
#include "config/tree_file.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/harness.h"
#include "tests/support/mock_clock.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using wdl::fuzz::Require;

namespace {

struct Shape {
    int32_t id;
    int32_t type;
    std::string name;
    size_t depth;
    bool operator==(const Shape&) const = default;
};

// Node, then its children, then its next sibling; without recursion, since a
// hostile file may hold a chain of any length.
std::vector<Shape> Walk(const wdl::ConfigNode& root) {
    std::vector<Shape> out;
    std::vector<std::pair<const wdl::ConfigNode*, size_t>> todo{{&root, 0}};
    while (!todo.empty()) {
        auto [n, depth] = todo.back();
        todo.pop_back();
        out.push_back({n->id, n->Type, n->DisplayName, depth});
        if (n->next) todo.push_back({n->next.get(), depth});
        if (n->child) todo.push_back({n->child.get(), depth + 1});
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The loader waits for missing sections; a mock clock makes those waits
    // free.
    static wdl::test::MockClock clock;
    static wdl::test::ScopedClock useClock(clock);
    static wdl::test::TempDir root("wdlfuzz");
    const std::string file = wdl::BuildPath(root.path(), wdl::kTreeFileRel);
    wdl::fuzz::MakeDirs(root / "server/cfg");
    wdl::fuzz::WriteWholeFile(file, {reinterpret_cast<const char*>(data), size});
    wdl::ini::ClearCache();

    auto store = wdl::OpenStoreAt(root.path());
    Require(store != nullptr, "the store opens");
    auto tree = wdl::LoadTree(*store);
    Require(tree != nullptr, "LoadTree never returns null");
    std::vector<Shape> first = Walk(*tree);

    if (wdl::WriteTree(*store, *tree)) {
        wdl::ini::ClearCache();
        auto again = wdl::LoadTree(*store);
        Require(Walk(*again) == first, "a saved tree loads back the same");
    }
    return 0;
}
