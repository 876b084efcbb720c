/*
 * Exercises loading, saving and editing the monitor tree held in the store's tree file. LoadTree
 * builds the nodes by following each section's Child and Next ids from section 1, and the tests
 * check what it makes of missing, cyclic, oversized and oddly typed data, and how missing keys
 * fall back to section 2 and then to built-in values. Further tests cover WriteTree, WriteNode and
 * the edit operations (unlink, move, new nodes, reload, import, export, clear) and their effect on
 * the file and the store's stamp. Each test starts from a file written through the fixture, which
 * clears the ini cache and reopens the store.
 */
#include "config/config_node.h"
#include "config/control_file.h"
#include "config/monitor_types.h"
#include "config/tree_file.h"
#include "config/tree_ops.h"
#include "tests/config/store_fixture.h"

#include <gtest/gtest.h>

#include <pthread.h>

namespace wdl {
namespace {

using test::readFile;
using test::StoreFixture;

// The shape of a tree as text: "id name{children} sibling ...".
std::string Shape(const ConfigNode* n) {
    std::string out;
    // Siblings are walked in a loop along next, and recursion happens only into child; for
    // kSmallTree this gives "1 Root{100 Web{101 www} 200 Mail}", and an empty name still leaves
    // its space, as in "1700000003 ".
    for (; n; n = n->next.get()) {
        if (!out.empty()) out += ' ';
        out += std::to_string(n->id) + ' ' + n->DisplayName;
        if (n->child) out += '{' + Shape(n->child.get()) + '}';
    }
    return out;
}

// Section 1 holds folder 100, whose child is 101, and 200 as 100's next sibling; type 1 is a
// folder, 33 is Http/Https and 32 is Smtp.
const char* kSmallTree = "[1]\r\nDisplayName=Root\r\nType=1\r\nChild=100\r\n"
                         "[100]\r\nDisplayName=Web\r\nType=1\r\nChild=101\r\nNext=200\r\n"
                         "[101]\r\nDisplayName=www\r\nType=33\r\nInterval=60\r\n"
                         "[200]\r\nDisplayName=Mail\r\nType=32\r\n";

class TreeTest : public StoreFixture {};

TEST_F(TreeTest, BuildsTheTreeFromItsLinks) {
    WriteTreeFile(kSmallTree);
    auto root = LoadTree(*store_);
    EXPECT_EQ(Shape(root.get()), "1 Root{100 Web{101 www} 200 Mail}");
    const ConfigNode* www = FindNode(root.get(), 101);
    ASSERT_NE(www, nullptr);
    EXPECT_EQ(www->Type, MonitorHttp);
    EXPECT_EQ(www->Interval, 60);
    EXPECT_TRUE(www->isItem());
    EXPECT_TRUE(root->isFolder());
}

// A linked id with no section, or a section without DisplayName, loads as a folder named Root with
// that id and ends its chain: Next=11 with no [11] gives "10 a 11 Root", and [12] is never reached
// because nothing links to it.
TEST_F(TreeTest, BrokenChainsEndInAnEmptyRootFolder) {
    struct Case {
        const char* name;
        const char* file;
        const char* shape;
    } cases[] = {
        {"no section 1", "[5]\r\nDisplayName=x\r\n", "1 Root"},
        {"empty file", "", "1 Root"},
        {"dangling Next",
         "[1]\r\nDisplayName=Root\r\nType=1\r\nChild=10\r\n"
         "[10]\r\nDisplayName=a\r\nType=10\r\nNext=11\r\n"
         "[12]\r\nDisplayName=never\r\nType=10\r\n",
         "1 Root{10 a 11 Root}"},
        {"dangling Child", "[1]\r\nDisplayName=Root\r\nType=1\r\nChild=77\r\n", "1 Root{77 Root}"},
        {"section without DisplayName",
         "[1]\r\nDisplayName=Root\r\nType=1\r\nChild=10\r\n[10]\r\nType=10\r\nNext=11\r\n"
         "[11]\r\nDisplayName=b\r\n",
         "1 Root{10 Root}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteTreeFile(c.file);
        auto root = LoadTree(*store_);
        EXPECT_EQ(Shape(root.get()), c.shape);
        // A stand-in folder stops its chain and links nowhere.
        ForEachNode(root.get(), [](const ConfigNode& n) {
            // Nodes named Root with an id other than 1 are the ones the loader built for broken
            // links, which picks them out here.
            if (n.DisplayName == "Root" && n.id != 1) {
                EXPECT_EQ(n.Type, MonitorFolder);
                EXPECT_EQ(n.childId, 0);
                EXPECT_EQ(n.nextId, 0);
            }
        });
    }
    // Reading a missing section leaves it behind holding EXISTS.
    WriteTreeFile("[1]\r\nDisplayName=Root\r\nType=1\r\nChild=77\r\n");
    // The returned tree is dropped; only the file is checked after this load.
    LoadTree(*store_);
    EXPECT_NE(readFile(store_->treeFile).find("[77]\r\nEXISTS=1"), std::string::npos);
}

// A link naming a node already loaded ends its chain: a child naming itself or an ancestor is
// dropped, a next naming an earlier sibling is dropped, and a child shared by two folders stays
// under the first one reached, 10, so 20 loads empty.
TEST_F(TreeTest, CyclesEndTheirChainAndAreCutFromTheLinks) {
    struct Case {
        const char* name;
        const char* file;
        const char* shape;
    } cases[] = {
        {"child names itself", "[1]\r\nDisplayName=Root\r\nType=1\r\nChild=1\r\n", "1 Root"},
        {"next names itself",
         "[1]\r\nDisplayName=Root\r\nType=1\r\nChild=10\r\n[10]\r\nDisplayName=a\r\nNext=10\r\n",
         "1 Root{10 a}"},
        {"child names an ancestor",
         "[1]\r\nDisplayName=Root\r\nType=1\r\nChild=10\r\n"
         "[10]\r\nDisplayName=f\r\nType=1\r\nChild=11\r\n[11]\r\nDisplayName=g\r\nChild=1\r\n",
         "1 Root{10 f{11 g}}"},
        {"next names an earlier sibling",
         "[1]\r\nDisplayName=Root\r\nType=1\r\nChild=10\r\n[10]\r\nDisplayName=a\r\nNext=11\r\n"
         "[11]\r\nDisplayName=b\r\nNext=10\r\n",
         "1 Root{10 a 11 b}"},
        {"two parents share a child",
         "[1]\r\nDisplayName=Root\r\nType=1\r\nChild=10\r\n"
         "[10]\r\nDisplayName=f\r\nType=1\r\nChild=30\r\nNext=20\r\n"
         "[20]\r\nDisplayName=g\r\nType=1\r\nChild=30\r\n[30]\r\nDisplayName=x\r\n",
         "1 Root{10 f{30 x} 20 g}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteTreeFile(c.file);
        auto root = LoadTree(*store_);
        EXPECT_EQ(Shape(root.get()), c.shape);
        // The links as written again name only loaded nodes.
        ForEachNode(root.get(), [](const ConfigNode& n) {
            // childId and nextId are what a save writes, so each must equal the id of the loaded
            // link, or 0 where the link was cut.
            EXPECT_EQ(n.childId, n.child ? n.child->id : 0) << n.id;
            EXPECT_EQ(n.nextId, n.next ? n.next->id : 0) << n.id;
        });
    }
}

// Node 10 lacks Interval and ParamIsLogin and takes 300 and 1 from section 2, but its own
// RebootOnFailure=0 wins over section 2's 1.
TEST_F(TreeTest, MissingKeysComeFromTheDefaultItemThenTheBuiltIns) {
    WriteTreeFile("[2]\r\nInterval=300\r\nParamIsLogin=1\r\nRebootOnFailure=1\r\n"
                  "NotifyMailOffline_Enabled=0\r\n"
                  "[1]\r\nDisplayName=Root\r\nType=1\r\nChild=10\r\n"
                  "[10]\r\nDisplayName=a\r\nType=10\r\nRebootOnFailure=0\r\n");
    auto root = LoadTree(*store_);
    const ConfigNode* a = FindNode(root.get(), 10);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->Interval, 300);
    EXPECT_EQ(a->ParamIsLogin, 1);
    EXPECT_EQ(a->RebootOnFailure, 0);
    EXPECT_EQ(a->NotifyMailOffline.Enabled, 0);
    // Keys section 2 lacks fall back to the built-in values.
    EXPECT_EQ(a->Errors2Failure, 3);
    EXPECT_EQ(a->NotifyNetworkOffline.Enabled, 1);
    EXPECT_EQ(a->NotifyMailOnline.Enabled, 0);
    EXPECT_EQ(a->NotifySmsOnline.DefaultList, 1);

    // Re-reading the default item itself starts from the built-in values.
    test::writeFile(store_->treeFile, "[2]\r\nErrors2Failure=5\r\n");
    ini::ClearCache();
    ConfigNode def;
    // Section 2 is not layered on itself: its missing Interval falls to the built-in 120 while its
    // own Errors2Failure=5 is kept.
    ReadNode(*store_, kDefaultItemId, def);
    EXPECT_EQ(def.Interval, 120);
    EXPECT_EQ(def.Errors2Failure, 5);

    // With no section 2 at all, an item's missing Interval is the built-in 120.
    WriteTreeFile("[1]\r\nDisplayName=Root\r\nType=1\r\nChild=10\r\n[10]\r\nDisplayName=a\r\n");
    root = LoadTree(*store_);
    EXPECT_EQ(FindNode(root.get(), 10)->Interval, 120);
}

// Values that do not parse or overflow are coerced, not rejected: Child=10abc still links 10,
// Type=ten reads 0, huge numbers clamp to the int32 range, Next=+11 links 11, and
// Next=999999999999 clamps to INT32_MAX, which has no section and loads as a node named Root.
TEST_F(TreeTest, OddValuesStillLoad) {
    const std::string longName(500, 'n');
    WriteTreeFile("[1]\r\nDisplayName=Root\r\nType=1\r\nChild=10abc\r\n"
                  "[10]\r\nDisplayName=" +
                  longName +
                  "\r\nType=ten\r\nInterval=99999999999999\r\n"
                  "Errors2Failure=-99999999999999\r\nCfgTime=4102444800\r\nNext=+11\r\n"
                  "Interval=5\r\n"
                  "[11]\r\nDisplayName=b\r\nParamServer=host\r\nNext=999999999999\r\n");
    auto root = LoadTree(*store_);
    const ConfigNode* a = FindNode(root.get(), 10);
    ASSERT_NE(a, nullptr);
    // Names longer than kTextWidth are cut to that width on load.
    EXPECT_EQ(a->DisplayName, longName.substr(0, kTextWidth));
    EXPECT_EQ(a->Type, 0);
    EXPECT_EQ(a->Interval, INT32_MAX); // the first line of a key wins
    EXPECT_EQ(a->Errors2Failure, INT32_MIN);
    EXPECT_EQ(a->CfgTime, 4102444800); // beyond 2038 in memory
    const ConfigNode* b = FindNode(root.get(), 11);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->ParamServer, "host");
    ASSERT_NE(b->next, nullptr);
    EXPECT_EQ(b->next->id, INT32_MAX);
    EXPECT_EQ(b->next->DisplayName, "Root");
}

// Sections longer than a section read's buffer: the 40,000-character name
// is cut to its width and hides none of the keys after it, on the fast path
// (whole tree) and on the slow one (one node read through the store).
TEST_F(TreeTest, LongValuesHideNoKeyAndNoNeighbour) {
    using namespace std::string_literals;
    const std::string longName(40000, 'n');
    const std::string others = "[11]\r\nDisplayName=b\r\nType=10\r\nNext=12\r\n"
                               "[12]\r\nDisplayName=c\r\nType=10\r\nNext=13\r\n"
                               "[13]\r\nDisplayName=d\r\nType=10\r\nParamServer=::1\r\n";
    // The s suffix on the last literal makes it a std::string, so the NUL after Folder reaches the
    // file instead of ending the literal; section 20 is linked from nowhere and is read only
    // through ReadNode.
    WriteTreeFile("[1]\r\nDisplayName=Root\r\nType=1\r\nChild=10\r\n"
                  "[10]\r\nDisplayName=" +
                  longName + "\r\nType=10\r\nParam1=" + std::string(50000, '7') +
                  "\r\nNext=11\r\n" + others +
                  "[20]\r\nDisplayName=Folder\0\r\nType=1\r\nChild=21\r\n"s);
    auto root = LoadTree(*store_);
    EXPECT_EQ(Shape(root.get()),
              "1 Root{10 " + longName.substr(0, kTextWidth) + " 11 b 12 c 13 d}");
    const ConfigNode* a = FindNode(root.get(), 10);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->Type, 10);
    // Param1, 50000 characters in the file, is cut to kTextWidth just as the name is.
    EXPECT_EQ(a->Param[0], std::string(kTextWidth, '7'));
    EXPECT_EQ(FindNode(root.get(), 13)->ParamServer, "::1");

