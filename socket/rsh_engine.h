// CXRSh: one command on a UNIX host through the remote shell protocol. The
// client connects from a reserved port to the "shell" service, offers a
// second reserved port for the command's error output, sends the request
// as zero-terminated strings and reads the output until the server closes,
// or until nothing arrives for the script time-out.
//
// Failures end up as a text in StdErr: the message alone, or with the
// socket error's text as "%s (Socket Error: %s)".
#pragma once

#include "socket/connect_deadline.h"
#include "socket/rsh_error_stream.h"

#include <cstdint>
#include <functional>
#include <string>

namespace wdl::tethra {

class CXRSh {
  public:
    static constexpr size_t kTextSize = 16384;
    static constexpr int32_t kMinTimeOutMs = 100;

    // The TCP port of a named service in host order, or -1 when unknown.
    using ServiceLookup = std::function<int(const std::string& service, const std::string& proto)>;
    static int SystemServicePort(const std::string& service, const std::string& proto);
    // Writes a piece of remote error output to the process's standard error.
    static void WriteToStandardError(const std::string& text);

    CXRSh();

    void SetServiceLookup(ServiceLookup lookup) { lookup_ = std::move(lookup); }
    void SetErrorSink(CRshErrorStream::Sink sink) { sink_ = std::move(sink); }
    void SetConnectTimeLimit(int ms) { connectLimitMs_ = ms; }
    // A server that sends a byte within every script time-out would keep a
    // run reading until the output is full; past this limit the run ends as
    // if the server had closed, output kept. 0: no limit.
    void SetRunTimeLimit(int ms) { runLimitMs_ = ms; }

    void Run(const std::string& host, const std::string& userName, const std::string& command,
             int32_t timeOutMs);
    const std::string& StdOut() const { return stdOut_; }
    const std::string& StdErr() const { return stdErr_; }
    void ClearTexts();

  private:
    // Records a failure in StdErr and clears the socket error.
    void RecordError(const char* message);
    void AppendOutput(const char* data, size_t size);

    ServiceLookup lookup_;
    CRshErrorStream::Sink sink_;
    int connectLimitMs_ = kDefaultConnectTimeLimitMs;
    int runLimitMs_ = 0;
    std::string stdOut_;
    std::string stdErr_;
};

} // namespace wdl::tethra
