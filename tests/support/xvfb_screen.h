#pragma once
// What an Xvfb started with `-fbdir DIR` shows: it keeps its screen in
// DIR/Xvfb_screen0 as an XWD image and draws into that file as it goes, so the
// window tests read their pixels there instead of asking the server for them.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct rgb_image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;  // 3 bytes a pixel, row after row
    std::array<uint8_t, 3> at(int x, int y) const
    {
        const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
    bool operator==(const rgb_image&) const = default;
};

struct screen_rect {
    int x = 0, y = 0, width = 0, height = 0;
};

// The framebuffer file of screen 0 in an Xvfb folder.
std::string xvfb_screen_file(const std::string& fbdir);

// The whole screen as 8-bit RGB. FALSE, with the reason in `error`, when the file
// is missing, short, or not a true-colour Z-pixmap XWD of 8 to 32 bits a pixel.
bool read_xvfb_screen(const std::string& path, rgb_image& out, std::string& error);

// The part of `image` under `r`; nullopt unless `r` lies wholly inside it.
std::optional<rgb_image> crop(const rgb_image& image, const screen_rect& r);

// Where a window is, from what `xdotool getwindowgeometry --shell` prints
// (X=, Y=, WIDTH=, HEIGHT= lines); nullopt when one of them is missing.
std::optional<screen_rect> parse_window_geometry(const std::string& shell_output);