    // Each per-node read is expected to return 0.
    ConfigNode one(10), folder(20);
    EXPECT_EQ(ReadNode(*store_, 10, one), 0);
    EXPECT_EQ(one.DisplayName, longName.substr(0, kTextWidth));
    EXPECT_EQ(one.Type, 10);
    EXPECT_EQ(one.nextId, 11);
    // A NUL ends the name, not the section.
    EXPECT_EQ(ReadNode(*store_, 20, folder), 0);
    EXPECT_EQ(folder.DisplayName, "Folder");
    EXPECT_EQ(folder.Type, 1);
    EXPECT_EQ(folder.childId, 21);

    // A save rewrites the long node's section with the cut name and leaves
    // the sections of its neighbours byte for byte.
    const std::string before = readFile(store_->treeFile);
    ASSERT_EQ(WriteNode(*store_, *a, false), 1);
    const std::string after = readFile(store_->treeFile);
    // others holds sections 11 to 13 verbatim, so finding it proves they were untouched, and
    // finding no run of kTextWidth+1 n's proves nothing past the cut survived.
    EXPECT_NE(after.find(others), std::string::npos);
    EXPECT_NE(after.find("DisplayName=" + longName.substr(0, kTextWidth) + "\r\n"),
              std::string::npos);
    EXPECT_EQ(after.find(longName.substr(0, kTextWidth + 1)), std::string::npos);
    EXPECT_NE(after.find("Next=11\r\n"), std::string::npos);
    // Everything from [20] on, including the NUL, must match the old file exactly.
    EXPECT_EQ(after.substr(after.find("[20]")), before.substr(before.find("[20]")));
}

// Section 2 and an SMTP section are added so the rewrite has to keep sections that are not tree
// nodes.
TEST_F(TreeTest, WrittenTreeAndHandWrittenTreeLoadAlike) {
    WriteTreeFile(std::string(kSmallTree) +
                  "[2]\r\nInterval=90\r\n[SMTP]\r\nServer=mail.example.com\r\n");
    auto hand = LoadTree(*store_);
    // A line break in a value and a password are set so the save must flatten the first to two
    // spaces and keep the second out of the file as clear text, while both still read back.
    FindNode(hand.get(), 101)->Param[6] = "line1\r\nline2";
    FindNode(hand.get(), 200)->ParamPassword = "s3cret";

    ASSERT_EQ(WriteTree(*store_, *hand), 1);
    const std::string written = readFile(store_->treeFile);
    // Other sections survive the rewrite; every node has every key.
    EXPECT_NE(written.find("[SMTP]\r\nServer=mail.example.com\r\n"), std::string::npos);
    EXPECT_NE(written.find("Param7=line1  line2\r\n"), std::string::npos);
    EXPECT_EQ(written.find("s3cret"), std::string::npos);
    // A written node section begins CfgTime=0, then DisplayName and Type, an order unlike the
    // hand-written one.
    EXPECT_NE(written.find("[200]\r\nCfgTime=0\r\nDisplayName=Mail\r\nType=32\r\n"),
              std::string::npos);
    // A tree save stamps the store with the mock clock's current time, both in the stamp ReadStamp
    // returns and in knownStamp.
    EXPECT_EQ(ReadStamp(*store_), clock_.now());
    EXPECT_EQ(store_->knownStamp, clock_.now());

    ini::ClearCache();
    auto again = LoadTree(*store_);
    EXPECT_EQ(Shape(again.get()), Shape(hand.get()));
    ForEachNode(hand.get(), [&](const ConfigNode& h) {
        const ConfigNode* w = FindNode(again.get(), h.id);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->DisplayName, h.DisplayName);
        EXPECT_EQ(w->Type, h.Type);
        EXPECT_EQ(w->Interval, h.Interval);
        EXPECT_EQ(w->ParamPassword, h.ParamPassword);
        EXPECT_EQ(w->NotifyMailOffline.Enabled, h.NotifyMailOffline.Enabled);
        EXPECT_EQ(w->childId, h.childId);
        EXPECT_EQ(w->nextId, h.nextId);
    });
    EXPECT_EQ(FindNode(again.get(), 200)->ParamPassword, "s3cret");
    EXPECT_EQ(FindNode(again.get(), 101)->Param[6], "line1  line2");
}

