/*
 * Builds the console's main window: a folder tree and the current folder's item list above an
 * activity log, plus menus, a toolbar, a shared context menu and a status label. The models
 * folders_ and items_ are fed from ConsoleDocument; a new current folder in the tree refills
 * items_. A timer calls tick, which asks doc_.Tick() whether the data was refreshed, reloaded or
 * the connection broke. Before a reload the document calls aboutToReload, so the window drops its
 * node pointers, and rebuildViews then repopulates everything from the new root. Ticks are skipped
 * while any dialog, popup or drag is open.
 */
#include "console/ui/main_window.h"

#include "console/ui/action_pages.h"
#include "console/ui/pictures.h"
#include "console/ui/ui_seam.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QTreeWidget>

#include <set>

namespace wdl::console {

CMainFrame::CMainFrame(ConsoleDocument& doc, PageContext ctx) : doc_(doc), ctx_(std::move(ctx)) {
    setWindowTitle(QStringLiteral("Orvanta Wardline"));
    setWindowIcon(Picture(1));
    RegisterActionPages();
    // Every pointer into the old tree is cleared before the document reloads, so no model keeps a
    // freed node until rebuildViews runs.
    doc_.aboutToReload = [this] {
        currentFolder_ = nullptr;
        items_.clear();
        folders_.setRoot(nullptr);
    };
    buildPanes();
    buildMenus();
    folders_.onDrop = [this](const DropRequest& d) { handleDrop(d); };
    // log_ exists only once buildPanes has run.
    log_->open(doc_.store());
    // Fills both models and makes the root folder current.
    rebuildViews();
    connect(&timer_, &QTimer::timeout, this, &CMainFrame::tick);
    // liveText uses the same kRefreshMs period to turn the liveness count into seconds.
    timer_.start(kRefreshMs);
}

CMainFrame::~CMainFrame() {
    // Cleared so a later reload never calls into a destroyed window.
    doc_.aboutToReload = nullptr;
}

// ---- panes ----

void CMainFrame::buildPanes() {
    tree_ = new CViewTree(&folders_, this);
    list_ = new CViewList(&items_, this);
    log_ = new CViewLog(this);
    auto* outer = new QSplitter(Qt::Vertical);
    outer->addWidget(new CViewSplitter(tree_, list_));
    outer->addWidget(log_);
    // The tree and list area gets 3 shares of spare height to the log's 2, starting at 600:400.
    outer->setStretchFactor(0, 3);
    outer->setStretchFactor(1, 2);
    outer->setSizes({600, 400});
    setCentralWidget(outer);

    // Focus records the active pane. Double-click and the context menus set activePane_
    // themselves, because they can act before the focus arrives.
    connect(tree_, &PaneView::focused, this, &CMainFrame::setActivePane);
    connect(list_, &PaneView::focused, this, &CMainFrame::setActivePane);
    connect(list_->header(), &QHeaderView::sectionClicked, this,
            [this](int column) { items_.sortBy(column); });
    connect(list_, &QTreeView::doubleClicked, this, [this] {
        activePane_ = Pane::List;
        properties();
    });
    // A right-click on an item makes it current first, so the menu acts on that folder; empty
    // space keeps the current folder.
    connect(tree_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const QModelIndex i = tree_->indexAt(at);
        if (i.isValid()) tree_->setCurrentIndex(i);
        activePane_ = Pane::Tree;
        showContextMenu(tree_->viewport(), at);
    });
    connect(list_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        activePane_ = Pane::List;
        showContextMenu(list_->viewport(), at);
    });
    // Every change of list selection brings the Hold check up to date.
    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &CMainFrame::updateHoldCheck);
    // A new current folder in the tree lists its items.
    connect(tree_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& now) {
                ConfigNode* f = folders_.node(now);
                // Null or unchanged folders are ignored, which also absorbs the report that
                // setCurrentFolder's own setCurrentIndex sends.
                if (!f || f == currentFolder_) return;
                currentFolder_ = f;
                items_.fill(f);
                requestRefresh();
            });
}

