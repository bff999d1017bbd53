#include "shell/startup/fatal.h"

#include <cstdio>
#include <cstdlib>

void fatal(const char* reason) {
    std::printf("Failure: %s\n", reason);
    std::fflush(stdout);
    std::exit(1);
}

void fatal_on_own_line(const char* reason) {
    std::fputs("\n", stdout);
    fatal(reason);
}