TEST_F(TreeTest, UnlinkAndMove) {
    WriteTreeFile("[1]\r\nDisplayName=Root\r\nType=1\r\nChild=10\r\n"
                  "[10]\r\nDisplayName=F\r\nType=1\r\nChild=11\r\nNext=20\r\n"
                  "[11]\r\nDisplayName=a\r\nType=10\r\nNext=12\r\n"
                  "[12]\r\nDisplayName=G\r\nType=1\r\nChild=13\r\n"
                  "[13]\r\nDisplayName=b\r\nType=10\r\n"
                  "[20]\r\nDisplayName=H\r\nType=1\r\nNext=30\r\n"
                  "[30]\r\nDisplayName=c\r\nType=10\r\n");
    auto root = LoadTree(*store_);
    ASSERT_EQ(Shape(root.get()), "1 Root{10 F{11 a 12 G{13 b}} 20 H 30 c}");

    // FindParentFolder gives the folder that contains a node; FindLinkHolder gives the node whose
    // Child or Next names it, which for 12 is its earlier sibling 11, for 10 is Root, and for Root
    // is nothing.
    EXPECT_EQ(FindParentFolder(*root, 13)->id, 12);
    EXPECT_EQ(FindParentFolder(*root, 30)->id, 1);
    EXPECT_EQ(FindLinkHolder(*root, 12)->id, 11);
    EXPECT_EQ(FindLinkHolder(*root, 10)->id, 1);
    EXPECT_EQ(FindLinkHolder(*root, 1), nullptr);
    // IsInside holds only for strict descendants: 13 is inside 10, while sibling 20 and 10 itself
    // are not.
    EXPECT_TRUE(IsInside(*FindNode(root.get(), 10), 13));
    EXPECT_FALSE(IsInside(*FindNode(root.get(), 10), 20));
    EXPECT_FALSE(IsInside(*FindNode(root.get(), 10), 10));

    // The Root and unknown ids cannot be unlinked.
    EXPECT_EQ(Unlink(*root, 1, true, store_.get()), nullptr);
    EXPECT_EQ(Unlink(*root, 555, true, store_.get()), nullptr);

    // Moves: refused onto itself, its own folder, a non-folder, or below itself.
    EXPECT_EQ(MoveNode(*store_, *root, 10, 10), MoveRefused);
    EXPECT_EQ(MoveNode(*store_, *root, 11, 10), MoveRefused);
    EXPECT_EQ(MoveNode(*store_, *root, 11, 30), MoveRefused);
    // Moving a node into its own subtree has a result of its own, distinct from MoveRefused.
    EXPECT_EQ(MoveNode(*store_, *root, 10, 12), MoveIntoOwnSubtree);
    // A successful move puts 12, with its child 13, under H, and the reload below shows the file
    // changed to match.
    EXPECT_EQ(MoveNode(*store_, *root, 12, 20), MoveDone);
    EXPECT_EQ(Shape(root.get()), "1 Root{10 F{11 a} 20 H{12 G{13 b}} 30 c}");
    ini::ClearCache();
    EXPECT_EQ(Shape(LoadTree(*store_).get()), Shape(root.get()));

    // Deleting a folder removes its subtree and their sections, not its siblings.
    auto gone = Unlink(*root, 20, true, store_.get());
    ASSERT_NE(gone, nullptr);
    EXPECT_EQ(gone->child, nullptr);
    EXPECT_EQ(Shape(root.get()), "1 Root{10 F{11 a} 30 c}");
    const std::string file = readFile(store_->treeFile);
    for (const char* s : {"[20]", "[12]", "[13]"})
        EXPECT_EQ(file.find(s), std::string::npos) << s;
    EXPECT_NE(file.find("[30]"), std::string::npos);

    // Without the subtree the node keeps its children; the first child goes.
    auto f = Unlink(*root, 10, false, nullptr);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(Shape(f.get()), "10 F{11 a}");
    EXPECT_EQ(Shape(root.get()), "1 Root{30 c}");
}

