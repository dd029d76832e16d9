#pragma once
// fenview's texture files by name: the format library's reader and writer over
// the file found as DOS would, with the run's heap, texerr.txt and the fatal
// report on running out of memory.
#include <cstdint>
#include "pictures/pcx.h"
#include "platform/files/files.h"
#include "platform/process/boolean.h"
#include "textures/texture.h"

// The err_code value (an index of err_desc, util/genutil.h) of a reader's error.
uint16_t texture_err_code(texture_error error);

// decode_texture over a texture file, writing texerr.txt (in the working folder) as
// it goes, holding no more of the file than the pictures and a bounded trailing
// block (a longer one stays in the file: extra_in_file). On FALSE *err_code (when
// given; the run keeps it in its state) tells why (0, 1 or 3), except when the file
// could not be opened: it is then left as it was. Running out of memory ends the
// run through bug.
boolean load_texture(const char* filename, TEXTURE_TYPE* texture, int16_t* num_pic, uint16_t* err_code = nullptr);

// Writes the texture back in the layout it was read in, with the PCX picture's pixels
// in place of picture image_pos (1-based; a value naming no picture replaces none,
// and pcx_pic may then be null). Starts from the bytes of the file on disk, so bytes
// between the regions it writes are kept, and replaces the file atomically.
// The record's groups must still be those of its load. FALSE when anything
// failed; the file is then as it was, and `why`, when given, gets the files
// layer's reason for a failed write.
boolean save_texture(const char* filename, const TEXTURE_TYPE* texture, const PCX_PICTURE* pcx_pic,
                     int16_t num_pic, int16_t image_pos, file_error* why = nullptr);
