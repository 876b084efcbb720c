// The commands of the menus, toolbar, context menu and keys, and the drops:
// each asks the user through the seam, lets the document do the work and
// brings the panes up to date.
#include "config/tree_ops.h"
#include "console/ui/main_window.h"
#include "console/ui/ui_seam.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>

namespace wdl::console {

namespace {

// A local conversion helper for this file's messages and dialog texts.
QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

} // namespace

void CMainFrame::addServer() {
    ConfigNode* folder = currentFolder_;
    if (!folder) {
        UiSeam::get().message(
            this, tr("Unable to create server entry. Reason: No parent folder selected"),
            QMessageBox::Warning);
        return;
    }
    // The new server is owned here and is not in any folder yet. If the sheet is not accepted, the
    // unique_ptr destroys it on return and nothing is added. CommitServer takes ownership and
    // places it under the folder.
    std::unique_ptr<ConfigNode> node = doc_.NewServer();
    if (!node) {
        UiSeam::get().message(this, tr("Unable to create new server entry"), QMessageBox::Warning);
        return;
    }
    ItemSheet sheet(this, tr("Add Server"), *node, ctx_);
    if (UiSeam::get().exec(sheet) != QDialog::Accepted) return;
    items_.add(doc_.CommitServer(*folder, std::move(node)));
}

void CMainFrame::addFolder() {
    ConfigNode* parent = currentFolder_;
    if (!parent) {
        UiSeam::get().message(
            this, tr("Unable to create folder entry. Reason: No parent folder selected"),
            QMessageBox::Warning);
        return;
    }
    std::unique_ptr<ConfigNode> node = doc_.NewFolder();
    // The dialog starts from the default name of the new folder. When CommitFolder fails, the
    // views are left as they were.
    FolderDialog dialog(this, tr("Add Folder"), Q(node->DisplayName));
    if (UiSeam::get().exec(dialog) != QDialog::Accepted) return;
    if (!doc_.CommitFolder(*parent, std::move(node), dialog.name().toStdString())) return;
    // Rebuilding the tree model collapses it, so the root is expanded and the parent is selected
    // and expanded again to show the new folder.
    folders_.setRoot(&doc_.root());
    tree_->expand(folders_.indexOf(&doc_.root()));
    const QModelIndex at = folders_.indexOf(parent);
    tree_->setCurrentIndex(at);
    tree_->expand(at);
}

void CMainFrame::properties() {
    // The active pane picks the target: in the tree, the current folder's name is edited; in the
    // list, exactly one selected server.
    if (activePane_ == Pane::Tree) {
        ConfigNode* folder = currentFolder_;
        if (!folder) return;
        FolderDialog dialog(this, tr("Folder Properties"), Q(folder->DisplayName));
        if (UiSeam::get().exec(dialog) != QDialog::Accepted) return;
        // The name is cleaned before it is stored.
        folder->DisplayName = CleanText(dialog.name().toStdString());
        doc_.SaveNode(*folder, false);
        rebuildViews();
        return;
    }
    if (activePane_ != Pane::List) return;
    const std::vector<ConfigNode*> nodes = selectedNodes();
    if (nodes.empty()) {
        UiSeam::get().message(this, tr("A server must be selected"), QMessageBox::Warning);
        return;
    }
    if (nodes.size() > 1) {
        UiSeam::get().message(this, tr("Please select one server"), QMessageBox::Warning);
        return;
    }
    ItemSheet sheet(this, tr("Server Properties"), *nodes.front(), ctx_);
    if (UiSeam::get().exec(sheet) != QDialog::Accepted) return;
    doc_.SaveNode(*nodes.front(), true);
}

void CMainFrame::deleteEntries() {
    UiSeam& ui = UiSeam::get();
    if (activePane_ == Pane::Tree) {
        ConfigNode* folder = currentFolder_;
        if (!folder) return;
        // The root folder cannot be deleted.
        if (folder->id == kRootId) {
            ui.message(this, QString::fromLatin1(kRootNotDeletable), QMessageBox::Critical);
            return;
        }
        const QString ask =
            tr("Are you sure you want to remove the folder '%1' and all its contents?")
                .arg(Q(folder->DisplayName));
        if (ui.message(this, ask, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No) !=
            QMessageBox::Yes)
            return;
        // The parent is looked up before DeleteFolder runs. currentFolder_ and the item list are
        // emptied first so that no pane keeps a pointer into the deleted subtree. Selection then
        // falls back to the root when no parent is found.
        ConfigNode* parent = FindParentFolder(doc_.root(), folder->id);
        currentFolder_ = nullptr;
        items_.clear();
        doc_.DeleteFolder(*folder);
        folders_.setRoot(&doc_.root());
        tree_->expand(folders_.indexOf(&doc_.root()));
        setCurrentFolder(parent ? parent : &doc_.root());
        return;
    }
    if (activePane_ != Pane::List) return;
    const std::vector<ConfigNode*> nodes = selectedNodes();
    if (nodes.empty()) return;
    if (ui.message(this, tr("Are you sure you want to delete the selected server(s)?"),
                   QMessageBox::Question, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    doc_.DeleteItems(nodes);
    // The list is refilled from the current folder after the servers are removed.
    items_.fill(currentFolder_);
}

void CMainFrame::clearConfiguration() {
    UiSeam& ui = UiSeam::get();
    const auto first =
        ui.message(this, tr("Do you want to export the configuration settings before clearing it?"),
                   QMessageBox::Question, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    // Cancel stops everything. Yes exports first, but a failed export only shows its own message,
    // and clearing still needs the second confirmation.
    if (first == QMessageBox::Cancel) return;
    if (first == QMessageBox::Yes) exportConfiguration();
    if (ui.message(this, tr("Are you sure you want to clear the configuration now?"),
                   QMessageBox::Question, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    doc_.Clear();
    rebuildViews();
}

namespace {

FileDialogSetup ConfigurationFiles(const QString& title, const std::string& dir) {
    // The fields are title, start directory, filter and default suffix, and both import and export
    // use them.
    return {title, QString::fromStdString(dir), QStringLiteral("Orvanta Wardline File (*.wdf)"),
            QStringLiteral("wdf")};
}

} // namespace

void CMainFrame::importConfiguration() {
    UiSeam& ui = UiSeam::get();
    const QString path = ui.openFile(
        this, ConfigurationFiles(tr("Import Configuration"), doc_.SavedConfigurationsDir()));
    if (path.isEmpty()) return;
    if (!doc_.Import(path.toStdString())) {
        ui.message(this, tr("Import failed"), QMessageBox::Critical);
        return;
    }
    rebuildViews();
    ui.message(this, tr("Configuration successfully imported"), QMessageBox::Information);
}

void CMainFrame::exportConfiguration() {
    UiSeam& ui = UiSeam::get();
    const QString path = ui.saveFile(
        this, ConfigurationFiles(tr("Export Configuration"), doc_.SavedConfigurationsDir()));
    if (path.isEmpty()) return;
    if (doc_.Export(path.toStdString()))
        ui.message(this, tr("Configuration successfully exported"), QMessageBox::Information);
    else
        ui.message(this, tr("Export failed"), QMessageBox::Critical);
}

void CMainFrame::selectAll() {
    list_->selectAll();
    list_->setFocus();
    activePane_ = Pane::List;
}

void CMainFrame::toggleCapture() {
    doc_.setCapture(!doc_.capture());
    if (QAction* a = action(CmdCapture)) a->setChecked(doc_.capture());
    // The log restarts on the document's store only when capture turns on.
    if (doc_.capture()) log_->restart(doc_.store());
}

void CMainFrame::monitorNow() {
    doc_.MonitorNow(selectedNodes());
}

void CMainFrame::monitorAll() {
    doc_.MonitorAll();
}

void CMainFrame::hold() {
    const std::vector<ConfigNode*> nodes = selectedNodes();
    if (nodes.empty()) return;
    doc_.ToggleHold(nodes);
    // Holding changes the item states, so the list and the hold command's check mark are
    // refreshed.
    items_.refresh();
    updateHoldCheck();
}

void CMainFrame::help() {
    const QString manual =
        QCoreApplication::applicationDirPath() + QStringLiteral("/help/manual.html");
    if (!QFileInfo::exists(manual)) {
        UiSeam::get().message(this, tr("Unable to open helpfile '%1'").arg(manual),
                              QMessageBox::Critical);
        return;
    }
    // OpenLink counts as successful only above 32, the same threshold that openLinkOrTell uses.
    if (OpenLink(manual) <= 32)
        UiSeam::get().message(this, tr("Unable to execute help command"), QMessageBox::Critical);
}

void CMainFrame::openLinkOrTell(const QString& target) {
    const int code = OpenLink(target);
    if (code > 32) return;
    QApplication::beep();
    UiSeam::get().message(this, HyperlinkFailure(code), QMessageBox::Warning);
}

void CMainFrame::onlineSupport() {
    openLinkOrTell(QString::fromLatin1(kSupportPage));
}

void CMainFrame::about() {
    AboutDialog dialog(this);
    UiSeam::get().exec(dialog);
}

// ---- drops ----

void CMainFrame::handleDrop(const DropRequest& drop) {
    ConfigNode* target = FindNode(&doc_.root(), drop.targetId);
    // A drop is ignored when its target is not found or it carries no ids.
    if (!target || drop.ids.empty()) return;
    if (drop.source == Pane::Tree) {
        // In a folder drop only the first id is used. Dropping a folder into its own subfolder
        // shows a refusal, and any other result except Moved is ignored without a message.
        const FolderDrop r = doc_.DropFolder(drop.ids.front(), drop.targetId);
        if (r == FolderDrop::IntoOwnSubfolder) {
            UiSeam::get().message(this, QString::fromLatin1(kSubfolderRefused),
                                  QMessageBox::Critical);
            return;
        }
        if (r != FolderDrop::Moved) return;
        // The current folder is remembered while the item list is emptied and the tree model
        // rebuilt. It is then selected again, or the root when there was none, with the drop
        // target expanded.
        ConfigNode* keep = currentFolder_;
        currentFolder_ = nullptr;
        items_.clear();
        folders_.setRoot(&doc_.root());
        tree_->expand(folders_.indexOf(&doc_.root()));
        tree_->expand(folders_.indexOf(target));
        setCurrentFolder(keep ? keep : &doc_.root());
        return;
    }
    std::vector<ConfigNode*> nodes;
    // Ids with no matching node are skipped, and the rest move into the target before the list is
    // refilled.
    for (int32_t id : drop.ids)
        if (ConfigNode* n = FindNode(&doc_.root(), id)) nodes.push_back(n);
    doc_.DropItems(nodes, *target);
    items_.fill(currentFolder_);
}

} // namespace wdl::console
