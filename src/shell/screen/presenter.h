// The presenting thread: the board's picture brought to the screen off the
// emulation thread, so that a slow X server (a screen recorder, a busy desktop)
// never holds the game back, as the real board's monitor never slows the game.
// Work goes into an inbox, under a lock held only for copies in memory; a frame of
// the thread copies it, puts up or takes down the message, switches the mode if
// asked, then blits and flushes the changed rectangle (display.h). Hand-overs that
// come during a frame merge, so a slow screen shows fewer frames at the game's pace.
// After a lost display (lost_display.h) the thread stops at its next frame.
//
// Who calls it, on which thread
//   The play phase starts, stops and hands over on the emulation thread (host_work:
//   each frame's end, and after input); while it runs the display is its alone.
#pragma once

#include <chrono>
#include <string_view>

inline constexpr std::chrono::milliseconds message_time{2000};

// Starts the thread, whose first frame shows the board's picture whole; from then
// on the display is the thread's. Call after open_display.
void start_presenter();
// The board's picture's changes since the last hand-over (take_changes, picture.h)
// copied into the inbox. The inbox always holds the whole picture as it was at the
// last hand-over, so whatever the presenter shows is a picture the board had at a
// hand-over, never one torn by a video write. Something that changes the whole
// picture at once calls mark_all_changed on the emulation thread, and the next
// hand-over carries it all. Emulation thread.
void hand_over_picture();
// The other screen mode, at the presenter's next frame. Any thread.
void request_screen_mode_switch();
// A line of text over the picture for how_long (display.h draws it); a message
// with the text already shown stays at least as long as it was to, another
// replaces it. The presenter also wakes when its time is up. Any thread.
void show_message(std::string_view text, std::chrono::milliseconds how_long = message_time);
// A message that stays until it is taken down ("" takes it down): shown whenever
// no message of show_message's is due, so one of those shows over it for its time.
// Asking for the one already asked for costs a comparison. Emulation thread.
void set_lasting_message(std::string_view text);
// Lets the frame under way finish and ends the thread; the display is the
// caller's again.
void stop_presenter();
