// The setup dialogs' rules without a screen: the checks of every dialog,
// the characters of ParamByteCodes each one writes, where a dialog starts,
// URL splitting, the paths the service accepts, the presets and reading a
// script through the UNC resolver.
#include "config/monitor_types.h"
#include "console/core/general_page.h"
#include "console/rules/script_file.h"
#include "console/rules/setup_database.h"
#include "console/rules/setup_network.h"
#include "console/rules/setup_script.h"
#include "console/rules/setup_system.h"
#include "tests/support/harness.h"

#include <gtest/gtest.h>

#include <functional>

namespace wdl::console {
namespace {

using wdl::test::writeFile;

// One table row: a label for failure messages, a deferred call that yields the dialog's Verdict,
// the refusal text expected ("" means accepted), and the icon flag, which is compared only when
// the verdict refuses.
struct CheckCase {
    const char* what;
    std::function<Verdict()> check;
    const char* text; // "" when OK may close
    bool icon;
};

// Each case starts from a form its check accepts and changes only the fields its edit touches, so
// the expected text names the first rule that the edit breaks.
TEST(SetupRules, EveryDialogRefusesWithItsTextAndIcon) {
    // The dialog helpers all follow one pattern: build a passing baseline, let the case's lambda
    // mutate it by reference, then run the check on the result.
    auto disk = [](auto edit) {
        // Passing disk baseline: server "srv", drive 'C', a flag left false and a space of "1000".
        // The space cases show that "0" and non-numeric text are both refused with the same
        // message.
        DiskFields f{"srv", 'C', false, "1000", {}};
        edit(f);
        return CheckDisk(f);
    };
    auto tcp = [](auto edit) {
        // Both the command flag and the response flag are false here, which is why the empty
        // command and response strings still pass. Setting either flag alone makes its empty
        // string the refusal.
        TcpFields f{"srv", "25", false, "", false, ""};
        edit(f);
        return CheckTcp(f);
    };
    auto http = [](auto edit) {
        HttpFields f;
        // The url carries no scheme and still passes. The "http match" and "availability only"
        // cases together show that mustContain starts true: an empty match is refused until that
        // flag is cleared.
        f.url = "intranet/";
        f.match = "ok";
        edit(f);
        return CheckHttp(f);
    };
    auto rsh = [](auto edit) {
        // The timeout "3000" lies inside the accepted 0 to 10000 range, and "10001" is refused.
        // The match "*" must stay non-empty.
        RshFields f{"host", "", "uptime", "3000", "*", false};
        edit(f);
        return CheckRsh(f);
    };
    auto file = [](auto edit) {
        // The baseline is a UNC path with both a server and a share. A server alone, or a
        // drive-letter path, is refused with the UNC message, while an absolute local path passes.
        FileFields f{"\\\\srv\\share\\f.txt", false, "", {}};
        edit(f);
        return CheckFile(f);
    };
    auto events = [](auto edit) {
        // Source is the only event criterion set. The cases show the order of the checks: server,
        // then log file, then the description flag, then the need for at least one criterion.
        EventLogFields f;
        f.server = "localhost";
        f.logFile = "Application";
        f.source = "sshd";
        edit(f);
        return CheckEventLog(f);
    };
    auto script = [](auto edit) {
        // An absolute local path is accepted here. Only a drive-letter path draws the UNC message.
        ScriptFields f{"/srv/x.vbs", "IsWeekend", {}};
        edit(f);
        return CheckScript(f);
    };
    const std::vector<CheckCase> cases = {
        {"disk ok", [&] { return disk([](DiskFields&) {}); }, "", true},
        // The space is checked before the server.
        {"disk space first",
         [&] { return disk([](DiskFields& f) { f.space = "0", f.server = ""; }); },
         "Space must must be greater than 0", true},
        {"disk space text", [&] { return disk([](DiskFields& f) { f.space = "ten"; }); },
         "Space must must be greater than 0", true},
        {"disk server only backslashes",
         [&] { return disk([](DiskFields& f) { f.server = "\\\\"; }); }, "Servername is empty",
         true},
        {"tcp host", [&] { return tcp([](TcpFields& f) { f.server = " "; }); }, "Hostname is empty",
         true},
        {"tcp command", [&] { return tcp([](TcpFields& f) { f.sendCommand = true; }); },
         "Command string is empty", true},
        {"tcp response", [&] { return tcp([](TcpFields& f) { f.matchResponse = true; }); },
         "Response string is empty", true},
        {"tcp unchecked command may be empty", [&] { return tcp([](TcpFields&) {}); }, "", true},
        {"http url", [&] { return http([](HttpFields& f) { f.url = ""; }); },
         "Please enter the URL", true},
        {"http match", [&] { return http([](HttpFields& f) { f.match = ""; }); },
         "Please enter the text to be matched", true},
        {"http availability only",
         [&] { return http([](HttpFields& f) { f.match = "", f.mustContain = false; }); }, "",
         true},
        {"ftp url", [] { return CheckFtp(FtpFields{}); }, "Please enter the URL", true},
        {"rsh host", [&] { return rsh([](RshFields& f) { f.host = ""; }); },
         "Please enter the host", true},
        {"rsh command", [&] { return rsh([](RshFields& f) { f.command = ""; }); },
         "Please enter a command", true},
        {"rsh timeout", [&] { return rsh([](RshFields& f) { f.timeout = "10001"; }); },
         "Please enter an integer between 0 and 10000.", true},
        {"rsh match", [&] { return rsh([](RshFields& f) { f.match = ""; }); },
         "Please enter the string to be matched", true},
        {"service computer",
         [] {
             // An empty computer name is refused even though the service name is filled.
             return CheckService({"", "ssh", {}});
         },
         "Computername is empty", true},
        {"service name",
         [] {
             // The computer is filled, so the refusal comes from the empty service name.
             return CheckService({"srv", "", {}});
         },
         "Servicename is empty", true},
        // File Existence speaks without an icon.
        {"file server alone", [&] { return file([](FileFields& f) { f.path = "\\\\srv"; }); },
         "File must be in UNC format (i.e.: \\\\server\\share\\...)", false},
        {"file drive path", [&] { return file([](FileFields& f) { f.path = "c:\\f.txt"; }); },
         "File must be in UNC format (i.e.: \\\\server\\share\\...)", false},
        {"file local path", [&] { return file([](FileFields& f) { f.path = "/etc/hosts"; }); }, "",
         false},
        {"file match", [&] { return file([](FileFields& f) { f.mustContain = true; }); },
         "Please enter the string to be matched", false},
        {"event server", [&] { return events([](EventLogFields& f) { f.server = ""; }); },
         "Field required: Server", true},
        {"event log file before criteria",
         [&] { return events([](EventLogFields& f) { f.logFile = "", f.source = ""; }); },
         "Field required: LogFile", true},
        {"event description before criteria",
         [&] {
             // Turning on description matching with no description is refused before the criteria
             // rule is reached, even though source is also empty.
             return events([](EventLogFields& f) { f.source = "", f.matchDescription = true; });
         },
         "String to be matched must be filled in", true},
        {"event criteria", [&] { return events([](EventLogFields& f) { f.source = " "; }); },
         "Field fill in: one of the Event criteria fields", true},
        {"event description is a criterion",
         [&] {
             // A filled description counts as the one criterion, so an empty source is accepted.
             return events([](EventLogFields& f) {
                 f.source = "", f.matchDescription = true, f.description = "disk";
             });
         },
         "", true},
        {"script drive path", [&] { return script([](ScriptFields& f) { f.file = "c:\\x.vbs"; }); },
         "VbScript must be entered as an UNC, not as a local path. You must change this before "
         "you can continue",
         true},
        {"script function", [&] { return script([](ScriptFields& f) { f.function = ""; }); },
         "The name of the VB function is required", true},
        {"odbc", [] { return CheckOdbc({}); }, "ODBC Data Source Name name is empty", true},
        {"oracle", [] { return CheckOracle({}); }, "Server name is empty", true},
        {"preset",
         [] {
             // The second preset value is a single space. Like the blank host and blank source
             // above, it counts as unfilled.
             return CheckPreset(*FindPreset("process"), {"srv", " "});
         },
         "Please fill in all fields", true},
    };
    // Text is compared for every case, accepted ones included. The icon matters only for a
    // refusal.
    for (const CheckCase& c : cases) {
        const Verdict v = c.check();
        EXPECT_EQ(v.text, c.text) << c.what;
        if (!v.ok()) {
            EXPECT_EQ(v.errorIcon, c.icon) << c.what;
        }
    }
}

// Each dialog sets only its own characters of ParamByteCodes, padding a
// shorter value with "0"; Event Log, RSH and File Existence write theirs
// whole.
TEST(SetupRules, ByteCodesKeepWhatTheDialogDoesNotOwn) {
    // Each case seeds only ParamByteCodes, runs one dialog's Apply, and states the whole string
    // expected afterwards.
    struct Case {
        const char* what;
        std::string stored;
        std::function<void(NodeConfig&)> apply;
        const char* expected;
    };
    // These cases trace which characters each dialog owns and which characters it leaves as they
    // were stored.
    const std::vector<Case> cases = {
        {"disk", "xyzw",
         [](NodeConfig& c) {
             // Drive 'D' goes into the first character and the set flag writes 'U' into the
             // second. The stored "zw" beyond those two characters stays as it was.
             ApplyDisk(c, {"s", 'D', true, "5", {}});
         },
         "DUzw"},
        {"disk short", "",
         [](NodeConfig& c) {
             // With nothing stored, only the two owned characters appear: 'E', then 'F' for the
             // cleared flag.
             ApplyDisk(c, {"s", 'E', false, "5", {}});
         },
         "EF"},
        {"tcp", "9999",
         [](NodeConfig& c) {
             // sendCommand true writes '1' and matchResponse false writes '0' into the first two
             // characters. The stored "99" after them is kept.
             ApplyTcp(c, 32, {"s", "25", true, "x", false, ""});
         },
         "1099"},
        {"http short", "1",
         [](NodeConfig& c) {
             // The stored "1" is extended to five owned characters. With mustContain and siteAuth
             // cleared and the two set flags showing as '1', the result is "00101".
             HttpFields f;
             f.url = "h";
             f.mustContain = false;
             f.verifyServer = true;
             f.proxy.useProxy = true;
             ApplyHttp(c, f);
         },
         "00101"},
        {"http keeps the certificate flag", "1000019",
         [](NodeConfig& c) {
             // Http overwrites only its first five characters, so the stored trailing "19"
             // survives: "1000019" becomes "1100019".
             HttpFields f;
             f.url = "h";
             f.match = "m";
             f.siteAuth = true;
             ApplyHttp(c, f);
         },
         "1100019"},
        {"ftp", "",
         [](NodeConfig& c) {
             // Starting from an empty string, Ftp writes three characters: '0', then '1' for each
             // of the two proxy flags.
             FtpFields f;
             f.url = "f";
             f.proxy.useProxy = f.proxy.proxyAuth = true;
             ApplyFtp(c, f);
         },
         "011"},
        {"oracle", "0abc",
         [](NodeConfig& c) {
             // Oracle owns only the first character, so "abc" is kept.
             ApplyOracle(c, {"tns", true, "", ""});
         },
         "1abc"},
        {"rsh whole", "0abc",
         [](NodeConfig& c) {
             // Rsh replaces the whole string with its single character, so the stored "abc" is
             // lost.
             ApplyRsh(c, {"h", "", "c", "1", "*", true});
         },
         "1"},
        {"file whole", "1abc",
         [](NodeConfig& c) {
             // File Existence writes exactly two characters and drops the rest of what was stored.
             ApplyFile(c, {"/etc/hosts", true, "x", {}});
         },
         "01"},
        {"event log whole", "1",
         [](NodeConfig& c) {
             // Event Log writes an eight-character string built entirely from its fields. The
             // stored "1" has no influence on the result.
             EventLogFields f;
             f.server = "s";
             f.logFile = "l";
             f.errorIfMissing = true;
             f.types = {true, false, true, false, true};
             f.matchDescription = true;
             ApplyEventLog(c, f);
         },
         "01101011"},
    };
    for (const Case& c : cases) {
        // Everything except ParamByteCodes stays default-constructed, so only the Apply call
        // shapes the result.
        NodeConfig copy;
        copy.ParamByteCodes = c.stored;
        c.apply(copy);
        EXPECT_EQ(copy.ParamByteCodes, c.expected) << c.what;
    }
}

// A dialog starts from the item being edited when that item is of the same type or family.
// Otherwise it starts from fixed defaults.
TEST(SetupRules, StartShowsTheCopyOfTheSameTypeOrFamilyElseDefaults) {
    NodeConfig tcp;
    tcp.Type = MonitorTcpIp;
    tcp.ParamServer = "mx";
    tcp.Param = {"2525", "EHLO x", "250"};
    tcp.ParamByteCodes = "11";
    // Switching a Tcp/Ip item to Smtp keeps port, command and response.
    const TcpFields smtp = TcpInitial(tcp, MonitorSmtp, "/r");
    EXPECT_EQ(smtp.server, "mx");
    EXPECT_EQ(smtp.port, "2525");
    EXPECT_TRUE(smtp.sendCommand);
    EXPECT_EQ(smtp.command, "EHLO x");
    // Applying under Smtp rewrites Type but keeps the carried port in Param[0].
    NodeConfig written = tcp;
    ApplyTcp(written, MonitorSmtp, smtp);
    EXPECT_EQ(written.Type, MonitorSmtp);
    EXPECT_EQ(written.Param[0], "2525");

    // Another type: the dialog's defaults.
    NodeConfig ping;
    ping.Type = MonitorIcmpPing;
    ping.ParamServer = "gw";
    // Ping is outside the family, so even the server "gw" is not carried. Pop3 instead shows its
    // own port 110 and the response "+OK".
    const TcpFields pop = TcpInitial(ping, MonitorPop3, "/r");
    EXPECT_EQ(pop.server, "");
    EXPECT_EQ(pop.port, "110");
    EXPECT_TRUE(pop.matchResponse);
    EXPECT_EQ(pop.response, "+OK");
    // Other dialogs opened on a foreign type also show defaults. Note that a foreign type shows
    // 1024 MB, while a disk item storing 0 shows 1000.
    EXPECT_EQ(DiskInitial(ping, "/r").space, "1024");
    EXPECT_EQ(EventLogInitial(ping, "/r").logFile, "Application");
    EXPECT_EQ(RshInitial(ping, "/r").match, "*");
    // The default script path is the root "/r" joined with "server/scripts/monitor/Sample.vbs".
    EXPECT_EQ(ScriptInitial(ping, "/r").file, "/r/server/scripts/monitor/Sample.vbs");
    EXPECT_EQ(ScriptInitial(ping, "/r").function, "IsWeekend");

    // A stored 0 or nothing shows 1000 MB and port 80.
    for (const char* stored : {"0", ""}) {
        // Same type, but the stored space or port is "0" or empty. The fallback values then come
        // from the check below, not from the type defaults.
        NodeConfig disk;
        disk.Type = MonitorDiskSpace;
        disk.Param[0] = stored;
        EXPECT_EQ(DiskInitial(disk, "/r").space, "1000");
        NodeConfig smtpItem;
        smtpItem.Type = MonitorSmtp;
        smtpItem.Param[0] = stored;
        // Opening an Smtp item as Tcp/Ip with no usable port gives 80, not Smtp's own port.
        EXPECT_EQ(TcpInitial(smtpItem, MonitorTcpIp, "/r").port, "80");
    }

    NodeConfig odbc;
    odbc.Type = MonitorOdbc;
    odbc.ParamServer = "dsn";
    // The DSN carries from an ODBC item into the MsSql dialog but not into Oracle's, which starts
    // empty.
    EXPECT_EQ(OdbcInitial(odbc, MonitorMsSql, "/r").dsn, "dsn");
    EXPECT_EQ(OdbcInitial(odbc, MonitorOracle, "/r").dsn, "");
}

// A proxy password is protected in the file only under its own type
// (Param6 of Http/Https, Param4 of Ftp): any other type drops it.
TEST(SetupRules, AnotherTypeDropsTheProxyPassword) {
    // The proxy is in use and authenticated with user "user" and password "secret". The same proxy
    // is handed to both Http and Ftp.
    ProxyFields proxy{true, "proxy:3128", true, "user", "secret"};
    HttpFields http;
    http.url = "h";
    http.match = "m";
    http.proxy = proxy;
    FtpFields ftp{"f", false, "", "", proxy};
    struct Case {
        const char* name;
        std::function<void(NodeConfig&)> first;
        size_t password; // index of the proxy password
        std::function<void(NodeConfig&)> then;
    };
    // Tcp and Ping are the follow-up types that should wipe the password slot.
    const auto tcp = [](NodeConfig& c) {
        ApplyTcp(c, MonitorTcpIp, {"h", "80", false, "", false, ""});
    };
    const auto ping = [](NodeConfig& c) { ApplyPing(c, {"h", "1000", "4"}); };
    const std::vector<Case> cases = {
        {"http, then tcp", [&](NodeConfig& c) { ApplyHttp(c, http); }, 5, tcp},
        {"http, then ping", [&](NodeConfig& c) { ApplyHttp(c, http); }, 5, ping},
        {"ftp, then tcp", [&](NodeConfig& c) { ApplyFtp(c, ftp); }, 3, tcp},
        {"ftp, then ping", [&](NodeConfig& c) { ApplyFtp(c, ftp); }, 3, ping},
    };
    // The password slot is Param[5] for Http and Param[3] for Ftp. It holds "secret" after the
    // first Apply and must read "" after the second.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NodeConfig copy;
        c.first(copy);
        EXPECT_EQ(copy.Param[c.password], "secret");
        c.then(copy);
        EXPECT_EQ(copy.Param[c.password], "");
    }
}

// Only the scheme and host are lowercased. The path keeps its case, and a port stays part of the
// server.
TEST(SetupRules, UrlSplitLowersOnlySchemeAndHost) {
    struct Case {
        const char* typed;
        bool ftp;
        const char* server;
        const char* path;
    };
    const std::vector<Case> cases = {
        {"HTTP://Intranet/Status/Page.asp", false, "intranet", "/Status/Page.asp"},
        {"https://Shop:8443/Cart?Id=A1", false, "shop:8443", "/Cart?Id=A1"},
        {"Intranet", false, "intranet", ""},
        {"intranet/", false, "intranet", "/"},
        {"ftp://Files/Pub/README", false, "ftp:", "//Files/Pub/README"},
        {"FTP://Files/Pub/README", true, "files", "/Pub/README"},
        {"http://files/x", true, "http:", "//files/x"},
    };
    for (const Case& c : cases) {
        const UrlParts p = SplitUrl(c.typed, c.ftp);
        EXPECT_EQ(p.server, c.server) << c.typed;
        EXPECT_EQ(p.path, c.path) << c.typed;
    }
    // A 300-character host is cut to 260 characters.
    EXPECT_EQ(SplitUrl(std::string(300, 'a'), false).server.size(), 260u);

    NodeConfig copy;
    HttpFields f;
    f.url = "HTTP://Intranet/Status/Page.asp";
    f.match = "x";
    ApplyHttp(copy, f);
    EXPECT_EQ(copy.ParamServer, "intranet");
    EXPECT_EQ(copy.Param[1], "/Status/Page.asp");
    EXPECT_EQ(ProposedName(copy), "http://intranet/Status/Page.asp");
}

// Accepted paths are UNC paths with a server and something after it, using either separator or a
// mix of both, or absolute local paths, whose server is "localhost". Drive-letter, relative and
// empty paths are refused.
TEST(SetupRules, PathsTheServiceCanOpen) {
    struct Case {
        const char* path;
        bool accepted;
        const char* server;
    };
    const std::vector<Case> cases = {
        {"\\\\srv\\share\\dir\\f.txt", true, "srv"},
        {"//srv/share/f.txt", true, "srv"},
        {"\\\\srv/share", true, "srv"},
        {"\\\\srv", false, ""},
        {"\\\\s\\", false, ""},
        {"\\\\sr\\", true, "sr"},
        {"c:\\f.txt", false, ""},
        {"/srv/wardline/f.txt", true, "localhost"},
        {"relative/f.txt", false, ""},
        {"", false, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsServicePath(c.path), c.accepted) << c.path;
        if (c.accepted) {
            EXPECT_EQ(PathServer(c.path), c.server) << c.path;
        }
    }
    // ApplyFile takes ParamServer from the path, keeps the whole path in Param[0], and the
    // proposed name joins the server with the last path component.
    NodeConfig copy;
    ApplyFile(copy, {"\\\\srv\\share\\dir\\f.txt", false, "", {}});
    EXPECT_EQ(copy.ParamServer, "srv");
    EXPECT_EQ(copy.Param[0], "\\\\srv\\share\\dir\\f.txt");
    EXPECT_EQ(ProposedName(copy), "srv - File Existence f.txt");
}

TEST(SetupRules, SingleLineFieldsAndServerNames) {
    // Each '\r' and each '\n' becomes its own space, so "\r\n" turns into two spaces.
    EXPECT_EQ(SingleLine("a\r\nb\nc"), "a  b c");
    // ServerName drops any number of leading backslashes and trims surrounding whitespace, newline
    // included.
    EXPECT_EQ(ServerName("\\\\\\SRV1"), "SRV1");
    EXPECT_EQ(ServerName("  \\\\srv\n"), "srv");
    NodeConfig copy;
    // The port "x25" is not numeric and is stored as "0". The command's line break becomes two
    // spaces.
    TcpFields f{"\\\\mx", "x25", false, "line\r\nbreak", false, ""};
    ApplyTcp(copy, MonitorTcpIp, f);
    EXPECT_EQ(copy.ParamServer, "mx");
    EXPECT_EQ(copy.Param[0], "0");
    EXPECT_EQ(copy.Param[1], "line  break");
}

TEST(SetupRules, PresetsQuoteTheirValues) {
    const Preset* process = FindPreset("process");
    ASSERT_NE(process, nullptr);
    // PresetStart builds a VBScript item: Param[0] is the preset's script under the root
    // "/opt/wardline/server/scripts/monitor", Param[1] is the function, and Param[2] onwards hold
    // the values as quoted literals. The server value loses its leading backslashes.
    NodeConfig n = PresetStart(*process, {"\\\\SRV1", "explorer.exe"}, "/opt/wardline");
    EXPECT_EQ(n.Type, MonitorVbScript);
    EXPECT_EQ(n.Param[0], "/opt/wardline/server/scripts/monitor/Os.vbs");
    EXPECT_EQ(n.Param[1], "CheckProcess");
    EXPECT_EQ(n.Param[2], "\"SRV1\"");
    EXPECT_EQ(n.Param[3], "\"explorer.exe\"");
    // The proposed name is the function call with its comma-joined literals, followed by " -
    // VBScript".
    EXPECT_EQ(ProposedName(n), "CheckProcess(\"SRV1\",\"explorer.exe\") - VBScript");

    // A double quote inside a value stays inside the literal.
    const Preset* groups = FindPreset("groups");
    ASSERT_NE(groups, nullptr);
    n = PresetStart(*groups, {"\\\\CORP", "adm\") : CreateObject(\"x", "a,b"}, "/r");
    EXPECT_EQ(n.Param[2], "\"\\\\CORP\""); // a domain is no server name
    // Each embedded quote is doubled, which is how VBScript writes a quote inside a string
    // literal. The whole input therefore stays one literal and never becomes code.
    EXPECT_EQ(n.Param[3], "\"adm\"\") : CreateObject(\"\"x\"");
    EXPECT_EQ(n.Param[0], "/r/server/scripts/monitor/Ads.vbs");
    // Cut before quoting: the literal still closes.
    n = PresetStart(*groups, {"d", std::string(500, '"'), "m"}, "/r");
    // The 500 quotes are cut before doubling. The result fits within kTextWidth, still ends with a
    // closing quote, and its interior has even length, so every quote inside stays paired.
    EXPECT_LE(n.Param[3].size(), kTextWidth);
    EXPECT_EQ(n.Param[3].back(), '"');
    EXPECT_EQ((n.Param[3].size() - 2) % 2, 0u);

    for (const char* name : {"disks", "exchange", "printer"})
        EXPECT_NE(FindPreset(name), nullptr) << name;
    // A preset's script field holds only the file name, and the root is joined to it when the
    // preset starts.
    EXPECT_EQ(FindPreset("disks")->script, std::string("Hardware.vbs"));
}

TEST(SetupRules, ScriptsAreReadThroughTheResolver) {
    wdl::test::TempDir dir;
    const std::string script = dir / "Check.vbs";
    // CRLF line ends and mixed-case "FUNCTION" exercise both the byte-exact read and
    // case-insensitive matching.
    std::string text =
        "' helper\r\nPublic FUNCTION IsWeekend(d)\r\n  IsWeekend = True\r\nEnd Function\r\n";
    text += std::string(5000, ' ') + "function LongLine\n"; // past one 4095-byte read
    writeFile(script, text);
    // The ini maps the share name "Scripts" to the temporary directory. That mapping is the
    // resolver's route from a UNC path to a local file.
    writeFile(dir / "registry.ini",
              "[HKEY_LOCAL_MACHINE\\Software\\Orvanta\\Wardline\\Shares]\r\nScripts=" + dir.path() +
                  "\r\n");
    // WDL_REGISTRY points the resolver at this ini until the guard goes out of scope.
    wdl::test::ScopedEnv registry("WDL_REGISTRY", dir / "registry.ini");

    struct Case {
        std::string path;
        bool readable;
    };
    const std::vector<Case> cases = {
        {script, true},
        {"\\\\localhost\\Scripts\\Check.vbs", true},
        {"//127.0.0.1/scripts/Check.vbs", true},
        {"\\\\localhost\\C$" + script, true},
        {"\\\\localhost\\Scripts\\..\\..\\etc\\passwd", false},
        {"\\\\localhost\\NoShare\\Check.vbs", false},
        {dir / "missing.vbs", false},
        {"\\\\bad name\\share\\x.vbs", false},
    };
    for (const Case& c : cases) {
        std::string got;
        // The contents are compared only on success, and they must match byte for byte, CRLFs
        // included.
        EXPECT_EQ(ReadScriptFile(c.path, got), c.readable) << c.path;
        if (c.readable) {
            EXPECT_EQ(got, text) << c.path;
        }
    }
    // Function names match without regard to case. "LongLine" is found after 5000 spaces of
    // padding. An absent name and the empty name both give false.
    EXPECT_TRUE(DefinesFunction(text, "isweekend"));
    EXPECT_TRUE(DefinesFunction(text, "LongLine"));
    EXPECT_FALSE(DefinesFunction(text, "OrvWatch"));
    EXPECT_FALSE(DefinesFunction(text, ""));
    // Any line holding both words counts, as the service's host finds it.
    EXPECT_TRUE(DefinesFunction("x = 1 ' function name: Probe\n", "probe"));

    EXPECT_EQ(ViewTarget("\\\\localhost\\Scripts\\Check.vbs"), script);
    EXPECT_EQ(ViewTarget("\\\\files\\Scripts\\A b.vbs"), "smb://files/Scripts/A%20b.vbs");
    // Only a localhost share has a local directory; a remote share gives "".
    EXPECT_EQ(LocalDirectoryOf("\\\\localhost\\Scripts\\Check.vbs"), dir.path());
    EXPECT_EQ(LocalDirectoryOf("\\\\files\\Scripts\\x.vbs"), "");
}

} // namespace
} // namespace wdl::console
