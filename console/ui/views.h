// The three panes of the main window. The tree and the list report when
// they take the focus (the commands act on the pane that had it last) and
// mark the time a drag runs its own event loop; the log pane follows the
// service's activity-log ring.
#pragma once

#include "console/core/activity_log.h"
#include "console/ui/models.h"

#include <QSplitter>
#include <QTreeView>
#include <QTreeWidget>

namespace wdl {
struct ConfigStore;
}

namespace wdl::console {

class PaneView : public QTreeView {
    Q_OBJECT
  public:
    PaneView(Pane pane, QWidget* parent);
    static bool Dragging() { return dragging_; }
  signals:
    void focused(Pane pane);

  protected:
    void focusInEvent(QFocusEvent* event) override;
    void startDrag(Qt::DropActions actions) override;

  private:
    Pane pane_;
    static bool dragging_;
};

// The folders: a drop target, one folder dragged at a time.
class CViewTree : public PaneView {
    Q_OBJECT
  public:
    CViewTree(FolderModel* model, QWidget* parent);
};

// The items below the current folder: flat rows, several selected, dragged
// but never dropped on.
class CViewList : public PaneView {
    Q_OBJECT
  public:
    CViewList(ItemListModel* model, QWidget* parent);
};

// One column, "Activity Log", newest entry on top, at most ring-size rows.
class CViewLog : public QTreeWidget {
    Q_OBJECT
  public:
    explicit CViewLog(QWidget* parent);
    // Reads the ring size and finds where to start.
    void open(ConfigStore& store);
    // Capture switched on again: the start is searched anew.
    void restart(ConfigStore& store);
    // The entries written since the last look go on top; the oldest rows
    // beyond the ring size go.
    void refresh(ConfigStore& store);

  private:
    ActivityLogReader reader_;
};

// The upper row: tree and list side by side, the tree a quarter wide.
class CViewSplitter : public QSplitter {
    Q_OBJECT
  public:
    CViewSplitter(QWidget* tree, QWidget* list, QWidget* parent = nullptr);
};

} // namespace wdl::console
