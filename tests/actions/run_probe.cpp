// A program for the program-action tests: records what it was started with
// (its arguments, whether it leads its own session, its open descriptors and
// where its standard streams go) in a file of its own under
// $WDL_RUN_PROBE_DIR, written whole by a rename.
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <string>
#include <unistd.h>

int main(int argc, char** argv) {
    const char* dir = std::getenv("WDL_RUN_PROBE_DIR");
    if (!dir) return 2;
    std::string out = "session=" + std::string(getsid(0) == getpid() ? "own" : "inherited") + "\n";
    out += "fds=";
    if (DIR* d = opendir("/proc/self/fd")) {
        std::string list;
        while (dirent* e = readdir(d)) {
            if (e->d_name[0] == '.' || std::atoi(e->d_name) == dirfd(d)) continue;
            list += (list.empty() ? "" : ",") + std::string(e->d_name);
        }
        closedir(d);
        out += list;
    }
    out += "\nstdin=";
    char target[256] = {};
    if (readlink("/proc/self/fd/0", target, sizeof target - 1) > 0) out += target;
    out += "\n";
    for (int i = 1; i < argc; ++i)
        out += std::string("arg=") + argv[i] + "\n";
    const std::string path = std::string(dir) + "/" + std::to_string(getpid());
    FILE* f = std::fopen((path + ".tmp").c_str(), "w");
    if (!f) return 3;
    std::fputs(out.c_str(), f);
    std::fclose(f);
    return std::rename((path + ".tmp").c_str(), (path + ".run").c_str()) == 0 ? 0 : 4;
}
