#pragma once
// The Mode X graphics kit, drawing into a 360 x 240 screen of palette indices in
// memory. Nothing is ever written outside that memory: drawing off the screen
// changes nothing. A back end (platform/screen.h) shows it.
#include <cstdint>

extern unsigned VisiblePageOffs;  // offset of the visible page; always 0 here

// Sets a mode: mode 3 is 360 x 240 (the only size this screen has); modes above 13
// give -1, as does a window that cannot be opened. All pixels colour 0.
int x_set_mode(int mode, int logical_width);
void x_text_init();
// Registers a user font in place: first code, height and width from its 4-byte
// header, glyph rows after it. `font_bytes` is how many bytes the buffer holds;
// glyphs beyond them are not drawn.
void x_register_userfont(const uint8_t* font, unsigned font_bytes = 800);
void x_set_font(int font_number);
void x_put_pal_raw(const uint8_t* colours, int count, int first);
// Pixels with x0 <= x < x1 and y0 <= y < y1 take the colour.
void x_rect_fill(int x0, int y0, int x1, int y1, unsigned page, int colour);
void x_put_pix(int x, int y, unsigned page, int colour);
// printf into at most 99 characters, drawn from (x, y), the top left of the first
// glyph; only set pixels are drawn; a newline is an ordinary character code.
void x_printf(int x, int y, unsigned page, int colour, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
// All pixels cleared, back to the 80 x 25 text mode; the back end is closed.
void x_text_mode();

// The kit's memory, for snapshots and tests.
const uint8_t* x_screen_pixels();   // 360 x 240, row after row
const uint8_t* x_screen_palette();  // 256 x 3
bool x_in_graphics_mode();
