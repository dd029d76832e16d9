#pragma once
// The Mode X graphics kit, drawing into a 360 x 240 screen of palette indices in
// memory. Nothing is ever written outside that memory: drawing off the screen
// changes nothing, whatever the coordinates. A back end (platform/screens/screen.h) shows it.
//
// There is one page; `page` arguments are taken as VisiblePageOffs and ignored.
#include <cstdint>

extern unsigned VisiblePageOffs;  // offset of the visible page; always 0 here

// Sets a mode and opens the back end over the kit's memory. Mode 3 is 360 x 240,
// the only size this screen has; any other mode (those above 13 and negative ones
// included) gives -1, as does a back end that cannot be opened. On success the
// result is the logical width (360), every pixel is colour 0, the palette is black,
// and going back to text mode is registered as an exit hook, so a fatal report is
// never written over the graphics screen. `logical_width` 0 means as wide as the screen.
int x_set_mode(int mode, int logical_width);
// Text drawing is ready; no font is selected until x_set_font.
void x_text_init();
// Registers a user font in place (the bytes are read at every x_printf, never
// copied): first code, height and width from its 4-byte header, glyph rows after
// it. `font_bytes` is how many bytes of the buffer are font: a glyph that does
// not lie wholly inside them is not drawn and, in a proportional font, does not advance.
void x_register_userfont(const uint8_t* font, unsigned font_bytes = 800);
// 2 selects the registered user font; the kit has no built-in fonts, so any other
// number leaves later text undrawn.
void x_set_font(int font_number);
// Colours first to first + count - 1 take the buffer's triplets (6 bits a channel,
// as the DAC holds them); entries outside 0 to 255 are skipped.
void x_put_pal_raw(const uint8_t* colours, int count, int first);
// Pixels with x0 <= x < x1 and y0 <= y < y1 take the low byte of the colour.
void x_rect_fill(int x0, int y0, int x1, int y1, unsigned page, int colour);
// One pixel takes the low byte of the colour.
void x_put_pix(int x, int y, unsigned page, int colour);
// printf into at most 99 characters, drawn from (x, y), the top left of the first
// glyph; only set pixels are drawn; a newline is an ordinary character code.
// The words are kept beside the pixels (platform/screens/screen_text.h) for a
// screen that prints them as text; a fill, a new mode and text mode cover them.
void x_printf(int x, int y, unsigned page, int colour, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
// All pixels cleared, back to the 80 x 25 text mode: the back end is closed and
// the exit hook removed. Harmless when already in text mode.
void x_text_mode();

// The kit as the program starts: text mode, every pixel and palette entry 0, no
// font registered or selected, VisiblePageOffs 0. For tests, which share one kit.
void x_reset_kit();

// The kit's memory, for the back ends, snapshots and tests.
const uint8_t* x_screen_pixels();   // 360 x 240, row after row
const uint8_t* x_screen_palette();  // 256 x 3
bool x_in_graphics_mode();
