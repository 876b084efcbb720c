// The console's state without any widget: the store on the installation
// root, the item tree in memory, the capture flag, the liveness counter, and
// every command that changes the tree or asks the service for something.
// The main window only asks questions and shows the answers; everything that
// reaches a file happens here, so the tests drive it without a screen.
//
// Nodes taken out of the tree (deleted or moved rows) are kept until the
// next reload, so no row or tree item of a view ever points at freed memory.
#pragma once

#include "config/config_node.h"
#include "config/config_store.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace wdl::console {

inline constexpr int kStartProbes = 30;
inline constexpr uint32_t kProbePauseMs = 900;
inline constexpr int kGraceTicks = 9;

enum class TickResult {
    Grace,        // inside the grace period: nothing done
    Refreshed,    // results read; refresh the panes
    Reloaded,     // another writer changed the tree: rebuild the views, then refresh
    GraceStarted, // the marker is gone: the next nine ticks do nothing
    Broken,       // the marker stayed away: tell the user and close
};

enum class FolderDrop { Moved, Nothing, IntoOwnSubfolder };

// Messages of the commands, as the user reads them.
inline constexpr const char* kNoAccess = "Unable to access configuration files";
inline constexpr const char* kConnectionBroken =
    "Connection to the Orvanta Wardline service is broken. The application will quit now.";
inline constexpr const char* kRootNotDeletable = "Root Folder cannot be deleted";
inline constexpr const char* kSubfolderRefused =
    "Cannot move: The destination folder is a subfolder of the source folder";
inline constexpr const char* kNoServerProperties = "Unable to retrieve server properties";

class ConsoleDocument {
  public:
    // Start-up: probes the root up to 30 times, 900 ms apart (through
    // wdl::Clock), opens the store, writes the access marker and loads the
    // tree. Null when the root stays out of reach.
    static std::unique_ptr<ConsoleDocument> Open();
    // The same on a store already open (tests, benchmarks).
    explicit ConsoleDocument(std::unique_ptr<ConfigStore> store);

    ConfigStore& store() { return *store_; }
    ConfigNode& root() { return *root_; }
    bool capture() const { return capture_; }
    void setCapture(bool on) { capture_ = on; }
    int32_t liveness() const { return liveness_; }
    // Called before the tree is freed (reload, Clear, Import): the views
    // drop every pointer into it.
    std::function<void()> aboutToReload;

    // One refresh tick up to the panes: liveness, stamp and results. On
    // Reloaded the old tree is already gone (aboutToReload ran first).
    TickResult Tick();
    // Reads the result file once and sets every node's run-time part.
    void ApplyResults();
    // Frees the tree (and the nodes kept since the last reload) and loads it
    // again.
    void Reload();

    // Add Server: a new item with every key from the default item; the sheet
    // edits it, then Commit links and saves it (`CfgTime` = now).
    std::unique_ptr<ConfigNode> NewServer();
    ConfigNode* CommitServer(ConfigNode& folder, std::unique_ptr<ConfigNode> node);
    // Add Folder: a folder "New Folder"; Commit names, links and saves it.
    std::unique_ptr<ConfigNode> NewFolder();
    ConfigNode* CommitFolder(ConfigNode& parent, std::unique_ptr<ConfigNode> node,
                             const std::string& name);
    // Saves one node and the stamp (Properties; `stampCfgTime` for items).
    bool SaveNode(ConfigNode& node, bool stampCfgTime);

    // Delete in the tree: the folder and everything below it. False for the
    // Root (refused) or when the folder is not in the tree.
    bool DeleteFolder(ConfigNode& folder);
    // Delete in the list: every node given, one rewrite of the tree file.
    bool DeleteItems(const std::vector<ConfigNode*>& nodes);

    static bool AllHeld(const std::vector<ConfigNode*>& nodes);
    // Holds every node when not all are held, else releases them all; one
    // rewrite of the tree file, the stamp, one write of the requests.
    bool ToggleHold(const std::vector<ConfigNode*>& nodes);
    bool MonitorNow(const std::vector<ConfigNode*>& nodes);
    // Every node without children (empty folders too).
    bool MonitorAll();

    FolderDrop DropFolder(int32_t draggedId, int32_t targetId);
    // Moves the nodes into `target` (rows already there stay), one rewrite.
    bool DropItems(const std::vector<ConfigNode*>& nodes, ConfigNode& target);

    bool Clear();
    // The file must be a regular file of at most 1 GiB; the tree is reloaded.
    bool Import(const std::string& path);
    bool Export(const std::string& path) const;
    std::string SavedConfigurationsDir() const;

  private:
    void Keep(std::unique_ptr<ConfigNode> node);

    std::unique_ptr<ConfigStore> store_;
    std::unique_ptr<ConfigNode> root_;
    std::vector<std::unique_ptr<ConfigNode>> unlinked_;
    bool capture_ = true;
    int32_t liveness_ = 0;
};

// Typed or pasted text on its way into a node: one line, at most 384 bytes.
std::string CleanText(const std::string& text);

} // namespace wdl::console
