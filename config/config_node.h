// One node of the item tree: a folder or a monitored item. The configuration
// part mirrors the node's section of the tree file key for key; the links
// chain the tree (first child, next sibling); the run-time part is what the
// service keeps beside the configuration and never writes to the tree file.
//
// A node owns its first child and its next sibling, so releasing the Root
// frees the whole tree. Copying a node copies its id, configuration, link ids
// and run-time state but never the loaded links: a copy is the self-contained
// unit the service threads hand to each other.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace wdl {

inline constexpr size_t kTextWidth = 384;        // item texts
inline constexpr size_t kRecipientsWidth = 1023; // recipient lists
inline constexpr size_t kTemplateWidth = 2048;   // message templates
inline constexpr size_t kCheckScratchSize = 512;

inline constexpr int32_t kRootId = 1;
inline constexpr int32_t kDefaultItemId = 2;

// E-mail, network message or SMS notification for one event.
struct NotifyGroup {
    int32_t Enabled = 0;
    int32_t DefaultList = 0;     // include the global default recipients
    std::string LocalRecipients; // at most kRecipientsWidth
};

struct PagerGroup {
    int32_t Enabled = 0;
    std::string Number;
};

struct RunGroup {
    int32_t Enabled = 0;
    std::string ProgramName;
};

// What the service keeps per node between results; copied over by id when the
// tree is reloaded.
struct NodeRunState {
    int32_t status = 0;        // ItemStatus
    int32_t busy = 0;          // a check of the item is under way
    std::string resultText;    // at most kTextWidth
    std::string explanation;   // at most kTextWidth
    int64_t resultTime = 0;    // when the last result was taken
    int64_t lastCheckTime = 0; // end of the last completed check; 0 = due at once
    int32_t reported = 0;      // the first final result has been reported
    std::array<unsigned char, kCheckScratchSize> checkScratch{}; // private to a check thread
    int64_t downSince = 0;      // start of the current failure, 0 when not failed
    int32_t outcomeCode = 0;    // raw ItemStatus a check thread wrote into its copy
    std::string outcomeText;    // at most kTextWidth
    int32_t previousStatus = 0; // status after the previous result
    int32_t errorCount = 0;     // consecutive errors counted towards Errors2Failure
};

// The configuration keys of a node section, in key-table order.
struct NodeConfig {
    int64_t CfgTime = 0;
    std::string DisplayName;
    int32_t Interval = 0;
    int32_t Errors2Failure = 0;
    int32_t OnHold = 0;
    int32_t Type = 0; // MonitorType; 1 folder, 0 none chosen
    int32_t ParamIsLogin = 0;
    std::string ParamLogin;
    std::string ParamPassword; // always the clear password in memory
    std::string ParamServer;
    std::string ParamByteCodes;
    std::array<std::string, 7> Param; // Param1 .. Param7
    NotifyGroup NotifyMailOffline;
    NotifyGroup NotifyMailOnline;
    NotifyGroup NotifyNetworkOffline;
    NotifyGroup NotifyNetworkOnline;
    NotifyGroup NotifySmsOffline;
    NotifyGroup NotifySmsOnline;
    PagerGroup NotifyPagerOffline;
    PagerGroup NotifyPagerOnline;
    RunGroup RunExeOffline;
    RunGroup RunVbsOffline;
    RunGroup RunExeOnline;
    RunGroup RunVbsOnline;
    int32_t RebootOnFailure = 0;
    int32_t RestartServiceOnFailure = 0;
    std::string RestartThisComputer;
    std::string RestartThisService;
};

struct ConfigNode : NodeConfig {
    ConfigNode() = default;
    explicit ConfigNode(int32_t nodeId) : id(nodeId) {}
    ConfigNode(const ConfigNode& other);
    ConfigNode& operator=(const ConfigNode& other);
    ConfigNode(ConfigNode&&) noexcept = default;
    ConfigNode& operator=(ConfigNode&&) noexcept = default;
    // Frees the children and following siblings without recursion, so a chain
    // of any length cannot exhaust the stack.
    ~ConfigNode();

    int32_t id = 0;

    // Links: the ids as stored (`Next`, `Child`) and the loaded nodes.
    int32_t nextId = 0;
    std::unique_ptr<ConfigNode> next;
    int32_t childId = 0;
    std::unique_ptr<ConfigNode> child;

    NodeRunState run;

    bool isFolder() const { return Type == 1; }
    // Only nodes with a monitor type above 1 are ever checked.
    bool isItem() const { return Type > 1; }

    // Copies every configuration key (not the id, links or run-time state).
    void copyConfigFrom(const NodeConfig& other) { static_cast<NodeConfig&>(*this) = other; }
};

} // namespace wdl
