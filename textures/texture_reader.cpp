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
// byte after the pixel data that ends last is a trailing block, kept whole: in
// memory up to the length the caller lets the reader hold (fenview's loader:
// max_held_trailing_bytes), a longer one left in the file (extra_in_file), where
// the writer copies it from.
//
// The reader tells the tables as found to the report its caller gives (fenview
// writes them to texerr.txt).
//
// The reader works over the bytes given, or over a source read in bounded pieces
// (a window for the tables and headers, each pixel block read straight into its
// buffer): the same bytes either way.
#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>
#include "platform/process/heap.h"
#include "textures/texture.h"
#include "textures/texture_groups.h"
#include "pictures/little_endian.h"

namespace {

// The tables as found, to the caller's report; without one the lines are left out.
class report_lines {
public:
    explicit report_lines(const texture_report& to) : to_(to) {}

    void line(const char* format, ...) __attribute__((format(printf, 2, 3)))
    {
        if (!to_)
            return;
        char text[160];  // the longest line, with every number at its widest, is under 80
        va_list args;
        va_start(args, format);
        const int n = std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
        if (n > 0)
            to_(std::string_view(text, std::min(static_cast<size_t>(n), sizeof text - 1)));
    }

private:
    const texture_report& to_;
};

// The window on a source: a file up to whole_file_window_bytes is read
// into it whole, with one read; of a longer one it holds window_bytes at a time,
// enough for the tables or a group's headers. A read of at least
// direct_read_bytes goes straight into its block.
constexpr size_t whole_file_window_bytes = 256u * 1024;
constexpr size_t window_bytes = 32u * 1024;
constexpr size_t direct_read_bytes = 16u * 1024;

// The texture file as the reader sees it: reads, seeks and the position of a
// stream. Over bytes given, every read is served from them. Over a source, reads
// come from a window of the file's bytes at some position, refilled where a
// short read falls outside it, and long reads from the source straight into
// their block: what the load holds of the file is bounded, whatever its length.
class texture_input {
public:
    // The bytes alone: past them the file ends.
    explicit texture_input(std::span<const uint8_t> bytes) : held_(bytes) {}
    // The source from its start, its window from `from`.
    texture_input(texture_source& source, heap& from) : source_(&source)
    {
        const uint64_t file_size = source.size();
        const size_t room = file_size <= whole_file_window_bytes ? static_cast<size_t>(file_size) : window_bytes;
        if (room > 0)
            window_ = heap_block(from, room);  // none: every read goes to the source
    }

    // Bytes read, fewer at the end of the file, as fread counts them.
    size_t read(void* to, size_t count)
    {
        auto* out = static_cast<uint8_t*>(to);
        size_t done = 0;
        while (done < count) {
            if (pos_ >= held_at_ && pos_ - held_at_ < held_.size()) {
                const size_t from = static_cast<size_t>(pos_ - held_at_);
                const size_t n = std::min(count - done, held_.size() - from);
                std::memcpy(out + done, held_.data() + from, n);
                pos_ += n;
                done += n;
                continue;
            }
            if (!source_)
                break;
            const size_t left = count - done;
            if (!window_ || left >= direct_read_bytes) {
                const size_t got = read_at(pos_, out + done, left);
                pos_ += got;
                done += got;
                break;
            }
            const size_t got = read_at(pos_, window_.data(), window_.size());
            held_ = std::span<const uint8_t>(window_.data(), got);
            held_at_ = pos_;
            if (got == 0)
                break;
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

    // Gives the window up so its room can go to a picture; false when there was none.
    bool give_up_window()
    {
        if (!window_)
            return false;
        window_ = heap_block();
        held_ = {};
        return true;
    }

private:
    // Up to `count` bytes of the file at `pos`, fewer only at its end or on an error.
    size_t read_at(uint64_t pos, uint8_t* to, size_t count) const
    {
        if (pos > INT64_MAX)
            return 0;
        return std::min(source_->read_at(pos, to, count), count);
    }

    texture_source* source_ = nullptr;
    heap_block window_;
    std::span<const uint8_t> held_;  // the file's bytes from held_at_ on
    uint64_t held_at_ = 0;
    uint64_t pos_ = 0;
};

// A record or block; when the heap has no room while the window is held, the
// window is given up and the allocation tried again.
template <class Make>
auto with_room(texture_input& in, Make make)
{
    auto made = make();
    if (!made && in.give_up_window())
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

// A trailing block longer than `most_held` is left in the file.
texture_result decode_from(texture_input& in, heap& from, uint64_t file_size, TEXTURE_TYPE* texture,
                           int16_t* num_pic, report_lines report, uint64_t most_held)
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
        auto* entry = with_room(in, [&] { return heap_new<TEXTURE_HEADER>(from); });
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
        auto* pic = with_room(in, [&] { return heap_new<TEXTURE_PIC>(from); });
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
            heap_block pixels = with_room(in, [&] { return heap_block(from, block_bytes + 1); });
            if (!pixels)
                return no_room(texture_block::pixels, p, block_bytes + 1);
            pixels.data()[block_bytes] = 0;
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
        if (length > most_held) {
            texture->extra_file_length = static_cast<uint32_t>(length);
            texture->extra_file = nullptr;
            texture->extra_in_file = TRUE;
            return {};
        }
        heap_block trailing = with_room(in, [&] { return heap_block::zeroed(from, static_cast<size_t>(length)); });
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

size_t memory_source::read_at(uint64_t offset, uint8_t* to, size_t count)
{
    if (offset >= bytes_.size())
        return 0;
    const size_t n = std::min(count, bytes_.size() - static_cast<size_t>(offset));
    std::memcpy(to, bytes_.data() + offset, n);
    return n;
}

std::string texture_message(const texture_result& r)
{
    switch (r.error) {
    case texture_error::none:
        break;
    case texture_error::invalid_type:
        return "its type word 0x0080 marks it as no texture file";
    case texture_error::read_past_eof:
        return "its tables or pixels run past the end of the file";
    case texture_error::overflow:
        return "its pictures fall into more groups than the reader takes, or one is too large";
    case texture_error::no_memory:
        return "no memory for its picture " + std::to_string(r.picture + 1);
    }
    return {};
}

texture_result decode_texture(texture_source& file, heap& from, TEXTURE_TYPE* texture, int16_t* num_pic,
                              const texture_report& report, uint64_t most_held)
{
    texture_input in(file, from);
    return decode_from(in, from, file.size(), texture, num_pic, report_lines(report), most_held);
}

texture_result decode_texture(std::span<const uint8_t> file, heap& from, TEXTURE_TYPE* texture, int16_t* num_pic,
                              const texture_report& report)
{
    texture_input in(file);
    return decode_from(in, from, file.size(), texture, num_pic, report_lines(report), UINT64_MAX);
}
