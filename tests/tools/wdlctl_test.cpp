// wdlctl on a temporary installation root: each row runs one command on the
// same starting tree and checks the exit code, what was printed, and the
// bytes of the tree and control files: the sections the row names may
// change (and must then hold the given lines), every other section must be
// byte for byte what it was, and a failing command writes nothing.
#include "config/config_store.h"
#include "config/control_file.h"
#include "config/globals.h"
#include "config/monitor_types.h"
#include "config/results_file.h"
#include "config/tree_file.h"
#include "config/tree_ops.h"
#include "tests/support/harness.h"
#include "tests/tools/ctl_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>

namespace wdl {
namespace {

namespace fs = std::filesystem;
using test::RunCtl;

// The starting tree: folder Web (100) holds Intranet (101) and Shop (102), folder Pings (103)
// holds Loop (104), and two root items are both named Twin (105, 106).
constexpr int32_t kWeb = 100, kIntranet = 101, kShop = 102, kPings = 103, kLoop = 104;
constexpr int32_t kTwinA = 105, kTwinB = 106;

// Section name -> its raw lines, from a file's bytes.
std::map<std::string, std::string> Sections(const std::string& bytes) {
    // A '[' line starts a section named by the text up to ']'; lines before any header go under
    // "". Each stored line gets "\n" added, so the '\r' of a CRLF file stays: "[5]\r\nA=1\r\n"
    // gives {"5": "A=1\r\n"}.
    std::map<std::string, std::string> out;
    std::istringstream in(bytes);
    std::string line, name = "";
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] == '[')
            name = line.substr(1, line.find(']') - 1);
        else
            out[name] += line + "\n";
    }
    return out;
}

// A node with the built-in defaults; a ping gets 1000 and 4 as its first two parameters, the
// second inside the 1 to 8 range that the Param2 row checks.
std::unique_ptr<ConfigNode> Node(int32_t id, const char* name, int32_t type,
                                 const char* server = "") {
    auto n = std::make_unique<ConfigNode>(id);
    SetBuiltInDefaults(*n);
    n->DisplayName = name;
    n->Type = type;
    n->ParamServer = server;
    if (type == MonitorIcmpPing) {
        n->Param[0] = "1000";
        n->Param[1] = "4";
    }
    return n;
}

class WdlctlTest : public ::testing::Test {
  protected:
    // CommandTable calls this again before each row, so every row starts from the same tree,
    // default item and results.
    void SetUp() override {
        root_ = dir_ / "root";
        for (const char* d : {"server/cfg", "server/res", "server/db", "server/ctrl"})
            fs::create_directories(root_ + "/" + d);
        store_ = OpenStoreAt(root_);
        ConfigNode root(kRootId);
        root.DisplayName = "Root";
        root.Type = MonitorFolder;
        auto web = Node(kWeb, "Web", MonitorFolder);
        auto intranet = Node(kIntranet, "Intranet", MonitorHttp, "127.0.0.1");
        // The stored password that show must print masked.
        intranet->ParamPassword = "s3cret";
        AppendChild(*web, std::move(intranet));
        AppendChild(*web, Node(kShop, "Shop", MonitorHttp, "127.0.0.1"));
        AppendChild(root, std::move(web));
        auto pings = Node(kPings, "Pings", MonitorFolder);
        AppendChild(*pings, Node(kLoop, "Loop", MonitorIcmpPing, "127.0.0.1"));
        AppendChild(root, std::move(pings));
        // Two root items share the name Twin, for the rows that must refuse a name that is not
        // unique and accept the id.
        AppendChild(root, Node(kTwinA, "Twin", MonitorIcmpPing, "127.0.0.1"));
        AppendChild(root, Node(kTwinB, "Twin", MonitorIcmpPing, "127.0.0.1"));
        ConfigNode defaults(kDefaultItemId);
        SetBuiltInDefaults(defaults);
        ASSERT_EQ(WriteNode(*store_, defaults, false), 1);
        ASSERT_EQ(WriteTree(*store_, root), 1);
        // Intranet Success, Shop Error, Loop Failure: the status rows expect exit code 2 for the
        // whole tree, 1 for Web (its worst is Shop's Error) and 0 for Intranet alone.
        for (auto [id, status] :
             {std::pair{kIntranet, StatusSuccess}, {kShop, StatusError}, {kLoop, StatusFailure}}) {
            ConfigNode n(id);
            n.run.status = status;
            n.run.resultTime = 1700000000;
            n.run.resultText = std::string("text of ") + StatusText(status);
            ASSERT_EQ(WriteResult(*store_, n), 1);
        }
    }

