/*
 * Tests ConsoleDocument on the fixture's sample tree. They cover start-up probing, ticks that
 * watch the control file, creating, deleting and moving folders and items, hold and monitor
 * requests, import and export, and reading results. Most tests compare the tree file's text before
 * and after an edit, or reload the tree from a fresh store after ini::ClearCache. That checks both
 * the in-memory tree and what reached the disk.
 */
#include "config/control_file.h"
#include "ini/profile.h"
#include "config/results_file.h"
#include "console/core/list_rows.h"
#include "tests/console/console_fixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace wdl::console {
namespace {

using namespace test;
using wdl::test::readFile;
using wdl::test::writeFile;

class DocumentTest : public DocumentFixture {};

TEST_F(DocumentTest, StartUpWithoutARootGivesUpAfterThirtyProbes) {
    // An empty root and a missing root must both make Open return null after kStartProbes pauses
    // of kProbePauseMs on the mock clock.
    for (const char* root : {"", "/nonexistent/wardline"}) {
        SCOPED_TRACE(root);
        const std::string registry = dir_ / "registry.ini";
        writeFile(registry, std::string("[HKEY_LOCAL_MACHINE\\Software\\Orvanta\\Wardline "
                                        "Client]\r\nRootDirectory=") +
                                root + "\r\n");
        wdl::test::ScopedEnv env("WDL_REGISTRY", registry);
        const uint64_t before = clock_.tickMs();
        EXPECT_EQ(ConsoleDocument::Open(), nullptr);
        // The pauses, and the store's own write retries of each probe.
        EXPECT_GE(clock_.tickMs() - before, uint64_t(kStartProbes) * kProbePauseMs);
        // The upper bound allows less than 100 ms of extra time per probe, so additional waits or
        // probes would fail the test.
        EXPECT_LT(clock_.tickMs() - before, uint64_t(kStartProbes) * (kProbePauseMs + 100));
    }
    const std::string registry = dir_ / "registry.ini";
    // With a real root, Open must succeed, write Result=1 under [SharedAcess] in the control file
    // and load the sample tree.
    writeFile(registry, "[HKEY_LOCAL_MACHINE\\Software\\Orvanta\\Wardline Client]\r\n"
                        "RootDirectory=" +
                            dir_.path() + "\r\n");
    wdl::test::ScopedEnv env("WDL_REGISTRY", registry);
    auto doc = ConsoleDocument::Open();
    ASSERT_NE(doc, nullptr);
    EXPECT_NE(ControlText().find("[SharedAcess]\r\nResult=1\r\n"), std::string::npos);
    EXPECT_EQ(FindNode(&doc->root(), kPortal)->DisplayName, "Portal");
}

// Each case is a script of file edits and Ticks with the result each Tick must return. Removing
// the control file starts a grace period: first GraceStarted, then kGraceTicks Grace results, then
// Broken. Restoring it before Broken goes back to Refreshed. A Nodes stamp that the document did
// not write yields Reloaded once and then Refreshed.
TEST_F(DocumentTest, LivenessAsATableOfTicks) {
    enum Step { Tick, RemoveMarker, RestoreMarker, ForeignStamp };
    struct Case {
        const char* name;
        std::vector<std::pair<Step, TickResult>> steps;
    };
    // Builds n copies of {Tick, Grace}, one for each tick inside the grace period.
    auto grace = [](int n) {
        return std::vector<std::pair<Step, TickResult>>(size_t(n), {Tick, TickResult::Grace});
    };
    std::vector<Case> cases;
    cases.push_back(
        {"marker present", {{Tick, TickResult::Refreshed}, {Tick, TickResult::Refreshed}}});
    {
        Case c{"marker gone: nine silent ticks, then broken",
               {{RemoveMarker, {}}, {Tick, TickResult::GraceStarted}}};
        auto g = grace(kGraceTicks);
        c.steps.insert(c.steps.end(), g.begin(), g.end());
        c.steps.push_back({Tick, TickResult::Broken});
        cases.push_back(c);
    }
    {
        Case c{"marker back in time", {{RemoveMarker, {}}, {Tick, TickResult::GraceStarted}}};
        auto g = grace(kGraceTicks);
        c.steps.insert(c.steps.end(), g.begin(), g.end());
        c.steps.push_back({RestoreMarker, {}});
        c.steps.push_back({Tick, TickResult::Refreshed});
        c.steps.push_back({Tick, TickResult::Refreshed});
        cases.push_back(c);
    }
    cases.push_back(
        {"another console's stamp",
         {{ForeignStamp, {}}, {Tick, TickResult::Reloaded}, {Tick, TickResult::Refreshed}}});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new document per case starts each case with its own tick state, while the files on
        // disk carry over from case to case in order.
        auto doc = std::make_unique<ConsoleDocument>(OpenStoreAt(dir_.path()));
        int reloads = 0;
        doc->aboutToReload = [&] { ++reloads; };
        int step = 0;
        for (const auto& [what, want] : c.steps) {
            SCOPED_TRACE(step++);
            switch (what) {
            case Tick:
                EXPECT_EQ(doc->Tick(), want);
                break;
            case RemoveMarker:
                ::unlink(doc->store().controlFile.c_str());
                break;
            case RestoreMarker:
                WriteAccessProbe(doc->store());
                break;
            case ForeignStamp:
                ini::WriteString(doc->store().controlFile, "ModificationDates", "Nodes", "12345");
                break;
            }
        }
        // aboutToReload must fire exactly once in the foreign-stamp case, and never in the others.
        EXPECT_EQ(reloads, c.name == std::string("another console's stamp") ? 1 : 0);
    }
}

