#pragma once
// The design's calls into the readers as the driver makes them: each passes the
// run's flags (util/flags.h) as the arguments the reader takes, and sets the flags
// the design says the call sets.
#include <cstdint>
#include "pictures/fen_picture.h"
#include "platform/boolean.h"

// load_fenpic for the run: is_cif says whether records may be compressed, and in a
// conversion run (convert_pcx) a picture too large or a buffer not had is FALSE
// instead of the end of the run. The 64768-byte IMG form sets pal_loaded.
// *more_left, when given, tells that the file goes on past the max_pictures read.
boolean load_fenpic(const char* filename, FEN_PICTURE* pic, int16_t* num_pic, uint8_t* pal,
                    boolean* more_left = nullptr);

// Reads a palette file into `pal` unless pal_loaded is set, and sets it: 768 bytes,
// or 776 with an 8-byte header skipped. Ends the run through bug when the file
// cannot be opened.
void load_fenpal(const char* filename, uint8_t* pal);
