// A texture file (its extension is all digits, such as TEXTURE.210). Numbers are
// little-endian, positions absolute:
//
//   file header, at 0                 header table, from 26, 20 bytes an entry
//     offset  size  field               offset  size  field
//          0     2  type word                0     2  type1
//          2    24  description              2     4  offset of the picture header
//                                            6     2  type2
//                                            8    12  kept as read
//
// The table has no count: it ends where entry 0's picture header begins. We read
// at most 100 entries.
//
//   picture header, 28 bytes at an entry's offset
//     offset  size  field
//          0     2  x offset (signed)
//          2     2  y offset (signed)
//          4     2  width in units of 4 pixels
//          6     2  height: rows for a picture alone in its group, 4 x rows in a shared group
//          8    20  kept as read
//
// Pictures whose headers lie 0 to 10 headers (of 28 bytes) apart share a group. A
// group's pixel blocks follow the header of its member with the greatest offset,
// one after another in picture order: 4 x width x height bytes for a picture
// alone, width x height bytes (height / 4 rows shown) in a shared group. Every
// byte after the pixel data that ends last is a trailing block, kept whole.
//
// Every load that could open its file writes texerr.txt, the tables as found.
//
// The reader works over the bytes given, or in the loader over a copy of the file
// in memory, taken with one read (util/file_copy.h); where the copy ends, and once
// it has been given up to make room for a picture, reads go to the stream at the
// same position: the same bytes either way.
#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>
#include "platform/files.h"
#include "platform/heap.h"
#include "textures/texture.h"
#include "textures/texture_groups.h"
#include "util/file_copy.h"
#include "util/fileutil.h"
#include "util/genutil.h"
#include "util/little_endian.h"

namespace {

const char* const report_name = "texerr.txt";

// The tables as found, to the report file; without one the lines are left out.
class report_lines {
public:
    explicit report_lines(FILE* f) : file_(f) {}

    void line(const char* format, ...) __attribute__((format(printf, 2, 3)))
    {
        if (!file_)
            return;
        va_list args;
        va_start(args, format);
        std::vfprintf(file_, format, args);
        va_end(args);
    }

private:
    FILE* file_;
};

// A copy larger than this is not taken; the rest of a longer file is read from the stream.
constexpr size_t most_copied_bytes = 64u * 1024 * 1024;

// The texture file as the reader sees it: reads, seeks and the position of a
// stream, served from the bytes held where they reach; past them from the
// stream, when there is one.
class texture_input {
public:
    // The bytes alone: past them the file ends.
    explicit texture_input(std::span<const uint8_t> bytes) : held_(bytes) {}
    // A copy of the file's first bytes; the stream stands right after them.
    texture_input(file_copy& copy, FILE* f) : file_(f), copy_(&copy), held_(copy.bytes()), stream_pos_(held_.size()) {}

    // Bytes read, fewer at the end of the file, as fread counts them.
    size_t read(void* to, size_t count)
    {
        auto* out = static_cast<uint8_t*>(to);
        size_t done = 0;
        if (pos_ < held_.size()) {
            done = std::min<uint64_t>(count, held_.size() - pos_);
            std::memcpy(out, held_.data() + pos_, done);
            pos_ += done;
        }
        if (done < count && (!file_ || !stream_at(pos_)))
            return done;
        if (done < count) {
            const size_t got = std::fread(out + done, 1, count - done, file_);
            pos_ += got;
            stream_pos_ = pos_;
            done += got;
        }
        return done;
    }

    // 2 (or 4) little-endian bytes, signed; -1 on a short read.
    int16_t read_int()
    {
        uint8_t b[2];
        return read(b, 2) == 2 ? static_cast<int16_t>(get_le16(b)) : int16_t{-1};
    }
    int32_t read_long()
    {
        uint8_t b[4];
        return read(b, 4) == 4 ? static_cast<int32_t>(get_le32(b)) : -1;
    }

    bool seek(uint64_t pos)
    {
        if (pos > INT64_MAX)
            return false;
        pos_ = pos;
        return true;
    }
    uint64_t tell() const { return pos_; }

    // True when `bytes` more bytes from the position still lie inside the file,
    // so a block is never allocated or read past what the file holds.
    bool fits(uint64_t file_size, uint64_t bytes) const { return pos_ <= file_size && bytes <= file_size - pos_; }

    // Gives the copy up so its room can go to a picture; false when there was none.
    bool give_up_copy()
    {
        if (!copy_ || held_.empty())
            return false;
        copy_->release();
        held_ = {};
        return true;
    }

private:
    // Puts the stream at `pos` unless it is there already.
    bool stream_at(uint64_t pos)
    {
        if (stream_pos_ == pos)
            return true;
        if (pos > INT64_MAX || fseeko(file_, static_cast<off_t>(pos), SEEK_SET) != 0) {
            stream_pos_ = UINT64_MAX;
            return false;
        }
        stream_pos_ = pos;
        return true;
    }

