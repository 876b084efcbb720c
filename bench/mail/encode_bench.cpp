// Encodes a file as base64 with 76-column lines or as quoted-printable and
// writes the result to standard output, like `base64 -w76` and
// `python3 -m quopri` do, so the three can be timed the same way.
#include "mail/compose.h"
#include "mail/encoders.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

bool writeAll(const std::string& out) {
    const char* p = out.data();
    size_t left = out.size();
    while (left > 0) {
        ssize_t n = ::write(1, p, left);
        if (n <= 0) return false;
        p += n;
        left -= size_t(n);
    }
    return true;
}

// Base64 in blocks of whole lines, as a streaming tool works: the same
// encoder, without holding the whole input and output in memory.
int streamBase64(const char* path) {
    FILE* f = std::fopen(path, "rb");
    if (!f) return 2;
    const size_t block = 57 * 4096; // 4096 lines of 76 characters
    std::string in(block, '\0');
    bool first = true;
    size_t n;
    while ((n = std::fread(in.data(), 1, block, f)) > 0) {
        if (!first && !writeAll("\r\n")) return 1;
        first = false;
        if (!writeAll(wdl::mail::EncodeBase64Lines(std::string_view(in.data(), n), 76))) return 1;
    }
    std::fclose(f);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "base64-stream") == 0) return streamBase64(argv[2]);
    if (argc != 3 || (std::strcmp(argv[1], "base64") != 0 && std::strcmp(argv[1], "qp") != 0)) {
        std::fprintf(stderr, "usage: mail_encode_bench base64|base64-stream|qp FILE\n");
        return 2;
    }
    std::string data;
    if (!wdl::mail::ReadWholeFile(argv[2], data)) {
        std::fprintf(stderr, "cannot read %s\n", argv[2]);
        return 2;
    }
    std::string out = std::strcmp(argv[1], "base64") == 0 ? wdl::mail::EncodeBase64Lines(data, 76)
                                                          : wdl::mail::EncodeQuotedPrintable(data);
    return writeAll(out) ? 0 : 1;
}
