// The Telnet filter on a hostile byte stream: whatever a server sends, the
// filter never keeps more text than it received, its answers stay bounded,
// and feeding the same bytes again after Reset() gives the same result.
#include "socket/telnet_filter.h"
#include "tests/fuzz/fuzz_support.h"

#include <cstddef>
#include <cstdint>

using wdl::tethra::CTelnetFilter;

namespace {

void FeedAll(CTelnetFilter& f, const uint8_t* data, size_t size, std::string& text,
             std::string& answer) {
    for (size_t i = 0; i < size; ++i)
        f.Feed(data[i], text, answer);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CTelnetFilter filter;
    std::string text, answer;
    FeedAll(filter, data, size, text, answer);
    wdl::fuzz::Require(text.size() <= size, "the filter keeps no more text than it received");
    // Inside a terminal-type subnegotiation every SEND byte is answered with
    // the ten-byte terminal type; nothing else answers more per byte.
    wdl::fuzz::Require(answer.size() <= 10 * size, "the answers stay bounded");

    filter.Reset();
    std::string text2, answer2;
    FeedAll(filter, data, size, text2, answer2);
    wdl::fuzz::Require(text2 == text && answer2 == answer, "Reset() starts afresh");
    return 0;
}
