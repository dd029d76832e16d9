// texture_writer.cpp
//
// Writes a texture file (the format is described in texture_reader.cpp) back in
// the layout it was read in: every region goes to the position it came from and
// no offset is recomputed, so the file neither grows nor shrinks by a picture.
//
// The new file is streamed, piece by piece, from the bytes of the file as it is
// on disk with the regions laid over them, so whatever lies between the regions
// (bytes the reader never looked at) is kept and the writer holds no more of the
// file than one piece, whatever its length; the new file then replaces the old
// one in one piece. The regions, in the order they are laid down:
//
//   the file header                 type word, the 24 description bytes
//   the header table                type1, offset, type2, then 12 zero bytes an entry
//   the picture headers             x, y, width / 4, height as read, 20 bytes as read
//   each group's pixel blocks       after the header of its member with the greatest offset
//   the trailing block              after the pixel data that ends last; one the loader
//                                   left in the file is copied from it, and must be
//                                   there whole
#include <algorithm>
#include <cstdint>
#include <cstring>
#include "platform/files/files.h"
#include "platform/process/heap.h"
#include "textures/texture.h"
#include "textures/texture_groups.h"
#include "util/fileutil.h"
#include "pictures/little_endian.h"

namespace {

// One row of the group table, checked against the record.
struct group_run {
    int members[texture_group_members] = {};
    int count = 0;
    uint64_t start = 0;  // where its pixel data begins
    uint64_t end = 0;    // and ends
};

// The groups of the record's load, or false when a row names a picture the record lacks.
bool plan_groups(const TEXTURE_TYPE& texture, group_run (&runs)[texture_group_rows], int& rows)
{
    rows = 0;
    for (int g = 0; g < texture_group_rows && texture.groups[g][0] != -1; ++g) {
        group_run& run = runs[rows++];
        uint32_t last_header = 0;
        for (int k = 0; k < texture_group_members && texture.groups[g][k] != -1; ++k) {
            const int p = texture.groups[g][k];
            if (p < 0 || p >= max_texture_entries || !texture.header[p] || !texture.pics[p])
                return false;
            const TEXTURE_PIC& pic = *texture.pics[p];
            if (pic.image_size < 0 || (pic.image_size > 0 && !pic.buffer))
                return false;
            run.members[run.count++] = p;
            last_header = std::max(last_header, texture.header[p]->offset);
        }
        run.start = uint64_t{last_header} + texture_pic_header_bytes;
        run.end = run.start;
        for (int k = 0; k < run.count; ++k)
            run.end += static_cast<uint64_t>(texture.pics[run.members[k]]->image_size);
    }
    return true;
}

// The height field of a picture in a shared group, as it was read. The record keeps
// height / 4 rows, but the block (stored width x stored height bytes) still tells the
// stored height exactly; writing 4 x rows instead would shorten the block for the next
// reader and shift every later block of the group.
uint16_t shared_stored_height(const TEXTURE_PIC& pic)
{
    const uint32_t stored_width = pic.width / 4u;
    const uint32_t rows_times_4 = uint32_t{pic.height} * 4;
    if (stored_width == 0 || pic.image_size < 0)
        return static_cast<uint16_t>(rows_times_4);
    const uint32_t stored = static_cast<uint32_t>(pic.image_size) / stored_width;
    if (stored > UINT16_MAX || stored / 4 != pic.height || stored * stored_width != static_cast<uint32_t>(pic.image_size))
        return static_cast<uint16_t>(rows_times_4);
    return static_cast<uint16_t>(stored);
}

// Bytes streamed from the old file at a time (fewer for a shorter file).
constexpr size_t copy_piece_bytes = 64u * 1024;

// Where the writer's regions go: each one's bytes at its position in the file.
class layout {
public:
    void add(uint64_t at, const uint8_t* bytes, size_t length)
    {
        if (length == 0)
            return;
        regions_[count_++] = {at, bytes, length};
        reach_ = std::max(reach_, at + length);
    }

    // Lays every region, in order, over the piece of the file at `at`.
    void lay_over(uint64_t at, uint8_t* piece, size_t length) const
    {
        if (at >= reach_)
            return;
        const uint64_t piece_end = at + length;
        for (size_t i = 0; i < count_; ++i) {
            const region& r = regions_[i];
            const uint64_t from = std::max(r.at, at);
            const uint64_t to = std::min(r.at + r.length, piece_end);
            if (from < to)
                std::memcpy(piece + (from - at), r.bytes + (from - r.at), static_cast<size_t>(to - from));
        }
    }

private:
    struct region {
        uint64_t at = 0;
        const uint8_t* bytes = nullptr;
        size_t length = 0;
    };
    // The file header, an entry and a picture header a picture, a block for each
    // member of each group row and the PCX picture's pixels over it, and the trailing block.
    region regions_[2 + 2 * size_t{max_texture_entries} + 2 * size_t{texture_group_rows} * texture_group_members];
    size_t count_ = 0;
    uint64_t reach_ = 0;
};

}  // namespace