// A server from NewServer that is dropped without CommitServer leaves the tree file byte for byte
// the same.
TEST_F(DocumentTest, NewServersGetDistinctIdsWithinOneSecond) {
    const std::string before = TreeFileText();
    auto discarded = doc_->NewServer();
    discarded.reset(); // Cancel: nothing reaches the file
    EXPECT_EQ(TreeFileText(), before);

    auto a = doc_->NewServer();
    ASSERT_TRUE(a);
    a->DisplayName = "first\r\nline";
    // CR and LF in a name each become a space, so "first\r\nline" is stored as "first  line" with
    // two spaces.
    ConfigNode* first = doc_->CommitServer(*Node(kWeb), std::move(a));
    auto b = doc_->NewServer();
    ConfigNode* second = doc_->CommitServer(*Node(kWeb), std::move(b));
    // Both commits happen at the same mock second, yet the two ids must differ. CfgTime is the
    // clock's current time.
    EXPECT_NE(first->id, second->id);
    EXPECT_EQ(first->CfgTime, clock_.now());
    EXPECT_EQ(first->DisplayName, "first  line");
    ini::ClearCache();
    // A fresh store read after ClearCache proves that both servers reached the file under Web.
    auto reread = LoadTree(*OpenStoreAt(dir_.path()));
    EXPECT_NE(FindNode(reread.get(), first->id), nullptr);
    EXPECT_NE(FindNode(reread.get(), second->id), nullptr);
    EXPECT_EQ(FindParentFolder(*reread, second->id)->id, kWeb);
}

TEST_F(DocumentTest, FoldersNeedANameAndTheRootStays) {
    const std::string before = TreeFileText();
    // Empty, all-space and CR-LF names are refused with null, and nothing is written.
    for (const char* blank : {"", "   ", "\r\n"})
        EXPECT_EQ(doc_->CommitFolder(*Node(kWeb), doc_->NewFolder(), blank), nullptr) << blank;
    EXPECT_EQ(TreeFileText(), before);

    // Deleting the root is refused and leaves the file unchanged.
    EXPECT_FALSE(doc_->DeleteFolder(doc_->root()));
    EXPECT_EQ(TreeFileText(), before);

    ConfigNode* web = Node(kWeb);
    ASSERT_TRUE(doc_->DeleteFolder(*web));
    EXPECT_EQ(web->DisplayName, "Web"); // kept alive until the next reload
    // Web's whole subtree (10 to 13) leaves the file, while Root, Mail and Empty stay. The checks
    // search for "[id]" section headers.
    const std::string after = TreeFileText();
    for (int32_t gone : {kWeb, kIntranet, kPortal, kShop})
        EXPECT_EQ(after.find("[" + std::to_string(gone) + "]"), std::string::npos) << gone;
    for (int32_t kept : {kRootId, kMail, kEmpty})
        EXPECT_NE(after.find("[" + std::to_string(kept) + "]"), std::string::npos) << kept;
    EXPECT_EQ(Node(kShop), nullptr);
}

