// CreateObject: the engine's own classes first, then whatever the component
// libraries registered in the automation class registry.
#include "scripthost/vbscript/builtin.h"
#include "scripthost/vbscript/script_objects.h"

#include "automation/class_registry.h"

#include <cctype>

namespace wdl::vbs {

namespace {

// progId must be lower case, because lookup lowers the requested name and then compares exactly.
struct Factory {
    const char* progId; // lower case
    automation::DispatchPtr (*create)();
};

const Factory kFactories[] = {
    {"scripting.filesystemobject", NewFileSystemObject},
    {"scripting.dictionary", NewDictionary},
    {"wscript.shell", NewShell},
    {"vbscript.regexp", NewRegExp},
};

} // namespace

// A case-insensitive exact match over the table; returns null when nothing matches, so callers can
// fall back.
automation::DispatchPtr CreateBuiltinObject(const std::string& progId) {
    std::string key;
    for (char c : progId)
        key += char(std::tolower(static_cast<unsigned char>(c)));
    for (const Factory& f : kFactories)
        if (key == f.progId) return f.create();
    return nullptr;
}

// Engine classes win over registry entries with the same name; a failed or null registry result
// raises 429 with the requested name appended.
automation::DispatchPtr CreateScriptObject(const std::string& progId) {
    if (auto obj = CreateBuiltinObject(progId)) return obj;
    automation::DispatchPtr obj;
    if (automation::FAILED(automation::CreateObject(progId, obj)) || !obj)
        Raise(429, std::string(ErrorText(429)) + ": '" + progId + "'");
    return obj;
}

} // namespace wdl::vbs
