/*
 * Puts a failure line on the console and ends the process; fatal_at_once builds its own copy of
 * print_failure's wording, so a change to one belongs in both.
 */
#include "shell/startup/fatal.h"

#include <cstdlib>
#include <string>

#include <unistd.h>

#include "shell/startup/console_streams.h"

namespace {

void print_failure(const char* reason) {
    write_console(ConsoleStream::output, std::string("Failure: ") + reason + "\n");
}

}  // namespace

void fatal(const char* reason) {
    print_failure(reason);
    std::exit(1);
}

void fatal_with_detail(const char* reason, std::string_view detail) {
    print_failure(reason);
    if (!detail.empty()) write_console(ConsoleStream::errors, std::string(detail) + "\n");
    std::exit(1);
}

void fatal_on_own_line(const char* reason) {
    write_console(ConsoleStream::output, "\n");
    fatal(reason);
}

void fatal_at_once(const char* reason) {
    // Comes before the write, because the limit covers only later writes: a stalled console could
    // otherwise hold the line below.
    end_console_waits();
    write_console(ConsoleStream::output, std::string("\nFailure: ") + reason + "\n");
    _exit(1);
}