TEST_F(DocumentTest, HoldOnAMixedSelectionHoldsAllThenReleasesAll) {
    Node(kPortal)->OnHold = 1;
    std::vector<ConfigNode*> rows{Node(kPortal), Node(kShop)};
    // Portal is held and Shop is not, so the selection does not count as all held. One toggle must
    // then hold both.
    EXPECT_FALSE(ConsoleDocument::AllHeld(rows));
    clock_.setNow(1700000100);
    ASSERT_TRUE(doc_->ToggleHold(rows));
    EXPECT_TRUE(ConsoleDocument::AllHeld(rows));
    // The toggle stamps the control file with the mock clock's time.
    EXPECT_EQ(ReadStamp(doc_->store()), 1700000100);
    ini::ClearCache();
    {
        auto reread = LoadTree(*OpenStoreAt(dir_.path()));
        EXPECT_EQ(FindNode(reread.get(), kPortal)->OnHold, 1);
        EXPECT_EQ(FindNode(reread.get(), kShop)->OnHold, 1);
        EXPECT_EQ(FindNode(reread.get(), kMail)->OnHold, 0);
    }
    // Both held items are also asked for at once, in id order, under [MonitorNow].
    EXPECT_NE(ControlText().find("[MonitorNow]\r\n12=1\r\n13=1\r\n"), std::string::npos);

    // Once all rows are held, the same toggle releases every one of them.
    ASSERT_TRUE(doc_->ToggleHold(rows));
    EXPECT_FALSE(ConsoleDocument::AllHeld(rows));
    ini::ClearCache();
    auto reread = LoadTree(*OpenStoreAt(dir_.path()));
    EXPECT_EQ(FindNode(reread.get(), kPortal)->OnHold, 0);
    EXPECT_EQ(FindNode(reread.get(), kShop)->OnHold, 0);
}

TEST_F(DocumentTest, MonitorAllAsksForEveryNodeWithoutChildren) {
    // MonitorNow for Mail is called after MonitorAll, and the entries from both calls must all
    // remain in the control file.
    ASSERT_TRUE(doc_->MonitorAll());
    ASSERT_TRUE(doc_->MonitorNow({Node(kMail)}));
    const std::string control = ControlText();
    for (int32_t id : {kPortal, kShop, kMail, kEmpty})
        EXPECT_NE(control.find("\n" + std::to_string(id) + "=1\r\n"), std::string::npos) << id;
    for (int32_t id : {kRootId, kWeb, kIntranet})
        EXPECT_EQ(control.find("\n" + std::to_string(id) + "="), std::string::npos) << id;
}

TEST_F(DocumentTest, DeletedRowsLeaveOneRewriteAndLiveUntilReload) {
    ConfigNode* portal = Node(kPortal);
    // Two rows in different folders are deleted in one call. Both leave the file and the tree
    // lookup, Intranet is left with no child, and the Portal pointer stays readable.
    ASSERT_TRUE(doc_->DeleteItems({portal, Node(kMail)}));
    EXPECT_EQ(portal->DisplayName, "Portal");
    const std::string after = TreeFileText();
    EXPECT_EQ(after.find("[12]"), std::string::npos);
    EXPECT_EQ(after.find("[14]"), std::string::npos);
    EXPECT_EQ(Node(kPortal), nullptr);
    EXPECT_EQ(Node(kIntranet)->child, nullptr);
}

TEST_F(DocumentTest, DropsOfFoldersAndRows) {
    struct Case {
        const char* name;
        int32_t dragged, target;
        FolderDrop want;
    } cases[] = {
        {"into its own subfolder", kWeb, kIntranet, FolderDrop::IntoOwnSubfolder},
        {"the Root anywhere", kRootId, kEmpty, FolderDrop::IntoOwnSubfolder},
        {"onto its parent", kIntranet, kWeb, FolderDrop::Nothing},
        {"onto itself", kWeb, kWeb, FolderDrop::Nothing},
        {"onto another folder", kIntranet, kEmpty, FolderDrop::Moved},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string before = TreeFileText();
        EXPECT_EQ(doc_->DropFolder(c.dragged, c.target), c.want);
        if (c.want != FolderDrop::Moved) {
            EXPECT_EQ(TreeFileText(), before);
        }
    }
    // Intranet ends up under Empty, and Portal is still under Intranet, so a moved folder keeps
    // its children.
    EXPECT_EQ(FindParentFolder(doc_->root(), kIntranet)->id, kEmpty);
    EXPECT_EQ(FindParentFolder(doc_->root(), kPortal)->id, kIntranet);

    // Rows onto their own folder: the tree stays, only the stamp is new.
    const std::string tree = TreeFileText();
    clock_.setNow(1700000200);
    ASSERT_TRUE(doc_->DropItems({Node(kShop)}, *Node(kWeb)));
    EXPECT_EQ(TreeFileText(), tree);
    EXPECT_EQ(ReadStamp(doc_->store()), 1700000200);

    // Shop and Mail come from different folders and both end up in Empty, in memory and, as the
    // reread shows, on disk.
    ASSERT_TRUE(doc_->DropItems({Node(kShop), Node(kMail)}, *Node(kEmpty)));
    EXPECT_EQ(FindParentFolder(doc_->root(), kShop)->id, kEmpty);
    EXPECT_EQ(FindParentFolder(doc_->root(), kMail)->id, kEmpty);
    ini::ClearCache();
    auto reread = LoadTree(*OpenStoreAt(dir_.path()));
    EXPECT_EQ(FindParentFolder(*reread, kMail)->id, kEmpty);
    EXPECT_EQ(FindParentFolder(*reread, kPortal)->id, kIntranet);
}

