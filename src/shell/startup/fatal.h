// The one way the program reports a failure: on the text console, before the game
// window, and after it only for a display lost under the game or the host's events
// failing (host_events.h). The lines go to the console's streams as the program
// found them (console_streams.h), so they reach it from any thread, silencer or not.
#pragma once

#include <string_view>

// Prints "Failure: <reason>\n" to standard output and exits with status 1 (the
// library's exit-time shutdown still runs).
[[noreturn]] void fatal(const char* reason);

// The same, then `detail` as one line on standard error: what failed and why,
// "invaders/invaders.e: no such file" after "loading ROM failed". An empty
// detail prints no line. The console's own line comes first.
[[noreturn]] void fatal_with_detail(const char* reason, std::string_view detail);

// The same as fatal, on a line of its own: for a failure that follows a line
// already finished with "OK", or the farewell.
[[noreturn]] void fatal_on_own_line(const char* reason);

// The same on a line of its own, for a failure met on any thread while others may
// still be inside the library: written within the console's end wait
// (end_console_waits), then _exit(1), so that nothing at exit runs (neither the
// library's shutdown nor the destructors of threads still running).
[[noreturn]] void fatal_at_once(const char* reason);