    // Raw bytes of the files, compared before and after each command.
    std::string Tree() { return test::readFile(store_->treeFile); }
    std::string Control() { return test::readFile(store_->controlFile); }

    // Lives as long as the fixture; every row writes under it, and it is removed with everything
    // in it at the end.
    test::TempDir dir_{"wdlctl"};
    std::string root_;
    std::unique_ptr<ConfigStore> store_;
};

// One command and what it must do. An empty `out` matches any output, and "*" in `sections` lets
// every section change and new ones appear.
struct Row {
    std::vector<std::string> args;
    std::string input;
    int exitCode;
    std::string out;                   // a part of standard output
    std::string err;                   // standard error exactly (when not empty)
    std::vector<std::string> sections; // tree-file sections allowed to change
    std::vector<std::string> lines;    // "section:key=value" lines they must hold
    bool stamped = false;              // a new modification stamp
};

// An id as wdlctl takes it on the command line and as the tree file names its section.
const std::string S(int32_t id) {
    return std::to_string(id);
}

TEST_F(WdlctlTest, CommandTable) {
    // Longer than the 384 characters that the Param3 row expects to be kept.
    const std::string longText(500, 'x');
    // Fields in order: arguments, standard input, exit code, part of standard output, exact
    // standard error, sections that may change, lines they must hold, and whether the control file
    // gets a new stamp.
    const Row rows[] = {
        {{"status"}, "", 0, "Failure", "", {}, {}},
        {{"status", "--exit-code"}, "", 2, "Web/Intranet", "", {}, {}},
        {{"status", "Web", "--exit-code"}, "", 1, "text of Error", "", {}, {}},
        {{"status", "Web/Intranet", "--exit-code"}, "", 0, "Success", "", {}, {}},
        {{"show", "Web/Intranet"}, "", 0, "ParamPassword=********\n", "", {}, {}},
        {{"tree"}, "", 0, "  Web/  (100)\n    Intranet  (101, http)\n", "", {}, {}},
        {{"set", "Web/Intranet", "Interval=60", "Param2=/x"},
         "",
         0,
         "",
         "",
         {S(kIntranet)},
         {S(kIntranet) + ":Interval=60", S(kIntranet) + ":Param2=/x"},
         true},
        {{"set", S(kShop), "Param3=" + longText},
         "",
         0,
         "",
         "",
         {S(kShop)},
         {S(kShop) + ":Param3=" + std::string(384, 'x')},
         true},
        {{"set", "Web/Intranet", "Interval=4"},
         "",
         1,
         "",
         "wdlctl: key Interval: Please enter an integer between 5 and 9999.\n",
         {},
         {}},
        {{"set", "Web/Intranet", "Bogus=1"},
         "",
         1,
         "",
         "wdlctl: key 'Bogus': unknown key\n",
         {},
         {}},
        {{"set", "Web/Intranet", "Child=5"},
         "",
         1,
         "",
         "wdlctl: key 'Child': unknown key\n",
         {},
         {}},
        {{"set", "Twin", "Interval=60"},
         "",
         1,
         "",
         "wdlctl: 'Twin': 2 nodes are named 'Twin'; name it by id\n",
         {},
         {}},
        {{"set", S(kTwinB), "Interval=60"},
         "",
         0,
         "",
         "",
         {S(kTwinB)},
         {S(kTwinB) + ":Interval=60"},
         true},
        {{"set", "Web/Nowhere", "Interval=60"},
         "",
         1,
         "",
         "wdlctl: 'Web/Nowhere': no such item or folder\n",
         {},
         {}},
        {{"set", "Web/Intranet", "DisplayName=a\nb"},
         "",
         1,
         "",
         "wdlctl: key DisplayName: the value must be one line\n",
         {},
         {}},
        {{"set", "Pings/Loop", "Param2=9"},
         "",
         1,
         "",
         "wdlctl: key Param2: Please enter an integer between 1 and 8.\n",
         {},
         {}},
        {{"set", "Web/Intranet", "ParamPassword=x"}, "", 1, "", "", {}, {}},
        {{"set", "Web/Intranet", "Param6=proxy-secret"},
         "",
         1,
         "",
         "wdlctl: key Param6: a password is not taken from the command line\n",
         {},
         {}},
        {{"set", "Web/Intranet", "--password-stdin"}, "n3w\n", 0, "", "", {S(kIntranet)}, {}, true},
        {{"add", "ping", "Box", "--server", "127.0.0.2", "--folder", "Pings", "--interval", "30"},
         "",
         0,
         "",
         "",
         {"*"},
         {S(kLoop) + ":Next=*"},
         true},
        {{"add", "bogus", "Box", "--server", "h"},
         "",
         1,
         "",
         "wdlctl: type 'bogus': unknown type\n",
         {},
         {}},
        {{"add", "ping", "Box", "--server", "h", "--folder", "Web/Intranet"},
         "",
         1,
         "",
         "wdlctl: 'Web/Intranet': not a folder\n",
         {},
         {}},
        {{"add", "ping", "Box"},
         "",
         1,
         "",
         "wdlctl: key ParamServer: Hostname/IPaddress is empty\n",
         {},
         {}},
        {{"mkdir", "Web/Sub"}, "", 0, "", "", {"*"}, {S(kShop) + ":Next=*"}, true},
        {{"mkdir", "Web"}, "", 1, "", "wdlctl: 'Web': already exists\n", {}, {}},
        {{"mv", "Pings/Loop", "Web"},
         "",
         0,
         "",
         "",
         {"*"},
         {S(kShop) + ":Next=" + S(kLoop), S(kPings) + ":Child=0"},
         true},
        {{"mv", "Web", "Web"}, "", 1, "", "wdlctl: mv: 'Web' is already in 'Web'\n", {}, {}},
        {{"rm", "Web"},
         "",
         1,
         "",
         "wdlctl: 'Web': the folder is not empty (--recursive)\n",
         {},
         {}},
        {{"rm", "Web", "--recursive"},
         "",
         0,
         "",
         "",
         {"1", S(kWeb), S(kIntranet), S(kShop)},
         {"1:Child=" + S(kPings)},
         true},
        {{"hold", "Pings", "Web/Shop"},
         "",
         0,
         "",
         "",
         {S(kLoop), S(kShop)},
         {S(kLoop) + ":OnHold=1", S(kShop) + ":OnHold=1"},
         true},
        {{"check", "Web"}, "", 0, "", "", {}, {}},
        {{"settings", "set", "SMTP", "Server=mail.test", "TlsMode=2"},
         "",
         0,
         "",
         "",
         {"SMTP"},
         {"SMTP:Server=mail.test", "SMTP:TlsMode=2"}},
        {{"settings", "set", "SMTP", "TlsMode=7"},
         "",
         1,
         "",
         "wdlctl: key TlsMode: Please enter an integer between 0 and 3.\n",
         {},
         {}},
        {{"settings", "set", "Nope", "A=1"}, "", 1, "", "", {}, {}},
        {{"frobnicate"}, "", 2, "", "", {}, {}},
        {{"set"}, "", 2, "", "", {}, {}},
        {{"status", "--bogus"}, "", 2, "", "", {}, {}},
    };
    for (const Row& row : rows) {
        // Names the trace by the first 40 characters of each argument, so the 500-character value
        // stays readable.
        std::string name;
        for (const std::string& a : row.args)
            name += a.substr(0, 40) + " ";
        SCOPED_TRACE(name);
        // Rewrites the starting state before each row; everything below compares against the files
        // as they are right after it.
        SetUp();
        const std::string treeBefore = Tree(), controlBefore = Control();
        test::CtlRun r = RunCtl(root_, row.args, row.input);
        EXPECT_EQ(r.exitCode, row.exitCode) << r.err;
        // An empty expectation is found at position 0, so it always passes.
        EXPECT_NE(r.out.find(row.out), std::string::npos) << r.out;
        if (!row.err.empty()) {
            EXPECT_EQ(r.err, row.err);
        }
        // A failing row must leave both files byte for byte as they were; only a status row may
        // end nonzero with nothing on standard error.
        if (row.exitCode != 0) {
            if (row.args[0] != "status") {
                EXPECT_FALSE(r.err.empty());
            }
            EXPECT_EQ(Tree(), treeBefore) << "a failed command wrote the tree file";
            EXPECT_EQ(Control(), controlBefore);
            continue;
        }
        auto before = Sections(treeBefore), after = Sections(Tree());
        // With "*" no existing section is compared, since an added item or folder rewrites its
        // neighbours' Next lines; those are checked through `lines` instead.
        const bool anyNew =
            std::find(row.sections.begin(), row.sections.end(), "*") != row.sections.end();
        // Without "*", a section the row does not list keeps its exact text: "set 101 Interval=60"
        // may change only section 101.
        for (const auto& [section, text] : before) {
            bool mayChange =
                std::find(row.sections.begin(), row.sections.end(), section) != row.sections.end();
            if (!mayChange && !anyNew) {
                EXPECT_EQ(after[section], text) << "section " << section;
            }
        }
        // A section that did not exist before must be listed in the row, unless "*" allows any.
        for (const auto& [section, text] : after)
            EXPECT_TRUE(anyNew || before.count(section) ||
                        std::count(row.sections.begin(), row.sections.end(), section))
                << "new section " << section;
        for (const std::string& want : row.lines) {
            // Splits at the first colon, so a value may itself contain colons.
            const size_t colon = want.find(':');
            const std::string section = want.substr(0, colon), line = want.substr(colon + 1);
            // A trailing '*' asks only for the text before it: "104:Next=*" passes when Loop's
            // section has any Next line. Otherwise the whole line with its CRLF must be there:
            // "101:Interval=60" looks for "Interval=60\r\n".
            if (line.back() == '*') {
                EXPECT_NE(after[section].find(line.substr(0, line.size() - 1)), std::string::npos)
                    << after[section];
            } else {
                EXPECT_NE(after[section].find(line + "\r\n"), std::string::npos) << after[section];
            }
        }
        // The control file changes exactly for rows marked stamped and for check; the settings set
        // row, for one, must leave it alone.
        EXPECT_EQ(Control() != controlBefore, row.stamped || row.args[0] == "check");
    }
}

