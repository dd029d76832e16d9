#pragma once
// The design's calls into the readers and the display as the driver makes them:
// each takes the run's settings (driver/run_settings.h), passes the flags and the
// kit's visible page as the arguments the code takes, and sets the flags the
// design says the call sets.
#include <cstdint>
#include "driver/run_settings.h"
#include "pictures/fen_picture.h"
#include "platform/process/boolean.h"

// load_fenpic for the run: is_cif says whether records may be compressed, and in a
// conversion run (convert_pcx) a picture too large or a buffer not had is FALSE
// instead of the end of the run. The 64768-byte IMG form sets pal_loaded.
// *more_left, when given, tells that the file goes on past the max_pictures read.
boolean load_fenpic(run_settings& settings, const char* filename, FEN_PICTURE* pic, int16_t* num_pic,
                    uint8_t* pal, boolean* more_left = nullptr);

// Reads a palette file into `pal` unless pal_loaded is set, and sets it: 768 bytes,
// or 776 with an 8-byte header skipped. Ends the run through bug when the file
// cannot be opened.
void load_fenpal(run_settings& settings, const char* filename, uint8_t* pal);
// The same, looking for `name` beside `picture_file` too (read_fenpal, driver/palette_file.h).
void load_fenpal(run_settings& settings, const char* filename, uint8_t* pal, const char* name,
                 const char* picture_file);

// The display steps of display/picture_display.h in mode modex, on the visible
// page, in colour c. A mode that cannot be set ends the run with "Could not
// initialize graphics mode!". `font_bytes`: how much of `font` the font file filled.
void graphics_setup(const run_settings& settings, const uint8_t* font, unsigned font_bytes, const uint8_t* pal);
void framed_picture(const run_settings& settings, uint16_t w, uint16_t h, const uint8_t* pic);
void text_line(const run_settings& settings, int y, const char* format, ...) __attribute__((format(printf, 3, 4)));
void clear_graphics_screen();
void put_fenpic(int x, int y, uint16_t width, uint16_t height, const uint8_t* pic);
