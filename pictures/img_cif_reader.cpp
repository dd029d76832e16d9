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
// The records are decoded from a byte reader: over the bytes given, or in the
// loader over a copy of the file in memory, taken with one read (util/file_copy.h),
// past which the stream goes on; when a picture's buffer cannot be had while the
// copy is held, the copy is given up first: the same pictures, the same failures,
// either way.
#include <algorithm>
#include <span>
#include "pictures/fen_rle.h"
#include "pictures/fen_rle_skip.h"
#include "pictures/img_cif.h"
#include "platform/files.h"
#include "platform/heap.h"
#include "util/byte_reader.h"
#include "util/file_copy.h"
#include "util/fileutil.h"
#include "util/genutil.h"
#include "util/limits.h"

namespace {

// The most 100 records can take: a compressed picture's codes are at most two
// bytes a pixel. A longer file is read on from the stream past the copy.
constexpr size_t most_bytes_read =
    max_pictures * (fenpic_record_header_bytes + cif_skipped_block_bytes + 2 * size_t{max_picture_bytes});

// A picture's buffer; when the heap has none, `make_room` may free something
// (true when it did) and the buffer is asked for once more.
template <class MakeRoom>
heap_block picture_block(size_t bytes, MakeRoom& make_room)
{
    heap_block block(bytes);
    if (!block && make_room())
        block = heap_block(bytes);
    return block;
}

// The headerless 320 x 200 forms: one picture, and for the longer form the palette.
template <class MakeRoom>
fenpic_result decode_full_screen(byte_reader& in, img_form form, FEN_PICTURE* pic, uint8_t* pal,
                                 MakeRoom& make_room)
{
    fenpic_result r;
    heap_block pixels = picture_block(size_t{img_full_screen_bytes} + 1, make_room);
    if (!pixels) {
        r.error = fenpic_error::no_memory;
        r.form = form;
        r.width = img_full_screen_width;
        r.height = img_full_screen_height;
        r.image_size = img_full_screen_bytes;
        return r;
    }
    in.read(std::span<uint8_t>(pixels.data(), img_full_screen_bytes));

    pic->init();
    pic->width = img_full_screen_width;
    pic->height = img_full_screen_height;
    pic->image_size = img_full_screen_bytes;
    pic->buffer = pixels.release();  // from here on, destroy() owns it
    r.count = 1;

    if (form == img_form::full_screen_with_palette) {
        if (pal)
            in.read(std::span<uint8_t>(pal, pal_bytes));
        r.palette_read = true;
    }
    return r;
}

// Every record from `in`, which stands at the start of a file of `file_bytes` bytes.
template <class MakeRoom>
fenpic_result decode_records(byte_reader& in, uint64_t file_bytes, const fenpic_options& options, FEN_PICTURE* pic,
                             uint8_t* pal, MakeRoom make_room)
{
    // A general-form file of exactly the full-screen sizes is read as a full-screen picture too.
    if (options.form != img_form::records)
        return decode_full_screen(in, options.form, pic, pal, make_room);

    fenpic_result r;
    for (int i = 0; i < max_pictures; ++i) {
        fenpic_record record;
        r.error = decode_fenpic_record_header(in, options.cif, record);
        r.width = record.width;
        r.height = record.height;
        r.image_size = record.image_size;
        if (r.error != fenpic_error::none)
            return r;

        // An IMG record may claim fewer bytes than width x height; the display draws the
        // whole rectangle, so the block is never smaller than that and the rest stays 0.
        const uint32_t drawn_bytes = uint32_t{record.width} * record.height;
        heap_block pixels = picture_block(size_t{std::max(record.image_size, drawn_bytes)} + 1, make_room);
        if (!pixels) {
            r.error = fenpic_error::no_memory;
            return r;
        }
        decode_fenpic_record_pixels(in, record, std::span<uint8_t>(pixels.data(), record.image_size));

        FEN_PICTURE& p = pic[i];
        p.x_offset = record.x_offset;
        p.y_offset = record.y_offset;
        p.width = record.width;
        p.height = record.height;
        p.image_size = static_cast<int32_t>(record.image_size);
        p.rle = as_boolean(record.rle);
        p.buffer = pixels.release();  // from here on, destroy() owns it
        ++r.count;
        // Up to 10 bytes after the last record are ignored.
        if (uint64_t{in.position()} + picture_file_slack >= file_bytes)
            return r;
    }
    r.more_left = true;
    return r;
}

}  // namespace

