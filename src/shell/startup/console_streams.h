// The console's two streams as the program found them, and the one way its own
// lines reach them: the banner, the steps, the notes, the failure lines, the farewell.
//
// What it offers
//   keep_console_streams keeps standard output and standard error each in a
//   descriptor of the program's own, before anything can point 1 and 2 elsewhere
//   (the silencer, quiet_output.h), so a line written with write_console reaches the
//   console from any thread at any time. A terminal or a pipe is opened anew for
//   it, non-blocking: a file description of our own, which the parent does not share.
//   write_console waits while the console takes nothing (a terminal stopped with
//   Ctrl-S, a pipe nobody reads) until a stop signal (signals.h); from then on, or
//   from end_console_waits, the program's end waits at most console_end_wait for
//   all its writes together, and what cannot be written by then is dropped.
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
