/*
 * Drives the main window through its actions as a user would, with the seam answering every dialog
 * and message box, and checks both the panes and the files written: the tree file, the control
 * file and the activity log. Each test starts from the sample tree the fixture loads, with the
 * refresh timer stopped, so tick() is the only way the window polls for stamps, results and the
 * log. Dialog answers are queued before the action that opens them and are used in order. Message
 * boxes take queued answers the same way and are checked afterwards through texts().
 */
#include "config/activity_ring.h"
#include "config/control_file.h"
#include "config/globals.h"
#include "ini/profile.h"
#include "tests/console/ui_fixture.h"

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>

#include <unistd.h>

namespace wdl::console {
namespace {

using namespace test;
using wdl::test::readFile;
using wdl::test::writeFile;

class WindowTest : public WindowFixture {
  protected:
    // The sheet of Add Server, answered with a ping item on `server`.
    void AnswerSheetWithPing(const QString& server) {
        // The ping dialog's answer is queued from inside the sheet's answer, so it is at the front
        // of the queue when choosing the monitor opens that dialog; the sheet is accepted only
        // after the server is set.
        seam_.onDialog<ItemSheet>([this, server](ItemSheet& sheet) {
            auto* general = dynamic_cast<CPropPageServerProps*>(sheet.page(0));
            ASSERT_NE(general, nullptr);
            seam_.onDialog<PingDialog>([server](PingDialog& ping) {
                ping.server()->setText(server);
                ping.accept();
            });
            general->monitor()->setCurrentText("Icmp Ping");
            general->chooseMonitor("Icmp Ping");
            sheet.accept();
        });
    }
};

TEST_F(WindowTest, AddServerThroughTheSheetAndCancelWritesNothing) {
    EXPECT_EQ(win_->windowTitle(), "Orvanta Wardline");
    OpenFolder(kIntranet);
    const std::string before = TreeFileText();
    seam_.onDialog<ItemSheet>([](ItemSheet& sheet) {
        EXPECT_EQ(sheet.windowTitle(), "Add Server");
        EXPECT_EQ(sheet.tabs()->tabText(0), "General");
        sheet.reject();
    });
    // Cancelling the sheet must leave the tree file byte for byte as it was and the list at its
    // single row.
    win_->action(CmdAddServer)->trigger();
    EXPECT_EQ(TreeFileText(), before);
    EXPECT_EQ(win_->items().rowCount(), 1);

    // The C++ literal holds two backslashes and then the address; the stored ParamServer loses
    // them while the display name keeps them.
    AnswerSheetWithPing("\\\\127.0.0.1");
    win_->action(CmdAddServer)->trigger();
    AnswerSheetWithPing("127.0.0.2");
    win_->action(CmdAddServer)->trigger(); // the same second
    ASSERT_EQ(win_->items().rowCount(), 3);
    ConfigNode* a = win_->items().node(1);
    ConfigNode* b = win_->items().node(2);
    // Both nodes are created at the same clock value, yet their ids must still differ.
    EXPECT_NE(a->id, b->id);
    EXPECT_EQ(a->ParamServer, "127.0.0.1"); // backslashes stripped
    EXPECT_EQ(a->DisplayName, "\\\\127.0.0.1 - Icmp Ping");
    EXPECT_EQ(a->Type, 10);
    EXPECT_EQ(Cell(b->id, ColFolder), ".");
    EXPECT_EQ(Cell(b->id, ColResult), "Unknown");
    const std::string file = TreeFileText();
    // The new section starts with CfgTime, set from the fixture's clock at creation.
    EXPECT_NE(file.find("[" + std::to_string(b->id) + "]\r\nCfgTime=1700000000\r\n"),
              std::string::npos);
    EXPECT_NE(file.find("ParamServer=127.0.0.2"), std::string::npos);
}

TEST_F(WindowTest, FoldersNeedANameAndTheRootCannotBeDeleted) {
    OpenFolder(kWeb);
    seam_.onDialog<FolderDialog>([](FolderDialog& d) {
        EXPECT_EQ(d.windowTitle(), "Add Folder");
        EXPECT_EQ(d.name(), "New Folder");
        auto* ok = d.buttons()->button(QDialogButtonBox::Ok);
        for (const char* blank : {"", "   "}) {
            d.nameEdit()->setText(blank);
            // Empty and whitespace-only names both keep OK disabled.
            EXPECT_FALSE(ok->isEnabled()) << blank;
        }
        d.nameEdit()->setText("Partners");
        EXPECT_TRUE(ok->isEnabled());
        ok->click();
    });
    win_->action(CmdAddFolder)->trigger();
    ConfigNode* partners = nullptr;
    ForEachNode(&doc_->root(), [&](ConfigNode& n) {
        if (n.DisplayName == "Partners") partners = &n;
    });
    ASSERT_NE(partners, nullptr);
    // The folder is created under the current folder, Web, whose tree node is expanded so the new
    // folder is visible.
    EXPECT_EQ(FindParentFolder(doc_->root(), partners->id)->id, kWeb);
    EXPECT_TRUE(win_->folders().indexOf(partners).isValid());
    EXPECT_TRUE(win_->tree()->isExpanded(win_->folders().indexOf(Node(kWeb))));

    OpenFolder(kRootId);
    win_->setActivePane(Pane::Tree);
    const std::string before = TreeFileText();
    // Deleting the root is refused with a Critical box and nothing is written.
    win_->action(CmdDelete)->trigger();
    ASSERT_EQ(seam_.messages.size(), 1u);
    EXPECT_EQ(seam_.texts()[0], "Root Folder cannot be deleted");
    EXPECT_EQ(seam_.messages[0].icon, QMessageBox::Critical);
    EXPECT_EQ(TreeFileText(), before);

    // A folder with its subtree; the list and tree lose it without a
    // dangling row.
    OpenFolder(kWeb);
    win_->setActivePane(Pane::Tree);
    // Yes answers the confirmation that names the folder being removed.
    seam_.answers = {QMessageBox::Yes};
    win_->action(CmdDelete)->trigger();
    EXPECT_EQ(seam_.texts().back(),
              "Are you sure you want to remove the folder 'Web' and all its contents?");
    EXPECT_EQ(win_->currentFolder(), &doc_->root());
    EXPECT_EQ(RowOf(kShop), -1);
    // The section [13] is gone from the file together with the rest of Web's subtree.
    EXPECT_EQ(TreeFileText().find("[13]"), std::string::npos);
    // A tick after the delete must run over the rebuilt panes without touching the removed nodes.
    win_->tick();
}

TEST_F(WindowTest, HoldMonitorAndDeleteOnTheSelectedRows) {
    Node(kPortal)->OnHold = 1;
    win_->items().refresh();
    SelectRows({kPortal, kShop});
    // With Portal held and Shop not, Hold puts every selected row on hold and shows as checked;
    // the second trigger clears both.
    win_->action(CmdHold)->trigger();
    EXPECT_EQ(Node(kShop)->OnHold, 1);
    EXPECT_TRUE(win_->action(CmdHold)->isChecked());
    auto image = [&](int32_t id) {
        return win_->items().data(win_->items().index(RowOf(id), 0), Qt::DecorationRole);
    };
    EXPECT_TRUE(image(kShop).isValid());
    win_->action(CmdHold)->trigger();
    EXPECT_EQ(Node(kPortal)->OnHold, 0);
    EXPECT_EQ(Node(kShop)->OnHold, 0);
    EXPECT_FALSE(win_->action(CmdHold)->isChecked());

    ::unlink(doc_->store().controlFile.c_str());
    SelectRows({kMail});
    win_->action(CmdMonitorNow)->trigger();
    EXPECT_EQ(readFile(doc_->store().controlFile), "[MonitorNow]\r\n14=1\r\n");

    SelectRows({kShop, kMail});
    // No to the first confirmation keeps both rows; Yes to the second removes both, leaving one
    // row.
    seam_.answers = {QMessageBox::No, QMessageBox::Yes};
    win_->action(CmdDelete)->trigger();
    EXPECT_NE(RowOf(kShop), -1);
    win_->action(CmdDelete)->trigger();
    EXPECT_EQ(seam_.texts().back(), "Are you sure you want to delete the selected server(s)?");
    EXPECT_EQ(RowOf(kShop), -1);
    EXPECT_EQ(RowOf(kMail), -1);
    EXPECT_EQ(win_->items().rowCount(), 1);

    // selectAll makes the list the active pane and selects its single remaining row.
    win_->selectAll();
    EXPECT_EQ(win_->selectedNodes().size(), 1u);
    EXPECT_EQ(win_->activePane(), Pane::List);
}

TEST_F(WindowTest, ClearImportAndExport) {
    const std::string before = TreeFileText();
    // Cancel on the export question stops Clear before anything is written.
    seam_.answers = {QMessageBox::Cancel};
    win_->action(CmdClear)->trigger();
    EXPECT_EQ(seam_.messages.size(), 1u);
    EXPECT_EQ(TreeFileText(), before);

    // Yes to the export, No to clearing: a copy and the same configuration.
    const QString copy = QString::fromStdString(doc_->SavedConfigurationsDir() + "/before.wdf");
    // Boxes come in this order: the export question (Yes), the export's success notice (Ok), the
    // clear question (No); so texts()[2] is the notice, and seam_.files supplies the save path.
    seam_.answers = {QMessageBox::Yes, QMessageBox::Ok, QMessageBox::No};
    seam_.files = {copy};
    win_->action(CmdClear)->trigger();
    EXPECT_EQ(readFile(copy.toStdString()), before);
    EXPECT_EQ(TreeFileText(), before);
    EXPECT_EQ(seam_.texts()[2], "Configuration successfully exported");

    // No skips the export and Yes clears, leaving the root with no children and the list empty.
    seam_.answers = {QMessageBox::No, QMessageBox::Yes};
    win_->action(CmdClear)->trigger();
    EXPECT_EQ(doc_->root().child, nullptr);
    EXPECT_EQ(win_->items().rowCount(), 0);

    // A directory given as the import file fails with a Critical box.
    seam_.files = {QString::fromStdString(dir_.path())};
    win_->action(CmdImport)->trigger();
    EXPECT_EQ(seam_.texts().back(), "Import failed");
    EXPECT_EQ(seam_.messages.back().icon, QMessageBox::Critical);

    seam_.files = {copy};
    // Importing the exported copy gives back the same text, the three rows and Root as the current
    // folder.
    win_->action(CmdImport)->trigger();
    EXPECT_EQ(seam_.texts().back(), "Configuration successfully imported");
    EXPECT_EQ(TreeFileText(), before);
    EXPECT_EQ(win_->items().rowCount(), 3);
    EXPECT_EQ(win_->currentFolder(), &doc_->root());
}

TEST_F(WindowTest, LivenessTicksRefreshReloadAndClose) {
    OpenFolder(kWeb);
    // Another console's stamp: reload, both panes rebuilt, Root current.
    ini::WriteString(doc_->store().controlFile, "ModificationDates", "Nodes", "99");
    ini::WriteString(doc_->store().resultFile, "Results", "13", "1||1700000000||0||fine||up");
    win_->tick();
    EXPECT_EQ(win_->currentFolder(), &doc_->root());
    EXPECT_EQ(win_->items().rowCount(), 3);
    EXPECT_EQ(Cell(kShop, ColResult), "Success");
    EXPECT_EQ(Cell(kShop, ColResponse), "up");

    // Nothing happens under an open dialog, even with a new stamp.
    ini::WriteString(doc_->store().controlFile, "ModificationDates", "Nodes", "100");
    ConfigNode* root = &doc_->root();
    // This answer ticks while the dialog is still executing, so the reload must wait and root
    // stays the same object; the first tick after exec returns replaces it.
    seam_.onDialog<QDialog>([&](QDialog&) {
        win_->tick();
        EXPECT_EQ(&doc_->root(), root);
    });
    QDialog any;
    UiSeam::get().exec(any);
    win_->tick();
    EXPECT_NE(&doc_->root(), root);

    ::unlink(doc_->store().controlFile.c_str());
    // Without a control file, 1 + kGraceTicks ticks only change the status text; the next tick
    // reports kConnectionBroken and closes the window.
    for (int i = 0; i < 1 + kGraceTicks; ++i)
        win_->tick();
    EXPECT_TRUE(seam_.messages.empty());
    EXPECT_EQ(win_->liveText(), "No access for 30 s");
    win_->tick();
    ASSERT_EQ(seam_.texts(), std::vector<std::string>{kConnectionBroken});
    QCoreApplication::processEvents();
    EXPECT_FALSE(win_->isVisible());
}

TEST_F(WindowTest, TheContextMenuSelectsItsFolderAndHoldsTheTickBack) {
    ini::WriteString(doc_->store().controlFile, "ModificationDates", "Nodes", "77");
    QStringList texts;
    int32_t current = 0;
    // A zero-delay timer fires inside the menu's own event loop, while the popup is open; it
    // records the state, tries a tick and closes the menu so the test can go on.
    QTimer::singleShot(0, [&] {
        QWidget* popup = QApplication::activePopupWidget();
        if (!popup) return;
        current = win_->currentFolder()->id;
        win_->tick(); // a menu is open: no reload
        EXPECT_NE(doc_->store().knownStamp, 77);
        for (QAction* a : popup->actions())
            texts << a->text();
        popup->close();
    });
    const QPoint at = win_->tree()->visualRect(win_->folders().indexOf(Node(kWeb))).center();
    emit win_->tree()->customContextMenuRequested(at);
    // The empty texts are separators.
    EXPECT_EQ(texts,
              (QStringList{"&New", "&Delete", "", "Monitor Now", "&Hold", "", "&Properties"}));
    EXPECT_EQ(current, kWeb);
    EXPECT_EQ(win_->activePane(), Pane::Tree);
    // Once the menu is gone the tick runs again: the new stamp reloads.
    win_->tick();
    QCoreApplication::processEvents();
    EXPECT_EQ(doc_->store().knownStamp, 77);
    EXPECT_EQ(win_->currentFolder(), &doc_->root());
}

TEST_F(WindowTest, ActivityLogPaneFollowsTheRingAndCaptureRestarts) {
    GuiLogSettings s;
    s.MaxEntries = 3;
    WriteGuiLog(doc_->store(), s);
    // Writes the ring file directly and clears the ini cache so the next tick reads the new
    // contents and not a cached copy.
    auto ring = [&](std::initializer_list<std::pair<int, int64_t>> entries) {
        std::string file = "[GuiLog]\r\n";
        for (auto [slot, t] : entries)
            file +=
                RingKey(slot) + "=" + std::to_string(t) + ";entry " + std::to_string(t) + "\r\n";
        writeFile(doc_->store().activityLog, file);
        ini::ClearCache();
    };
    auto rows = [&] {
        std::vector<std::string> out;
        for (int i = 0; i < win_->log()->topLevelItemCount(); ++i) {
            std::string t = win_->log()->topLevelItem(i)->text(0).toStdString();
            // Only the part after the first " - " of each row is compared.
            out.push_back(t.substr(t.find(" - ") + 3));
        }
        return out;
    };
    EXPECT_EQ(win_->log()->headerItem()->text(0), "Activity Log");
    EXPECT_GE(win_->log()->columnWidth(0), 1200);
    win_.reset(); // the pane reads the ring size when it is made
    ring({{0, 1700000001}, {1, 1700000002}});
    win_ = std::make_unique<CMainFrame>(*doc_, PageContext{dir_.path(), prefs_});
    win_->refreshTimer().stop();
    win_->tick();
    // The newest entry comes first.
    EXPECT_EQ(rows(), (std::vector<std::string>{"entry 1700000002", "entry 1700000001"}));
    ring({{0, 1700000001}, {1, 1700000002}, {2, 1700000003}});
    win_->tick();
    EXPECT_EQ(rows().front(), "entry 1700000003");
    EXPECT_EQ(rows().size(), 3u);

    // Capture starts checked (see the menu test); this trigger turns it off, and ticks then leave
    // the pane alone even though slot 0 now holds a newer entry.
    win_->action(CmdCapture)->trigger();
    EXPECT_FALSE(win_->action(CmdCapture)->isChecked());
    ring({{0, 1700000004}, {1, 1700000002}, {2, 1700000003}});
    win_->tick();
    EXPECT_EQ(rows().front(), "entry 1700000003");
    win_->action(CmdCapture)->trigger();
    win_->tick();
    // The ring again on top, from the entry after the break; trimmed to 3.
    EXPECT_EQ(rows(), (std::vector<std::string>{"entry 1700000004", "entry 1700000003",
                                                "entry 1700000003"}));
}

TEST_F(WindowTest, MenusKeysAndDisabledEntries) {
    // Cut, Copy and Paste stay disabled, while the listed dialog commands stay enabled.
    for (int id : {CmdCut, CmdCopy, CmdPaste})
        EXPECT_FALSE(win_->action(id)->isEnabled()) << id;
    for (int id : {CmdOptions, CmdNotificationSetup, CmdReportDetails, CmdReportSummary})
        EXPECT_TRUE(win_->action(id)->isEnabled()) << id;
    EXPECT_EQ(win_->action(CmdAddServer)->shortcut(), QKeySequence(Qt::Key_Insert));
    EXPECT_EQ(win_->action(CmdDelete)->shortcut(), QKeySequence(Qt::Key_Delete));
    EXPECT_EQ(win_->action(CmdHelp)->shortcut(), QKeySequence(Qt::Key_F1));
    EXPECT_EQ(win_->action(CmdAddServer)->statusTip(), "Add New Server");
    EXPECT_EQ(win_->action(CmdAddServer)->toolTip(), "Add Server");
    EXPECT_EQ(win_->action(CmdMonitorAll)->toolTip(), "Monitor all servers now");
    EXPECT_TRUE(win_->action(CmdCapture)->isChecked());

    seam_.onDialog<AboutDialog>([](AboutDialog& d) {
        QStringList texts;
        for (auto* l : d.findChildren<QLabel*>())
            texts << l->text();
        for (auto* b : d.findChildren<QPushButton*>())
            texts << b->text();
        EXPECT_TRUE(texts.contains("Orvanta Wardline 5.1"));
        EXPECT_TRUE(texts.contains(kSupportPage));
        EXPECT_TRUE(texts.contains(kSupportMail));
        d.accept();
    });
    win_->action(CmdAbout)->trigger();

    // The manual sits beside the program; a test binary has none.
    win_->action(CmdHelp)->trigger();
    ASSERT_EQ(seam_.messages.size(), 1u);
    // The message names the manual's path under the test binary's directory.
    EXPECT_EQ(seam_.texts()[0], "Unable to open helpfile '" +
                                    QCoreApplication::applicationDirPath().toStdString() +
                                    "/help/manual.html'");
    seam_.messages.clear();

    // Insert adds a server, from whichever pane.
    QApplication::setActiveWindow(win_.get());
    win_->list()->setFocus();
    seam_.onDialog<ItemSheet>([](ItemSheet& sheet) { sheet.reject(); });
    // The key press must open the sheet; the empty queue afterwards proves it did.
    QTest::keyClick(win_->list(), Qt::Key_Insert);
    EXPECT_TRUE(seam_.dialogs.empty());

    // Properties on a list without a single selected row.
    win_->setActivePane(Pane::List);
    win_->list()->clearSelection();
    // No selected row and then two selected rows each give their own refusal, in that order.
    win_->action(CmdProperties)->trigger();
    SelectRows({kShop, kMail});
    win_->action(CmdProperties)->trigger();
    EXPECT_EQ(seam_.texts(),
              (std::vector<std::string>{"A server must be selected", "Please select one server"}));
    // One row: the sheet "Server Properties", OK saves with a new CfgTime.
    SelectRows({kMail});
    // The clock is moved so the saved section carries CfgTime 1700000500 instead of the creation
    // time.
    clock_.setNow(1700000500);
    seam_.onDialog<ItemSheet>([](ItemSheet& sheet) {
        EXPECT_EQ(sheet.windowTitle(), "Server Properties");
        auto* general = dynamic_cast<CPropPageServerProps*>(sheet.page(0));
        general->displayName()->setText("Mail relay");
        sheet.accept();
    });
    win_->action(CmdProperties)->trigger();
    EXPECT_EQ(Node(kMail)->DisplayName, "Mail relay");
    EXPECT_NE(TreeFileText().find("[14]\r\nCfgTime=1700000500\r\nDisplayName=Mail relay\r\n"),
              std::string::npos);
}

} // namespace
} // namespace wdl::console