TEST_F(TreeTest, NewNodesTakeAFreshIdAndTheDefaults) {
    WriteTreeFile("[2]\r\nInterval=45\r\n[1]\r\nDisplayName=Root\r\nType=1\r\nChild=1700000000\r\n"
                  "[1700000000]\r\nDisplayName=a\r\nNext=1700000001\r\n"
                  "[1700000001]\r\nDisplayName=b\r\n");
    auto root = LoadTree(*store_);
    EXPECT_EQ(NewNodeId(*root), 1700000002);
    clock_.setNow(5);
    EXPECT_EQ(NewNodeId(*root), 5);
    clock_.setNow(1);
    EXPECT_EQ(NewNodeId(*root), 3); // never the Root or the default item
    clock_.setNow(1700000000);

    auto folder = NewFolder(*root);
    EXPECT_EQ(folder->DisplayName, "New Folder");
    EXPECT_EQ(folder->Type, MonitorFolder);
    // AppendChild returns a pointer to the node the tree now owns, kept as f once folder has been
    // moved in.
    ConfigNode* f = AppendChild(*root, std::move(folder));
    // NewItem takes Interval 45 from section 2 and Errors2Failure 3 from the built-ins, and its id
    // differs from f's because f is already in the tree.
    auto item = NewItem(*store_, *root);
    EXPECT_NE(item->id, f->id);
    EXPECT_EQ(item->Interval, 45);
    EXPECT_EQ(item->Errors2Failure, 3);
    AppendChild(*f, std::move(item));
    EXPECT_EQ(Shape(root.get()), "1 Root{1700000000 a 1700000001 b 1700000002 New "
                                 "Folder{1700000003 }}");
    // No section holding only EXISTS is left behind by a new item.
    EXPECT_EQ(readFile(store_->treeFile).find("[1700000003]"), std::string::npos);
}

