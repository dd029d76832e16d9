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
// The records are decoded from a picture_input: the bytes in memory, pieces of
// the file fetched by offset, or (fenview's loader) a window of the file refilled
// as the reading goes on. The reader asks for each record's header, then for its
// body, so that a reader without pixels fetches nothing of an uncompressed body.
#include <algorithm>
#include <span>
#include "pictures/fen_rle.h"
#include "pictures/fen_rle_skip.h"
#include "pictures/img_cif.h"
#include "pictures/limits.h"

namespace {

// The bytes given, whole.
class bytes_input final : public picture_input {
public:
    explicit bytes_input(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    byte_reader& from(uint64_t offset, size_t) override
    {
        const size_t at = static_cast<size_t>(std::min<uint64_t>(offset, bytes_.size()));
        in_ = byte_reader(bytes_.subspan(at));
        base_ = offset;
        return in_;
    }
    uint64_t position() const override { return base_ + in_.position(); }

private:
    std::span<const uint8_t> bytes_;
    byte_reader in_{std::span<const uint8_t>{}};
    uint64_t base_ = 0;
};

// The file fetched piece by piece, as much as each part of a record needs.
class pieces_input final : public picture_input {
public:
    explicit pieces_input(const file_bytes_at& bytes) : bytes_(bytes) {}
    byte_reader& from(uint64_t offset, size_t most) override
    {
        in_ = byte_reader(bytes_(static_cast<size_t>(offset), most));
        base_ = offset;
        return in_;
    }
    uint64_t position() const override { return base_ + in_.position(); }

private:
    const file_bytes_at& bytes_;
    byte_reader in_{std::span<const uint8_t>{}};
    uint64_t base_ = 0;
};

// A picture's buffer, zero-filled (a body shorter than the picture leaves the
// rest, and the spare last byte, zero); when the heap has none, the input may
// free something (true when it did) and the buffer is asked for once more.
heap_block picture_block(heap& from, size_t bytes, picture_input& input)
{
    heap_block block = heap_block::zeroed(from, bytes);
    if (!block && input.make_room())
        block = heap_block::zeroed(from, bytes);
    return block;
}

// The headerless 320 x 200 forms: one picture, and for the longer form the palette.
fenpic_result decode_full_screen(picture_input& input, fenpic_result r, const fenpic_options& options, heap& from,
                                 FEN_PICTURE* pic, uint8_t* pal, picture_place* places)
{
    const bool with_palette = options.form == img_form::full_screen_with_palette;
    // Without pixels only the palette is fetched.
    byte_reader& in = options.pixels ? input.from(0, static_cast<size_t>(with_palette ? img_full_screen_with_palette_bytes
                                                                                   : img_full_screen_bytes))
                                     : input.from(img_full_screen_bytes, with_palette ? pal_bytes : 0);
    heap_block pixels;
    if (options.pixels) {
        pixels = picture_block(from, size_t{img_full_screen_bytes} + 1, input);
        if (!pixels) {
            r.error = fenpic_error::no_memory;
            r.form = options.form;
            r.width = img_full_screen_width;
            r.height = img_full_screen_height;
            r.image_size = img_full_screen_bytes;
            return r;
        }
        in.read(std::span<uint8_t>(pixels.data(), img_full_screen_bytes));
    }

    pic->init();
    pic->width = img_full_screen_width;
    pic->height = img_full_screen_height;
    pic->image_size = img_full_screen_bytes;
    pic->buffer = pixels.release();  // from here on, destroy() owns it
    if (places)
        places[0] = {0, size_t{img_full_screen_bytes}, false};
    r.count = 1;
    r.records_end = static_cast<size_t>(r.file_bytes);

    if (with_palette) {
        if (pal)
            in.read(std::span<uint8_t>(pal, pal_bytes));
        r.palette_read = true;
    }
    return r;
}

// The records after the ones read, counted by their headers: an uncompressed
// body is passed over by its size (without pixels unread, as the reader does), a
// compressed one by its codes; no pixel is stored. The count stops at a header cut short, a record the reader would refuse
// (it is counted), the end of the file, or max_counted_records.
uint32_t count_more_records(picture_input& input, uint64_t at, uint64_t file_bytes, const fenpic_options& options)
{
    uint32_t count = 0;
    while (count < max_counted_records && at + picture_file_slack < file_bytes) {
        fenpic_record record;
        const fenpic_error error = decode_fenpic_record_header(input.from(at, fenpic_record_header_bytes), options.cif, record);
        if (error == fenpic_error::cut_short)
            break;
        ++count;
        if (error != fenpic_error::none)
            break;
        const uint64_t body_at = at + fenpic_record_header_bytes;
        if (!record.rle && !options.pixels) {
            at = body_at + record.image_size;
            continue;
        }
        byte_reader& in = input.from(
            body_at, record.rle ? cif_skipped_block_bytes + 2 * size_t{record.image_size} : size_t{record.image_size});
        skip_fenpic_record_pixels(in, record);
        if (in.past_end())
            break;
        at = input.position();
    }
    return count;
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

fenpic_result decode_fenpic(picture_input& input, uint64_t file_bytes, const fenpic_options& options, heap& from,
                            FEN_PICTURE* pic, uint8_t* pal, picture_place* places)
{
    fenpic_result r;
    r.file_bytes = file_bytes;
    // A general-form file of exactly the full-screen sizes is read as a full-screen picture too.
    if (options.form != img_form::records)
        return decode_full_screen(input, r, options, from, pic, pal, places);

    uint64_t at = 0;
    for (int i = 0; i < max_pictures; ++i) {
        fenpic_record record;
        r.error = decode_fenpic_record_header(input.from(at, fenpic_record_header_bytes), options.cif, record);
        r.width = record.width;
        r.height = record.height;
        r.image_size = record.image_size;
        if (r.error != fenpic_error::none)
            return r;

        const uint64_t body_at = at + fenpic_record_header_bytes;
        heap_block pixels;
        bool cut_short = false;
        if (!options.pixels && !record.rle) {
            // Where the body ends is in the header: nothing of it is fetched.
            const uint64_t there = file_bytes - std::min(body_at, file_bytes);
            cut_short = there < record.image_size;
            at = body_at + std::min<uint64_t>(record.image_size, there);
        } else {
            // A compressed picture's codes take at most two bytes a pixel, so these
            // bytes run out only where the file does.
            const size_t most =
                record.rle ? cif_skipped_block_bytes + 2 * size_t{record.image_size} : size_t{record.image_size};
            byte_reader& in = input.from(body_at, most);
            if (options.pixels) {
                const uint32_t drawn_bytes = uint32_t{record.width} * record.height;
                pixels = picture_block(from, size_t{std::max(record.image_size, drawn_bytes)} + 1, input);
                if (!pixels) {
                    r.error = fenpic_error::no_memory;
                    return r;
                }
                decode_fenpic_record_pixels(in, record, std::span<uint8_t>(pixels.data(), record.image_size));
            } else {
                skip_fenpic_record_pixels(in, record);
            }
            cut_short = in.past_end();
            at = input.position();
        }

        FEN_PICTURE& p = pic[i];
        p.init();
        p.x_offset = record.x_offset;
        p.y_offset = record.y_offset;
        p.width = record.width;
        p.height = record.height;
        p.image_size = static_cast<int32_t>(record.image_size);
        p.rle = as_boolean(record.rle);
        p.buffer = pixels.release();  // from here on, destroy() owns it
        if (places)
            places[i] = {static_cast<size_t>(body_at - fenpic_record_header_bytes),
                         static_cast<size_t>(at - (body_at - fenpic_record_header_bytes)), cut_short};
        ++r.count;
        r.records_end = static_cast<size_t>(at);
        // Up to 10 bytes after the last record are ignored.
        if (at + picture_file_slack >= file_bytes)
            return r;
    }
    r.more_left = true;
    r.more_records = count_more_records(input, at, file_bytes, options);
    return r;
}

fenpic_result decode_fenpic(std::span<const uint8_t> file, const fenpic_options& options, heap& from,
                            FEN_PICTURE* pic, uint8_t* pal, picture_place* places)
{
    bytes_input input(file);
    return decode_fenpic(input, file.size(), options, from, pic, pal, places);
}

fenpic_result decode_fenpic(size_t file_size, const file_bytes_at& bytes, const fenpic_options& options,
                            heap& from, FEN_PICTURE* pic, uint8_t* pal, picture_place* places)
{
    pieces_input input(bytes);
    return decode_fenpic(input, file_size, options, from, pic, pal, places);
}

std::string message(const fenpic_result& r)
{
    const std::string which = "picture " + std::to_string(r.count + 1) + ": ";
    switch (r.error) {
    case fenpic_error::none:
        return {};
    case fenpic_error::cut_short:
        return r.file_bytes == 0 ? "the file is empty" : which + "its header is cut short";
    case fenpic_error::too_large:
        return which + "too large (" + std::to_string(r.width) + " x " + std::to_string(r.height) + ")";
    case fenpic_error::no_memory:
        return which + "no memory for its " + std::to_string(r.image_size) + " bytes of pixels";
    }
    return {};
}
