#include "textures/texture_layout.h"
#include <algorithm>
#include <cstring>
#include "textures/texture.h"
#include "textures/texture_groups.h"
#include "util/limits.h"

namespace {

uint16_t u16_at(std::span<const uint8_t> f, size_t at)
{
    return static_cast<uint16_t>(f[at] | (f[at + 1] << 8));
}

uint32_t u32_at(std::span<const uint8_t> f, size_t at)
{
    return uint32_t{u16_at(f, at)} | (uint32_t{u16_at(f, at + 2)} << 16);
}

}  // namespace

std::string read_texture_layout(std::span<const uint8_t> file, texture_layout& out)
{
    out = {};
    if (file.size() < texture_file_header_bytes)
        return "too short for a texture file header";
    out.type = u16_at(file, 0);
    if (!istexture(out.type))
        return "its type word 0x0080 marks it as no texture file";
    const char* text = reinterpret_cast<const char*>(file.data() + 2);
    out.description.assign(text, strnlen(text, 24));

    std::vector<uint32_t> offsets;
    size_t at = texture_file_header_bytes;
    while (offsets.size() < size_t{max_texture_entries}) {
        if (at + texture_entry_bytes > file.size())
            return "the header table is cut short";
        offsets.push_back(u32_at(file, at + 2));
        at += texture_entry_bytes;
        if (at >= offsets[0])
            break;
    }
    out.table_cut = at < offsets[0];

    int16_t groups[texture_group_rows][texture_group_members];
    if (!build_texture_groups(offsets, groups))
        return "its pictures fall into more groups than the reader takes";

    out.pictures.resize(offsets.size());
    for (size_t p = 0; p < offsets.size(); ++p) {
        texture_picture_place& pic = out.pictures[p];
        pic.header_offset = offsets[p];
        if (size_t{offsets[p]} + texture_pic_header_bytes > file.size())
            return "picture " + std::to_string(p + 1) + ": its header lies past the end";
        const uint16_t stored_width = u16_at(file, offsets[p] + 4);
        if (stored_width > max_texture_stored_width)
            return "picture " + std::to_string(p + 1) + ": too wide";
        pic.x_offset = static_cast<int16_t>(u16_at(file, offsets[p]));
        pic.y_offset = static_cast<int16_t>(u16_at(file, offsets[p] + 2));
        pic.width = static_cast<uint16_t>(stored_width * 4);
        pic.height = u16_at(file, offsets[p] + 6);
    }

    for (int g = 0; g < texture_group_rows && groups[g][0] != -1; ++g) {
        const int members = texture_group_size_of(groups[g][0], groups);
        uint32_t last = 0;
        for (int m = 0; m < members; ++m)
            last = std::max(last, offsets[static_cast<size_t>(groups[g][m])]);
        size_t block = size_t{last} + texture_pic_header_bytes;
        for (int m = 0; m < members; ++m) {
            texture_picture_place& pic = out.pictures[static_cast<size_t>(groups[g][m])];
            size_t bytes = size_t{pic.width} * pic.height;
            if (members > 1) {
                pic.height = static_cast<uint16_t>(pic.height / 4);
                bytes /= 4;
            }
            if (bytes > max_texture_picture_bytes || block + bytes > file.size())
                return "picture " + std::to_string(groups[g][m] + 1) + ": its pixels run past the end";
            pic.block_offset = block;
            pic.block_bytes = bytes;
            pic.group = g;
            pic.group_size = members;
            block += bytes;
        }
        out.data_end = std::max(out.data_end, block);
    }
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
    std::copy(pixels.begin(), pixels.end(), file.begin() + static_cast<ptrdiff_t>(p.block_offset));
}

void set_texture_offsets(std::vector<uint8_t>& file, const texture_picture_place& p, int16_t x, int16_t y)
{
    const uint16_t ux = static_cast<uint16_t>(x), uy = static_cast<uint16_t>(y);
    file[p.header_offset] = static_cast<uint8_t>(ux & 0xFF);
    file[p.header_offset + 1] = static_cast<uint8_t>(ux >> 8);
    file[p.header_offset + 2] = static_cast<uint8_t>(uy & 0xFF);
    file[p.header_offset + 3] = static_cast<uint8_t>(uy >> 8);
}