TEST_F(TreeTest, ReloadKeepsRunTimeStateById) {
    WriteTreeFile(kSmallTree);
    auto old = LoadTree(*store_);
    ConfigNode* www = FindNode(old.get(), 101);
    // Run-time state is set by hand on the old tree to see which fields follow the id into the
    // fresh tree.
    www->run.status = StatusFailure;
    www->run.busy = 1;
    www->run.errorCount = 4;
    www->run.lastCheckTime = 1234;
    www->run.resultText = "down";
    FindNode(old.get(), 200)->run.reported = 1;

    // Section 200 is the last one: the added Next lands in it.
    WriteTreeFile(std::string(kSmallTree) + "Next=300\r\n[300]\r\nDisplayName=new\r\nType=10\r\n");
    auto fresh = LoadTree(*store_);
    // Giving node 300, absent from the old tree, a status shows KeepRunTimeState sets it back to
    // unknown with no check time.
    FindNode(fresh.get(), 300)->run.status = StatusSuccess; // must be reset
    KeepRunTimeState(*fresh, *old);
    const ConfigNode* w = FindNode(fresh.get(), 101);
    EXPECT_EQ(w->run.status, StatusFailure);
    EXPECT_EQ(w->run.busy, 1);
    EXPECT_EQ(w->run.errorCount, 4);
    EXPECT_EQ(w->run.lastCheckTime, 1234);
    EXPECT_EQ(w->run.resultText, "down");
    EXPECT_EQ(FindNode(fresh.get(), 200)->run.reported, 1);
    const ConfigNode* n = FindNode(fresh.get(), 300);
    EXPECT_EQ(n->run.status, StatusUnknown);
    EXPECT_EQ(n->run.lastCheckTime, 0);
}

