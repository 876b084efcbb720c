// Makes the component's objects creatable by ProgID and class identifier as
// soon as the library is loaded.
#include "automation/class_registry.h"
#include "socket/socket_object.h"

namespace wdl::tethra {

namespace {

using automation::ClassInfo;
using automation::ClassRegistration;

ClassRegistration socketClass(ClassInfo{Socket::kClsid, "Orvanta.Socket.1", "Orvanta.Socket",
                                        "Socket Class", [] { return std::make_shared<Socket>(); }});

} // namespace

} // namespace wdl::tethra
