#pragma once
// Reads back what a program drew in a terminal: kitty and sixel images out of
// the bytes it wrote, and half-block cells out of a tmux pane's capture.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using rgb = std::array<uint8_t, 3>;

struct decoded_image {
    int width = 0;
    int height = 0;
    std::vector<rgb> pixels;  // row after row
    std::vector<bool> set;    // sixel: whether the pixel was drawn at all
    rgb at(int x, int y) const
    {
        return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
    }
};

// A kitty image as sent: "ESC _ G a=T,f=32,s=W,v=H,...;BASE64 ESC \" and the
// chunks after it ("m=1" while more follow). `columns` and `rows` get its c and r.
struct kitty_image {
    decoded_image image;
    int columns = 0;
    int rows = 0;
};
// The first kitty image sent to be shown (a=T) in `stream` from `from` on; nullopt when there is none or
// it does not decode (a wrong format, a short payload).
std::optional<kitty_image> decode_kitty(std::string_view stream, size_t from = 0);

// An iTerm2 inline image, "ESC ] 1337 ; File=inline=1;width=W;height=H;...:BASE64 BEL"
// (or ST): its size in cells and the image file it carries.
struct iterm2_image {
    int columns = 0;
    int rows = 0;
    std::vector<uint8_t> file;
};
std::optional<iterm2_image> decode_iterm2(std::string_view stream, size_t from = 0);

// The first sixel image (DCS ... q ... ST) in `stream` from `from` on, in the size
// its raster attributes give; colours are the percentages given, taken to 8 bits.
std::optional<decoded_image> decode_sixel(std::string_view stream, size_t from = 0);

// A cell of a half-block capture: the colour of its upper and lower half. A
// colour is either 24-bit or a number of the 256-colour palette.
struct cell_colour {
    bool indexed = false;
    int index = -1;  // the palette number when indexed; -1 for the default colour
    rgb value{};

    bool operator==(const cell_colour&) const = default;
};
struct half_cell {
    cell_colour upper, lower;
};
// The cells of `tmux capture-pane -p -e` output, row by row. Colours carry over
// from one line to the next, as tmux writes them.
std::vector<std::vector<half_cell>> read_half_blocks(std::string_view capture);
