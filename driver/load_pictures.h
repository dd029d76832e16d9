#pragma once
// fenview's IMG and CIF files by name: the picture reader and writer of
// pictures/img_cif.h over the file on disk, their failures told as the run tells
// them (the fatal report, or FALSE for the caller to tell).
#include <cstdint>
#include "pictures/fen_picture.h"
#include "pictures/img_cif.h"
#include "pictures/pcx.h"
#include "platform/process/boolean.h"
#include "platform/files/files.h"

// The form of the file on disk; records when it cannot be opened.
img_form img_form_of_file(const char* filename);

// Reads every picture of the file into pic[*num_pic], ... with the run's heap,
// adding the pictures read to *num_pic. `conversion`: a picture too large or a
// buffer not had is FALSE, else it ends the run through bug with its report.
// FALSE also when the file cannot be opened or a record header is cut short. The
// result, when asked for, tells what the reader found. The file is read through a
// window of bounded length, whatever its size.
boolean load_fenpic(const char* filename, FEN_PICTURE* pic, int16_t* num_pic, uint8_t* pal, bool cif,
                    bool conversion, fenpic_result* result = nullptr);

// Writes an IMG or CIF file of general-form records rebuilt from pic[0..num_pic-1],
// with the PCX picture in place of picture image_pos, or appended at num_pic + 1
// (offsets PCX width / 2 and height) when num_pic is above 1; image_pos -1 writes
// every picture unchanged (pcx_pic may then be null). num_pic 0 (no file was
// loaded) is taken as 1. FALSE when the file could not be written, the old file
// then staying as it was; FALSE before anything is written when the PCX picture is
// needed and is missing or holds more than 65535 pixels, which no size field can
// describe. `why`, when given, gets the files layer's reason for a failed write.
boolean save_img(const char* filename, const FEN_PICTURE* pic, const PCX_PICTURE* pcx_pic,
                 int16_t num_pic, int16_t image_pos, file_error* why = nullptr);

// Writes `filename` anew in a full-screen form: the PCX picture's 64000 pixels,
// then, when `pal` is given, its 768 bytes (the 64768-byte form). FALSE, with the
// old file as it was, when the picture is not 320 x 200 or the write fails.
boolean save_full_screen_img(const char* filename, const PCX_PICTURE& pcx_pic, const uint8_t* pal,
                             file_error* why = nullptr);
