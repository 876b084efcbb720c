/*
 * Holds the script-visible fields of a remote shell run, each cut to 260 bytes, and hands them to
 * the CXRSh engine on Run. The engine keeps the output and error texts that StdOut and StdErr read
 * back. RegisterMembers binds each dispatch id to these accessors. Puts that cannot be converted
 * leave the field as it is, and every member answers S_OK.
 */
#include "socket/rsh_object.h"

#include "socket/dispatch_args.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace wdl::tethra {

using namespace automation;

namespace {
// Keeps at most kFieldSize bytes: a 300-byte host keeps its first 260.
std::string Cut(const char* text) {
    std::string s(text);
    if (s.size() > RSh::kFieldSize) s.resize(RSh::kFieldSize);
    return s;
}
} // namespace

std::string RSh::CurrentAccountName() {
    passwd entry{}, *found = nullptr;
    char buffer[4096];
    // When the effective user id has no password entry, the USER variable is used, and an empty
    // name when that is unset too.
    if (getpwuid_r(geteuid(), &entry, buffer, sizeof buffer, &found) == 0 && found)
        return found->pw_name;
    const char* user = std::getenv("USER");
    return user ? user : "";
}

RSh::RSh() : DispatchObject("RSh"), userName_(Cut(CurrentAccountName().c_str())) {
    RegisterMembers();
}

void RSh::Clear() {
    host_.clear();
    command_.clear();
    userName_ = Cut(CurrentAccountName().c_str());
    timeOut_ = kDefaultTimeOutMs;
    lastError_ = 0;
    engine_.ClearTexts();
}

void RSh::SetHost(const char* host) {
    if (host) host_ = Cut(host);
}

void RSh::SetCommand(const char* command) {
    if (command) command_ = Cut(command);
}

void RSh::SetUserName(const char* userName) {
    if (!userName) return;
    // An empty name is replaced by the current account's, so UserName never reads back empty
    // unless that lookup also comes back empty.
    userName_ = Cut(*userName ? userName : CurrentAccountName().c_str());
}

void RSh::Run() {
    // LastError starts each run at zero; the engine reports its failures in StdErr.
    lastError_ = 0;
    engine_.Run(host_, userName_, command_, timeOut_);
}

void RSh::RegisterMembers() {
    // A string property put with Null leaves the field as it is.
    auto stringPut = [](void (RSh::*set)(const char*), RSh* self) {
        return [set, self](const Variant& v) {
            std::string text;
            // A value that ToString cannot convert is ignored just as Null is, and the put still
            // answers S_OK.
            if (!v.isNull() && SUCCEEDED(ToString(v, text))) (self->*set)(text.c_str());
            return S_OK;
        };
    };
    AddMethod(0x1, "Clear", [this](Args&, Variant&) { return Clear(), S_OK; });
    AddProperty(
        0x2, "Host", [this](Variant& r) { return r = Variant(Host()), S_OK; },
        stringPut(&RSh::SetHost, this));
    AddProperty(
        0x3, "Command", [this](Variant& r) { return r = Variant(Command()), S_OK; },
        stringPut(&RSh::SetCommand, this));
    AddMethod(0x4, "Run", [this](Args&, Variant&) { return Run(), S_OK; });
    AddProperty(0x5, "StdOut", [this](Variant& r) { return r = Variant(StdOut()), S_OK; });
    AddProperty(0x6, "StdErr", [this](Variant& r) { return r = Variant(StdErr()), S_OK; });
    AddProperty(
        0x7, "UserName", [this](Variant& r) { return r = Variant(UserName()), S_OK; },
        stringPut(&RSh::SetUserName, this));
    AddProperty(
        0x8, "ScriptTimeOut", [this](Variant& r) { return r = Variant(ScriptTimeOut()), S_OK; },
        [this](const Variant& v) {
            int32_t ms = 0;
            if (SUCCEEDED(ToLong(v, ms))) SetScriptTimeOut(ms);
            return S_OK;
        });
    AddProperty(0x9, "LastError", [this](Variant& r) { return r = Variant(LastError()), S_OK; });
    AddProperty(0xb, "Version", [this](Variant& r) { return r = Variant(Version()), S_OK; });
}

} // namespace wdl::tethra
