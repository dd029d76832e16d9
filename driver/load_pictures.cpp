// The loader reads the file through a window in a block of the run's heap,
// refilled before each record so that it holds the most one record can take (or
// the rest of the file); the stream goes on past it. The load never holds more of
// the file than the window, whatever the file's length. When a picture's buffer
// cannot be had while the window is held, the window is given up and the stream
// read on from the same position: the same pictures, the same failures, either way.
#include "driver/load_pictures.h"
#include "pictures/conversion_rules.h"
#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstring>
#include <span>
#include "pictures/limits.h"
#include "platform/files/files.h"
#include "platform/process/heap.h"
#include "util/fileutil.h"
#include "util/genutil.h"

namespace {

// The most one record can take: a compressed picture's codes are at most two
// bytes a pixel. A longer record is read on from the stream past the window.
constexpr size_t most_record_bytes =
    fenpic_record_header_bytes + cif_skipped_block_bytes + 2 * size_t{max_picture_bytes};
// Room for two such records, so that most refills move little and read much.
constexpr size_t window_bytes = 2 * most_record_bytes;

// The file in bounded pieces: a window of its next bytes, the stream standing
// right after them. The reader asks for the file front to back, so each reader
// handed out goes on from where the last one stood.
class file_window final : public picture_input {
public:
    file_window(FILE* f, uint64_t file_bytes, heap& from) : file_(f), file_bytes_(file_bytes), in_(f)
    {
        const size_t room = static_cast<size_t>(std::min<uint64_t>(window_bytes, file_bytes));
        if (room > 0)
            block_ = heap_block(from, room);  // none: the stream alone, byte for byte the same
    }

    // The window moved on and refilled when less than a whole record is left in it.
    byte_reader& from(uint64_t offset, size_t) override
    {
        assert(offset == position());
        (void)offset;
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
    uint64_t position() const override { return offset_ + in_.position(); }

    // Gives the window up so its room can go to a picture.
    bool make_room() override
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

// A PCX picture that a record can describe: a loaded picture whose pixels fit
// the 16-bit size field.
bool fits_a_record(const PCX_PICTURE* pcx)
{
    if (!pcx || !pcx->buffer || pcx->header.width < 0 || pcx->header.height < 0)
        return false;
    const uint32_t pixels = uint32_t(pcx->header.width) * uint32_t(pcx->header.height);
    return pixels <= max_written_picture_bytes;
}

picture_change pcx_change(int index, int16_t x_offset, int16_t y_offset, const PCX_PICTURE& pcx)
{
    const auto width = static_cast<uint16_t>(pcx.header.width);
    const auto height = static_cast<uint16_t>(pcx.header.height);
    return {index, x_offset, y_offset, width, height, {pcx.buffer, size_t{width} * height}};
}

// The new file's bytes in place of the old, through the one replace of platform/files.
boolean write_bytes(const char* filename, const picture_write_result& written, file_error* why)
{
    if (written.error != picture_write_error::none)
        return FALSE;
    const file_outcome replaced = replace_file(
        name_policy::dos, filename, [&](FILE* f) { return file_write(f, written.bytes.data(), written.bytes.size()); });
    if (!replaced && why)
        *why = replaced.error;
    return as_boolean(replaced.ok());
}

}  // namespace

img_form img_form_of_file(const char* filename)
{
    FILE_unique_ptr f(dos_fopen_read(filename, "rb"));
    return f ? img_form_of(filename, get_filesize(f.get())) : img_form::records;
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
    file_window input(f.get(), file_bytes, program_heap());
    const fenpic_result r = decode_fenpic(input, file_bytes, options, program_heap(), pic, pal);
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

boolean save_img(const char* filename, const FEN_PICTURE* pic, const PCX_PICTURE* pcx_pic,
                 int16_t num_pic, int16_t image_pos, file_error* why)
{
    // No file was loaded: the empty first record stands for it.
    if (num_pic < 1)
        num_pic = 1;
    assert(num_pic <= max_pictures);  // the driver's array, never more
    const bool replaces = image_pos >= 1 && image_pos <= num_pic;
    const bool appends = num_pic > 1 && image_pos == num_pic + 1;
    if ((replaces || appends) && !fits_a_record(pcx_pic))
        return FALSE;  // refused before anything is written

    picture_change change;
    if (replaces) {
        const FEN_PICTURE& old = pic[image_pos - 1];
        change = pcx_change(image_pos - 1, old.x_offset, old.y_offset, *pcx_pic);
    } else if (appends) {
        const appended_offsets at = offsets_of_appended(pcx_pic->header.width, pcx_pic->header.height);
        change = pcx_change(num_pic, at.x, at.y, *pcx_pic);
    }
    picture_file_view file;
    file.pictures = {pic, static_cast<size_t>(num_pic)};
    const std::span<const picture_change> changes(&change, replaces || appends ? 1 : 0);
    return write_bytes(filename, write_picture_file(file, changes, record_form::rebuild_every_record), why);
}

boolean save_full_screen_img(const char* filename, const PCX_PICTURE& pcx_pic, const uint8_t* pal, file_error* why)
{
    if (!pcx_pic.buffer || pcx_pic.header.width != img_full_screen_width ||
        pcx_pic.header.height != img_full_screen_height)
        return FALSE;
    picture_file_view file;
    file.form = pal ? img_form::full_screen_with_palette : img_form::full_screen;
    file.palette = pal;
    const picture_change change = pcx_change(0, 0, 0, pcx_pic);
    return write_bytes(filename, write_picture_file(file, {&change, 1}, record_form::rebuild_every_record), why);
}
