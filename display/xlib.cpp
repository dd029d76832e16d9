// The graphics kit over an in-memory screen.
//
// A user font, as the kit reads it in place:
//
//   offset  size  field
//        0     1  code of the first character the font holds
//        1     1  unused
//        2     1  height: pixel rows of every glyph
//        3     1  width of every character in pixels; 0 for a proportional font
//        4     n  glyphs for the codes from the first one upwards
//
// A glyph is one byte per row, top row first; bit 0 is the leftmost pixel. In a
// proportional font each glyph's rows are followed by its advance width. The glyph
// of code k is number (k - first) mod 256.
#include "display/xlib.h"
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include "display/screen_png.h"
#include "pictures/vga_colour.h"
#include "platform/process/exit_hooks.h"
#include "platform/screens/screen.h"
#include "platform/screens/screen_text.h"

unsigned VisiblePageOffs = 0;

namespace {

constexpr int width = SCREEN_WIDTH;
constexpr int height = SCREEN_HEIGHT;
constexpr int mode_360x240 = 3;
constexpr int user_font_number = 2;
constexpr size_t max_text_chars = 99;

uint8_t screen[height][width];
uint8_t palette[256][3];
uint8_t shown_colours[256][3];  // the palette as the screen shows it, 8 bits a channel

bool graphics_on = false;

const uint8_t* user_font = nullptr;
unsigned user_font_bytes = 0;
int selected_font = -1;

void text_mode_hook() { x_text_mode(); }

// Fills the part of [x0, x1) x [y0, y1) that lies on the screen. Wide arithmetic,
// so no coordinate can overflow on its way to the clip.
void fill_clipped(long long x0, long long y0, long long x1, long long y1, uint8_t colour)
{
    x0 = std::max(x0, 0LL);
    y0 = std::max(y0, 0LL);
    x1 = std::min(x1, static_cast<long long>(width));
    y1 = std::min(y1, static_cast<long long>(height));
    if (x1 <= x0 || y1 <= y0)
        return;
    for (long long y = y0; y < y1; ++y)
        std::memset(&screen[y][x0], colour, static_cast<size_t>(x1 - x0));
}

void put_clipped(long long x, long long y, uint8_t colour)
{
    if (x < 0 || x >= width || y < 0 || y >= height)
        return;
    screen[y][x] = colour;
}

struct glyph_view {
    const uint8_t* rows = nullptr;  // null when the font does not hold the glyph
    unsigned advance = 0;
};

// Where the glyph of `code` lies, if the bytes the font filled hold all of it.
glyph_view find_glyph(uint8_t code)
{
    glyph_view g;
    if (!user_font || user_font_bytes < 4)
        return g;
    const unsigned first = user_font[0];
    const unsigned rows = user_font[2];
    const unsigned fixed_width = user_font[3];
    const bool proportional = fixed_width == 0;
    const size_t glyph_bytes = rows + (proportional ? 1 : 0);
    const size_t index = (code - first) & 0xFFu;
    const size_t offset = 4 + index * glyph_bytes;
    if (offset + glyph_bytes > user_font_bytes) {
        // The font file did not fill this far: nothing to draw, and only a fixed
        // width says how far the pen moves.
        g.advance = fixed_width;
        return g;
    }
    g.rows = user_font + offset;
    g.advance = proportional ? user_font[offset + rows] : fixed_width;
    return g;
}

}  // namespace

int x_set_mode(int mode, int logical_width)
{
    (void)logical_width;  // the logical screen is always as wide as the visible one
    // Every other mode, those above 13 included, needs a size this screen lacks.
    if (mode != mode_360x240)
        return -1;
    std::memset(screen, 0, sizeof screen);
    std::memset(palette, 0, sizeof palette);
    std::memset(shown_colours, 0, sizeof shown_colours);
    shown_screen_text().clear();
    if (!graphics_on) {
        screen_set_png_encoder(encode_screen_png);
        if (!screen_open(&screen[0][0], &shown_colours[0][0]))
            return -1;
        graphics_on = true;
        add_exit_hook(text_mode_hook);
    }
    VisiblePageOffs = 0;
    return width;
}

void x_text_init()
{
    selected_font = -1;
}

void x_register_userfont(const uint8_t* font, unsigned font_bytes)
{
    user_font = font;
    user_font_bytes = font ? font_bytes : 0;
}

void x_set_font(int font_number)
{
    selected_font = font_number;
}

void x_put_pal_raw(const uint8_t* colours, int count, int first)
{
    if (!colours)
        return;
    for (long long i = 0; i < count; ++i) {
        const long long entry = first + i;
        if (entry < 0 || entry > 255)
            continue;
        for (int k = 0; k < 3; ++k) {
            palette[entry][k] = colours[i * 3 + k] & 63;
            shown_colours[entry][k] = expand_vga(palette[entry][k]);
        }
    }
}

void x_rect_fill(int x0, int y0, int x1, int y1, unsigned page, int colour)
{
    (void)page;
    fill_clipped(x0, y0, x1, y1, static_cast<uint8_t>(colour));
    shown_screen_text().filled(x0, y0, x1, y1);
}

void x_put_pix(int x, int y, unsigned page, int colour)
{
    (void)page;
    put_clipped(x, y, static_cast<uint8_t>(colour));
}

void x_printf(int x, int y, unsigned page, int colour, const char* format, ...)
{
    (void)page;
    char text[max_text_chars + 1];
    va_list args;
    va_start(args, format);
    const int produced = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (produced <= 0 || selected_font != user_font_number)
        return;

    const uint8_t ink = static_cast<uint8_t>(colour);
    const unsigned rows = user_font && user_font_bytes >= 4 ? user_font[2] : 0;
    long long pen_x = x;
    for (const char* p = text; *p; ++p) {
        const glyph_view g = find_glyph(static_cast<uint8_t>(*p));
        // A code the font does not hold shows nothing.
        for (unsigned r = 0; g.rows && r < rows; ++r) {
            const uint8_t bits = g.rows[r];
            for (int b = 0; b < 8; ++b)
                if (bits & (1u << b))
                    put_clipped(pen_x + b, static_cast<long long>(y) + r, ink);
        }
        pen_x += g.advance;
    }
    // The words too, for a screen whose pixels are too coarse to read them.
    const long long right = std::min<long long>(pen_x, width), bottom = static_cast<long long>(y) + rows;
    if (x < width && y < height && right > x && bottom > 0)
        shown_screen_text().printed(x, y, static_cast<int>(right), static_cast<int>(std::min<long long>(bottom, height)),
                                    ink, text);
}

void x_text_mode()
{
    std::memset(screen, 0, sizeof screen);
    shown_screen_text().clear();
    if (!graphics_on)
        return;
    graphics_on = false;
    remove_exit_hook(text_mode_hook);
    screen_close();
}

void x_reset_kit()
{
    x_text_mode();
    std::memset(palette, 0, sizeof palette);
    user_font = nullptr;
    user_font_bytes = 0;
    selected_font = -1;
    VisiblePageOffs = 0;
}

const uint8_t* x_screen_pixels() { return &screen[0][0]; }
const uint8_t* x_screen_palette() { return &palette[0][0]; }
bool x_in_graphics_mode() { return graphics_on; }
