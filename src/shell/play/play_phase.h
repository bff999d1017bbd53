// The game itself: the board's tick, the game window, the CPU run until Esc or the
// close button, and the farewell.
#pragma once

// The failure reason when no game window can be opened (no display, or the
// display refuses the window in 32-bit and in 8-bit colour).
inline constexpr const char* screen_failure_reason = "opening the game window failed";

// Runs once after run_start_up. Returns after the farewell line, the run ended by
// Esc, the close button or a stop signal; ends the program through fatal when the
// game window cannot be opened. On a lost display
// (lost_display.h) it stops before its next use of the display and never returns.
void run_play_phase();
