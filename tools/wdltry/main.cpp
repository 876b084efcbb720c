// wdltry MODE: one test run for the console. The values (and any password)
// come on standard input, never in the arguments, where every user of the
// computer could read them.
#include "tools/wdltry/try_mail.h"
#include "tools/wdltry/try_script.h"

#include <cstdlib>
#include <cstring>
#include <iostream>

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "script") == 0)
        return wdl::tryout::TryScript(std::cin, std::cout);
    if (argc >= 2 && std::strcmp(argv[1], "mail") == 0) {
        // --smtp-port is for tests, whose servers listen on free ports.
        if (argc == 2) return wdl::tryout::TryMail(std::cin, std::cout, 0);
        if (argc == 4 && std::strcmp(argv[2], "--smtp-port") == 0)
            return wdl::tryout::TryMail(std::cin, std::cout, std::atoi(argv[3]));
    }
    std::cerr << "usage: wdltry script | wdltry mail  (values on standard input)\n";
    return 2;
}
