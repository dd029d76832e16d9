#pragma once
// Where the kit's screen goes in a terminal window, and the image handed to
// libchafa for it (platform/screens/screen_terminal.cpp draws it).
#include <cstdint>
#include <vector>

// How the terminal shows pictures, best first.
enum class terminal_protocol { kitty, iterm2, sixel, truecolour, colours_256, colours_16 };

constexpr bool draws_pixels(terminal_protocol p)
{
    return p == terminal_protocol::kitty || p == terminal_protocol::iterm2 || p == terminal_protocol::sixel;
}

// The window as the terminal reports it; the pixel sizes are 0 when it does not say.
struct terminal_window {
    int columns = 80;
    int rows = 24;
    int pixel_width = 0;
    int pixel_height = 0;
};

// The picture's cells (0-based top left, size) and, for the picture protocols, the
// image that fills them exactly: the screen in its top left corner, scaled by a
// whole factor when that fits (else shrunk to fit), black around it. With
// half-blocks the image is the screen itself, and libchafa scales it to the cells.
struct picture_layout {
    int column = 0, row = 0;
    int columns = 1, rows = 1;
    int cell_width = 0, cell_height = 0;
    int image_width = 0, image_height = 0;
    int picture_width = 0, picture_height = 0;

    bool operator==(const picture_layout&) const = default;
};

picture_layout lay_out_picture(const terminal_window& window, terminal_protocol protocol);

// The image of `layout` as RGBA, 8 bits a channel: `pixels` 360 x 240 palette
// indices, `palette` 256 x 3 8-bit colours; nearest pixel, no blending.
std::vector<uint8_t> picture_image(const picture_layout& layout, const uint8_t* pixels, const uint8_t* palette);
