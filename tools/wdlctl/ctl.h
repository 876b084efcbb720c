// What every wdlctl command shares: the options of the command line, the
// store it works on, the tree it resolves names in, and the one way a
// command fails ("wdlctl: what: why", exit 1; bad usage exit 2).
#pragma once

#include "config/config_node.h"
#include "config/config_store.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

namespace wdl::ctl {

using Json = nlohmann::ordered_json;

enum Exit { ExitDone = 0, ExitFailed = 1, ExitUsage = 2 };

// Thrown by a command; main prints it and exits with its code.
struct CtlError : std::runtime_error {
    CtlError(int code, const std::string& text) : std::runtime_error(text), exitCode(code) {}
    int exitCode;
};
[[noreturn]] void Fail(const std::string& what, const std::string& why);
[[noreturn]] void BadUsage(const std::string& text);

struct Options {
    std::string root;  // --root, else the service's registry key
    bool json = false; // --json
    bool passwordStdin = false;
    bool proxyPasswordStdin = false;
    bool recursive = false;        // rm
    bool all = false;              // check
    bool exitCode = false;         // status
    bool follow = false;           // log
    long count = -1;               // log -n
    std::string folder;            // add
    std::string server;            // add
    std::string interval;          // add
    std::string errors;            // add
    std::string from, to;          // history
    std::vector<std::string> args; // the command and its operands
};

// The store and the tree a command works on. Writers hold the tool's own
// lock for the whole read-modify-write, so two wdlctl processes changing the
// same item one after the other each see the other's change.
class Session {
  public:
    Session(const Options& options, bool writer);
    ~Session();
    ConfigStore& store() { return *store_; }
    ConfigNode& root() { return *tree_; }
    const Options& options() const { return options_; }

    // An item or folder by id ("1234") or by path ("Web/Intranet"; "/" or
    // "" is the Root). Fails naming it when it is unknown or ambiguous.
    ConfigNode& Resolve(const std::string& name);
    // The path of a node below the Root ("Web/Intranet").
    std::string PathOf(const ConfigNode& node);
    // The folder of a node, or null for the Root.
    ConfigNode* FolderOf(const ConfigNode& node);

    // Writes a node section; then a new stamp when `stamp`.
    void Write(const ConfigNode& node, bool stamp);
    void Stamp();

  private:
    const Options& options_;
    std::unique_ptr<ConfigStore> store_;
    std::unique_ptr<ConfigNode> tree_;
    struct Lock;
    std::unique_ptr<Lock> lock_;
    std::unordered_map<int32_t, ConfigNode*> folders_; // filled by FolderOf
};

// The names `add` takes and the monitor types they stand for.
struct TypeName {
    const char* name;
    int32_t type;
};
const std::vector<TypeName>& TypeNames();
// 0 when the name is not one of them.
int32_t TypeByName(const std::string& name);
// "ping" for 10; the display name for a code without a short name.
std::string ShortTypeName(int32_t type);

// Checks one KEY=VALUE of an item the way the console's pages do and sets
// it on `node`; fails naming the key when it is unknown, not settable, out
// of range or more than one line. The password is never taken here.
void SetItemKey(ConfigNode& node, const std::string& key, const std::string& value);
// The checks that span keys (the display name, the ping bounds), run after
// every key of one command is set.
void CheckItem(const ConfigNode& node);
// "KEY=VALUE" split; fails for a word without '='.
std::pair<std::string, std::string> SplitAssignment(const std::string& word);
// One line read from standard input, without its line end.
std::string ReadPasswordLine();

// Local time "YYYY-MM-DD HH:MM:SS"; empty for 0.
std::string FormatTime(int64_t t);
void PrintJson(const Json& j);

// Commands. Each returns the exit code.
int CmdStatus(const Options& o);
int CmdTree(const Options& o);
int CmdShow(const Options& o);
int CmdLog(const Options& o);
int CmdHistory(const Options& o);
int CmdAdd(const Options& o);
int CmdSet(const Options& o);
int CmdMkdir(const Options& o);
int CmdMove(const Options& o);
int CmdRemove(const Options& o);
int CmdHold(const Options& o, bool hold);
int CmdCheck(const Options& o);
int CmdSettings(const Options& o);
int CmdExport(const Options& o);
int CmdImport(const Options& o);

} // namespace wdl::ctl
