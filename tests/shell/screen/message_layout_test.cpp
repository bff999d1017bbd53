// The message over the picture at every scale, with the library's own font: one
// line, or two, or shortened with its reason whole; never wider than the picture.
#include "shell/screen/message_layout.h"

#include <allegro.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/picture.h"
#include "shell/saves/state_files.h"
#include "shell/saves/user_dirs.h"

namespace {

int font_width(const std::string& text) { return text_length(font, text.c_str()); }

std::vector<std::string> lines_at(const std::string& text, int scale) {
    return lay_out_message_lines(text, scale, font_width).lines;
}

using Lines = std::vector<std::string>;

TEST(MessageLayout, LinesAsThePlayerReadsThem) {
    const std::string not_a_directory = "could not save screenshot: not a directory";
    const std::string too_many = "could not save screenshot: too many screenshots this second";
    const std::string long_reason = "could not save screenshot: png_image_write_to_stdio: the library ran out of "
                                    "memory while it wrote the rows";
    const struct {
        std::string text;
        int scale;
        Lines lines;
    } cases[] = {
        {"saved to slot 3", 1, {"saved to slot 3"}},
        {"fast ×4", 1, {"fast ×4"}},
        {"", 1, {}},
        // 344 font pixels: 220 fit at scale 1, 444 at 2, 332 at 3.
        {not_a_directory, 1, {"could not save screenshot:", "not a directory"}},
        {not_a_directory, 2, {not_a_directory}},
        {not_a_directory, 3, {"could not save screenshot:", "not a directory"}},
        {not_a_directory, 4, {not_a_directory}},
        // The reason alone is wider than a line at scale 1: the lead gives way.
        {too_many, 1, {"could not save... too many", "screenshots this second"}},
        {too_many, 3, {"could not save screenshot:", "too many screenshots this second"}},
        // No lead: at spaces.
        {"nothing older to rewind, nothing at all", 1, {"nothing older to rewind,", "nothing at all"}},
        // A word wider than a line is broken at the edge.
        {std::string(30, 'w'), 1, {std::string(27, 'w'), std::string(3, 'w')}},
        // A reason that needs more than two lines by itself is cut.
        {long_reason, 1, {"png_image_write_to_stdio:", "the library ran out of..."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text + " at scale " + std::to_string(c.scale));
        EXPECT_EQ(lines_at(c.text, c.scale), c.lines);
    }
}

// Every message the player's keys can bring, at every scale of a window or of
// fullscreen (the box is the picture's width, 224 s, either way).
TEST(MessageLayout, EveryMessageFitsAtEveryScaleWithItsReasonWhole) {
    std::vector<std::string> reasons;
    for (int error = 0; error < 140; ++error) reasons.emplace_back(failure_reason(error));
    reasons.emplace_back(no_home_reason);
    reasons.emplace_back("too many screenshots this second");
    std::vector<std::pair<std::string, std::string>> messages;  // text, reason
    for (const std::string& r : reasons) {
        messages.emplace_back("could not save: " + r, r);
        messages.emplace_back("could not save screenshot: " + r, r);
        messages.emplace_back("could not keep the high score: " + r, r);
    }
    for (int v = 0; v <= static_cast<int>(LoadVerdict::other_rom); ++v) {
        const std::string r = load_reason(static_cast<LoadVerdict>(v));
        messages.emplace_back("state refused: " + r, r);
    }
    for (const char* plain : {"saved to slot 9", "loaded slot 9", "slot 9", "no state in slot 9", "rewinding",
                              "nothing older to rewind", "fast ×4", "screenshot saved"})
        messages.emplace_back(plain, plain);

    for (int scale = 1; scale <= 8; ++scale) {
        for (const auto& [text, reason] : messages) {
            SCOPED_TRACE(text + " at scale " + std::to_string(scale));
            const MessageLines laid = lay_out_message_lines(text, scale, font_width);
            ASSERT_GE(laid.lines.size(), 1u);
            EXPECT_LE(laid.lines.size(), 2u);
            std::string shown;
            for (const std::string& line : laid.lines) {
                EXPECT_LE(font_width(line) * laid.text_scale, picture_width * scale - 4 * laid.text_scale) << line;
                shown += (shown.empty() ? "" : " ") + line;
            }
            EXPECT_NE(shown.find(reason), std::string::npos) << shown;
        }
    }
}

}  // namespace
