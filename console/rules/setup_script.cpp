/*
 * Rules for the VBScript dialog and its presets. ScriptInitial and ApplyScript move the file, the
 * function and five argument values between the node's Param[0] to Param[6]. A preset is found by
 * name, and its small dialog must have every field filled. PresetStart then builds a fresh
 * VBScript node from the defaults. That node gets the quoted values from Param[2] on and the
 * preset's script path and function. DefinesFunction is a loose line-by-line search that reports a
 * likely definition, not a parsed one.
 */
#include "console/rules/setup_script.h"

#include "config/config_store.h"
#include "config/monitor_types.h"
#include "config/text_clean.h"

#include <algorithm>
#include <cctype>

namespace wdl::console {

namespace {

std::string Lower(std::string s) {
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The scripts shipped into server/scripts/monitor; names as installed.
const std::vector<Preset> kPresets = {
    {"disks",
     "Check physical disks",
     "Server",
     {{"Name:", true}},
     nullptr,
     "Hardware.vbs",
     "CheckDisks"},
    {"exchange",
     "Check MS Exchange",
     "MS Exchange Server",
     {{"Name:", true}},
     nullptr,
     "Exchange.vbs",
     "CheckExchange"},
    {"process",
     "Check Process",
     nullptr,
     {{"&Server:", true}, {"&Process:", false}},
     "NOTE: The process must include the file extension, for instance: explorer.exe",
     "Os.vbs",
     "CheckProcess"},
    {"printer",
     "Printer availability",
     nullptr,
     {{"&Printserver:", true}, {"P&rintername:", false}},
     nullptr,
     "Hardware.vbs",
     "CheckPrinter"},
    {"groups",
     "User/Group Membership",
     "Please provide domainname, group and memberlist below. Only the names in the 'Allowed "
     "members' list are supposed to be be member of the group. If other users in the user "
     "database appear to be a member of the group, the check will fails.",
     {{"&Domain:", false}, {"&Group:", false}, {"&Allowed members (separated by comma's):", false}},
     nullptr,
     "Ads.vbs",
     "VerifyGroupMembers"},
};

// Quoted and within the item text width, cut before quoting so that the
// literal always closes.
std::string QuotedToWidth(std::string v) {
    // Each round asks CutToWidth for one character less and quotes again. Doubled quotes therefore
    // count against the width of the finished literal.
    while (QuotePresetValue(v).size() > kTextWidth)
        v = CutToWidth(v, v.size() - 1);
    return QuotePresetValue(v);
}

} // namespace

ScriptFields ScriptInitial(const NodeConfig& copy, const std::string& root) {
    const NodeConfig s = SetupStart(copy, MonitorVbScript, root);
    // params are taken from Param[2] to Param[6].
    ScriptFields f{s.Param[0], s.Param[1], {}};
    for (size_t i = 0; i < f.params.size(); ++i)
        f.params[i] = s.Param[2 + i];
    return f;
}

Verdict CheckScript(const ScriptFields& f) {
    // IsServicePath accepts an absolute local path as well as a UNC path.
    if (!IsServicePath(Trim(SingleLine(f.file))))
        return Refuse("VbScript must be entered as an UNC, not as a local path. You must change "
                      "this before you can continue");
    if (Trim(SingleLine(f.function)).empty())
        return Refuse("The name of the VB function is required");
    return {};
}

void ApplyScript(NodeConfig& copy, const ScriptFields& f) {
    SetType(copy, MonitorVbScript);
    copy.Param[0] = FieldValue(Trim(f.file));
    copy.Param[1] = FieldValue(Trim(f.function));
    for (size_t i = 0; i < f.params.size(); ++i)
        copy.Param[2 + i] = FieldValue(f.params[i]);
}

bool DefinesFunction(const std::string& text, const std::string& function) {
    // At most 511 characters of the trimmed name are compared, in lower case. An empty name never
    // matches.
    const std::string name = Lower(Trim(function).substr(0, 511));
    if (name.empty()) return false;
    size_t begin = 0;
    // The <= lets a final line after a trailing newline, or an empty text, be checked once. The
    // loop ends when begin passes size.
    while (begin <= text.size()) {
        size_t end = text.find('\n', begin);
        if (end == std::string::npos) end = text.size();
        const std::string line = Lower(text.substr(begin, end - begin));
        // Both words may sit anywhere on the line, so "Function FooBar" also matches "foo". So
        // does a line holding "function" only in a comment.
        if (line.find("function") != std::string::npos && line.find(name) != std::string::npos)
            return true;
        begin = end + 1;
    }
    return false;
}

std::string ScriptDirectory(const std::string& root) {
    return BuildPath(root, "server/scripts/monitor");
}

const Preset* FindPreset(const char* name) {
    if (!name) return nullptr;
    for (const Preset& p : kPresets)
        if (std::string(name) == p.name) return &p;
    return nullptr;
}

Verdict CheckPreset(const Preset& p, const std::vector<std::string>& values) {
    for (size_t i = 0; i < p.fields.size(); ++i)
        if (i >= values.size() || Trim(SingleLine(values[i])).empty())
            return Refuse("Please fill in all fields");
    return {};
}

std::string QuotePresetValue(const std::string& value) {
    std::string out = "\"";
    for (char c : value) {
        // Each double quote is doubled: ab"c becomes "ab""c".
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

NodeConfig PresetStart(const Preset& p, const std::vector<std::string>& values,
                       const std::string& root) {
    NodeConfig n;
    ApplyTypeDefaults(n, MonitorVbScript, root);
    n.Type = MonitorVbScript;
    // Stops at the shorter of fields and values. Param slots with no value keep the VBScript
    // defaults.
    for (size_t i = 0; i < p.fields.size() && i < values.size(); ++i) {
        const std::string v =
            p.fields[i].server ? ServerName(values[i]) : Trim(SingleLine(values[i]));
        n.Param[2 + i] = QuotedToWidth(v);
    }
    // FieldValue cuts the joined path to the item text width.
    n.Param[0] = FieldValue(ScriptDirectory(root) + "/" + p.script);
    n.Param[1] = p.function;
    return n;
}

} // namespace wdl::console
