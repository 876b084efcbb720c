// Makes the component's objects creatable by ProgID and class identifier as
// soon as the library is loaded.
#include "automation/class_registry.h"
#include "socket/rsh_object.h"
#include "socket/socket_object.h"
#include "socket/wol_object.h"

namespace wdl::tethra {

namespace {

using automation::ClassInfo;
using automation::ClassRegistration;

ClassRegistration socketClass(ClassInfo{Socket::kClsid, "Orvanta.Socket.1", "Orvanta.Socket",
                                        "Socket Class", [] { return std::make_shared<Socket>(); }});
ClassRegistration wolClass(ClassInfo{WOL::kClsid, "Orvanta.WOL.1", "Orvanta.WOL", "WOL Class",
                                     [] { return std::make_shared<WOL>(); }});
ClassRegistration rshClass(ClassInfo{RSh::kClsid, "Orvanta.RSh.1", "Orvanta.RSh", "RSh Class",
                                     [] { return std::make_shared<RSh>(); }});

} // namespace

} // namespace wdl::tethra
