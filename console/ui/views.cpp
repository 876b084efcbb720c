/*
 * Sets up the console's views. The folder tree and the item list are both PaneViews, which report
 * when they get focus and share one flag raised while a drag runs. The activity log takes new rows
 * from its reader on each refresh, puts them on top and drops the oldest beyond the reader's ring
 * size. The splitter holds the tree and the list.
 */
#include "console/ui/views.h"

#include "console/core/list_rows.h"

#include <QHeaderView>

#include <algorithm>

namespace wdl::console {

namespace {

constexpr int kLogMinWidth = 1200;

} // namespace

// One static flag shared by every pane; it is true only while a startDrag call is running.
bool PaneView::dragging_ = false;

PaneView::PaneView(Pane pane, QWidget* parent) : QTreeView(parent), pane_(pane) {
    setContextMenuPolicy(Qt::CustomContextMenu);
    // Drops are moves unless another action is chosen.
    setDefaultDropAction(Qt::MoveAction);
}

void PaneView::focusInEvent(QFocusEvent* event) {
    // Sent before the base handling, with pane_ telling which pane got focus.
    emit focused(pane_);
    QTreeView::focusInEvent(event);
}

void PaneView::startDrag(Qt::DropActions actions) {
    // QDrag::exec runs an event loop of its own: the tick must stay out.
    dragging_ = true;
    // Returns only when the drag has ended, so the flag covers the drag's whole event loop.
    QTreeView::startDrag(actions);
    dragging_ = false;
}

CViewTree::CViewTree(FolderModel* model, QWidget* parent) : PaneView(Pane::Tree, parent) {
    setModel(model);
    setHeaderHidden(true);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    // Overwrite mode makes a drop land on an item rather than in the gap between rows.
    setDragDropOverwriteMode(true); // onto a folder, never between two
}

CViewList::CViewList(ItemListModel* model, QWidget* parent) : PaneView(Pane::List, parent) {
    setModel(model);
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setItemsExpandable(false);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setDragEnabled(true);
    // The list is a drag source only and accepts no drops.
    setAcceptDrops(false);
    setDragDropMode(QAbstractItemView::DragOnly);
    header()->setSectionsMovable(true);
    header()->setSectionsClickable(true);
    header()->setSortIndicatorShown(false);
    // The described widths, but never narrower than a time or a state in
    // this platform's font.
    const QFontMetrics fm = fontMetrics();
    // The padding is two average character widths.
    const int pad = 2 * fm.averageCharWidth();
    for (int c = 0; c < kColumnCount; ++c) {
        int width = ColumnWidth(c);
        if (c == ColUpdate)
            width = std::max(width, fm.horizontalAdvance(QStringLiteral("00:00:00 PM")) + pad);
        if (c == ColResult)
            width = std::max(width, fm.horizontalAdvance(QStringLiteral("Maintenance")) + pad);
        setColumnWidth(c, width);
    }
}

CViewLog::CViewLog(QWidget* parent) : QTreeWidget(parent) {
    setColumnCount(1);
    setHeaderLabels({QStringLiteral("Activity Log")});
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    header()->setSectionsMovable(true);
    // With stretching off, the single column keeps its 1200 width and scrolls sideways when the
    // view is narrower.
    header()->setStretchLastSection(false);
    setColumnWidth(0, kLogMinWidth);
}

void CViewLog::open(ConfigStore& store) {
    reader_.Open(store);
}

void CViewLog::restart(ConfigStore& store) {
    reader_.FindStart(store);
}

void CViewLog::refresh(ConfigStore& store) {
    const std::vector<std::string> rows = reader_.Refresh(store);
    for (const std::string& r : rows)
        insertTopLevelItem(0, new QTreeWidgetItem(QStringList{QString::fromStdString(r)}));
    // The oldest rows are removed from the bottom until the count fits the ring size; a negative
    // ring size counts as 0 and empties the log.
    while (topLevelItemCount() > std::max(reader_.ringSize(), 0))
        delete takeTopLevelItem(topLevelItemCount() - 1);
}

CViewSplitter::CViewSplitter(QWidget* tree, QWidget* list, QWidget* parent)
    : QSplitter(Qt::Horizontal, parent) {
    addWidget(tree);
    addWidget(list);
    // Spare width is shared 1 to 3 between the tree and the list; setSizes gives the starting
    // split.
    setStretchFactor(0, 1);
    setStretchFactor(1, 3);
    setSizes({250, 750});
}

} // namespace wdl::console