TEST_F(WdlctlTest, WritesLandAsTheStoreReadsThem) {
    // A password from standard input is stored protected and reads back clear.
    ASSERT_EQ(RunCtl(root_, {"set", S(kIntranet), "--password-stdin"}, "n3w pass\n").exitCode, 0);
    // The password text must not appear in the tree file's bytes, yet ReadNode gives it back in
    // clear.
    EXPECT_EQ(Tree().find("n3w"), std::string::npos);
    ConfigNode n;
    ReadNode(*store_, kIntranet, n);
    EXPECT_EQ(n.ParamPassword, "n3w pass");

    // Both passwords, a line each: the item's, then its proxy's. Only Http
    // and Ftp items have a proxy password.
    ASSERT_EQ(RunCtl(root_, {"set", S(kShop), "--password-stdin", "--proxy-password-stdin"},
                     "item pass\nproxy pass\n")
                  .exitCode,
              0);
    // The two standard input lines are taken in order: the first goes to ParamPassword, the second
    // to the proxy slot, which for an Http item is Param[5].
    ReadNode(*store_, kShop, n);
    EXPECT_EQ(n.ParamPassword, "item pass");
    EXPECT_EQ(n.Param[5], "proxy pass");
    EXPECT_EQ(Tree().find("pass"), std::string::npos);
    // For an Ftp item the proxy password lands in Param[3]; wdlctl prints the new item's id, which
    // stoi reads.
    test::CtlRun ftp = RunCtl(root_,
                              {"add", "ftp", "Files", "--server", "127.0.0.1", "Param1=localhost",
                               "--proxy-password-stdin"},
                              "ftp proxy\n");
    ASSERT_EQ(ftp.exitCode, 0) << ftp.err;
    ReadNode(*store_, std::stoi(ftp.out), n);
    EXPECT_EQ(n.Param[3], "ftp proxy");
    EXPECT_EQ(Tree().find("ftp proxy"), std::string::npos);
    // A ping has no proxy password: the command fails and the tree stays as it was.
    const std::string before = Tree();
    test::CtlRun ping = RunCtl(root_, {"set", S(kLoop), "--proxy-password-stdin"}, "x\n");
    EXPECT_EQ(ping.exitCode, 1);
    EXPECT_NE(ping.err.find("only an Http or Ftp item has one"), std::string::npos) << ping.err;
    EXPECT_EQ(Tree(), before);

    // A new item starts from its type's defaults and lands where it was asked.
    test::CtlRun added = RunCtl(root_, {"add", "tcp", "Ssh", "--server", "127.0.0.1", "--folder",
                                        "Web", "Param1=22", "--errors", "5"});
    // Param1=22 becomes Param[0], --errors becomes Errors2Failure, ParamByteCodes keeps the tcp
    // default "00", and CfgTime is set.
    ASSERT_EQ(added.exitCode, 0) << added.err;
    const int32_t id = std::stoi(added.out);
    auto tree = LoadTree(*store_);
    const ConfigNode* item = FindNode(tree.get(), id);
    ASSERT_TRUE(item);
    EXPECT_EQ(FindParentFolder(*tree, id)->id, kWeb);
    EXPECT_EQ(item->Type, MonitorTcpIp);
    EXPECT_EQ(item->Param[0], "22");
    EXPECT_EQ(item->ParamByteCodes, "00");
    EXPECT_EQ(item->Errors2Failure, 5);
    EXPECT_GT(item->CfgTime, 0);

    // Monitor-now requests for every item below a folder.
    ASSERT_EQ(RunCtl(root_, {"check", "--all"}).exitCode, 0);
    // TakeCheckRequest must find one request for each of the four items, the new tcp item
    // included.
    for (int32_t want : {kIntranet, kShop, kLoop, id})
        EXPECT_EQ(TakeCheckRequest(*store_, want), 1) << want;

    // Export and import give back the same tree.
    const std::string saved = dir_ / "saved.wdf";
    // The export holds the tcp item added to Web above; after Web is removed with everything below
    // it, importing the export must bring that id back.
    ASSERT_EQ(RunCtl(root_, {"export", saved}).exitCode, 0);
    ASSERT_EQ(RunCtl(root_, {"rm", "Web", "-r"}).exitCode, 0);
    ASSERT_EQ(RunCtl(root_, {"import", saved}).exitCode, 0);
    tree = LoadTree(*store_);
    EXPECT_TRUE(FindNode(tree.get(), id));
    // A file with a single section "9" holding an unknown key must be refused with exit code 1.
    test::writeFile(dir_ / "junk.wdf", "[9]\r\nA=1\r\n");
    EXPECT_EQ(RunCtl(root_, {"import", dir_ / "junk.wdf"}).exitCode, 1);
}

