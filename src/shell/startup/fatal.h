// The one way the program reports a failure: before the game window, on the text
// console.
#pragma once

// Prints "Failure: <reason>\n" to standard output, flushes it and exits with
// status 1 (the library's exit-time shutdown still runs).
[[noreturn]] void fatal(const char* reason);

// The same, on a line of its own: for a failure that follows a line already
// finished with "OK".
[[noreturn]] void fatal_on_own_line(const char* reason);
