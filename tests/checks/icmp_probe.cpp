// Runs one ping check with the real socket layer and prints the outcome as
// "<code>\t<text>". Tests start it inside a network namespace they made.
//   icmp_probe <node id> <server> <Param1>
#include "platform/icmp.h"
#include "service/checks/check_icmp.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: icmp_probe <node id> <server> <timeout ms>\n");
        return 2;
    }
    auto socket = wdl::OpenIcmpSocket();
    wdl::CheckOutcome outcome;
    wdl::RunIcmpPing(*socket, std::atoi(argv[1]), argv[2], argv[3], outcome, nullptr);
    std::printf("%d\t%s\n", outcome.code, outcome.text.c_str());
    return 0;
}