TEST_F(WdlctlTest, RootProblemsAreNamedAndNothingIsWritten) {
    // A root that does not exist is named together with the system's error text.
    test::CtlRun missing = RunCtl(dir_ / "nope", {"status"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.err, "wdlctl: root " + (dir_ / "nope") + ": No such file or directory\n");
    // The temporary directory exists but lacks the server/ layout of a root.
    test::CtlRun notRoot = RunCtl(dir_.path(), {"status"});
    EXPECT_EQ(notRoot.exitCode, 1);
    EXPECT_NE(notRoot.err.find("not an installation root"), std::string::npos);
    // Only without root, whose writes ignore directory permissions: with server/cfg not writable
    // the set fails and the tree is unchanged, and write permission comes back so the directory
    // can be removed afterwards.
    if (!test::isRoot()) {
        fs::permissions(root_ + "/server/cfg", fs::perms::owner_write, fs::perm_options::remove);
        const std::string before = Tree();
        EXPECT_EQ(RunCtl(root_, {"set", S(kShop), "Interval=60"}).exitCode, 1);
        EXPECT_EQ(Tree(), before);
        fs::permissions(root_ + "/server/cfg", fs::perms::owner_write, fs::perm_options::add);
    }
    // The registry file names the root when --root is not given.
    const std::string registry = dir_ / "registry.ini";
    test::writeFile(registry,
                    "[HKEY_LOCAL_MACHINE\\Software\\Orvanta\\Wardline]\r\nRootDirectory=" + root_ +
                        "\r\n");
    // The child inherits this environment; with an empty root wdlctl reads the registry file, and
    // Shop's Error status makes the exit code 1.
    test::ScopedEnv env("WDL_REGISTRY", registry);
    EXPECT_EQ(RunCtl("", {"status", "Web/Shop", "--exit-code"}).exitCode, 1);
}

TEST_F(WdlctlTest, JsonOutputReadsWithPython) {
    if (test::findProgram("python3").empty()) GTEST_SKIP() << "python3 is not installed";
    // A GuiLog ring of four entries, then a log file written by hand whose stamps are not in key
    // order and whose last text holds quotes and a backslash that the JSON must escape.
    GuiLogSettings ring;
    ring.MaxEntries = 4;
    ASSERT_EQ(WriteGuiLog(*store_, ring), 1);
    test::writeFile(root_ + "/server/res/log.dat",
                    "[GuiLog]\r\ni000=1700000003;[Loop] : third\r\ni001=1700000001;first\r\n"
                    "i002=1700000002;second \"quoted\" \\ text\r\n");
    const std::string checker = test::sourceDir() + "/tests/tools/check_ctl_json.py";
    // --json stands before the command in some cases and after it in others, and the added item's
    // name holds quotes.
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"status", {"--json", "status"}},
        {"show", {"--json", "show", "Web/Intranet"}},
        {"tree", {"tree", "--json"}},
        {"log", {"log", "--json"}},
        {"history", {"history", "Pings", "--json", "--from", "2023-01-01"}},
        {"settings", {"settings", "get", "smtp", "--json"}},
        {"add", {"add", "ping", "Json \"quoted\"", "--server", "127.0.0.1", "--json"}},
    };
    // Each output is saved as <kind>.json and handed to check_ctl_json.py with its kind; its
    // report lands in <kind>.txt and is shown on failure.
    for (const auto& [kind, args] : cases) {
        SCOPED_TRACE(kind);
        test::CtlRun r = RunCtl(root_, args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::string file = dir_ / (kind + ".json");
        test::writeFile(file, r.out);
        test::ChildProcess python;
        const std::string report = dir_ / (kind + ".txt");
        ASSERT_TRUE(python.start({"python3", checker, kind, file}, {}, report));
        // wait returns -1 after 30 s, which fails this check just as a nonzero exit does.
        EXPECT_EQ(python.wait(std::chrono::seconds(30)), 0) << test::readFile(report);
    }
}

} // namespace
} // namespace wdl
