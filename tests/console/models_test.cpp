/*
 * Tests the window's folder-tree model and item-list model. QAbstractItemModelTester watches each
 * model in Fatal mode for the whole test. Results are written into the results file and applied by
 * win_->tick(). The tests check the cell texts, sorting by header clicks, which change signals a
 * refresh emits, and drag and drop through mime data.
 */
#include "config/control_file.h"
#include "ini/profile.h"
#include "tests/console/ui_fixture.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QMimeData>
#include <QSignalSpy>

namespace wdl::console {
namespace {

using namespace test;
using wdl::test::LocalTime;
using Tester = QAbstractItemModelTester;

class ModelsTest : public WindowFixture {
  protected:
    // The testers attach only after the window exists, and they are destroyed before it in
    // TearDown, so they never watch a model that is gone.
    void SetUp() override {
        WindowFixture::SetUp();
        folderTester_ =
            std::make_unique<Tester>(&win_->folders(), Tester::FailureReportingMode::Fatal);
        listTester_ = std::make_unique<Tester>(&win_->items(), Tester::FailureReportingMode::Fatal);
    }
    void TearDown() override {
        listTester_.reset();
        folderTester_.reset();
        WindowFixture::TearDown();
    }
    // value uses the results format "status||time||number||comment||response".
    void Result(int32_t id, const std::string& value) {
        ini::WriteString(doc_->store().resultFile, "Results", std::to_string(id).c_str(),
                         value.c_str());
    }
    std::vector<int32_t> Order() {
        std::vector<int32_t> out;
        for (int r = 0; r < win_->items().rowCount(); ++r)
            out.push_back(win_->items().node(r)->id);
        return out;
    }
    void ClickHeader(int column) {
        QHeaderView* h = win_->list()->header();
        // The click lands 5 px into the section at half the header's height, so it hits that
        // column's section.
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                          QPoint(h->sectionViewportPosition(column) + 5, h->height() / 2));
    }
    // The drop is always made on the folder model with row and column -1 and the target's index as
    // parent, so it lands on the folder itself. processEvents then lets queued work from the drop
    // run.
    void Drop(Pane source, std::vector<int32_t> ids, int32_t target) {
        std::unique_ptr<QMimeData> data(EncodeNodes(source, ids));
        EXPECT_TRUE(win_->folders().dropMimeData(data.get(), Qt::MoveAction, -1, -1,
                                                 win_->folders().indexOf(Node(target))));
        QCoreApplication::processEvents();
    }

    std::unique_ptr<Tester> folderTester_, listTester_;
};

TEST_F(ModelsTest, PanesShowTheTreeAndTheRowsWithTheirStates) {
    auto& folders = win_->folders();
    const QModelIndex root = folders.indexOf(&doc_->root());
    EXPECT_EQ(folders.rowCount(root), 2); // Web, Empty: items are not in the tree
    EXPECT_EQ(folders.data(folders.index(0, 0, root), Qt::DisplayRole).toString(), "Web");
    EXPECT_TRUE(win_->tree()->isExpanded(root));

    ASSERT_EQ(win_->items().rowCount(), 3);
    // The folder column is a path relative to the open folder, with backslashes. For example,
    // Portal is ".\\Web\\Intranet" at the root and ".\\Intranet" once Web is opened.
    EXPECT_EQ(Cell(kPortal, ColFolder), ".\\Web\\Intranet");
    EXPECT_EQ(Cell(kShop, ColFolder), ".\\Web");
    EXPECT_EQ(Cell(kMail, ColFolder), ".");
    EXPECT_EQ(Cell(kMail, ColUpdate), "...");
    EXPECT_EQ(Cell(kMail, ColResult), "Unknown");
    for (int c = 0; c < kColumnCount; ++c)
        EXPECT_EQ(win_->items().headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(),
                  ColumnHeading(c));

    Result(kMail, "1||" + std::to_string(LocalTime(2024, 3, 1, 0, 5, 9)) + "||0||||Reply in 1 ms");
    Result(kShop, "3||" + std::to_string(LocalTime(2024, 3, 1, 13, 0, 0)) +
                      "||1||Down for 5 minutes||no reply");
    // "oops" cannot be parsed, so Portal must stay "Unknown". Status 3 shows as "Processing".
    Result(kPortal, "oops");
    win_->tick();
    EXPECT_EQ(Cell(kMail, ColUpdate), "12:05:09 AM");
    EXPECT_EQ(Cell(kMail, ColResult), "Success");
    EXPECT_EQ(Cell(kMail, ColResponse), "Reply in 1 ms");
    EXPECT_EQ(Cell(kShop, ColUpdate), "01:00:00 PM");
    EXPECT_EQ(Cell(kShop, ColResult), "Processing");
    EXPECT_EQ(Cell(kShop, ColComments), "Down for 5 minutes");
    EXPECT_EQ(Cell(kPortal, ColResult), "Unknown");

    OpenFolder(kWeb);
    EXPECT_EQ(win_->items().rowCount(), 2);
    EXPECT_EQ(Cell(kPortal, ColFolder), ".\\Intranet");
}

TEST_F(ModelsTest, HeaderClicksSortAndARefreshKeepsTheSelection) {
    Result(kPortal, "1||300||0||||a");
    Result(kShop, "1||100||0||||b");
    Result(kMail, "1||200||0||||c");
    win_->tick();
    EXPECT_EQ(Order(), (std::vector<int32_t>{kMail, kPortal, kShop})); // by name
    // The times are Shop 100, Mail 200 and Portal 300. The first click sorts ascending and the
    // second click reverses the order.
    ClickHeader(ColUpdate); // first click: the oldest first
    EXPECT_EQ(Order(), (std::vector<int32_t>{kShop, kMail, kPortal}));
    ClickHeader(ColUpdate);
    EXPECT_EQ(Order(), (std::vector<int32_t>{kPortal, kMail, kShop}));

    SelectRows({kMail});
    win_->list()->setCurrentIndex(win_->items().index(RowOf(kMail), 0));
    // Mail's time becomes 400, so it moves to the top. The selection and the current index must
    // follow Mail to its new row.
    Result(kMail, "1||400||0||||c");
    win_->tick();
    EXPECT_EQ(Order(), (std::vector<int32_t>{kMail, kPortal, kShop}));
    ASSERT_EQ(win_->selectedNodes().size(), 1u);
    EXPECT_EQ(win_->selectedNodes()[0]->id, kMail);
    EXPECT_EQ(win_->list()->currentIndex().row(), RowOf(kMail));
}

TEST_F(ModelsTest, ARefreshSignalsOnlyWhatChanged) {
    win_->tick();
    QSignalSpy changed(&win_->items(), &QAbstractItemModel::dataChanged);
    QSignalSpy layout(&win_->items(), &QAbstractItemModel::layoutChanged);
    QSignalSpy reset(&win_->items(), &QAbstractItemModel::modelReset);
    // A tick with nothing new must emit neither dataChanged nor layoutChanged.
    win_->tick();
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(layout.count(), 0);

    Result(kShop, "1||100||0||||b"); // same place in the order by name
    win_->tick();
    // A changed result that keeps its row must give exactly one dataChanged, for that row, and no
    // layout change.
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex().row(), RowOf(kShop));
    EXPECT_EQ(layout.count(), 0);

