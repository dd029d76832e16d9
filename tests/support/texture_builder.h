#pragma once
// Builds texture files for tests: the file header, the header table, picture
// headers at given offsets, pixel blocks and any other bytes at given positions.
//
// The file is laid out when bytes() is called: the 26-byte file header, then the
// table entries in the order they were added, then every placed region in the
// order it was placed (a later one wins where they overlap). Bytes nothing was
// placed on are `gap_fill`.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>
#include "support/temp_dir.h"

// Pixel bytes that differ from block to block and do not repeat every 256 bytes.
std::vector<uint8_t> texture_pattern(size_t count, unsigned seed);

class texture_builder {
public:
    explicit texture_builder(uint16_t type = 0x0210, const std::string& description = "MARSH TILES OF THE FEN  ");

    // The 24 description bytes exactly (shorter texts are padded with NULs).
    texture_builder& description(const std::vector<uint8_t>& bytes);
    // Appends a table entry; its last 12 bytes are `extra_fill`.
    texture_builder& entry(uint32_t offset, uint16_t type1 = 0x0101, uint16_t type2 = 0x0202, uint8_t extra_fill = 0xE1);
    // A 28-byte picture header at `offset`; its last 20 bytes are `extra_fill`.
    texture_builder& picture(uint32_t offset, uint16_t stored_width, uint16_t stored_height, int16_t x_offset = 0,
                             int16_t y_offset = 0, uint8_t extra_fill = 0x5A);
    // Bytes at an absolute position.
    texture_builder& bytes_at(size_t pos, const std::vector<uint8_t>& bytes);
    // texture_pattern(count, seed) at pos.
    texture_builder& pixels_at(size_t pos, size_t count, unsigned seed);
    // Bytes right after everything placed so far.
    texture_builder& append(const std::vector<uint8_t>& bytes);
    // Cuts the file to `length` bytes.
    texture_builder& cut_to(size_t length);
    texture_builder& gap_fill(uint8_t v);

    // Where the file ends as built now.
    size_t size() const;
    std::vector<uint8_t> bytes() const;

private:
    struct region {
        size_t pos;
        std::vector<uint8_t> bytes;
    };
    uint16_t type_;
    std::array<uint8_t, 24> description_{};
    std::vector<region> entries_;
    std::vector<region> regions_;
    size_t cut_ = SIZE_MAX;
    uint8_t gap_fill_ = 0;
};

// Bytes of a pixel block: 4 x stored width x stored height for a picture alone in
// its group, stored width x stored height in a shared group.
size_t texture_block_bytes(uint16_t stored_width, uint16_t stored_height, bool shared);

// Fixtures the texture tests share.
// One picture alone: stored width 16, height 64 (64 x 64), 4,096 bytes right after its header.
texture_builder texture_single_picture();
// Four headers 28 bytes apart from 106, stored 16 x 256 each (64 x 64), x offset = picture
// number: one group whose 16,384 bytes start 28 bytes after the 4th header, at 218.
texture_builder texture_group_of_four();
// A group of two: stored 16 x 8 (128 bytes at 122) and 16 x 6 (96 bytes at 250, one row shown).
texture_builder texture_group_with_height_6();
// Group 0 = pictures 0 and 2 (headers at 86 and 366, 64 bytes each from 394 to 522), group 1
// = picture 1 alone (header at 200, stored 4 x 8, 128 bytes from 228 to 356). Group 0, read
// first, ends last. The bytes 114-199 and 356-365 belong to no region and hold 0xCC.
texture_builder texture_two_groups_with_gaps();
// `pictures` pictures of stored 1 x 4 in groups of ten behind a table of `table_entries`
// entries (the ones past the pictures point at 7); groups lie 320 bytes apart, so no
// two headers of different groups are a neighbour's distance apart.
texture_builder texture_many_pictures(int pictures, int table_entries);