fenpic_error decode_fenpic_record_header(byte_reader& in, bool cif, fenpic_record& record)
{
    uint16_t x_offset = 0, y_offset = 0, size_field = 0;
    if (!in.get_u16le(x_offset) || !in.get_u16le(y_offset) || !in.get_u16le(record.width) ||
        !in.get_u16le(record.height))
        return fenpic_error::cut_short;
    in.skip(2);  // the unused word
    if (!in.get_u16le(size_field))
        return fenpic_error::cut_short;
    record.x_offset = static_cast<int16_t>(x_offset);
    record.y_offset = static_cast<int16_t>(y_offset);

    const uint32_t drawn_bytes = uint32_t{record.width} * record.height;  // 16 x 16 bits cannot wrap in 32
    // Only CIF files hold compressed pictures; an IMG record is taken as its size says.
    record.rle = cif && size_field != drawn_bytes;
    record.image_size = record.rle ? drawn_bytes : size_field;
    if (record.image_size > max_picture_bytes || record.width > max_picture_width ||
        record.height > max_picture_height)
        return fenpic_error::too_large;
    return fenpic_error::none;
}

void decode_fenpic_record_pixels(byte_reader& in, const fenpic_record& record, std::span<uint8_t> out)
{
    if (record.rle) {
        in.skip(cif_skipped_block_bytes);
        fen_rle_decode(in, out);
    } else {
        in.read(out);
    }
}

void skip_fenpic_record_pixels(byte_reader& in, const fenpic_record& record)
{
    if (record.rle) {
        in.skip(cif_skipped_block_bytes);
        fen_rle_skip(in, record.image_size);
    } else {
        in.skip(record.image_size);
    }
}

fenpic_result decode_fenpic(std::span<const uint8_t> file, const fenpic_options& options, FEN_PICTURE* pic,
                            uint8_t* pal)
{
    byte_reader in(file);
    return decode_records(in, file.size(), options, pic, pal, [] { return false; });
}

boolean load_fenpic(const char* filename, FEN_PICTURE* pic, int16_t* num_pic, uint8_t* pal, bool cif,
                    bool conversion, fenpic_result* result)
{
    FILE_unique_ptr f(dos_fopen_read(filename, "rb"));
    if (!f)
        return FALSE;
    const long file_size = get_filesize(f.get());
    const fenpic_options options{cif, img_form_of(filename, file_size)};

    file_copy copy(f.get(), most_bytes_read);
    byte_reader in(copy.bytes(), f.get());
    // The copy must not take a picture's room.
    auto give_up_copy = [&] {
        if (copy.bytes().empty() || !in.leave_copy())
            return false;
        copy.release();
        return true;
    };
    const fenpic_result r =
        decode_records(in, file_size > 0 ? uint64_t(file_size) : 0, options, pic, pal, give_up_copy);
    *num_pic = static_cast<int16_t>(*num_pic + r.count);
    if (result)
        *result = r;

    switch (r.error) {
    case fenpic_error::none:
        return TRUE;
    case fenpic_error::cut_short:
        return FALSE;
    case fenpic_error::too_large:
        if (conversion)
            return FALSE;
        bug("Image is too large to be displayed...I think", "%s - (%d x %d)", filename, int{r.width},
            int{r.height});
    case fenpic_error::no_memory:
        if (conversion)
            return FALSE;
        if (r.form == img_form::full_screen)
            bug("Could not allocate memory for pointer!", "load_fenpic(64kb) - pic->buffer (%d)",
                int{img_full_screen_bytes});
        if (r.form == img_form::full_screen_with_palette)
            bug("Could not allocate memory for pointer!", "load_fenpic(64768b) - pic->buffer (%ld)",
                long{img_full_screen_bytes});
        bug("Could not allocate memory for pointer!", "load_fenpic() - pic->buffer (%ld)", long{r.image_size});
    }
    return FALSE;
}
