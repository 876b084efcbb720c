// A main window on the sample tree, with a seam that answers every message
// box, file dialog and dialog in advance and records what was shown.
#pragma once

#include "console/ui/main_window.h"
#include "console/ui/ui_seam.h"
#include "tests/console/console_fixture.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QTest>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace wdl::console::test {

// Answers every message box, file dialog and modal dialog from queues the test fills beforehand,
// and records each message box so its text and icon can be checked afterwards.
class TestSeam : public UiSeam {
  public:
    struct Shown {
        QString text;
        QMessageBox::Icon icon;
    };
    // Taken from the front, one per message box; once the queue is empty every box gets Ok.
    std::deque<QMessageBox::StandardButton> answers; // default: Ok
    std::vector<Shown> messages;
    // One path per file dialog; an empty queue returns an empty string, which callers see as a
    // cancelled dialog.
    std::deque<QString> files; // default: cancelled
    // Used in the order dialogs are executed; each returns the code exec() would have returned.
    std::deque<std::function<int(QDialog&)>> dialogs;
    int unexpectedDialogs = 0;

    // A dialog answered by `fill`, then OK (accept() with its checks).
    template <class D> void onDialog(std::function<void(D&)> fill) {
        // A dialog of another type fails the test and counts as Rejected without calling fill.
        dialogs.push_back([fill](QDialog& d) {
            auto* typed = dynamic_cast<D*>(&d);
            if (!typed) {
                ADD_FAILURE() << "another dialog came: " << d.windowTitle().toStdString();
                return int(QDialog::Rejected);
            }
            // Preset to Rejected so a fill that neither accepts nor rejects leaves the dialog
            // cancelled; accept() or reject() inside fill overwrite it.
            d.setResult(QDialog::Rejected);
            fill(*typed);
            return d.result();
        });
    }
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const Shown& s : messages)
            out.push_back(s.text.toStdString());
        return out;
    }

  protected:
    QMessageBox::StandardButton doMessage(QWidget*, const QString& text, QMessageBox::Icon icon,
                                          QMessageBox::StandardButtons) override {
        messages.push_back({text, icon});
        if (answers.empty()) return QMessageBox::Ok;
        auto a = answers.front();
        answers.pop_front();
        return a;
    }
    QString doFile(QWidget*, const FileDialogSetup&, bool) override {
        if (files.empty()) return {};
        QString f = files.front();
        files.pop_front();
        return f;
    }
    int doExec(QDialog& d) override {
        if (dialogs.empty()) {
            ++unexpectedDialogs;
            ADD_FAILURE() << "unexpected dialog: " << d.windowTitle().toStdString();
            return QDialog::Rejected;
        }
        // The answer is taken off the queue before it runs, so a dialog it opens in turn (as the
        // server sheet opening the ping dialog) gets the next entry instead of this one again.
        auto answer = std::move(dialogs.front());
        dialogs.pop_front();
        return answer(d);
    }
};

class WindowFixture : public DocumentFixture {
  protected:
    void SetUp() override {
        // The seam is installed before the window is built, so every box the window raises, even
        // while it is being constructed, goes through it.
        UiSeam::set(&seam_);
        prefs_ = dir_ / "prefs/orvanta/wrdprefs.ini";
        win_ = std::make_unique<CMainFrame>(*doc_, PageContext{dir_.path(), prefs_});
        win_->refreshTimer().stop(); // ticks come from the test
        win_->show();
        QCoreApplication::processEvents();
    }
    void TearDown() override {
        // An answer still queued means a dialog the test expected never opened.
        EXPECT_TRUE(seam_.dialogs.empty()) << "dialogs left unanswered";
        win_.reset();
        // Removed only after the window is destroyed, so the window never runs without the seam.
        UiSeam::set(nullptr);
    }

    // The row of a node in the list, or -1.
    int RowOf(int32_t id) {
        for (int r = 0; r < win_->items().rowCount(); ++r)
            if (win_->items().node(r) && win_->items().node(r)->id == id) return r;
        return -1;
    }
    QString Cell(int32_t id, int column) {
        return win_->items()
            .data(win_->items().index(RowOf(id), column), Qt::DisplayRole)
            .toString();
    }
    void SelectRows(std::initializer_list<int32_t> ids) {
        auto* sel = win_->list()->selectionModel();
        sel->clearSelection();
        for (int32_t id : ids)
            sel->select(win_->items().index(RowOf(id), 0),
                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
        // Delete acts on the folder when the tree pane is active, as the folder tests set it, so
        // the list is made active for these rows to be the target.
        win_->setActivePane(Pane::List);
    }
    void OpenFolder(int32_t id) {
        win_->setCurrentFolder(Node(id));
        QCoreApplication::processEvents();
    }

    TestSeam seam_;
    std::string prefs_;
    std::unique_ptr<CMainFrame> win_;
};

} // namespace wdl::console::test
