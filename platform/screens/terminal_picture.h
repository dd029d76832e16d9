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

// True in a tmux pane: TERM names tmux (as it does over ssh from a pane too), or
// TMUX is set (tmux sets it, also under an older TERM=screen). tmux takes 24-bit
// colours and brings them down itself to what the terminal it runs in shows.
bool inside_tmux(const char* term, const char* tmux);

// The window as the terminal reports it; the pixel sizes are 0 when it does not say.
struct terminal_window {
    int columns = 80;
    int rows = 24;
    int pixel_width = 0;
    int pixel_height = 0;
};

// The picture's cells (0-based top left, size) and the image that fills them:
// the screen in its top left corner, scaled by a whole factor when that fits
// (else shrunk to fit), black around it.
//
// With half-blocks a cell shows two of the image's pixels, one above the other.
// Where the screen fits at a whole scale (n columns and n half cells a pixel, the
// cells about twice as tall as wide) the image holds the screen at libchafa's own
// resolution of 8 x 8 pixels a cell, so that no pixel is blended with its
// neighbour; else the image is the screen itself and libchafa shrinks it to the
// cells, its 3:2 shape kept. Below the picture lie `text_rows` rows from
// `text_row` for the screen's text lines, printed as text: the font's pixels do
// not survive half-blocks.
struct picture_layout {
    int column = 0, row = 0;
    int columns = 1, rows = 1;
    int cell_width = 0, cell_height = 0;
    int image_width = 0, image_height = 0;
    int picture_width = 0, picture_height = 0;
    int text_row = 0, text_rows = 0;

    bool operator==(const picture_layout&) const = default;
};

// The rows below a half-block picture kept for the screen's three text lines.
constexpr int half_block_text_rows = 3;
// libchafa's pixels in a cell of a symbol canvas.
constexpr int symbol_cell_pixels = 8;

picture_layout lay_out_picture(const terminal_window& window, terminal_protocol protocol);

// The image of `layout` as RGBA, 8 bits a channel: `pixels` 360 x 240 palette
// indices, `palette` 256 x 3 8-bit colours; nearest pixel, no blending.
std::vector<uint8_t> picture_image(const picture_layout& layout, const uint8_t* pixels, const uint8_t* palette);
