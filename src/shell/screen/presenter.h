// The presenting thread: the board's picture brought to the screen off the
// emulation thread, so that a slow X server (a screen recorder, a busy desktop)
// never holds the game back. On the real board the monitor never slows the game.
//
// What it offers
//   start_presenter   starts the thread, whose first frame shows the board's
//                     picture whole; from then on the display (display.h) belongs to
//                     it. Call after open_display.
//   hand_over_picture the board's picture changes since the last hand-over, copied
//                     into the presenter's inbox, and the presenter woken. The
//                     inbox always holds the whole picture as it was at the last
//                     hand-over, so whatever the presenter shows is a picture the
//                     board had at a hand-over, never one torn by a video write.
//   request_screen_mode_switch   the other screen mode, at the presenter's next frame
//   show_message      a line of text over the top of the picture for a while
//                     (display.h draws it); a message with the text already shown
//                     stays at least as long as it was to, another replaces it
//   stop_presenter    lets the frame under way finish and ends the thread; the
//                     display is the caller's again
//
// A frame: the inbox's changes taken (the picture copied into the presenter's own
// copy, the rectangle emptied), the message put up, changed or taken down when its
// text or its time says so, the screen mode switched when asked, then the changed
// rectangle composed and blitted (display.h). The presenter also wakes when the
// message's time is up. Hand-overs that come while a frame is under way merge, so
// a slow screen shows fewer frames and the game keeps its pace. Something that changes the whole picture at once calls mark_all_changed
// (picture.h) on the emulation thread and the next hand-over carries it all.
//
// Who calls it, on which thread
//   The play phase starts and stops it, on the emulation thread. hand_over_picture
//   runs on the emulation thread, at each frame's end and each look (host_tick); it takes the inbox's
//   lock only for copies in memory, which the presenter holds no longer, never
//   across a blit or a mode switch. request_screen_mode_switch and show_message
//   may come from any thread.
#pragma once

#include <chrono>
#include <string_view>

inline constexpr std::chrono::milliseconds message_time{2000};

void start_presenter();
void hand_over_picture();
void request_screen_mode_switch();
void show_message(std::string_view text, std::chrono::milliseconds how_long = message_time);
void stop_presenter();