void CMainFrame::setCurrentFolder(ConfigNode* folder) {
    const QModelIndex i = folders_.indexOf(folder);
    // A folder that isn't in the model is ignored.
    if (!i.isValid()) return;
    tree_->setCurrentIndex(i);
    // setCurrentIndex reports through currentChanged; make sure even when it
    // was current already.
    if (currentFolder_ != folder) {
        currentFolder_ = folder;
        items_.fill(folder);
        requestRefresh();
    }
}

void CMainFrame::rebuildViews() {
    // The wait cursor covers only the model rebuild; the refresh afterwards is queued and runs
    // later.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Node pointers are dropped before setRoot, so no model refers to the old tree while it is
    // replaced.
    currentFolder_ = nullptr;
    items_.clear();
    folders_.setRoot(&doc_.root());
    const QModelIndex root = folders_.indexOf(&doc_.root());
    tree_->expand(root);
    setCurrentFolder(&doc_.root());
    QApplication::restoreOverrideCursor();
    requestRefresh();
}

std::vector<ConfigNode*> CMainFrame::selectedNodes() const {
    // A set sorts the rows and removes duplicates, so nodes come out in row order whatever the
    // selection order; rows with a null node are skipped.
    std::set<int> rows;
    for (const QModelIndex& i : list_->selectionModel()->selectedRows())
        rows.insert(i.row());
    std::vector<ConfigNode*> nodes;
    for (int r : rows)
        if (ConfigNode* n = items_.node(r)) nodes.push_back(n);
    return nodes;
}

// ---- menus, toolbar, keys ----

QAction* CMainFrame::makeAction(int id, const QString& text, const QString& prompt,
                                const QIcon& icon) {
    auto* a = new QAction(icon, text, this);
    if (!prompt.isEmpty()) {
        // prompt is "status\ntooltip": "Add New Server\nAdd Server" gives status "Add New Server"
        // and tooltip "Add Server". Without a newline, left(-1) puts the whole text in both.
        const qsizetype nl = prompt.indexOf(QLatin1Char('\n'));
        a->setStatusTip(prompt.left(nl));
        a->setToolTip(nl < 0 ? prompt : prompt.mid(nl + 1));
    }
    // The id is kept both as data and in actions_; a repeated id replaces the map entry, but both
    // QActions stay children of the window.
    a->setData(id);
    actions_[id] = a;
    return a;
}

QAction* CMainFrame::action(int id) const {
    auto it = actions_.find(id);
    // Null for an id that was never made.
    return it == actions_.end() ? nullptr : it->second;
}

