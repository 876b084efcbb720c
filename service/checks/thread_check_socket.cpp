/*
 * Runs the socket-based items on one worker thread with one Socket and one RSh, both made through
 * a replaceable factory. CreateObjects makes the Socket first and the RSh only when that worked,
 * so initFailure_ holds the text of the first failure. Any failure releases both objects and
 * leaves ready_ false. The start hook tries once; each check tries again while ready_ is false and
 * otherwise answers StatusUnknown with the kept text.
 */
#include "service/checks/thread_check_socket.h"

#include "automation/class_registry.h"
#include "automation/hresult.h"
#include "config/monitor_types.h"
#include "service/checks/socket_item.h"
#include "socket/rsh_object.h"
#include "socket/socket_object.h"

#include <cstdio>

namespace wdl {

namespace {

using automation::DispatchPtr;
using automation::HRESULT;

// The system's message text for a creation failure.
std::string FailureText(HRESULT hr) {
    // Three known codes get a fixed text; any other code prints as eight hex digits, so 5 gives
    // "0x00000005".
    switch (hr) {
    case automation::REGDB_E_CLASSNOTREG:
        return "Class not registered";
    case automation::E_NOINTERFACE:
        return "No such interface supported";
    case automation::E_OUTOFMEMORY:
        return "Not enough memory resources are available to complete this operation.";
    default: {
        char text[32];
        std::snprintf(text, sizeof text, "0x%08X", unsigned(hr));
        return text;
    }
    }
}

// Creates one object and checks that it is the class asked for.
template <class T>
std::shared_ptr<T> Create(const CThreadCheckIpSocket::ObjectFactory& factory, const char* format,
                          std::string& failure) {
    DispatchPtr obj;
    HRESULT hr = factory(T::kClsid, obj);
    // An object that was made but is not of class T is dropped and reported as E_NOINTERFACE, the
    // same as a missing interface.
    std::shared_ptr<T> typed =
        automation::SUCCEEDED(hr) ? std::dynamic_pointer_cast<T>(obj) : nullptr;
    if (automation::SUCCEEDED(hr) && !typed) hr = automation::E_NOINTERFACE;
    if (!typed) {
        // snprintf cuts the formatted text to kTextWidth characters.
        char text[kTextWidth + 1];
        std::snprintf(text, sizeof text, format, FailureText(hr).c_str());
        failure = text;
    }
    return typed;
}

} // namespace

CThreadCheckIpSocket::CThreadCheckIpSocket(CThreadBase* owner, int index, ObjectFactory factory)
    : CThreadCheck(owner, CheckPool::Socket, index), factory_(std::move(factory)) {
    if (!factory_)
        factory_ = [](const std::string& clsid, DispatchPtr& out) {
            return automation::CreateObject(clsid, out);
        };
}

CThreadCheckIpSocket::~CThreadCheckIpSocket() {
    // The worker uses the objects: it must be gone before they are.
    EndThread();
}

bool CThreadCheckIpSocket::CreateObjects() {
    initFailure_.clear();
    socket_ = Create<tethra::Socket>(factory_, kSocketInitFailedText, initFailure_);
    if (socket_) rsh_ = Create<tethra::RSh>(factory_, kRshInitFailedText, initFailure_);
    if (!socket_ || !rsh_) {
        ReleaseObjects();
        return false;
    }
    socket_->SetProtocol(tethra::Socket::kProtocolTelnet);
    ready_ = true;
    return true;
}

void CThreadCheckIpSocket::ReleaseObjects() {
    socket_.reset();
    rsh_.reset();
    ready_ = false;
}

int CThreadCheckIpSocket::OnStart() {
    if (IsInitialised()) return 1;
    CreateObjects();
    // Initialised either way: every request then tries again or says why.
    SetInitialised(true);
    return 1;
}

int CThreadCheckIpSocket::OnStop() {
    if (!IsInitialised()) return 1;
    if (ready_) ReleaseObjects();
    SetInitialised(false);
    return 1;
}

bool CThreadCheckIpSocket::RunCheck(ConfigNode& record) {
    if (!Accepts(record.Type)) return false;
    // When the start hook failed, ready_ is false, so this check runs CreateObjects again; if that
    // fails too, the item gets StatusUnknown and the new failure text.
    if (!ready_ && !CreateObjects()) {
        SetOutcome(record, StatusUnknown, initFailure_);
        return true;
    }
    CheckOutcome outcome;
    // A false from RunSocketItem is passed back as false, with no outcome set.
    if (!RunSocketItem(*socket_, *rsh_, record, outcome)) return false;
    SetOutcome(record, outcome.code, outcome.text);
    return true;
}

} // namespace wdl