TEST_F(TreeTest, CopiesCarryNoLinks) {
    WriteTreeFile(kSmallTree);
    auto root = LoadTree(*store_);
    // A copy keeps the node's fields and its childId but not the owned child and next pointers, so
    // the copy holds no subtree.
    ConfigNode copy = *FindNode(root.get(), 100);
    EXPECT_EQ(copy.child, nullptr);
    EXPECT_EQ(copy.next, nullptr);
    EXPECT_EQ(copy.childId, 101);
    EXPECT_EQ(copy.DisplayName, "Web");
}

// Runs `f` on a thread with a small stack, so that code recursing once per
// node fails on a chain of some thousands instead of passing unnoticed.
template <class F> void OnSmallStack(F f) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // A 256 KiB stack: spread over 10000 nodes that is about 26 bytes each, too little for a frame
    // per node.
    pthread_attr_setstacksize(&attr, 256 * 1024);
    pthread_t t;
    // A lambda without captures converts to the plain function pointer pthread_create needs; it
    // gets f back through the void pointer.
    auto body = [](void* arg) -> void* {
        (*static_cast<F*>(arg))();
        return nullptr;
    };
    // f lives on this thread's stack and stays valid because pthread_join waits for the thread to
    // finish.
    ASSERT_EQ(pthread_create(&t, &attr, body, &f), 0);
    pthread_join(t, nullptr);
    pthread_attr_destroy(&attr);
}