boolean save_texture(const char* filename, const TEXTURE_TYPE* texture, const PCX_PICTURE* pcx_pic,
                     int16_t num_pic, int16_t image_pos, file_error* why)
{
    const int count = std::clamp<int>(num_pic, 1, max_texture_entries);  // 0 is taken as 1
    for (int i = 0; i < count; ++i)
        if (!texture->header[i] || !texture->pics[i])
            return FALSE;
    const int replaced = image_pos >= 1 && image_pos <= count ? image_pos - 1 : -1;
    if (replaced >= 0) {
        // The PCX picture must be the picture it replaces, pixel for pixel: its buffer
        // holds exactly its own width x height.
        const TEXTURE_PIC& pic = *texture->pics[replaced];
        if (!pcx_pic || !pcx_pic->buffer || pcx_pic->header.width != pic.width ||
            pcx_pic->header.height != pic.height)
            return FALSE;
    }

    group_run runs[texture_group_rows];
    int rows = 0;
    if (!plan_groups(*texture, runs, rows))
        return FALSE;

    // How far the regions reach.
    uint64_t end = texture_file_header_bytes + uint64_t{texture_entry_bytes} * static_cast<unsigned>(count);
    for (int i = 0; i < count; ++i)
        end = std::max(end, uint64_t{texture->header[i]->offset} + texture_pic_header_bytes);
    uint64_t end_of_data = 0;
    for (int g = 0; g < rows; ++g)
        end_of_data = std::max(end_of_data, runs[g].end);
    end = std::max(end, end_of_data);
    const bool trailing_in_file = texture->extra_in_file && texture->extra_file_length > 0;
    if (texture->extra_file || trailing_in_file)
        end = std::max(end, end_of_data + texture->extra_file_length);

    // The regions, in the order they are laid down; a later one wins where two overlap.
    layout regions;
    uint8_t file_header[texture_file_header_bytes];
    put_le16(file_header, texture->type);
    std::memcpy(file_header + 2, texture->text, 24);
    regions.add(0, file_header, sizeof file_header);

    uint8_t entries[max_texture_entries][texture_entry_bytes] = {};
    for (int i = 0; i < count; ++i) {
        const TEXTURE_HEADER& entry = *texture->header[i];
        uint8_t* at = entries[i];
        put_le16(at, entry.type1);
        put_le32(at + 2, entry.offset);
        put_le16(at + 6, entry.type2);  // the entry's last 12 bytes are always written as zeros
        regions.add(texture_file_header_bytes + uint64_t{texture_entry_bytes} * static_cast<unsigned>(i), at,
                    texture_entry_bytes);
    }

    uint8_t headers[max_texture_entries][texture_pic_header_bytes];
    for (int i = 0; i < count; ++i) {
        const TEXTURE_PIC& pic = *texture->pics[i];
        uint8_t* at = headers[i];
        const bool shared = texture_group_size_of(i, texture->groups) > 1;
        put_le16(at, static_cast<uint16_t>(pic.x_offset));
        put_le16(at + 2, static_cast<uint16_t>(pic.y_offset));
        put_le16(at + 4, static_cast<uint16_t>(pic.width / 4));
        put_le16(at + 6, shared ? shared_stored_height(pic) : pic.height);
        std::memcpy(at + 8, pic.extra_header, sizeof pic.extra_header);
        regions.add(texture->header[i]->offset, at, texture_pic_header_bytes);
    }

    for (int g = 0; g < rows; ++g) {
        uint64_t at = runs[g].start;
        for (int k = 0; k < runs[g].count; ++k) {
            const int p = runs[g].members[k];
            const TEXTURE_PIC& pic = *texture->pics[p];
            const auto block_bytes = static_cast<size_t>(pic.image_size);
            regions.add(at, pic.buffer, block_bytes);
            if (p == replaced) {
                // A block longer than the picture (a shared group whose height is not a
                // multiple of 4) keeps its own bytes after the PCX pixels.
                regions.add(at, pcx_pic->buffer, std::min(block_bytes, size_t{pic.width} * pic.height));
            }
            at += block_bytes;
        }
    }

    if (texture->extra_file)
        regions.add(end_of_data, texture->extra_file, texture->extra_file_length);

    // The file as it is now; one that vanished since the load gives zeros. A trailing
    // block left in the file must still be there, whole.
    FILE_unique_ptr old(dos_fopen_read(filename, "rb"));
    const long old_size = old ? get_filesize(old.get()) : 0;
    const uint64_t old_bytes = static_cast<uint64_t>(std::max(old_size, 0L));
    if (trailing_in_file && old_bytes < end)
        return FALSE;
    heap_block piece(static_cast<size_t>(std::min<uint64_t>(copy_piece_bytes, std::max(end, old_bytes))));
    if (!piece)
        return FALSE;

    // Streamed piece by piece: the old bytes, or zeros past them up to the end of
    // the regions, with every region laid over them.
    const file_outcome written = replace_file(name_policy::dos, filename, [&](FILE* f) {
        uint64_t at = 0;
        uint64_t old_left = old ? old_bytes : 0;
        for (;;) {
            size_t got = 0;
            if (old_left > 0) {
                const size_t wanted = static_cast<size_t>(std::min<uint64_t>(piece.size(), old_left));
                got = std::fread(piece.data(), 1, wanted, old.get());
                old_left = got < wanted ? 0 : old_left - got;
            }
            const size_t to_end = at < end ? static_cast<size_t>(std::min<uint64_t>(piece.size(), end - at)) : 0;
            const size_t length = std::max(got, to_end);
            if (length == 0)
                break;
            std::memset(piece.data() + got, 0, length - got);
            if (trailing_in_file && got < length && at + got < end)
                return FALSE;  // the file lost part of its trailing block since it was measured
            regions.lay_over(at, piece.data(), length);
            if (!file_write(f, piece.data(), length))
                return FALSE;
            at += length;
        }
        return TRUE;
    });
    if (!written && why)
        *why = written.error;
    return as_boolean(written.ok());
}
