// Creatable classes by programmatic identifier (versioned "Orvanta.SmtpMail.1"
// or version-independent "Orvanta.SmtpMail") and by class identifier
// ("{5D6D4BCF-...}"). Component libraries register their classes from a
// static initialiser when they are loaded; CreateObject loads the known
// component libraries from the directory of this library on first need.
#pragma once

#include "automation/dispatch.h"

#include <functional>
#include <string>

namespace wdl::automation {

struct ClassInfo {
    std::string clsid;             // with braces, any letter case
    std::string progId;            // versioned
    std::string independentProgId; // version-independent
    std::string description;
    std::function<DispatchPtr()> create;
};

// Adds or replaces a class. Thread-safe.
void RegisterClass(ClassInfo info);

// Creates an object by ProgID (either form) or CLSID, without regard to
// letter case. REGDB_E_CLASSNOTREG when nothing is registered under the name.
HRESULT CreateObject(const std::string& name, DispatchPtr& out);

// Helper for component libraries: registers a class at load time.
struct ClassRegistration {
    explicit ClassRegistration(ClassInfo info) { RegisterClass(std::move(info)); }
};

} // namespace wdl::automation
