#pragma once
// The display steps both branches of the driver use.
#include <cstdint>

// Mode modex, the kit's text set-up, the font, the palette, in that order. A mode
// that cannot be set ends the run with "Could not initialize graphics mode!".
// The font is registered in place; when it is the buffer load_font filled, only
// the bytes the file held are ever read for glyphs.
void graphics_setup(const uint8_t* font, const uint8_t* pal);
// A frame in colour c from (0, 0) to (w + 2, h + 2), the picture at (1, 1).
void framed_picture(uint16_t w, uint16_t h, const uint8_t* pic);
// Text at x = 1 on line y, in colour c (at most 99 characters are drawn).
void text_line(int y, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The whole screen in colour 0.
void clear_graphics_screen();
// Back to text mode (the kit's x_text_mode).
void return_to_text_mode();

// Draws width x height pixels of `pic` row by row from (x, y); nothing is
// transparent. What falls off the screen is not drawn; `pic` is never read past
// width x height bytes.
void put_fenpic(int x, int y, uint16_t width, uint16_t height, const uint8_t* pic);
// The brightest palette entry of 0 to 254 (bytes taken as signed, integer average,
// strictly greater wins), else 255.
int find_color(const uint8_t* pal);
