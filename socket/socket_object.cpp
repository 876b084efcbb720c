/*
 * Script-facing TCP socket that keeps its own byte buffers around the CXSocket engine. PutByte
 * fills send_ and SendBytes flushes it in one send. ReceiveBytes refills receive_, which GetByte
 * then reads from readPos_. The string calls bypass both buffers. Each call first resets the
 * engine's last error so LastError describes only that call. Received text passes through the
 * engine's Telnet filter when Protocol is 2, the default.
 */
#include "socket/socket_object.h"

#include "platform/clock.h"
#include "socket/dispatch_args.h"

#include <cstring>

namespace wdl::tethra {

using namespace automation;

Socket::Socket() : DispatchObject("Socket") {
    // Reserving the full buffer up front lets PutByte append up to kBufferSize bytes without
    // reallocating.
    send_.reserve(kBufferSize);
    RegisterMembers();
}

void Socket::Connect(const char* hostName, int32_t portNumber) {
    // Resets before setting so LastError shows only the missing argument.
    if (!hostName) {
        engine_.ResetLastError();
        engine_.SetLastError(kErrMissingArgument);
        return;
    }
    engine_.Connect(hostName, portNumber);
}

std::string Socket::ReceiveString() {
    engine_.ResetLastError();
    std::vector<uint8_t> buffer(kBufferSize);
    size_t n = engine_.Receive(buffer.data(), buffer.size());
    if (protocol_ == kProtocolTelnet) return engine_.Filter(buffer.data(), n);
    // Outside Telnet mode the text ends at the first zero byte: bytes "ab\0cd" with n = 5 give
    // "ab".
    const uint8_t* zero = static_cast<const uint8_t*>(std::memchr(buffer.data(), 0, n));
    size_t len = zero ? size_t(zero - buffer.data()) : n;
    return std::string(reinterpret_cast<const char*>(buffer.data()), len);
}

void Socket::Sleep(int32_t milliSecs) {
    if (milliSecs > 0) Clock::get().sleepMs(uint32_t(milliSecs));
}

void Socket::SendString(const char* dataString, int32_t bCrLf) {
    engine_.ResetLastError();
    if (!dataString) {
        engine_.SetLastError(kErrMissingArgument);
        return;
    }
    // Text passes through as UTF-8; the limit holds in bytes, with room for
    // a line end whether or not one is asked for.
    std::string text(dataString);
    // Two bytes are kept for the line end even without one, so a text of kBufferSize - 1 bytes is
    // refused.
    if (text.size() + 2 > kBufferSize) {
        engine_.SetLastError(kErrTooLong);
        return;
    }
    if (bCrLf) text += "\r\n";
    engine_.Send(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

void Socket::PutByte(int16_t byte) {
    engine_.ResetLastError();
    if (send_.size() >= kBufferSize) {
        engine_.SetLastError(kErrTooLong);
        return;
    }
    // Only the low eight bits are kept: 0x1FF and -1 both queue 0xFF.
    send_.push_back(uint8_t(byte & 0xFF));
}

int16_t Socket::GetByte() {
    engine_.ResetLastError();
    if (readPos_ >= receive_.size()) {
        engine_.SetLastError(kErrNoByte);
        return 0;
    }
    // Bytes come back as 0 to 255, so a real zero byte is told apart from running out only by
    // LastError.
    return int16_t(receive_[readPos_++]);
}

void Socket::SendBytes() {
    engine_.ResetLastError();
    if (send_.empty()) {
        engine_.SetLastError(kErrNoByte);
        return;
    }
    engine_.Send(send_.data(), send_.size());
    // The queue is emptied whatever the send did.
    send_.clear();
}

int32_t Socket::ReceiveBytes() {
    engine_.ResetLastError();
    // Each receive replaces the previous data and rewinds the read position, so bytes not yet read
    // by GetByte are dropped.
    receive_.assign(kBufferSize, 0);
    size_t n = engine_.Receive(receive_.data(), receive_.size());
    receive_.resize(n);
    readPos_ = 0;
    return int32_t(n);
}

void Socket::RegisterMembers() {
    AddProperty(0x1, "Version", [this](Variant& r) { return r = Variant(Version()), S_OK; });
    AddProperty(0x3, "LastError", [this](Variant& r) { return r = Variant(LastError()), S_OK; });
    AddProperty(0x4, "ConnectionState",
                [this](Variant& r) { return r = Variant(ConnectionState()), S_OK; });
    AddMethod(0x5, "Connect", [this](Args& a, Variant&) {
        std::string host;
        // An absent host argument becomes a null pointer, which Connect reports as a missing
        // argument.
        bool present = ArgString(a, 0, host);
        Connect(present ? host.c_str() : nullptr, ArgLong(a, 1));
        return S_OK;
    });
    AddMethod(0x6, "Disconnect", [this](Args&, Variant&) { return Disconnect(), S_OK; });
    AddMethod(0x7, "StartListening",
              [this](Args& a, Variant&) { return StartListening(ArgLong(a, 0)), S_OK; });
    AddMethod(0x8, "StopListening", [this](Args&, Variant&) { return StopListening(), S_OK; });
    AddMethod(0x9, "HasData",
              [this](Args& a, Variant& r) { return ReturnOut(a, 0, r, Variant(HasData())), S_OK; });
    AddMethod(0xa, "ReceiveString", [this](Args& a, Variant& r) {
        return ReturnOut(a, 0, r, Variant(ReceiveString())), S_OK;
    });
    AddMethod(0xb, "Sleep", [this](Args& a, Variant&) { return Sleep(ArgLong(a, 0)), S_OK; });
    AddMethod(0xc, "SendString", [this](Args& a, Variant&) {
        std::string text;
        bool present = ArgString(a, 0, text);
        SendString(present ? text.c_str() : nullptr, ArgLong(a, 1));
        return S_OK;
    });
    AddProperty(
        0xe, "Protocol", [this](Variant& r) { return r = Variant(Protocol()), S_OK; },
        [this](const Variant& v) {
            int32_t p = 0;
            if (SUCCEEDED(ToLong(v, p))) SetProtocol(p);
            return S_OK;
        });
    AddMethod(0x10, "PutByte",
              [this](Args& a, Variant&) { return PutByte(int16_t(ArgLong(a, 0))), S_OK; });
    AddMethod(0x11, "GetByte",
              [this](Args& a, Variant& r) { return ReturnOut(a, 0, r, Variant(GetByte())), S_OK; });
    AddMethod(0x12, "SendBytes", [this](Args&, Variant&) { return SendBytes(), S_OK; });
    AddMethod(0x13, "ReceiveBytes", [this](Args& a, Variant& r) {
        return ReturnOut(a, 0, r, Variant(ReceiveBytes())), S_OK;
    });
    AddProperty(0x14, "Build", [this](Variant& r) { return r = Variant(Build()), S_OK; });
}

} // namespace wdl::tethra