void CMainFrame::buildMenus() {
    QStyle* st = style();
    // Connects triggered to a member slot and returns the action so it can be used in the same
    // expression.
    auto bind = [this](QAction* a, void (CMainFrame::*slot)()) {
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    QAction* addServer = bind(
        makeAction(CmdAddServer, tr("&Server..."), tr("Add New Server\nAdd Server"), Picture(4)),
        &CMainFrame::addServer);
    addServer->setShortcut(Qt::Key_Insert);
    QAction* addFolder =
        bind(makeAction(CmdAddFolder, tr("&Folder"), tr("Add New Folder\nAdd Folder"), Picture(2)),
             &CMainFrame::addFolder);
    // An empty prompt sets neither a status tip nor a tooltip.
    QAction* props =
        bind(makeAction(CmdProperties, tr("&Properties..."), {}), &CMainFrame::properties);
    QAction* del = bind(makeAction(CmdDelete, tr("&Delete"), tr("Delete\nDelete"),
                                   st->standardIcon(QStyle::SP_TrashIcon)),
                        &CMainFrame::deleteEntries);
    del->setShortcut(Qt::Key_Delete);
    QAction* clear = bind(makeAction(CmdClear, tr("C&lear"),
                                     tr("Clear configuration database\nClear Configuration"),
                                     st->standardIcon(QStyle::SP_DialogResetButton)),
                          &CMainFrame::clearConfiguration);
    QAction* import = bind(makeAction(CmdImport, tr("&Import..."),
                                      tr("Import configuration database\nImport Configuration"),
                                      st->standardIcon(QStyle::SP_DialogOpenButton)),
                           &CMainFrame::importConfiguration);
    QAction* exportA = bind(makeAction(CmdExport, tr("&Export..."),
                                       tr("Export configuration database\nExport Configuration"),
                                       st->standardIcon(QStyle::SP_DialogSaveButton)),
                            &CMainFrame::exportConfiguration);
    QAction* exitA = makeAction(CmdExit, tr("E&xit"), tr("Quit the application\nExit"));
    connect(exitA, &QAction::triggered, this, &QWidget::close);

    QAction* cut = makeAction(CmdCut, tr("Cu&t"), tr("Cut the selection\nCut"),
                              QIcon::fromTheme(QStringLiteral("edit-cut")));
    cut->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::Key_X), QKeySequence(Qt::SHIFT | Qt::Key_Delete)});
    QAction* copy = makeAction(CmdCopy, tr("&Copy"), tr("Copy the selection\nCopy"),
                               QIcon::fromTheme(QStringLiteral("edit-copy")));
    copy->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::Key_C), QKeySequence(Qt::CTRL | Qt::Key_Insert)});
    QAction* paste = makeAction(CmdPaste, tr("&Paste"), tr("Insert Clipboard contents\nPaste"),
                                QIcon::fromTheme(QStringLiteral("edit-paste")));
    paste->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::Key_V), QKeySequence(Qt::SHIFT | Qt::Key_Insert)});
    // Cut, Copy and Paste are shown with shortcuts but stay disabled, and no slot is bound to
    // them.
    for (QAction* a : {cut, copy, paste})
        a->setEnabled(false);
    QAction* selectAllA = bind(
        makeAction(CmdSelectAll, tr("&Select All"), tr("Select the entire document\nSelect All")),
        &CMainFrame::selectAll);
    selectAllA->setShortcut(Qt::CTRL | Qt::Key_A);

    QAction* capture = bind(makeAction(CmdCapture, tr("&Capture Activity Log info"), {}),
                            &CMainFrame::toggleCapture);
    capture->setCheckable(true);
    // Starts from the document's capture flag.
    capture->setChecked(doc_.capture());
    QAction* details = makeAction(CmdReportDetails, tr("Availability - Details"),
                                  tr("Detailed availability report\nDetailed availability report"),
                                  st->standardIcon(QStyle::SP_FileDialogDetailedView));
    QAction* summary = makeAction(CmdReportSummary, tr("Availability - Summary"),
                                  tr("Availability summary report\nAvailability summary report"),
                                  st->standardIcon(QStyle::SP_FileDialogListView));
    QAction* notify = makeAction(CmdNotificationSetup, tr("&Notification Setup..."),
                                 tr("Notification Setup\nNotification Setup"),
                                 st->standardIcon(QStyle::SP_MessageBoxInformation));
    QAction* options = makeAction(CmdOptions, tr("&Options..."), tr("Options\nOptions"),
                                  st->standardIcon(QStyle::SP_FileDialogContentsView));
    bind(details, &CMainFrame::reportDetails);
    bind(summary, &CMainFrame::reportSummary);
    bind(notify, &CMainFrame::notificationSetup);
    bind(options, &CMainFrame::options);

    QAction* now = bind(makeAction(CmdMonitorNow, tr("M&onitor"),
                                   tr("Monitor selected server(s) now\nMonitor now"), Picture(6)),
                        &CMainFrame::monitorNow);
    QAction* all =
        bind(makeAction(CmdMonitorAll, tr("Mo&nitor All"),
                        tr("Monitor all servers now\nMonitor all servers now"), Picture(0)),
             &CMainFrame::monitorAll);
    QAction* holdA =
        bind(makeAction(CmdHold, tr("&Hold"), tr("Hold\nHold"), Picture(14)), &CMainFrame::hold);
    // Its check is set by updateHoldCheck from the selection, not kept from the last toggle.
    holdA->setCheckable(true);
    QAction* helpA = bind(makeAction(CmdHelp, tr("&Contents"), tr("Help file\nHelp"),
                                     st->standardIcon(QStyle::SP_DialogHelpButton)),
                          &CMainFrame::help);
    helpA->setShortcut(Qt::Key_F1);
    QAction* support =
        bind(makeAction(CmdSupport, tr("&Online Support"), {}), &CMainFrame::onlineSupport);
    QAction* aboutA = bind(makeAction(CmdAbout, tr("&About Orvanta Wardline..."),
                                      tr("Display program information\nAbout")),
                           &CMainFrame::about);
    // Every shortcut works anywhere in the window while it is active.
    for (auto& [id, a] : actions_)
        a->setShortcutContext(Qt::WindowShortcut);

    QMenu* file = menuBar()->addMenu(tr("&File"));
    QMenu* newMenu = file->addMenu(tr("&New"));
    newMenu->addAction(addServer);
    newMenu->addAction(addFolder);
    file->addAction(props);
    file->addAction(del);
    QMenu* config = file->addMenu(tr("&Configuration"));
    config->addAction(clear);
    config->addAction(import);
    config->addAction(exportA);
    file->addSeparator();
    file->addAction(exitA);
    QMenu* edit = menuBar()->addMenu(tr("&Edit"));
    edit->addActions({cut, copy, paste});
    edit->addSeparator();
    edit->addAction(selectAllA);

    QToolBar* bar = addToolBar(tr("Toolbar"));
    // The object name lets QMainWindow save and restore the toolbar state.
    bar->setObjectName(QStringLiteral("toolbar"));
    bar->setIconSize(QSize(20, 20));
    bar->addActions({addServer, addFolder, del});
    bar->addSeparator();
    bar->addActions({now, all, holdA});
    bar->addSeparator();
    bar->addActions({clear, import, exportA});
    bar->addSeparator();
    bar->addActions({cut, copy, paste});
    bar->addSeparator();
    bar->addActions({options, notify});
    bar->addSeparator();
    bar->addActions({details, summary});
    bar->addSeparator();
    bar->addAction(helpA);

    QMenu* view = menuBar()->addMenu(tr("&View"));
    QAction* toolbarToggle = bar->toggleViewAction();
    toolbarToggle->setText(tr("&Toolbar"));
    view->addAction(toolbarToggle);
    QAction* statusToggle = view->addAction(tr("&Status Bar"));
    statusToggle->setCheckable(true);
    statusToggle->setChecked(true);
    // The status bar's visibility follows the check, which starts on.
    connect(statusToggle, &QAction::toggled, statusBar(), &QWidget::setVisible);
    view->addAction(capture);
    QMenu* reports = view->addMenu(tr("Reports"));
    reports->addActions({details, summary});
    QMenu* tools = menuBar()->addMenu(tr("&Tools"));
    tools->addActions({notify, options});
    QMenu* monitor = menuBar()->addMenu(tr("Monitor"));
    monitor->addActions({now, all, holdA});
    // The Hold check is recomputed each time the Monitor menu opens.
    connect(monitor, &QMenu::aboutToShow, this, &CMainFrame::updateHoldCheck);
    QMenu* helpMenu = menuBar()->addMenu(tr("&Help"));
    helpMenu->addActions({helpA, support});
    helpMenu->addSeparator();
    helpMenu->addAction(aboutA);

    // The context menu of both panes, with its own texts.
    context_ = new QMenu(this);
    QMenu* ctxNew = context_->addMenu(tr("&New"));
    connect(ctxNew->addAction(tr("&Server...")), &QAction::triggered, this, &CMainFrame::addServer);
    connect(ctxNew->addAction(tr("&Folder...")), &QAction::triggered, this, &CMainFrame::addFolder);
    connect(context_->addAction(tr("&Delete")), &QAction::triggered, this,
            &CMainFrame::deleteEntries);
    context_->addSeparator();
    connect(context_->addAction(tr("Monitor Now")), &QAction::triggered, this,
            &CMainFrame::monitorNow);
    QAction* ctxHold = context_->addAction(tr("&Hold"));
    ctxHold->setCheckable(true);
    // Not in actions_; the name is how updateHoldCheck finds it.
    ctxHold->setObjectName(QStringLiteral("contextHold"));
    connect(ctxHold, &QAction::triggered, this, &CMainFrame::hold);
    context_->addSeparator();
    connect(context_->addAction(tr("&Properties")), &QAction::triggered, this,
            &CMainFrame::properties);

    live_ = new QLabel(this);
    statusBar()->addPermanentWidget(live_);
    statusBar()->showMessage(tr("Ready"));
    live_->setText(liveText());
}

