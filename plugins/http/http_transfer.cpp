/*
 * Runs one easy handle through a multi handle into a fixed block. Start attaches it and pumps
 * until body bytes, the end or the deadline; the write callback appends to the block between head_
 * and tail_ and pauses the transfer when it is full; Take drains the block, and Pump resumes and
 * waits again. Collect records the end and libcurl's result, and Stop detaches so the next Start
 * can attach again.
 */
#include "plugins/http/http_transfer.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace wdl::http {

namespace {

// The longest single wait inside libcurl's poll, so the deadline is seen.
constexpr long kPollSliceMs = 1000;

} // namespace

Transfer::~Transfer() {
    // The handle is detached from the multi handle before either is cleaned up.
    Stop();
    if (easy_) curl_easy_cleanup(easy_);
    if (multi_) curl_multi_cleanup(multi_);
}

bool Transfer::Init() {
    block_.reset(new (std::nothrow) char[kBlockSize]);
    multi_ = curl_multi_init();
    easy_ = curl_easy_init();
    // After a partial failure the destructor still cleans up whichever handles exist.
    return block_ && multi_ && easy_;
}

void Transfer::Start(Deadline deadline) {
    Stop();
    // Set again on every start because the client's curl_easy_reset clears these options.
    curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &Transfer::OnWrite);
    curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
    head_ = tail_ = 0;
    paused_ = ended_ = false;
    result_ = CURLE_OK;
    if (curl_multi_add_handle(multi_, easy_) != CURLM_OK) {
        ended_ = true;
        result_ = CURLE_FAILED_INIT;
        return;
    }
    attached_ = true;
    Pump(deadline);
}

void Transfer::Pump(Deadline deadline) {
    while (!ended_ && Buffered() == 0) {
        auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return;
        if (paused_) {
            // The block is empty again: the piece that did not fit comes in
            // through the write callback from inside this call.
            paused_ = false;
            curl_easy_pause(easy_, CURLPAUSE_CONT);
        }
        int running = 0;
        curl_multi_perform(multi_, &running);
        Collect();
        if (ended_ || Buffered() > 0) return;
        // The wait is clamped to 1..1000 ms, so the deadline is checked at least every second and
        // the wait is never zero.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
        curl_multi_poll(multi_, nullptr, 0, int(std::clamp<long>(left, 1, kPollSliceMs)), nullptr);
    }
}

size_t Transfer::Take(char* out, size_t max) {
    size_t n = std::min(max, Buffered());
    std::memcpy(out, block_.get() + head_, n);
    head_ += n;
    // Emptying the block moves both ends back to its start, so the next write uses the whole
    // block.
    if (head_ == tail_) head_ = tail_ = 0;
    return n;
}

void Transfer::Stop() {
    if (attached_) curl_multi_remove_handle(multi_, easy_);
    attached_ = false;
}

size_t Transfer::OnWrite(char* data, size_t size, size_t count, void* self) {
    return static_cast<Transfer*>(self)->Write(data, size * count);
}

size_t Transfer::Write(const char* data, size_t length) {
    // Returning 0 makes libcurl end the transfer with a write error.
    if (length > kBlockSize) return 0; // libcurl never hands more than 16 KB at once
    // Example: head 10000 and tail 16000 with 2000 new bytes moves the 6000 unread bytes to the
    // front, giving tail 8000 before the copy.
    if (tail_ + length > kBlockSize && head_ > 0) {
        std::memmove(block_.get(), block_.get() + head_, tail_ - head_);
        tail_ -= head_;
        head_ = 0;
    }
    if (tail_ + length > kBlockSize) {
        // libcurl keeps the refused piece and hands it over again after CURLPAUSE_CONT.
        paused_ = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    std::memcpy(block_.get() + tail_, data, length);
    tail_ += length;
    return length;
}

void Transfer::Collect() {
    int queued = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi_, &queued)) {
        // Only this transfer's own completion message sets the end and its result.
        if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy_) {
            ended_ = true;
            result_ = msg->data.result;
        }
    }
}

} // namespace wdl::http
