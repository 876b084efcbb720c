// Runs one socket-based item with the real component objects, as the check
// thread does, and prints "<code>\t<text>\t<Socket.LastError>\t<ms>".
// Tests start it inside a network namespace they made, or under setpriv.
//   socket_probe <type> <server> <Param1> <ParamByteCodes> <Param2> <Param3> [<ParamLogin>]
//   socket_probe --child-caps   prints the CapEff line of a program it starts
// Like the service, it clears its ambient capabilities first.
#include "config/config_node.h"
#include "platform/capabilities.h"
#include "service/checks/socket_item.h"
#include "socket/rsh_object.h"
#include "socket/socket_object.h"

#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace {

int ChildCaps() {
    // A program started the way the service starts programs: spawned, with
    // the capabilities execve hands on.
    char grep[] = "grep", pattern[] = "CapEff", file[] = "/proc/self/status";
    char* argv[] = {grep, pattern, file, nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "grep", nullptr, nullptr, argv, environ) != 0) return 1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

} // namespace

int main(int argc, char** argv) {
    wdl::ClearAmbientCapabilities();
    if (argc == 2 && std::strcmp(argv[1], "--child-caps") == 0) return ChildCaps();
    if (argc != 7 && argc != 8) {
        std::fprintf(stderr, "usage: socket_probe <type> <server> <Param1> <ParamByteCodes> "
                             "<Param2> <Param3> [<ParamLogin>]\n");
        return 2;
    }
    wdl::NodeConfig item;
    item.Type = std::atoi(argv[1]);
    item.ParamServer = argv[2];
    item.Param[0] = argv[3];
    item.ParamByteCodes = argv[4];
    item.Param[1] = argv[5];
    item.Param[2] = argv[6];
    if (argc == 8) item.ParamLogin = argv[7];

    wdl::tethra::Socket socket;
    wdl::tethra::RSh rsh;
    socket.SetProtocol(wdl::tethra::Socket::kProtocolTelnet);
    wdl::CheckOutcome outcome;
    const auto start = std::chrono::steady_clock::now();
    if (!wdl::RunSocketItem(socket, rsh, item, outcome)) return 2;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count();
    std::printf("%d\t%s\t%d\t%lld\n", outcome.code, outcome.text.c_str(), socket.LastError(),
                static_cast<long long>(ms));
    return 0;
}
