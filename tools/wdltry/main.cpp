// wdltry MODE: one test run for the console. The values (and any password)
// come on standard input, never in the arguments, where every user of the
// computer could read them.
#include "tools/wdltry/try_mail.h"
#include "tools/wdltry/try_script.h"

#include <cstring>
#include <iostream>

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "script") == 0)
        return wdl::tryout::TryScript(std::cin, std::cout);
    if (argc == 2 && std::strcmp(argv[1], "mail") == 0)
        return wdl::tryout::TryMail(std::cin, std::cout);
    std::cerr << "usage: wdltry script | wdltry mail  (values on standard input)\n";
    return 2;
}
