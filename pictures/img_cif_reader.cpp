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
// loader over a window of the file in a heap block, refilled before each record
// so that it holds the most one record can take (or the rest of the file); the
// stream goes on past it. The load never holds more of the file than the window,
// whatever the file's length. When a picture's buffer cannot be had while the
// window is held, the window is given up and the stream read on from the same
// position: the same pictures, the same failures, either way.
#include <algorithm>
#include <cstring>
#include <span>
#include "pictures/fen_rle.h"
#include "pictures/fen_rle_skip.h"
#include "pictures/img_cif.h"
#include "platform/files/files.h"
#include "platform/process/heap.h"
#include "pictures/byte_reader.h"
#include "util/fileutil.h"
#include "util/genutil.h"
#include "pictures/limits.h"

namespace {

// The most one record can take: a compressed picture's codes are at most two
// bytes a pixel. A longer record is read on from the stream past the window.
constexpr size_t most_record_bytes =
    fenpic_record_header_bytes + cif_skipped_block_bytes + 2 * size_t{max_picture_bytes};
// Room for two such records, so that most refills move little and read much.
constexpr size_t window_bytes = 2 * most_record_bytes;

// The bytes given, whole: every record reads from one reader.
class whole_bytes {
public:
    explicit whole_bytes(std::span<const uint8_t> bytes) : in_(bytes) {}
    byte_reader& record_reader() { return in_; }
    uint64_t position() const { return in_.position(); }
    static bool make_room() { return false; }

private:
    byte_reader in_;
};

// The file in bounded pieces: a window of its next bytes, the stream standing
// right after them.
class file_window {
public:
    file_window(FILE* f, uint64_t file_bytes) : file_(f), file_bytes_(file_bytes), in_(f)
    {
        const size_t room = static_cast<size_t>(std::min<uint64_t>(window_bytes, file_bytes));
        if (room > 0)
            block_ = heap_block(room);  // none: the stream alone, byte for byte the same
    }

    // The reader for the next record: the window moved on to it and refilled
    // when less than a whole record is left in it.
    byte_reader& record_reader()
    {
        if (!block_)
            return in_;
        const size_t read = static_cast<size_t>(std::min<uint64_t>(in_.position(), held_));
        const size_t left = held_ - read;
        if (left >= most_record_bytes || file_ended_)
            return in_;
        // Whatever the reader took from the stream past the window follows the window.
        offset_ += in_.position();
        if (left > 0)
            std::memmove(block_.data(), block_.data() + read, left);
        const size_t wanted = block_.size() - left;
        const size_t got = std::fread(block_.data() + left, 1, wanted, file_);
        held_ = left + got;
        file_ended_ = got < wanted || offset_ + held_ >= file_bytes_;
        in_ = byte_reader(std::span<const uint8_t>(block_.data(), held_), file_);
        return in_;
    }
    uint64_t position() const { return offset_ + in_.position(); }

    // Gives the window up so its room can go to a picture; false when there was none.
    bool make_room()
    {
        if (!block_ || !in_.leave_copy())
            return false;
        block_ = heap_block();
        held_ = 0;
        return true;
    }

private:
    FILE* file_;
    uint64_t file_bytes_;  // as measured at the start; a longer file is read on from the stream
    heap_block block_;
    byte_reader in_;
    size_t held_ = 0;        // bytes of the window that hold the file
    uint64_t offset_ = 0;    // the file position of the reader's first byte
    bool file_ended_ = false;
};

// A picture's buffer; when the heap has none, the input may free something
// (true when it did) and the buffer is asked for once more.
template <class Input>
heap_block picture_block(size_t bytes, Input& input)
{
    heap_block block(bytes);
    if (!block && input.make_room())
        block = heap_block(bytes);
    return block;
}

// The headerless 320 x 200 forms: one picture, and for the longer form the palette.
template <class Input>
fenpic_result decode_full_screen(Input& input, img_form form, FEN_PICTURE* pic, uint8_t* pal)
{
    fenpic_result r;
    byte_reader& in = input.record_reader();
    heap_block pixels = picture_block(size_t{img_full_screen_bytes} + 1, input);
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

// Every record from `input`, which stands at the start of a file of `file_bytes` bytes.
template <class Input>
fenpic_result decode_records(Input& input, uint64_t file_bytes, const fenpic_options& options, FEN_PICTURE* pic,
                             uint8_t* pal)
{
    // A general-form file of exactly the full-screen sizes is read as a full-screen picture too.
    if (options.form != img_form::records)
        return decode_full_screen(input, options.form, pic, pal);

    fenpic_result r;
    for (int i = 0; i < max_pictures; ++i) {
        byte_reader& in = input.record_reader();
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
        heap_block pixels = picture_block(size_t{std::max(record.image_size, drawn_bytes)} + 1, input);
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
        if (input.position() + picture_file_slack >= file_bytes)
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
    whole_bytes input(file);
    return decode_records(input, file.size(), options, pic, pal);
}

boolean load_fenpic(const char* filename, FEN_PICTURE* pic, int16_t* num_pic, uint8_t* pal, bool cif,
                    bool conversion, fenpic_result* result)
{
    FILE_unique_ptr f(dos_fopen_read(filename, "rb"));
    if (!f)
        return FALSE;
    const long file_size = get_filesize(f.get());
    const fenpic_options options{cif, img_form_of(filename, file_size)};

    const uint64_t file_bytes = file_size > 0 ? static_cast<uint64_t>(file_size) : 0;
    file_window input(f.get(), file_bytes);
    const fenpic_result r = decode_records(input, file_bytes, options, pic, pal);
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
