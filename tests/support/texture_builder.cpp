/*
 * Collects table entries and positioned byte regions, and turns them into one file image only when
 * bytes() is called. The setters return the builder itself, so calls chain. Entry positions follow
 * from how many entries were added, whereas picture headers and pixels stay at the absolute
 * offsets given, so each fixture works out its own table end (26 + 20 per entry) and places its
 * headers from there. size() and bytes() derive the end of the file in the same way, which lets
 * append() continue from it.
 */
#include "support/texture_builder.h"
#include <algorithm>
#include <cstring>
#include "support/temp_dir.h"

std::vector<uint8_t> texture_pattern(size_t count, unsigned seed)
{
    std::vector<uint8_t> out(count);
    for (size_t k = 0; k < count; ++k)
        out[k] = static_cast<uint8_t>(seed * 37 + k * 7 + (k >> 8) * 3 + 1);
    return out;
}

size_t texture_block_bytes(uint16_t stored_width, uint16_t stored_height, bool shared)
{
    const size_t bytes = size_t{stored_width} * stored_height;
    return shared ? bytes : bytes * 4;
}

texture_builder::texture_builder(uint16_t type, const std::string& description) : type_(type)
{
    std::memcpy(description_.data(), description.data(), std::min(description.size(), description_.size()));
}

texture_builder& texture_builder::description(const std::vector<uint8_t>& bytes)
{
    // Clears what an earlier, longer description left behind the new bytes.
    description_.fill(0);
    std::copy_n(bytes.begin(), std::min(bytes.size(), description_.size()), description_.begin());
    return *this;
}

texture_builder& texture_builder::entry(uint32_t offset, uint16_t type1, uint16_t type2, uint8_t extra_fill)
{
    // 2 + 4 + 2 + 12 bytes make the 20 of one entry; the first goes to 26, the second to 46.
    byte_builder b;
    b.u16(type1).u32(offset).u16(type2).fill(12, extra_fill);
    entries_.push_back({26 + 20 * entries_.size(), b.bytes});
    return *this;
}

texture_builder& texture_builder::picture(uint32_t offset, uint16_t stored_width, uint16_t stored_height,
                                          int16_t x_offset, int16_t y_offset, uint8_t extra_fill)
{
    byte_builder b;
    // Negative offsets keep their two's complement bits: -2 is stored as 0xFFFE.
    b.u16(static_cast<uint16_t>(x_offset)).u16(static_cast<uint16_t>(y_offset)).u16(stored_width).u16(stored_height);
    b.fill(20, extra_fill);
    return bytes_at(offset, b.bytes);
}

texture_builder& texture_builder::bytes_at(size_t pos, const std::vector<uint8_t>& bytes)
{
    regions_.push_back({pos, bytes});
    return *this;
}

texture_builder& texture_builder::pixels_at(size_t pos, size_t count, unsigned seed)
{
    return bytes_at(pos, texture_pattern(count, seed));
}

texture_builder& texture_builder::append(const std::vector<uint8_t>& bytes)
{
    // size() is already limited by the cut, so bytes appended at a cut end are trimmed off again
    // by bytes().
    return bytes_at(size(), bytes);
}

texture_builder& texture_builder::cut_to(size_t length)
{
    // Only noted here: regions stay whole until bytes() trims its result, and a length past the
    // end adds nothing.
    cut_ = length;
    return *this;
}

texture_builder& texture_builder::gap_fill(uint8_t v)
{
    gap_fill_ = v;
    return *this;
}

size_t texture_builder::size() const
{
    size_t end = 26 + 20 * entries_.size();
    for (const region& r : regions_)
        end = std::max(end, r.pos + r.bytes.size());
    return std::min(end, cut_);
}

std::vector<uint8_t> texture_builder::bytes() const
{
    size_t end = 26 + 20 * entries_.size();
    for (const region& r : regions_)
        end = std::max(end, r.pos + r.bytes.size());
    // At least 26 bytes long even with nothing placed, so the type and description writes below
    // fit.
    std::vector<uint8_t> out(end, gap_fill_);
    out[0] = static_cast<uint8_t>(type_ & 0xFF);
    out[1] = static_cast<uint8_t>(type_ >> 8);
    std::copy(description_.begin(), description_.end(), out.begin() + 2);
    for (const region& r : entries_)
        std::copy(r.bytes.begin(), r.bytes.end(), out.begin() + static_cast<std::ptrdiff_t>(r.pos));
    for (const region& r : regions_)
        std::copy(r.bytes.begin(), r.bytes.end(), out.begin() + static_cast<std::ptrdiff_t>(r.pos));
    // Cutting comes last because the copies above need room for every region in full.
    if (out.size() > cut_)
        out.resize(cut_);
    return out;
}

texture_builder texture_single_picture()
{
    texture_builder t;
    // The table ends at 26 + 20 = 46, and the pixels follow the header at 46 + 28 = 74.
    t.entry(46).picture(46, 16, 64, 3, -2).pixels_at(74, 4096, 1);
    return t;
}

texture_builder texture_group_of_four()
{
    texture_builder t;
    for (uint32_t k = 0; k < 4; ++k)
        t.entry(106 + 28 * k);
    for (uint32_t k = 0; k < 4; ++k)
        t.picture(106 + 28 * k, 16, 256, static_cast<int16_t>(k), 0);
    for (uint32_t k = 0; k < 4; ++k)
        t.pixels_at(218 + 4096 * k, 4096, 10 + k);
    return t;
}

texture_builder texture_group_with_height_6()
{
    texture_builder t;
    t.entry(66).entry(94).picture(66, 16, 8).picture(94, 16, 6);
    t.pixels_at(122, 128, 30).pixels_at(250, 96, 31);
    return t;
}

texture_builder texture_many_pictures(int pictures, int table_entries)
{
    texture_builder t;
    const uint32_t base = 26 + 20 * static_cast<uint32_t>(table_entries);
    // Ten headers take 280 bytes and their ten 4-byte blocks 40, which fills the 320 of a full
    // group.
    auto offset = [&](int p) { return base + 320 * static_cast<uint32_t>(p / 10) + 28 * static_cast<uint32_t>(p % 10); };
    for (int e = 0; e < table_entries; ++e)
        t.entry(e < pictures ? offset(e) : 7);
    for (int p = 0; p < pictures; ++p)
        t.picture(offset(p), 1, 4);
    for (int g = 0; g * 10 < pictures; ++g) {
        const int members = std::min(10, pictures - g * 10);
        // A last group of one is not shared and takes 16 bytes instead of 4: with 11 pictures and
        // 11 entries, picture 10 has its header at 566 and its pixels at 594.
        const size_t block = texture_block_bytes(1, 4, members > 1);
        t.pixels_at(offset(g * 10 + members - 1) + 28, block * static_cast<size_t>(members), static_cast<unsigned>(g));
    }
    return t;
}

texture_builder texture_two_groups_with_gaps()
{
    texture_builder t;
    t.gap_fill(0xCC);
    t.entry(86).entry(200).entry(366);
    t.picture(86, 16, 4).picture(200, 4, 8).picture(366, 16, 4);
    t.pixels_at(394, 64, 1).pixels_at(458, 64, 2).pixels_at(228, 128, 3);
    return t;
}