void CMainFrame::showContextMenu(QWidget* pane, const QPoint& at) {
    // Refreshed before the menu opens, since the selection or the active pane may have changed.
    updateHoldCheck();
    context_->exec(pane->mapToGlobal(at));
}

void CMainFrame::updateHoldCheck() {
    const bool held = ConsoleDocument::AllHeld(selectedNodes());
    if (QAction* a = action(CmdHold)) a->setChecked(held);
    // The context Hold shows checked only for the list pane, so the tree's menu never shows it
    // checked.
    if (auto* a = context_ ? context_->findChild<QAction*>(QStringLiteral("contextHold")) : nullptr)
        a->setChecked(held && activePane_ == Pane::List);
}

QString CMainFrame::liveText() const {
    const int32_t n = doc_.liveness();
    // Zero means connected; otherwise n is read as refresh periods, converted to whole seconds by
    // integer division.
    if (n == 0) return tr("Connected");
    return tr("No access for %1 s").arg(n * kRefreshMs / 1000);
}

// ---- the tick ----

bool CMainFrame::modalOpen() const {
    // Any UiSeam modal, Qt popup or modal widget, or a pane drag counts as open.
    return UiSeam::get().modalOpen() || QApplication::activePopupWidget() != nullptr ||
           QApplication::activeModalWidget() != nullptr || PaneView::Dragging();
}

void CMainFrame::requestRefresh() {
    // Requests made before the event loop runs again collapse into one tick.
    if (refreshQueued_) return;
    refreshQueued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before tick, so a refresh requested during the tick queues a new one.
            refreshQueued_ = false;
            tick();
        },
        Qt::QueuedConnection);
}

void CMainFrame::tick() {
    // A reload under an open dialog would free the node it edits.
    if (modalOpen()) return;
    switch (doc_.Tick()) {
    case TickResult::Reloaded:
        // A reload rebuilds the views, then also refreshes the items and log like a plain refresh.
        rebuildViews();
        [[fallthrough]];
    case TickResult::Refreshed:
        items_.refresh();
        // The log is refreshed only while capture is on.
        if (doc_.capture()) log_->refresh(doc_.store());
        break;
    case TickResult::Broken:
        live_->setText(liveText());
        // The timer stops first, so no further ticks run. The close is queued, so it happens after
        // the message returns and this slot unwinds.
        timer_.stop();
        UiSeam::get().message(this, QString::fromLatin1(kConnectionBroken), QMessageBox::Critical);
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        return;
    // Any other result only updates the status text below.
    default:
        break;
    }
    live_->setText(liveText());
}

} // namespace wdl::console
