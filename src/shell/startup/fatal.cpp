#include "shell/startup/fatal.h"

#include <cstdio>
#include <cstdlib>

#include <unistd.h>

void fatal(const char* reason) {
    std::printf("Failure: %s\n", reason);
    std::fflush(stdout);
    std::exit(1);
}

void fatal_on_own_line(const char* reason) {
    std::fputs("\n", stdout);
    fatal(reason);
}

void fatal_at_once(const char* reason) {
    std::printf("\nFailure: %s\n", reason);
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(1);
}
