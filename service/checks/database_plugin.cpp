/*
 * Loads a database plug-in library once, runs its Initialise, and then hands out CheckDatabase and
 * other exports by name. Unload runs Shutdown when it is exported and closes the library. Every
 * export lookup answers nullptr until Load has succeeded.
 */
#include "service/checks/database_plugin.h"

#include "platform/system_log.h"

#include <dlfcn.h>
#include <syslog.h>

namespace wdl {

bool DatabasePlugin::Load() {
    // A second Load after success neither reopens nor reinitialises the library.
    if (loaded_) return true;
    // Never unmapped: the driver manager and the drivers it loads keep
    // process-wide state and threads that must not lose their code.
    if (!library_.Open(directory_, fileName_, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE)) {
        SystemLogWrite(LOG_WARNING, "Cannot load " + library_.Path() + ": " + library_.Error());
        return false;
    }
    auto initialise = library_.Bind<int (*)()>("Initialise");
    if (!initialise) {
        SystemLogWrite(LOG_WARNING, library_.Path() + " has no Initialise: " + library_.Error());
        library_.Close();
        return false;
    }
    if (int rc = initialise(); rc != 0) {
        // LastLoadError is optional; its text only adds to the log line, and a null return counts
        // as no text.
        std::string why;
        if (auto lastError = library_.Bind<const char* (*)()>("LastLoadError"))
            why = lastError() ? lastError() : "";
        SystemLogWrite(LOG_WARNING, library_.Path() + " did not initialise (" +
                                        std::to_string(rc) + ")" + (why.empty() ? "" : ": " + why));
        // Closing on failure leaves loaded_ false, so a later Load tries the whole sequence again.
        library_.Close();
        return false;
    }
    loaded_ = true;
    return true;
}

DatabasePlugin::CheckFn DatabasePlugin::BindCheck() {
    return loaded_ ? library_.Bind<CheckFn>("CheckDatabase") : nullptr;
}

void* DatabasePlugin::Optional(const char* name) {
    return loaded_ ? library_.Symbol(name) : nullptr;
}

void DatabasePlugin::Unload() {
    if (!loaded_) return;
    if (auto shutdown = library_.Bind<void (*)()>("Shutdown")) shutdown();
    library_.Close();
    loaded_ = false;
}

} // namespace wdl
