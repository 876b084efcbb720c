// Runs small scripts and renders their results as "TypeName:value" or
// "error N (line,char): description", so tables can list expectations.
#pragma once

#include "scripthost/vbscript/engine.h"
#include "scripthost/vbscript/operators.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace wdl::vbs::testing {

inline std::string TypeNameOf(const Value& v) {
    using namespace automation;
    if (v.isArray()) return "Variant()";
    switch (v.type()) {
    case VT_EMPTY: return "Empty";
    case VT_NULL: return "Null";
    case VT_I2: return "Integer";
    case VT_I4: return "Long";
    case VT_R4: return "Single";
    case VT_R8: return "Double";
    case VT_CY: return "Currency";
    case VT_DATE: return "Date";
    case VT_BSTR: return "String";
    case VT_BOOL: return "Boolean";
    case VT_UI1: return "Byte";
    case VT_DISPATCH: return v.dispatch() ? v.dispatch()->TypeName() : "Nothing";
    default: return "Other";
    }
}

inline std::string Show(const Value& v) {
    std::string t = TypeNameOf(v);
    if (v.isArray() || v.isObject() || v.isNull() || v.isEmpty()) return t;
    return t + ":" + ToStr(v);
}

inline std::string ShowError(const EngineError& e) {
    return "error " + std::to_string(e.number) + " (" + std::to_string(e.line) + "," +
           std::to_string(e.character) + "): " + e.description;
}

// Runs the script and shows the global variable `r`, or the error.
inline std::string RunScript(const std::string& script) {
    Engine engine;
    if (!engine.Execute(script)) return ShowError(engine.LastError());
    Value r;
    if (!engine.GetGlobal("r", r)) return "no r";
    return Show(r);
}

// A row of a table: a script and the value (or error) RunScript shows.
struct ScriptCase {
    const char* script;
    const char* expected;
};

inline void RunScriptTable(const std::vector<ScriptCase>& cases) {
    for (const ScriptCase& c : cases)
        EXPECT_EQ(RunScript(c.script), c.expected) << "script:\n" << c.script;
}

} // namespace wdl::vbs::testing
