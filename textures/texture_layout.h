#pragma once
// Where each picture of a texture file lies, found from the file's bytes in memory
// by the texture reader itself (decode_texture), with no report. It keeps no
// state of its own: several threads may read at once, sharing a heap or not.
// A rewrite (textures/texture_writer.h, rewrite_texture) changes a picture's
// pixel block where it lies and nothing else, so the gaps, the table's kept
// bytes and the trailing block stay as they were.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>
#include "platform/process/heap.h"

struct texture_picture_place {
    uint32_t header_offset = 0;
    int16_t x_offset = 0;
    int16_t y_offset = 0;
    uint16_t width = 0;     // stored width x 4
    uint16_t height = 0;    // rows shown (stored height / 4 in a shared group)
    size_t block_offset = 0;
    size_t block_bytes = 0; // the bytes the picture owns, at least width x height
    int group = 0;
    int group_size = 1;
};

struct texture_layout {
    uint16_t type = 0;
    std::string description;  // up to the first NUL of the 24 bytes
    std::vector<texture_picture_place> pictures;
    bool table_cut = false;   // the table went on past the 100 entries read
    size_t data_end = 0;      // end of the pixel data that ends last
};

// An empty string on success, else why the file is not a texture file we can read.
// The reader's records come from `from` and go back to it before the return.
std::string read_texture_layout(std::span<const uint8_t> file, texture_layout& out, heap& from);

// The width x height pixels of picture p (a copy).
std::vector<uint8_t> texture_pixels(std::span<const uint8_t> file, const texture_picture_place& p);