    FILE* file_ = nullptr;
    file_copy* copy_ = nullptr;
    std::span<const uint8_t> held_;
    uint64_t stream_pos_ = 0;  // where the stream stands; UINT64_MAX when not known
    uint64_t pos_ = 0;
};

// A heap record or block; when the heap has no room while the copy is held, the
// copy is given up and the allocation tried again.
template <class Make>
auto with_room(texture_input& in, Make make)
{
    auto made = make();
    if (!made && in.give_up_copy())
        made = make();
    return made;
}

texture_result failed(texture_error error)
{
    texture_result r;
    r.error = error;
    return r;
}

texture_result no_room(texture_block block, int picture, uint64_t bytes)
{
    return {texture_error::no_memory, block, picture, bytes};
}

texture_result decode_from(texture_input& in, uint64_t file_size, TEXTURE_TYPE* texture, int16_t* num_pic,
                           report_lines report)
{
    texture->type = static_cast<uint16_t>(in.read_int());
    if (!istexture(texture->type)) {
        report.line("Invalid Texture File Type = 0x%04X (%5u)\n", texture->type, texture->type);
        return failed(texture_error::invalid_type);
    }
    if (in.read(texture->text, 24) != 24)
        return failed(texture_error::read_past_eof);
    texture->text[24] = '\0';

    // The header table, up to entry 0's picture header.
    bool table_over = false;
    while (!table_over && *num_pic < max_texture_entries) {
        auto* entry = with_room(in, [] { return heap_new<TEXTURE_HEADER>(); });
        if (!entry)
            return no_room(texture_block::table_entry, *num_pic, texture_entry_bytes);
        texture->header[*num_pic] = entry;  // held by the record from here, counted or not
        entry->type1 = static_cast<uint16_t>(in.read_int());
        entry->offset = static_cast<uint32_t>(in.read_long());
        entry->type2 = static_cast<uint16_t>(in.read_int());
        report.line("  FOUND THT = 0x%04X (%5u),  0x%04X (%5u)\n", entry->type1, entry->type1, entry->type2,
                    entry->type2);
        if (in.read(entry->extra_header, sizeof entry->extra_header) != sizeof entry->extra_header)
            return failed(texture_error::read_past_eof);
        ++*num_pic;

        if (in.tell() >= texture->header[0]->offset)
            table_over = true;
        else if (in.tell() > file_size)
            return failed(texture_error::read_past_eof);
    }
    // A longer table is cut at 100 entries; the writer must not rebuild such a file.
    texture->table_cut = as_boolean(!table_over);
    const auto count = static_cast<size_t>(*num_pic);

    std::array<uint32_t, max_texture_entries> offsets{};
    for (size_t p = 0; p < count; ++p)
        offsets[p] = texture->header[p]->offset;
    if (!build_texture_groups(std::span<const uint32_t>(offsets.data(), count), texture->groups))
        return failed(texture_error::overflow);

    // Picture headers. A header at or past the end of the file reads short and fails below.
    for (size_t p = 0; p < count; ++p) {
        in.seek(texture->header[p]->offset);
        auto* pic = with_room(in, [] { return heap_new<TEXTURE_PIC>(); });
        if (!pic)
            return no_room(texture_block::picture, static_cast<int>(p), sizeof(TEXTURE_PIC));
        texture->pics[p] = pic;
        pic->x_offset = in.read_int();
        pic->y_offset = in.read_int();
        const auto stored_width = static_cast<uint16_t>(in.read_int());
        pic->height = static_cast<uint16_t>(in.read_int());
        const uint32_t width = uint32_t{stored_width} * 4;
        const uint64_t pixels = uint64_t{width} * pic->height;
        report.line("Reading Texture Picture Header:\n");
        report.line("   x_offset = %4d,   y_offset = %4d\n", pic->x_offset, pic->y_offset);
        report.line("      width = %4d,     height = %4d\n\n", static_cast<int>(width), pic->height);
        if (in.read(pic->extra_header, sizeof pic->extra_header) != sizeof pic->extra_header)
            return failed(texture_error::read_past_eof);
        // The width field holds 16 bits: a stored width above 16,383 would wrap, and a
        // size above the 32-bit size field likewise; refuse both rather than wrap.
        if (stored_width > max_texture_stored_width || pixels > max_texture_picture_bytes)
            return failed(texture_error::overflow);
        pic->width = static_cast<uint16_t>(width);
        pic->image_size = static_cast<int32_t>(pixels);
    }

    // Pixel data, group by group.
    uint64_t end_of_data = 0;
    for (int g = 0; g < texture_group_rows && texture->groups[g][0] != -1; ++g) {
        const int16_t (&row)[texture_group_members] = texture->groups[g];
        report.line("\nImage Group %d: ", g);
        int members = 0;
        uint32_t last_header = 0;
        for (; members < texture_group_members && row[members] != -1; ++members) {
            report.line("%d ", row[members]);
            last_header = std::max(last_header, texture->header[row[members]]->offset);
        }
        if (!in.seek(uint64_t{last_header} + texture_pic_header_bytes))
            return failed(texture_error::read_past_eof);

        for (int k = 0; k < members; ++k) {
            const int p = row[k];
            TEXTURE_PIC* pic = texture->pics[p];
            if (members > 1) {
                pic->height = static_cast<uint16_t>(pic->height / 4);
                pic->image_size /= 4;
            }
            const auto block_bytes = static_cast<size_t>(pic->image_size);
            // Checked before allocating: no block may be larger than what the file still holds.
            if (!in.fits(file_size, block_bytes))
                return failed(texture_error::read_past_eof);
            pic->block_offset = static_cast<uint32_t>(in.tell());
            // The spare last byte is never part of the picture.
            heap_block pixels = with_room(in, [&] { return heap_block(block_bytes + 1); });
            if (!pixels)
                return no_room(texture_block::pixels, p, block_bytes + 1);
            if (in.read(pixels.data(), block_bytes) != block_bytes)
                return failed(texture_error::read_past_eof);
            pic->buffer = pixels.release();
        }
        end_of_data = std::max(end_of_data, in.tell());
    }

    // The trailing block: everything after the pixel data that ends last.
    if (end_of_data < file_size) {
        const uint64_t length = file_size - end_of_data;
        if (length > UINT32_MAX)
            return failed(texture_error::overflow);
        heap_block trailing = with_room(in, [&] { return heap_block(static_cast<size_t>(length)); });
        if (!trailing)
            return no_room(texture_block::trailing, 0, length);
        // A short read here leaves zeros: the file was measured when it was opened.
        in.seek(end_of_data);
        (void)in.read(trailing.data(), trailing.size());
        texture->extra_file_length = static_cast<uint32_t>(length);
        texture->extra_file = trailing.release();
    } else {
        texture->extra_file_length = 0;
        texture->extra_file = nullptr;
    }
    return {};
}

}  // namespace

