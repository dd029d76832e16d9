/*
 * Runs the texture reader over bytes in memory and keeps only places and sizes from its temporary
 * record, so pixels can later be copied straight out of the same bytes.
 */
#include "textures/texture_layout.h"
#include <algorithm>
#include <cstring>
#include "textures/texture.h"
#include "textures/texture_groups.h"

std::string read_texture_layout(std::span<const uint8_t> file, texture_layout& out, heap& from)
{
    out = {};
    TEXTURE_TYPE texture;
    texture.init();
    int16_t count = 0;
    const texture_result r = decode_texture(file, from, &texture, &count);
    if (r.error != texture_error::none) {
        // A failed read can leave the record partly filled, so it is destroyed here too; out stays
        // empty.
        texture.destroy();
        return texture_message(r);
    }
    out.type = texture.type;
    out.description.assign(texture.text, strnlen(texture.text, 24));
    out.table_cut = texture.table_cut == TRUE;
    out.data_end = file.size() - texture.extra_file_length;
    out.pictures.resize(static_cast<size_t>(count));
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
            // Can exceed width x height in a shared group: stored width 2 and height 10 give 80 /
            // 4 = 20 bytes, but 8 x 2 = 16 pixels shown.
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
    // Widened first, as two 16-bit sides can overflow int. The place must come from this same
    // file, since its range is not checked here.
    const size_t n = size_t{p.width} * p.height;
    const auto from = file.begin() + static_cast<ptrdiff_t>(p.block_offset);
    return {from, from + static_cast<ptrdiff_t>(n)};
}
