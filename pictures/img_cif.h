#pragma once
// The IMG/CIF picture file: reader and writer.
#include <cstddef>
#include <cstdint>
#include <string>
#include "pictures/fen_picture.h"
#include "pictures/pcx.h"

// The two headerless full-screen IMG forms, known by their size alone, and the
// block a compressed CIF record holds before its codes.
constexpr long img_full_screen_bytes = 64000;
constexpr long img_full_screen_with_palette_bytes = 64768;
constexpr size_t cif_skipped_block_bytes = 64;
constexpr uint16_t img_full_screen_width = 320;
constexpr uint16_t img_full_screen_height = 200;

// The form the reader takes a picture file for: a name holding ".IMG" of one of
// the full-screen sizes is full-screen, whatever its bytes; anything else is records.
enum class img_form { records, full_screen, full_screen_with_palette };
img_form img_form_of(const char* filename, long file_size);
// The form of the file on disk; records when it cannot be opened.
img_form img_form_of_file(const char* filename);

// Whether a width x height picture can go into a file of `form` and be read back
// by the reader, and if not why: the reader's limits (util/limits.h) for records,
// 320 x 200 for the full-screen forms.
enum class picture_fit { fits, too_wide, too_high, too_many_pixels, not_full_screen };
picture_fit img_cif_fit(uint32_t width, uint32_t height, img_form form);
// The reason, naming the limit ("a picture of an IMG or CIF file is at most 340
// pixels wide"); empty for fits.
std::string picture_fit_reason(picture_fit fit);

// Reads every picture of an IMG or CIF file into pic[0], pic[1], ... (at most 100,
// all freshly initialised), adding 1 to *num_pic for each one completed. The
// 64768-byte IMG form fills `pal` and sets pal_loaded. Reads the flags is_cif and
// convert_pcx. FALSE when the file cannot be opened or a record header is cut
// short, and in a conversion run for a picture too large or a buffer not had (an
// ordinary run ends through bug then); a record being read when it fails owns nothing.
boolean load_fenpic(const char* filename, FEN_PICTURE* pic, int16_t* num_pic, uint8_t* pal);

// Writes an IMG or CIF file of general-form records from pic[0..num_pic-1], with
// the PCX picture in place of picture image_pos, or appended at num_pic + 1 when
// num_pic is above 1; image_pos -1 writes every picture unchanged (pcx_pic may
// then be null). num_pic 0 (no file was loaded) is taken as 1. FALSE when the file
// could not be written, the old file then staying as it was; FALSE before anything
// is written when the PCX picture is needed and is missing or holds more than
// 65535 pixels, which no size field can describe.
boolean save_img(const char* filename, const FEN_PICTURE* pic, const PCX_PICTURE* pcx_pic,
                 int16_t num_pic, int16_t image_pos);

// Writes `filename` anew in a full-screen form: the PCX picture's 64000 pixels,
// then, when `pal` is given, its 768 bytes (the 64768-byte form). FALSE, with the
// old file as it was, when the picture is not 320 x 200 or the write fails.
boolean save_full_screen_img(const char* filename, const PCX_PICTURE& pcx_pic, const uint8_t* pal);
