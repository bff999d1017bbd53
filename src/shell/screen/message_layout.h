// How the message over the picture is broken into lines (display.h draws them): at
// the picture's scale s the font is drawn at t = (s + 1) / 2 of its pixels a pixel,
// inside a padding of 2t. One line when it fits; else two, broken after its lead
// (what comes before the first ": ") when both halves fit, or at spaces; when two
// are not enough, the lead's words give way to "..." so that the reason stays
// whole, and only a reason that alone needs more than two lines is cut with "...".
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
