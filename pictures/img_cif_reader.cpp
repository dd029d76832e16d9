// A picture file is a run of records with no file header and no index:
//
//   offset  size  field
//        0     2  x offset (signed)       8     2  unused, written as 0
//        2     2  y offset (signed)      10     2  size of the pixel data
//        4     2  width                  12     n  pixels, one byte each, rows top down
//        6     2  height
//
// All numbers are little-endian. In a CIF file a record whose size differs from
// width x height is compressed: 64 bytes we skip, then run-length codes (see
// fen_rle.h) up to a full picture; the next record starts after the last code used.
//
// Two IMG files have no header at all and are known by their size alone (only
// when the name holds ".IMG", tested before anything else):
//
//   64000 bytes   320 x 200 pixels
//   64768 bytes   320 x 200 pixels, then a 768-byte palette
//
// Every byte at or past the end of the file reads as 255, so a cut-short
// picture is completed with 255 and still counts.
//
// The records are decoded from a copy of the file in memory, taken with one read
// (util/file_copy.h); past the copy the stream goes on, and when a picture's
// buffer cannot be had while the copy is held, the copy is given up first: the
// same pictures, the same failures, either way.
#include <algorithm>
#include <cstring>
#include <span>
#include "pictures/fen_rle.h"
#include "pictures/img_cif.h"
#include "platform/files.h"
#include "platform/heap.h"
#include "util/byte_reader.h"
#include "util/file_copy.h"
#include "util/fileutil.h"
#include "util/flags.h"
#include "util/genutil.h"
#include "util/limits.h"

namespace {

constexpr uint16_t full_screen_width = 320;
constexpr uint16_t full_screen_height = 200;
constexpr size_t record_header_bytes = 12;
// The most 100 records can take: a compressed picture's codes are at most two
// bytes a pixel. A longer file is read on from the stream past the copy.
constexpr size_t most_bytes_read =
    max_pictures * (record_header_bytes + cif_skipped_block_bytes + 2 * size_t{max_picture_bytes});

enum class full_screen { plain, with_palette };

// The headerless 320 x 200 forms: one picture, and for the longer form the palette.
boolean load_full_screen(FILE* f, full_screen form, FEN_PICTURE* pic, int16_t* num_pic, uint8_t* pal)
{
    heap_block pixels(size_t{img_full_screen_bytes} + 1);
    if (!pixels) {
        if (convert_pcx)
            return FALSE;
        if (form == full_screen::plain)
            bug("Could not allocate memory for pointer!", "load_fenpic(64kb) - pic->buffer (%d)",
                int{img_full_screen_bytes});
        bug("Could not allocate memory for pointer!", "load_fenpic(64768b) - pic->buffer (%ld)",
            long{img_full_screen_bytes});
    }
    byte_reader in(f);
    in.read(std::span<uint8_t>(pixels.data(), img_full_screen_bytes));

    pic->init();
    pic->width = full_screen_width;
    pic->height = full_screen_height;
    pic->image_size = img_full_screen_bytes;
    pic->buffer = pixels.release();  // from here on, destroy() owns it
    ++*num_pic;

    if (form == full_screen::with_palette) {
        if (pal)
            in.read(std::span<uint8_t>(pal, pal_bytes));
        pal_loaded = TRUE;
    }
    return TRUE;
}

// One general-form record into `pic`, or FALSE with `pic` left empty.
boolean load_record(byte_reader& in, file_copy& copy, const char* filename, FEN_PICTURE* pic)
{
    uint16_t x_offset = 0, y_offset = 0, width = 0, height = 0, size_field = 0;
    if (!in.get_u16le(x_offset) || !in.get_u16le(y_offset) || !in.get_u16le(width) ||
        !in.get_u16le(height))
        return FALSE;
    in.skip(2);  // the unused word
    if (!in.get_u16le(size_field))
        return FALSE;

    const uint32_t drawn_bytes = uint32_t{width} * height;  // 16 x 16 bits cannot wrap in 32
    // Only CIF files hold compressed pictures; an IMG record is taken as its size says.
    const bool rle = is_cif && size_field != drawn_bytes;
    const uint32_t image_size = rle ? drawn_bytes : size_field;

    if (image_size > max_picture_bytes || width > max_picture_width || height > max_picture_height) {
        if (convert_pcx)
            return FALSE;
        bug("Image is too large to be displayed...I think", "%s - (%d x %d)", filename, int{width},
            int{height});
    }

    // An IMG record may claim fewer bytes than width x height; the display draws the
    // whole rectangle, so the block is never smaller than that and the rest stays 0.
    const size_t block_bytes = size_t{std::max(image_size, drawn_bytes)} + 1;
    heap_block pixels(block_bytes);
    if (!pixels && !copy.bytes().empty() && in.leave_copy()) {
        copy.release();  // the copy must not take the picture's room
        pixels = heap_block(block_bytes);
    }
    if (!pixels) {
        if (convert_pcx)
            return FALSE;
        bug("Could not allocate memory for pointer!", "load_fenpic() - pic->buffer (%ld)",
            long{image_size});
    }

    const std::span<uint8_t> out(pixels.data(), image_size);
    if (rle) {
        in.skip(cif_skipped_block_bytes);
        fen_rle_decode(in, out);
    } else {
        in.read(out);
    }

    pic->x_offset = static_cast<int16_t>(x_offset);
    pic->y_offset = static_cast<int16_t>(y_offset);
    pic->width = width;
    pic->height = height;
    pic->image_size = static_cast<int32_t>(image_size);
    pic->rle = as_boolean(rle);
    pic->buffer = pixels.release();  // from here on, destroy() owns it
    return TRUE;
}

}  // namespace

boolean load_fenpic(const char* filename, FEN_PICTURE* pic, int16_t* num_pic, uint8_t* pal)
{
    FILE_unique_ptr f(dos_fopen_read(filename, "rb"));
    if (!f)
        return FALSE;
    const long file_size = get_filesize(f.get());

    // The size test comes first: a general-form file of exactly these sizes is
    // read as a full-screen picture too.
    if (std::strstr(filename, ".IMG")) {
        if (file_size == img_full_screen_bytes)
            return load_full_screen(f.get(), full_screen::plain, pic, num_pic, pal);
        if (file_size == img_full_screen_with_palette_bytes)
            return load_full_screen(f.get(), full_screen::with_palette, pic, num_pic, pal);
    }

    file_copy copy(f.get(), most_bytes_read);
    byte_reader in(copy.bytes(), f.get());
    for (int i = 0; i < max_pictures; ++i) {
        if (!load_record(in, copy, filename, &pic[i]))
            return FALSE;
        ++*num_pic;
        // Up to 10 bytes after the last record are ignored.
        if (static_cast<long>(in.position()) + picture_file_slack >= file_size)
            break;
    }
    return TRUE;
}
