// The console's two streams as the program found them, and the one way its own
// lines reach them: the banner, the steps, the notes, the failure lines, the
// farewell. Each stream is kept in a descriptor of the program's own, a file
// description the parent does not share, non-blocking, so a line reaches the
// console from any thread even while the silencer (quiet_output.h) points 1 and 2
// elsewhere. A write waits while the console takes nothing (Ctrl-S, a pipe nobody
// reads) until a stop signal (signals.h); from then on the end waits at most
// console_end_wait for all its writes, and drops what cannot be written.
//
// Who calls it, on which thread
//   main keeps the streams first of all; any thread writes.
#pragma once

#include <chrono>
#include <string_view>

enum class ConsoleStream { output, errors };

inline constexpr std::chrono::milliseconds console_end_wait{250};

// Once, at main's start, after the standard descriptors are open
// (open_standard_descriptors, start_up.h). Before it, writes go to 1 and 2 themselves.
void keep_console_streams();
// The text, whole and in order, or what the end's wait allows of it.
void write_console(ConsoleStream stream, std::string_view text);
// The program ends without a stop signal (a lost display): its writes from now on
// wait at most console_end_wait in all. Any thread.
void end_console_waits();
// Whether standard output and standard error are the same open file (a terminal, a
// `2>&1`), as kept.
bool console_streams_shared();
