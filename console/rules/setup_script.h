// The VBScript setup dialog and its five presets: the checks of OK (the
// script must be reachable by the service and hold the function), the
// preset table with its small dialogs, and how preset values reach the
// script's argument line.
#pragma once

#include "console/rules/setup_common.h"

#include <array>
#include <vector>

namespace wdl::console {

struct ScriptFields {
    std::string file;
    std::string function;
    std::array<std::string, 5> params; // Param3 .. Param7
};
ScriptFields ScriptInitial(const NodeConfig& copy, const std::string& root);
// The file is read through ReadScriptFile (script_file.h) only after the
// path and the function name passed.
Verdict CheckScript(const ScriptFields& f);
void ApplyScript(NodeConfig& copy, const ScriptFields& f);

// Whether a line of a script defines `function`: in lower case it holds
// "function" and the name (at most 511 characters of it), anywhere.
bool DefinesFunction(const std::string& scriptText, const std::string& function);

// The directory of the monitor scripts below the root.
std::string ScriptDirectory(const std::string& root);

struct PresetField {
    const char* label;
    bool server; // loses its leading backslashes
};
struct Preset {
    const char* name; // as in the monitor list's table
    const char* caption;
    const char* heading;             // text above the fields, or null
    std::vector<PresetField> fields; // Param3 onwards, in this order
    const char* note;                // or null
    const char* script;              // file in the script directory
    const char* function;
};
const Preset* FindPreset(const char* name);

Verdict CheckPreset(const Preset& p, const std::vector<std::string>& values);
// A value as the script receives it: a string literal, embedded double
// quotes doubled, so that no value can close the literal and add code.
std::string QuotePresetValue(const std::string& value);
// OK on the small dialog: the VBScript defaults, the quoted values, the
// preset's script and function.
NodeConfig PresetStart(const Preset& p, const std::vector<std::string>& values,
                       const std::string& root);

} // namespace wdl::console
