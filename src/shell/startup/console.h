// The text console before the game window opens: clearing it, the banner, the
// wait for one key, and the notes on standard error about a step that went well.
// Everything here is written with write_console (console_streams.h).
#pragma once

#include <string>
#include <vector>

// An ANSI clear-and-home when standard output is a terminal; nothing otherwise, so
// a transcript written to a file or pipe starts with the banner itself.
void clear_text_screen();

// The ten banner texts on standard output.
void print_banner();

// Waits for one key press and discards it. On a terminal the key is read in raw
// mode without echo, and the terminal's settings are put back however the wait
// ends: the key, or a stop signal (Ctrl-C, SIGTERM, SIGHUP, SIGQUIT), which ends
// the wait at once (signals.h says how) for the caller to end the program. When
// standard input is not a terminal, one byte or end-of-file is read.
void wait_for_key();

// Lines on standard error after a step the console has finished with "OK" (a ROM
// file of the wrong size, a kept high score that is ignored) or after the farewell
// (the game stopped by a signal), each a line of its own. Standard output's line is
// still open then, its next text starting with a newline of its own: where standard
// error goes where standard output goes (the same terminal or file), the notes open
// with a newline, so that they stand on lines of their own and the console's lines
// stay as they are. Nothing for no lines.
void print_step_notes(const std::vector<std::string>& lines);

// The terminal's settings as they were before the key wait, if the wait changed
// them and has not put them back yet; also at exit. Safe from any thread.
void put_terminal_back();