// Each run builds 10000 folders, ids 10 to 10009, linked all by Child (one deep chain) or all by
// Next (one long sibling list), the last link being 0.
TEST_F(TreeTest, LongChainsLoadAndFreeWithoutRecursion) {
    constexpr int kDepth = 10000;
    for (const char* link : {"Child", "Next"}) {
        SCOPED_TRACE(link);
        std::string file = "[1]\r\nDisplayName=Root\r\nType=1\r\nChild=10\r\n";
        for (int i = 10; i < 10 + kDepth; ++i)
            file += "[" + std::to_string(i) + "]\r\nDisplayName=n\r\nType=1\r\n" + link + "=" +
                    std::to_string(i + 1 < 10 + kDepth ? i + 1 : 0) + "\r\n";
        WriteTreeFile(file);
        int count = 0;
        // Load, walk, copy, state transfer and destruction all run on the small stack, so any of
        // them recursing once per node would overflow the thread's stack.
        OnSmallStack([&] {
            auto root = LoadTree(*store_);
            ForEachNode(root.get(), [&](const ConfigNode&) { ++count; });
            auto copy = std::make_unique<ConfigNode>(*root);
            KeepRunTimeState(*root, *root);
            root.reset();
        });
        // The 10000 chain nodes plus Root.
        EXPECT_EQ(count, kDepth + 1);
    }
}

TEST_F(TreeTest, ImportExportClear) {
    WriteTreeFile(kSmallTree);
    const std::string exported = dir_ / "saved.wdf";
    ASSERT_EQ(ExportTree(*store_, exported), 1);
    // The export is the tree file byte for byte and begins with kSmallTree.
    EXPECT_EQ(readFile(exported), readFile(store_->treeFile));
    EXPECT_EQ(readFile(exported).rfind(kSmallTree, 0), 0u);

    clock_.setNow(1700000100);
    // ClearTree removes the file and stamps the store with the clock's time; loading afterwards
    // gives Root alone.
    ASSERT_EQ(ClearTree(*store_), 1);
    EXPECT_FALSE(FileExists(store_->treeFile));
    EXPECT_EQ(ReadStamp(*store_), 1700000100);
    EXPECT_EQ(Shape(LoadTree(*store_).get()), "1 Root");

    clock_.setNow(1700000200);
    // Import restores the exported tree and stamps the store with the new time; a missing source
    // file returns 0.
    ASSERT_EQ(ImportTree(*store_, exported), 1);
    EXPECT_EQ(ReadStamp(*store_), 1700000200);
    EXPECT_EQ(Shape(LoadTree(*store_).get()), "1 Root{100 Web{101 www} 200 Mail}");
    EXPECT_EQ(ImportTree(*store_, dir_ / "missing.wdf"), 0);
}

} // namespace
} // namespace wdl
