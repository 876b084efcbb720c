// A console document on a temporary installation root holding a small
// tree, with the mock clock and a fixed time zone:
//
//   Root (1)
//     Web (10)
//       Intranet (11)
//         Portal (12)   item
//       Shop (13)       item
//     Mail (14)         item
//     Empty (15)
#pragma once

#include "config/monitor_types.h"
#include "config/tree_file.h"
#include "config/tree_ops.h"
#include "console/core/console_document.h"
#include "tests/config/store_fixture.h"

#include <memory>

namespace wdl::console::test {

inline constexpr int32_t kWeb = 10, kIntranet = 11, kPortal = 12, kShop = 13, kMail = 14,
                         kEmpty = 15;

inline std::unique_ptr<ConfigNode> MakeNode(int32_t id, const char* name, int32_t type) {
    auto n = std::make_unique<ConfigNode>(id);
    SetBuiltInDefaults(*n);
    n->DisplayName = name;
    n->Type = type;
    if (type == MonitorIcmpPing) {
        n->ParamServer = "127.0.0.1";
        n->Param[0] = "1000";
        n->Param[1] = "4";
    }
    return n;
}

// Intranet gets Portal before it is moved into Web, because the unique_ptr is empty after the
// move. The same holds for Web before it is moved into Root.
inline std::unique_ptr<ConfigNode> SampleTree() {
    auto root = MakeNode(kRootId, "Root", MonitorFolder);
    auto web = MakeNode(kWeb, "Web", MonitorFolder);
    auto intranet = MakeNode(kIntranet, "Intranet", MonitorFolder);
    AppendChild(*intranet, MakeNode(kPortal, "Portal", MonitorIcmpPing));
    AppendChild(*web, std::move(intranet));
    AppendChild(*web, MakeNode(kShop, "Shop", MonitorIcmpPing));
    AppendChild(*root, std::move(web));
    AppendChild(*root, MakeNode(kMail, "Mail", MonitorIcmpPing));
    AppendChild(*root, MakeNode(kEmpty, "Empty", MonitorFolder));
    return root;
}

class DocumentFixture : public wdl::test::StoreFixture {
  protected:
    // The saved-configurations directory exists before the document opens. The tree is written and
    // the ini cache cleared first, so ConsoleDocument loads this sample tree from disk.
    DocumentFixture() : tz_("UTC0") {
        std::filesystem::create_directories(dir_ / "server/saved configurations");
        auto tree = SampleTree();
        WriteTree(*store_, *tree);
        ini::ClearCache();
        doc_ = std::make_unique<ConsoleDocument>(OpenStoreAt(dir_.path()));
    }

    // Returns null once a node has left the document's tree, which several tests rely on after
    // deletes.
    ConfigNode* Node(int32_t id) { return FindNode(&doc_->root(), id); }
    std::string TreeFileText() { return wdl::test::readFile(doc_->store().treeFile); }
    std::string ControlText() { return wdl::test::readFile(doc_->store().controlFile); }

    // tz_ is declared before doc_, so the time zone stays set for the whole life of the document
    // and is restored only after doc_ is destroyed.
    wdl::test::ScopedTimeZone tz_;
    std::unique_ptr<ConsoleDocument> doc_;
};

} // namespace wdl::console::test
