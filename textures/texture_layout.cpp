/*
 * Turns the bytes of a texture file into a flat list of where each picture's header and pixels
 * lie, and reads or patches those places directly in the bytes. read_texture_layout decodes the
 * file into a temporary record, copies the positions out group by group and frees the record
 * again. The other functions take a place from that list and check no bounds, so it must come from
 * a successful read of the same bytes.
 */
#include "textures/texture_layout.h"
#include <algorithm>
#include <cstring>
#include <mutex>
#include "textures/texture.h"
#include "textures/texture_groups.h"

namespace {

std::string refusal(const texture_result& r)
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
        // The reader counts pictures from 0, the message from 1.
        return "no memory for its picture " + std::to_string(r.picture + 1);
    }
    return {};
}

// The program's heap, which the reader takes its records from, is not shared
// between threads: one file is read at a time.
std::mutex reading;

}  // namespace

std::string read_texture_layout(std::span<const uint8_t> file, texture_layout& out)
{
    // Emptied first, so a refused file leaves no places from an earlier read behind.
    out = {};
    // Held until the function returns, because destroy() gives memory back to the same heap.
    const std::lock_guard<std::mutex> one_at_a_time(reading);
    TEXTURE_TYPE texture;
    texture.init();
    int16_t count = 0;
    const texture_result r = decode_texture(file, &texture, &count);
    if (r.error != texture_error::none) {
        // A failed decode may leave some records allocated, and destroy() is the one call allowed
        // on them.
        texture.destroy();
        return refusal(r);
    }
    out.type = texture.type;
    out.description.assign(texture.text, strnlen(texture.text, 24));
    out.table_cut = texture.table_cut == TRUE;
    // The trailing block ends the file: 1000 bytes with a block of 100 give a data_end of 900.
    out.data_end = file.size() - texture.extra_file_length;
    out.pictures.resize(static_cast<size_t>(count));
    // Grouping puts each picture in exactly one row, so walking the rows fills every entry of
    // out.pictures.
    for (int g = 0; g < texture_group_rows && texture.groups[g][0] != -1; ++g) {
        const int members = texture_group_size_of(texture.groups[g][0], texture.groups);
        for (int m = 0; m < members; ++m) {
            const int p = texture.groups[g][m];
            const TEXTURE_PIC& pic = *texture.pics[p];
            texture_picture_place& place = out.pictures[static_cast<size_t>(p)];
            place.header_offset = texture.header[p]->offset;
            place.x_offset = pic.x_offset;
            place.y_offset = pic.y_offset;
            place.width = pic.width;
            place.height = pic.height;
            place.block_offset = pic.block_offset;
            place.block_bytes = static_cast<size_t>(pic.image_size);
            place.group = g;
            place.group_size = members;
        }
    }
    texture.destroy();
    return {};
}

std::vector<uint8_t> texture_pixels(std::span<const uint8_t> file, const texture_picture_place& p)
{
    const size_t n = size_t{p.width} * p.height;
    const auto from = file.begin() + static_cast<ptrdiff_t>(p.block_offset);
    return {from, from + static_cast<ptrdiff_t>(n)};
}

void replace_texture_pixels(std::vector<uint8_t>& file, const texture_picture_place& p,
                            std::span<const uint8_t> pixels)
{
    // Copies as many bytes as `pixels` holds, so the caller must pass no more than the picture's
    // block takes.
    std::copy(pixels.begin(), pixels.end(), file.begin() + static_cast<ptrdiff_t>(p.block_offset));
}

void set_texture_offsets(std::vector<uint8_t>& file, const texture_picture_place& p, int16_t x, int16_t y)
{
    // Made unsigned so the shift works on the plain bit pattern: -2 becomes 0xFFFE and is stored
    // as FE FF, low byte first.
    const uint16_t ux = static_cast<uint16_t>(x), uy = static_cast<uint16_t>(y);
    file[p.header_offset] = static_cast<uint8_t>(ux & 0xFF);
    file[p.header_offset + 1] = static_cast<uint8_t>(ux >> 8);
    file[p.header_offset + 2] = static_cast<uint8_t>(uy & 0xFF);
    file[p.header_offset + 3] = static_cast<uint8_t>(uy >> 8);
}
