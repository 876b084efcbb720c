// The console's main window: the tree and list panes over the activity log,
// the menus, toolbar, context menu and keys, the refresh timer with the
// liveness check, and the commands, which ask the user through the seam and
// let the document do the work.
#pragma once

#include "console/core/console_document.h"
#include "console/ui/dialogs.h"
#include "console/ui/models.h"
#include "console/ui/views.h"

#include <QMainWindow>
#include <QTimer>

#include <map>
#include <vector>

class QAction;
class QLabel;
class QMenu;

namespace wdl::console {

// Command ids of the menus, toolbar and keys.
enum CommandId {
    CmdAddServer = 32781,
    CmdAddFolder = 32782,
    CmdProperties = 32780,
    CmdDelete = 32779,
    CmdClear = 32788,
    CmdImport = 32786,
    CmdExport = 32785,
    CmdExit = 57665,
    CmdCut = 57635,
    CmdCopy = 57634,
    CmdPaste = 57637,
    CmdSelectAll = 57642,
    CmdCapture = 32800,
    CmdReportDetails = 32819,
    CmdReportSummary = 32820,
    CmdNotificationSetup = 32772,
    CmdOptions = 32778,
    CmdMonitorNow = 32809,
    CmdMonitorAll = 32810,
    CmdHold = 32804,
    CmdHelp = 32795,
    CmdSupport = 32797,
    CmdAbout = 57664,
};

inline constexpr int kRefreshMs = 3000;

class CMainFrame : public QMainWindow {
    Q_OBJECT
  public:
    CMainFrame(ConsoleDocument& doc, PageContext ctx);
    ~CMainFrame() override;

    QAction* action(int id) const;
    CViewTree* tree() const { return tree_; }
    CViewList* list() const { return list_; }
    CViewLog* log() const { return log_; }
    FolderModel& folders() { return folders_; }
    ItemListModel& items() { return items_; }
    ConfigNode* currentFolder() const { return currentFolder_; }
    void setCurrentFolder(ConfigNode* folder);
    Pane activePane() const { return activePane_; }
    void setActivePane(Pane pane) { activePane_ = pane; }
    std::vector<ConfigNode*> selectedNodes() const;
    QString liveText() const;
    QTimer& refreshTimer() { return timer_; }

    // The refresh tick (the timer, or a requested refresh).
    void tick();
    // One queued tick, however often it is asked for before it runs.
    void requestRefresh();
    // Empties and refills both panes from the Root, which becomes current.
    void rebuildViews();
    void handleDrop(const DropRequest& drop);

    // Commands.
    void addServer();
    void addFolder();
    void properties();
    void deleteEntries();
    void clearConfiguration();
    void importConfiguration();
    void exportConfiguration();
    void selectAll();
    void toggleCapture();
    void monitorNow();
    void monitorAll();
    void hold();
    void help();
    void onlineSupport();
    void about();
    void openLinkOrTell(const QString& target);
    void reportDetails();
    void reportSummary();
    void options();
    void notificationSetup();

  private:
    QAction* makeAction(int id, const QString& text, const QString& prompt, const QIcon& icon = {});
    void buildMenus();
    void buildPanes();
    void updateHoldCheck();
    void showContextMenu(QWidget* pane, const QPoint& at);
    bool modalOpen() const;

    ConsoleDocument& doc_;
    PageContext ctx_;
    FolderModel folders_;
    ItemListModel items_;
    CViewTree* tree_ = nullptr;
    CViewList* list_ = nullptr;
    CViewLog* log_ = nullptr;
    QLabel* live_ = nullptr;
    QTimer timer_;
    ConfigNode* currentFolder_ = nullptr;
    Pane activePane_ = Pane::None;
    bool refreshQueued_ = false;
    std::map<int, QAction*> actions_;
    QMenu* context_ = nullptr;
};

} // namespace wdl::console
