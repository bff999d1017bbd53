// The X tools the window tests drive the game window with: xdotool for real key
// events, ImageMagick's import for screenshots.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Runs a program (looked up in PATH) with arguments, without a shell; returns its
// exit status (or -1) and what it printed on standard output; its errors are dropped.
int run_tool(const std::vector<std::string>& args, std::string* output = nullptr);

// The id of the window with exactly this title, once it exists (waits up to 5 s).
std::optional<std::string> find_window(const std::string& title);

void x_key_down(const std::string& window, const std::string& keysym);
void x_key_up(const std::string& window, const std::string& keysym);

struct Screenshot {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;  // 8 bits a channel, rows top to bottom
    uint32_t pixel(int x, int y) const;  // 0xRRGGBB
};

std::optional<Screenshot> take_screenshot(const std::string& window);
