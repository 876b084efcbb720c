// Remote service control. The Windows service-control protocol (svcctl over
// \pipe\svcctl) is not built in yet: without it a remote service manager
// cannot be opened, which the Service check reports as a failed lookup.
#include "platform/service_manager.h"

namespace wdl::svc {

std::unique_ptr<ServiceManager> OpenRemoteServiceManager(const std::string& /*server*/,
                                                         std::optional<smb::Account> /*account*/) {
    return nullptr;
}

} // namespace wdl::svc