TEST_F(DocumentTest, ImportRefusesWhatIsNoConfigurationAndExportRoundTrips) {
    const std::string before = TreeFileText();
    // A FIFO, a directory, a sparse file of 2^30 + 1 bytes and a missing file must each be refused
    // before the tree changes, on disk or in memory.
    const std::string fifo = dir_ / "pipe.wdf";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string big = dir_ / "big.wdf";
    writeFile(big, "[1]\r\n");
    ASSERT_EQ(::truncate(big.c_str(), (int64_t(1) << 30) + 1), 0); // sparse
    for (const std::string& bad : {fifo, dir_.path(), big, dir_ / "missing.wdf"}) {
        EXPECT_FALSE(doc_->Import(bad)) << bad;
        EXPECT_EQ(TreeFileText(), before) << bad;
    }
    EXPECT_EQ(Node(kPortal)->DisplayName, "Portal");

    const std::string saved = doc_->SavedConfigurationsDir() + "/copy.wdf";
    ASSERT_TRUE(doc_->Export(saved));
    // Clear leaves only a root named "Root". Importing the export must then restore the tree file
    // byte for byte.
    ASSERT_TRUE(doc_->Clear());
    EXPECT_EQ(doc_->root().child, nullptr);
    EXPECT_EQ(doc_->root().DisplayName, "Root");
    ASSERT_TRUE(doc_->Import(saved));
    EXPECT_EQ(TreeFileText(), before);
    ASSERT_NE(Node(kPortal), nullptr);
    // Export into a directory that does not exist must report failure.
    EXPECT_FALSE(doc_->Export("/nonexistent/dir/x.wdf"));
}

TEST_F(DocumentTest, ResultsOfTwoThousandItemsAllArrive) {
    auto root = MakeNode(kRootId, "Root", MonitorFolder);
    std::string results = "[Results]\r\n";
    // 2047 items each get a results line of "status||time||number||comment||response". A line such
    // as "1000=1||1700000000||0||" plus 40 'x', "||reply 1000 ", 60 'r' and CRLF is about 138
    // bytes. That puts the section near 280 KB, past the 131072 bytes checked below.
    for (int32_t id = 1000; id < 1000 + 2047; ++id) {
        AppendChild(*root, MakeNode(id, ("item " + std::to_string(id)).c_str(), MonitorIcmpPing));
        results += std::to_string(id) + "=1||1700000000||0||" + std::string(40, 'x') + "||reply " +
                   std::to_string(id) + " " + std::string(60, 'r') + "\r\n";
    }
    // Id 5 has no node in this tree and a value that cannot be parsed, yet every real item must
    // still get its result.
    results += "5=garbage\r\n";
    ASSERT_GT(results.size(), 4u * 32768u);
    WriteTree(doc_->store(), *root);
    writeFile(doc_->store().resultFile, results);
    ini::ClearCache();
    // Reload picks up the replaced tree before ApplyResults matches results to its nodes by id.
    doc_->Reload();
    doc_->ApplyResults();
    int seen = 0;
    ForEachNode(doc_->root().child.get(), [&](const ConfigNode& n) {
        ++seen;
        EXPECT_EQ(n.run.status, 1) << n.id;
        EXPECT_EQ(n.run.resultText.rfind("reply " + std::to_string(n.id) + " ", 0), 0u) << n.id;
    });
    EXPECT_EQ(seen, 2047);
    // Status 1 must show as "Success" in every one of the 2047 list rows, and the response column
    // must start with the reply text.
    const auto rows = FillList(&doc_->root());
    ASSERT_EQ(rows.size(), 2047u);
    for (const ListRow& r : rows) {
        EXPECT_EQ(ColumnText(r, ColResult), "Success") << r.node->id;
        EXPECT_EQ(ColumnText(r, ColResponse).rfind("reply ", 0), 0u) << r.node->id;
    }
}

} // namespace
} // namespace wdl::console
