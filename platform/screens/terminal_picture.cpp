#include "platform/screens/terminal_picture.h"
#include <algorithm>
#include <cstring>
#include "platform/screens/screen.h"
#include "platform/screens/screen_backend.h"

namespace {

// A cell's size when the terminal does not report its pixels: a common font.
constexpr int assumed_cell_width = 10;
constexpr int assumed_cell_height = 20;
// Sixel images are drawn in bands of six rows; libchafa trims a sixel image to
// whole bands, so ours has whole bands already and is not scaled again.
constexpr int sixel_band = 6;
// A window is taken as at most this large, whatever it reports: the images made
// for it stay within bounds (an 8K display's pixels, and cells to match).
constexpr int largest_columns = 1000;
constexpr int largest_rows = 500;
constexpr int largest_pixels = 8192;
// Each whole scale of half-blocks costs libchafa 8 x 8 pixels a cell: twice is
// about 44 MB of image, and as large as any terminal needs.
constexpr int largest_half_block_scale = 2;

int round_down(int value, int step) { return value / step * step; }
int round_up_cells(int pixels, int cell) { return (pixels + cell - 1) / cell; }

// Half cells about square (cells 1.6 to 2.5 times as tall as wide): a whole
// scale keeps the screen's pixels square.
bool half_cells_square(int cell_width, int cell_height)
{
    return 5LL * cell_height >= 8LL * cell_width && 2LL * cell_height <= 5LL * cell_width;
}

picture_layout half_blocks(const terminal_window& window, int cell_width, int cell_height)
{
    picture_layout l;
    l.text_rows = std::clamp(window.rows - 1, 0, half_block_text_rows);
    const int room_rows = window.rows - l.text_rows;
    // The largest whole scale that fits: n columns and n half cells a pixel.
    const int scale =
        std::min({window.columns / SCREEN_WIDTH, 2 * room_rows / SCREEN_HEIGHT, largest_half_block_scale});
    if (scale >= 1 && half_cells_square(cell_width, cell_height)) {
        l.columns = SCREEN_WIDTH * scale;
        l.rows = SCREEN_HEIGHT / 2 * scale;
        l.image_width = l.picture_width = l.columns * symbol_cell_pixels;
        l.image_height = l.picture_height = l.rows * symbol_cell_pixels;
    } else {
        // The screen's 3:2 shape in cells: columns * cell width = 1.5 * rows * cell height.
        const long long rows_that_fit = 2LL * window.columns * cell_width / (3LL * cell_height);
        l.rows = static_cast<int>(std::clamp<long long>(rows_that_fit, 1, room_rows));
        const long long columns = (3LL * l.rows * cell_height + cell_width) / (2LL * cell_width);
        l.columns = static_cast<int>(std::clamp<long long>(columns, 1, window.columns));
        l.image_width = l.picture_width = SCREEN_WIDTH;
        l.image_height = l.picture_height = SCREEN_HEIGHT;
    }
    l.column = (window.columns - l.columns) / 2;
    // Centred, unless that leaves no room below it for the text.
    l.row = std::min((window.rows - l.rows) / 2, room_rows - l.rows);
    l.text_row = l.row + l.rows;
    return l;
}

}  // namespace

bool inside_tmux(const char* term, const char* tmux)
{
    return (term && std::strncmp(term, "tmux", 4) == 0) || (tmux && *tmux);
}

picture_layout lay_out_picture(const terminal_window& window_in, terminal_protocol protocol)
{
    terminal_window window = window_in;
    window.columns = std::clamp(window.columns, 1, largest_columns);
    window.rows = std::clamp(window.rows, 1, largest_rows);
    window.pixel_width = std::clamp(window.pixel_width, 0, largest_pixels);
    window.pixel_height = std::clamp(window.pixel_height, 0, largest_pixels);
    const bool pixels_known = window.pixel_width >= window.columns && window.pixel_height >= window.rows;
    const int cell_width = pixels_known ? window.pixel_width / window.columns : assumed_cell_width;
    const int cell_height = pixels_known ? window.pixel_height / window.rows : assumed_cell_height;
    if (!draws_pixels(protocol))
        return half_blocks(window, cell_width, cell_height);

    picture_layout l;
    l.cell_width = cell_width;
    l.cell_height = cell_height;
    // The last row stays free: a picture that touches the bottom scrolls the
    // screen in some terminals once the cursor moves below it.
    const int rows = std::max(window.rows - 1, 1);
    const int room_width = window.columns * cell_width;
    const int room_height = rows * cell_height;
    const int scale = std::min(room_width / SCREEN_WIDTH, room_height / SCREEN_HEIGHT);
    if (scale >= 1) {
        l.picture_width = SCREEN_WIDTH * scale;
        l.picture_height = SCREEN_HEIGHT * scale;
    } else {
        // Smaller than the screen: shrunk to fit, in whole sixel bands, 3:2 kept.
        const int height = round_down(std::min(room_height, room_width * 2 / 3), sixel_band);
        l.picture_height = std::max(height, sixel_band);
        l.picture_width = std::max(l.picture_height * 3 / 2, 1);
    }
    l.columns = std::min(round_up_cells(l.picture_width, cell_width), window.columns);
    l.rows = std::min(round_up_cells(l.picture_height, cell_height), rows);
    l.image_width = l.columns * cell_width;
    l.image_height = l.rows * cell_height;
    if (protocol == terminal_protocol::sixel)
        l.image_height = round_down(l.image_height, sixel_band);
    l.picture_width = std::min(l.picture_width, l.image_width);
    l.picture_height = std::min(l.picture_height, l.image_height);
    l.column = (window.columns - l.columns) / 2;
    l.row = (rows - l.rows) / 2;
    return l;
}

std::vector<uint8_t> picture_image(const picture_layout& l, const uint8_t* pixels, const uint8_t* palette)
{
    uint8_t colours[256][4];
    for (int i = 0; i < 256; ++i) {
        for (int k = 0; k < 3; ++k)
            colours[i][k] = palette[i * 3 + k];
        colours[i][3] = 255;
    }
    const size_t width = static_cast<size_t>(std::max(l.image_width, 0));
    const size_t height = static_cast<size_t>(std::max(l.image_height, 0));
    std::vector<uint8_t> image(width * height * 4, 0);
    for (size_t y = 0; y < height; ++y) {
        uint8_t* row = image.data() + y * width * 4;
        const bool in_picture_row = y < static_cast<size_t>(l.picture_height);
        const size_t source_y = in_picture_row ? y * SCREEN_HEIGHT / static_cast<size_t>(l.picture_height) : 0;
        for (size_t x = 0; x < width; ++x) {
            uint8_t* out = row + x * 4;
            if (!in_picture_row || x >= static_cast<size_t>(l.picture_width)) {
                out[3] = 255;  // black beyond the picture
                continue;
            }
            const size_t source_x = x * SCREEN_WIDTH / static_cast<size_t>(l.picture_width);
            const uint8_t* c = colours[pixels[source_y * SCREEN_WIDTH + source_x]];
            std::copy(c, c + 4, out);
        }
    }
    return image;
}
