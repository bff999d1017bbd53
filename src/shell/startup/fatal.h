// The one way the program reports a failure: before the game window, on the text
// console.
#pragma once

#include <string>

// Prints "Failure: <reason>\n" to standard output, flushes it and exits with
// status 1 (the library's exit-time shutdown still runs).
[[noreturn]] void fatal(const char* reason);

// The same, on a line of its own: for a failure that follows a line already
// finished with "OK".
[[noreturn]] void fatal_on_own_line(const char* reason);

// The failure line as fatal prints it, then `detail` on a line of its own on
// standard error: which file failed, and why ("samples/einv/3.wav: it is cut
// short ..."). Exits with status 1.
[[noreturn]] void fatal_with_detail(const char* reason, const std::string& detail);
