/*
 * Keeps a process-wide map from normalised names to shared ClassInfo records, filled by
 * RegisterClass and read by CreateObject. Lookups lower-case the name and strip braces, so CLSIDs
 * and ProgIDs match in any letter case. On the first miss, CreateObject loads the component
 * libraries beside this library once; their load-time registrations fill the map, and the lookup
 * is retried.
 */
#include "automation/class_registry.h"

#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>

namespace wdl::automation {

namespace {

// The component libraries that fill the registry when loaded.
const char* const kComponentLibraries[] = {"libquillet.so", "libtethra.so"};

// "{5D6D-AB}" becomes "5d6d-ab" and "Orvanta.SmtpMail" becomes "orvanta.smtpmail"; the size check
// leaves "{}" as it is.
std::string key(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    if (s.size() > 2 && s.front() == '{' && s.back() == '}') s = s.substr(1, s.size() - 2);
    return s;
}

struct Registry {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<ClassInfo>> byName;
    bool librariesLoaded = false;
};

Registry& registry() {
    static Registry* r = new Registry; // never destroyed: libraries may register late
    return *r;
}

std::string ownDirectory() {
    Dl_info info{};
    // dladdr on a function of this file gives the path of the shared object containing it; an
    // empty result makes dlopen search by bare file name.
    if (dladdr(reinterpret_cast<void*>(&ownDirectory), &info) && info.dli_fname) {
        std::string path = info.dli_fname;
        auto slash = path.rfind('/');
        if (slash != std::string::npos) return path.substr(0, slash + 1);
    }
    return "";
}

// dlopen failures are ignored, so a missing library only leaves its names unregistered.
void loadComponentLibraries() {
    std::string dir = ownDirectory();
    for (const char* lib : kComponentLibraries) {
        // RTLD_NODELETE: registered factories point into the library.
        dlopen((dir + lib).c_str(), RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
    }
}

} // namespace

void RegisterClass(ClassInfo info) {
    auto shared = std::make_shared<ClassInfo>(std::move(info));
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    // Up to three keys share one ClassInfo, and a later registration under the same key replaces
    // the earlier one.
    for (const std::string* name : {&shared->clsid, &shared->progId, &shared->independentProgId})
        if (!name->empty()) r.byName[key(*name)] = shared;
}

HRESULT CreateObject(const std::string& name, DispatchPtr& out) {
    out.reset();
    Registry& r = registry();
    std::shared_ptr<ClassInfo> info;
    // A second pass happens only after a load. librariesLoaded is set under the lock, so just one
    // thread loads; another thread that misses meanwhile does not wait and gets
    // REGDB_E_CLASSNOTREG.
    for (int pass = 0; pass < 2 && !info; ++pass) {
        bool load = false;
        {
            std::lock_guard<std::mutex> lock(r.mutex);
            auto it = r.byName.find(key(name));
            if (it != r.byName.end())
                info = it->second;
            else if (!r.librariesLoaded)
                load = r.librariesLoaded = true;
        }
        if (!info && load) loadComponentLibraries(); // outside the lock: they register
        if (!load) break;
    }
    if (!info) return REGDB_E_CLASSNOTREG;
    if (!info->create) return CLASS_E_CLASSNOTAVAILABLE;
    out = info->create();
    return out ? S_OK : E_OUTOFMEMORY;
}

} // namespace wdl::automation
