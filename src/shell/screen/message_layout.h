// How the message over the picture is broken into lines (display.h draws them):
// at the picture's scale s the font is drawn at t = (s + 1) / 2 of its pixels a
// pixel (8 screen pixels high in a window at scale 1, 16 at scale 3), inside a
// padding of 2t, so a line has (224 s - 4t) / t of the font's own pixels.
//
//   one line      when the message fits on one;
//   two lines     else, broken after its lead when both halves fit
//                 ("could not save screenshot:" / "not a directory"), or at
//                 spaces (a word wider than a line broken where it reaches the
//                 edge);
//   shortened     when two lines are not enough: the words of the lead before
//                 the reason give way to "..." from its end, so that the reason
//                 stays whole ("could not save... too many screenshots this" /
//                 "second"); only a message whose reason alone needs more than
//                 two lines is cut, its second line ending in "...".
// The lead is what comes before the first ": ", the reason what follows it.
//
// Plain functions of their arguments, called by the display on whichever thread
// owns it, and by tests with the library's font.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct MessageLines {
    int text_scale = 1;              // t
    int room = 0;                    // the font's pixels a line may take
    std::vector<std::string> lines;  // one or two, each within room
};

inline constexpr int message_most_lines = 2;

// `width` gives a text's width in the font's own pixels (text_length).
MessageLines lay_out_message_lines(std::string_view text, int scale, const std::function<int(const std::string&)>& width);