    win_->items().sortBy(ColResponse); // reversed: Shop ("b") ahead of the others ("...")
    // Re-sorting must emit layoutChanged and not modelReset.
    EXPECT_EQ(layout.count(), 1);
    EXPECT_EQ(reset.count(), 0);
}

TEST_F(ModelsTest, DropsThroughTheModels) {
    const std::string before = TreeFileText();
    Drop(Pane::Tree, {kWeb}, kIntranet);
    // A folder dropped into its own subfolder shows kSubfolderRefused. The drop onto its parent
    // adds no second message.
    ASSERT_EQ(seam_.texts(), std::vector<std::string>{kSubfolderRefused});
    Drop(Pane::Tree, {kIntranet}, kWeb); // onto its parent
    EXPECT_EQ(seam_.messages.size(), 1u);
    EXPECT_EQ(TreeFileText(), before);

    clock_.setNow(1700000300);
    Drop(Pane::List, {kShop}, kWeb); // onto their own folder
    EXPECT_EQ(TreeFileText(), before);
    EXPECT_EQ(ReadStamp(doc_->store()), 1700000300);

    Drop(Pane::List, {kShop, kMail}, kEmpty);
    EXPECT_EQ(FindParentFolder(doc_->root(), kShop)->id, kEmpty);
    EXPECT_EQ(Cell(kMail, ColFolder), ".\\Empty");

    Drop(Pane::Tree, {kIntranet}, kEmpty);
    EXPECT_EQ(FindParentFolder(doc_->root(), kIntranet)->id, kEmpty);
    EXPECT_EQ(Cell(kPortal, ColFolder), ".\\Empty\\Intranet");
    // After a folder is moved, the target folder is expanded in the tree.
    EXPECT_TRUE(win_->tree()->isExpanded(win_->folders().indexOf(Node(kEmpty))));

    // The list only drags.
    EXPECT_FALSE(win_->items().flags(win_->items().index(0, 0)) & Qt::ItemIsDropEnabled);
    EXPECT_FALSE(win_->list()->acceptDrops());
    std::unique_ptr<QMimeData> data(win_->items().mimeData({win_->items().index(0, 0)}));
    DropRequest req;
    ASSERT_TRUE(DecodeNodes(data.get(), req));
    EXPECT_EQ(req.source, Pane::List);
    QMimeData junk;
    // A two-byte payload under the nodes mime type is not a valid encoding, and DecodeNodes must
    // reject it.
    junk.setData(kNodesMime, "\x01\x02");
    EXPECT_FALSE(DecodeNodes(&junk, req));
}

} // namespace
} // namespace wdl::console
