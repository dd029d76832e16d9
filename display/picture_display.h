#pragma once
// The display steps both branches of the driver use. Each takes where it draws
// and in which colour; driver/with_flags.h has them as the design calls them,
// with the run's settings.
#include <cstdarg>
#include <cstdint>
#include "platform/process/boolean.h"

// The kit's page to draw on and the colour of frames and labels.
struct drawing {
    unsigned page = 0;
    int colour = 0;
};

// Mode `mode`, the kit's text set-up, the font, the palette, in that order.
// FALSE, with nothing else done, when the mode cannot be set. The font is
// registered in place, and only its first `font_bytes` bytes (what the font file
// filled, font_load::bytes) are ever read for glyphs.
boolean graphics_setup(int mode, const uint8_t* font, unsigned font_bytes, const uint8_t* pal);
// A frame in the drawing colour from (0, 0) to (w + 2, h + 2), the picture at (1, 1).
void framed_picture(const drawing& d, uint16_t w, uint16_t h, const uint8_t* pic);
// Text at x = 1 on line y, in the drawing colour (at most 99 characters are drawn).
void text_line(const drawing& d, int y, const char* format, ...) __attribute__((format(printf, 3, 4)));
void text_line_v(const drawing& d, int y, const char* format, va_list args) __attribute__((format(printf, 3, 0)));
// The whole page in colour 0.
void clear_graphics_screen(unsigned page);
// Back to text mode (the kit's x_text_mode).
void return_to_text_mode();

// Draws width x height pixels of `pic` row by row from (x, y) on `page`; nothing
// is transparent. What falls off the screen is not drawn; `pic` is never read past
// width x height bytes.
void put_fenpic(unsigned page, int x, int y, uint16_t width, uint16_t height, const uint8_t* pic);
// The brightest palette entry of 0 to 254 (bytes taken as signed, integer average,
// strictly greater wins), else 255.
int find_color(const uint8_t* pal);
