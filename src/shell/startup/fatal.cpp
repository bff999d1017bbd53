#include "shell/startup/fatal.h"

#include <cstdio>
#include <cstdlib>

#include <unistd.h>

namespace {

void print_failure(const char* reason) {
    std::printf("Failure: %s\n", reason);
    std::fflush(stdout);
}

}  // namespace

void fatal(const char* reason) {
    print_failure(reason);
    std::exit(1);
}

void fatal_with_detail(const char* reason, std::string_view detail) {
    print_failure(reason);
    if (!detail.empty()) {
        std::fprintf(stderr, "%.*s\n", static_cast<int>(detail.size()), detail.data());
        std::fflush(stderr);
    }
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
