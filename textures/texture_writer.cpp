// texture_writer.cpp
//
// Writes a texture file (the format is described in texture_reader.cpp) back in
// the layout it was read in: every region goes to the position it came from and
// no offset is recomputed, so the file neither grows nor shrinks by a picture.
//
// The new file is built in memory over the bytes of the file as it is on disk,
// so whatever lies between the regions (bytes the reader never looked at) is
// kept, and then replaces the old file in one piece. The regions, in the order
// they are laid down:
//
//   the file header                 type word, the 24 description bytes
//   the header table                type1, offset, type2, then 12 zero bytes an entry
//   the picture headers             x, y, width / 4, height as read, 20 bytes as read
//   each group's pixel blocks       after the header of its member with the greatest offset
//   the trailing block              after the pixel data that ends last
#include <algorithm>
#include <cstdint>
#include <cstring>
#include "platform/files.h"
#include "platform/heap.h"
#include "textures/texture.h"
#include "textures/texture_groups.h"
#include "util/fileutil.h"
#include "util/little_endian.h"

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

}  // namespace

boolean save_texture(const char* filename, const TEXTURE_TYPE* texture, const PCX_PICTURE* pcx_pic,
                     int16_t num_pic, int16_t image_pos)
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
    if (texture->extra_file)
        end = std::max(end, end_of_data + texture->extra_file_length);

    // The file as it is now; one that vanished since the load gives zeros.
    FILE_unique_ptr old(dos_fopen_read(filename, "rb"));
    const long old_size = old ? get_filesize(old.get()) : 0;
    const uint64_t room = std::max(end, static_cast<uint64_t>(std::max(old_size, 0L)));
    if (room > SIZE_MAX)
        return FALSE;
    heap_block image(static_cast<size_t>(room));
    if (!image)
        return FALSE;
    uint8_t* const bytes = image.data();
    size_t length = static_cast<size_t>(end);
    if (old) {
        length = std::max(length, std::fread(bytes, 1, image.size(), old.get()));
        old.reset();
    }

    put_le16(bytes, texture->type);
    std::memcpy(bytes + 2, texture->text, 24);

    for (int i = 0; i < count; ++i) {
        const TEXTURE_HEADER& entry = *texture->header[i];
        uint8_t* at = bytes + texture_file_header_bytes + size_t{texture_entry_bytes} * static_cast<unsigned>(i);
        put_le16(at, entry.type1);
        put_le32(at + 2, entry.offset);
        put_le16(at + 6, entry.type2);
        std::memset(at + 8, 0, 12);  // the entry's last 12 bytes are always written as zeros
    }

    for (int i = 0; i < count; ++i) {
        const TEXTURE_PIC& pic = *texture->pics[i];
        uint8_t* at = bytes + texture->header[i]->offset;
        const bool shared = texture_group_size_of(i, texture->groups) > 1;
        put_le16(at, static_cast<uint16_t>(pic.x_offset));
        put_le16(at + 2, static_cast<uint16_t>(pic.y_offset));
        put_le16(at + 4, static_cast<uint16_t>(pic.width / 4));
        put_le16(at + 6, shared ? shared_stored_height(pic) : pic.height);
        std::memcpy(at + 8, pic.extra_header, sizeof pic.extra_header);
    }

    for (int g = 0; g < rows; ++g) {
        uint8_t* at = bytes + runs[g].start;
        for (int k = 0; k < runs[g].count; ++k) {
            const int p = runs[g].members[k];
            const TEXTURE_PIC& pic = *texture->pics[p];
            const auto block_bytes = static_cast<size_t>(pic.image_size);
            if (block_bytes > 0)
                std::memcpy(at, pic.buffer, block_bytes);
            if (p == replaced) {
                // A block longer than the picture (a shared group whose height is not a
                // multiple of 4) keeps its own bytes after the PCX pixels.
                const size_t drawn = std::min(block_bytes, size_t{pic.width} * pic.height);
                std::memcpy(at, pcx_pic->buffer, drawn);
            }
            at += block_bytes;
        }
    }

    if (texture->extra_file && texture->extra_file_length > 0)
        std::memcpy(bytes + end_of_data, texture->extra_file, texture->extra_file_length);

    return replace_file(filename, [&](FILE* f) { return file_write(f, bytes, length); });
}
