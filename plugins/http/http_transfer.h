// One libcurl transfer on a multi handle, streamed through a fixed 64 KB
// block: the write callback fills the block and pauses the transfer when
// the next piece does not fit, and reading drains the block and resumes it.
// So a page of any size costs one block of memory, and the body is read at
// the pace of the caller.
#pragma once

#include <curl/curl.h>

#include <chrono>
#include <cstddef>
#include <memory>

namespace wdl::http {

using Deadline = std::chrono::steady_clock::time_point;

inline constexpr size_t kBlockSize = 64 * 1024;

class Transfer {
  public:
    Transfer() = default;
    ~Transfer();
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    // The handles and the block; false when any of them cannot be had.
    bool Init();
    CURL* Easy() const { return easy_; }

    // Starts the transfer set up on Easy() (a previous one is dropped) and
    // runs it until body bytes are there, it ended, or the deadline passed.
    void Start(Deadline deadline);
    // Runs the transfer on until body bytes are there, it ended, or the
    // deadline passed.
    void Pump(Deadline deadline);
    // Moves up to `max` buffered body bytes to `out`.
    size_t Take(char* out, size_t max);
    // Drops the running transfer (the handles stay for the next one).
    void Stop();

    size_t Buffered() const { return tail_ - head_; }
    bool Ended() const { return ended_; }
    CURLcode Result() const { return result_; }

  private:
    static size_t OnWrite(char* data, size_t size, size_t count, void* self);
    size_t Write(const char* data, size_t length);
    void Collect();

    CURLM* multi_ = nullptr;
    CURL* easy_ = nullptr;
    std::unique_ptr<char[]> block_;
    size_t head_ = 0;
    size_t tail_ = 0;
    bool attached_ = false;
    bool paused_ = false;
    bool ended_ = false;
    CURLcode result_ = CURLE_OK;
};

} // namespace wdl::http