uint16_t texture_err_code(texture_error error)
{
    switch (error) {
    case texture_error::invalid_type:
        return ERR_INVALID_FILE_TYPE;
    case texture_error::overflow:
        return ERR_OVERFLOW;
    default:
        return ERR_READ_PAST_EOF;
    }
}

texture_result decode_texture(std::span<const uint8_t> file, TEXTURE_TYPE* texture, int16_t* num_pic, FILE* report)
{
    texture_input in(file);
    return decode_from(in, file.size(), texture, num_pic, report_lines(report));
}

boolean load_texture(const char* filename, TEXTURE_TYPE* texture, int16_t* num_pic)
{
    FILE_unique_ptr file(dos_fopen_read(filename, "rb"));
    if (!file)
        return FALSE;  // nothing is reported for a file that is not there
    const long size_reported = get_filesize(file.get());
    const uint64_t file_size = size_reported > 0 ? static_cast<uint64_t>(size_reported) : 0;
    file_copy copy(file.get(), most_copied_bytes);
    texture_input in(copy, file.get());

    // Opened only now: a missing texture file leaves an older report alone.
    const FILE_unique_ptr report(dos_fopen_write(report_name, "wt"));
    const texture_result r = decode_from(in, file_size, texture, num_pic, report_lines(report.get()));
    // Both files close on every way out (their owners go out of scope).
    if (r.error == texture_error::none)
        return TRUE;
    if (r.error != texture_error::no_memory) {
        err_code = texture_err_code(r.error);
        return FALSE;
    }
    const char* const no_memory = "Could not allocate memory for pointer!";
    switch (r.block) {
    case texture_block::table_entry:
        bug(no_memory, "load_texture() - texture->header (%d)", static_cast<int>(r.bytes));
    case texture_block::picture:
        bug(no_memory, "load_texture() - texture->pics[%d] (%d)", r.picture, static_cast<int>(r.bytes));
    case texture_block::pixels:
        bug(no_memory, "load_texture() - texture->pics[%d]->buffer (%d)", r.picture, static_cast<int>(r.bytes));
    case texture_block::trailing:
        break;
    }
    bug(no_memory, "load_texture() - texture->extra_file (%d)", static_cast<int>(r.bytes));
}
