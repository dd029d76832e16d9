#include "display/picture_display.h"
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include "display/xlib.h"
#include "platform/screens/screen.h"

boolean graphics_setup(int mode, const uint8_t* font, unsigned font_bytes, const uint8_t* pal)
{
    if (x_set_mode(mode, 0) < 0)
        return FALSE;
    x_text_init();
    x_register_userfont(font, font_bytes);
    x_set_font(2);
    x_put_pal_raw(pal, 256, 0);
    return TRUE;
}

void framed_picture(const drawing& d, uint16_t w, uint16_t h, const uint8_t* pic)
{
    // The fill leaves out its far edges: a 10 x 5 picture gets x 0 to 11 and y 0 to 6, a one-pixel
    // border.
    x_rect_fill(0, 0, w + 2, h + 2, d.page, d.colour);
    put_fenpic(d.page, 1, 1, w, h, pic);
}

void text_line_v(const drawing& d, int y, const char* format, va_list args)
{
    char text[100];  // the kit draws no more than 99 characters
    std::vsnprintf(text, sizeof text, format, args);
    // Passing the text through "%s" keeps a percent sign in a file name from being formatted
    // again.
    x_printf(1, y, d.page, d.colour, "%s", text);
}

void text_line(const drawing& d, int y, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    text_line_v(d, y, format, args);
    va_end(args);
}

void clear_graphics_screen(unsigned page)
{
    x_rect_fill(0, 0, SCREEN_WIDTH, SCREEN_HEIGHT, page, 0);
}

void return_to_text_mode()
{
    x_text_mode();
}

void put_fenpic(unsigned page, int x, int y, uint16_t width, uint16_t height, const uint8_t* pic)
{
    if (!pic)
        return;
    // Only the rows and columns that land on the screen are visited; a picture
    // larger than the screen shows its top left part.
    const long long left = x, top = y;
    // With x = -5 and width 400, columns 5 to 364 land on screen columns 0 to 359.
    const long long col0 = std::max(0LL, -left), col1 = std::min<long long>(width, SCREEN_WIDTH - left);
    const long long row0 = std::max(0LL, -top), row1 = std::min<long long>(height, SCREEN_HEIGHT - top);
    for (long long row = row0; row < row1; ++row) {
        const uint8_t* line = pic + static_cast<size_t>(row) * width;
        for (long long col = col0; col < col1; ++col)
            x_put_pix(static_cast<int>(left + col), static_cast<int>(top + row), page, line[col]);
    }
}

int find_color(const uint8_t* pal)
{
    int best = 255;
    // Starting at 0 means a triplet such as 1, 1, 0 (2 / 3 = 0) never wins.
    int best_average = 0;
    for (int i = 0; i < 255; ++i) {
        // Each value as a signed byte, as the game's tools take them (a VGA value is below 64 anyway).
        // NOLINTBEGIN(bugprone-signed-char-misuse)
        const int r = static_cast<int8_t>(pal[i * 3]);
        const int g = static_cast<int8_t>(pal[i * 3 + 1]);
        const int b = static_cast<int8_t>(pal[i * 3 + 2]);
        // NOLINTEND(bugprone-signed-char-misuse)
        const int average = (r + g + b) / 3;
        if (average > best_average) {
            best_average = average;
            best = i;
        }
    }
    return best;
}
