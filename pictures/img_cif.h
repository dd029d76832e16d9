#pragma once
// The IMG/CIF picture file: reader and writer.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include "pictures/fen_picture.h"
#include "pictures/pcx.h"
#include "pictures/byte_reader.h"

struct file_error;  // platform/files/files.h

// The two headerless full-screen IMG forms, known by their size alone, and the
// block a compressed CIF record holds before its codes.
constexpr long img_full_screen_bytes = 64000;
constexpr long img_full_screen_with_palette_bytes = 64768;
constexpr size_t cif_skipped_block_bytes = 64;
constexpr size_t fenpic_record_header_bytes = 12;
constexpr uint16_t img_full_screen_width = 320;
constexpr uint16_t img_full_screen_height = 200;

// The form the reader takes a picture file for: a name holding ".IMG" of one of
// the full-screen sizes is full-screen, whatever its bytes; anything else is records.
enum class img_form { records, full_screen, full_screen_with_palette };
img_form img_form_of(const char* filename, long file_size);
// The form of the file on disk; records when it cannot be opened.
img_form img_form_of_file(const char* filename);

// Whether a width x height picture can go into a file of `form` and be read back
// by the reader, and if not why: the reader's limits (pictures/limits.h) for records,
// 320 x 200 for the full-screen forms.
enum class picture_fit { fits, too_wide, too_high, too_many_pixels, not_full_screen };
picture_fit img_cif_fit(uint32_t width, uint32_t height, img_form form);
// The reason, naming the limit ("a picture of an IMG or CIF file is at most 340
// pixels wide"); empty for fits.
std::string picture_fit_reason(picture_fit fit);

// What the reader is told about the file besides its bytes.
struct fenpic_options {
    bool cif = false;                  // compressed records can occur (the name holds ".CIF")
    img_form form = img_form::records;  // img_form_of the file's name and size
};

enum class fenpic_error {
    none,
    cut_short,  // a record header ends with the file
    too_large,  // a picture above max_picture_bytes, max_picture_width or max_picture_height
    no_memory,  // a picture's buffer cannot be had
};

struct fenpic_result {
    fenpic_error error = fenpic_error::none;
    int16_t count = 0;          // pictures completed, pic[0] to pic[count - 1]
    bool palette_read = false;  // the 64768-byte form filled `pal`
    // The reading stopped at max_pictures while more than the ignored trailing
    // bytes were left: the file cannot be rewritten from the pictures read.
    bool more_left = false;
    // On an error: the picture's form, its size, and the bytes its buffer was to take.
    img_form form = img_form::records;
    uint16_t width = 0;
    uint16_t height = 0;
    uint32_t image_size = 0;
};

// One general-form record header.
struct fenpic_record {
    int16_t x_offset = 0;
    int16_t y_offset = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    uint32_t image_size = 0;  // pixel bytes the picture holds
    bool rle = false;         // run-length codes after a skipped 64-byte block
};

// The record cores, for a reader that goes record by record: the header from the
// next 12 bytes of `in` (cut_short or too_large, or none), then the pixels into
// `out` (image_size bytes), leaving `in` after the record's last byte.
fenpic_error decode_fenpic_record_header(byte_reader& in, bool cif, fenpic_record& record);
void decode_fenpic_record_pixels(byte_reader& in, const fenpic_record& record, std::span<uint8_t> out);
// Or passes over the pixels, leaving `in` where decode_fenpic_record_pixels would.
void skip_fenpic_record_pixels(byte_reader& in, const fenpic_record& record);

// Reads every picture of an IMG or CIF file from its bytes into pic[0], pic[1], ...
// (at most max_pictures, all freshly initialised), up to the first error. The
// 64768-byte form fills `pal` (when not null). A record being read when an error
// comes owns nothing. Buffers come from the heap, one a picture.
fenpic_result decode_fenpic(std::span<const uint8_t> file, const fenpic_options& options, FEN_PICTURE* pic,
                            uint8_t* pal);

// decode_fenpic over the file, adding the pictures read to *num_pic. `conversion`:
// a picture too large or a buffer not had is FALSE, else it ends the run through bug
// with its report. FALSE also when the file cannot be opened or a record header is
// cut short. The result, when asked for, tells what decode_fenpic found.
boolean load_fenpic(const char* filename, FEN_PICTURE* pic, int16_t* num_pic, uint8_t* pal, bool cif,
                    bool conversion, fenpic_result* result = nullptr);

// Writes an IMG or CIF file of general-form records from pic[0..num_pic-1], with
// the PCX picture in place of picture image_pos, or appended at num_pic + 1 when
// num_pic is above 1; image_pos -1 writes every picture unchanged (pcx_pic may
// then be null). num_pic 0 (no file was loaded) is taken as 1. FALSE when the file
// could not be written, the old file then staying as it was; FALSE before anything
// is written when the PCX picture is needed and is missing or holds more than
// 65535 pixels, which no size field can describe. `why`, when given, gets the
// files layer's reason for a failed write.
boolean save_img(const char* filename, const FEN_PICTURE* pic, const PCX_PICTURE* pcx_pic,
                 int16_t num_pic, int16_t image_pos, file_error* why = nullptr);

// Writes `filename` anew in a full-screen form: the PCX picture's 64000 pixels,
// then, when `pal` is given, its 768 bytes (the 64768-byte form). FALSE, with the
// old file as it was, when the picture is not 320 x 200 or the write fails.
boolean save_full_screen_img(const char* filename, const PCX_PICTURE& pcx_pic, const uint8_t* pal,
                             file_error* why = nullptr);
