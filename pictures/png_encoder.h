#pragma once
// 8-bit indexed PNG files out: PNG exports, contact sheets and screen snapshots.
// Bytes out; the caller writes them where it will.
//
// The picture's offsets travel in a grAb chunk: two big-endian signed 32-bit
// numbers, x then y, the chunk sprite editors and modding tools read for them
// (written in an oFFs chunk as well, for viewers that show that one).
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>
#include "pictures/vga_colour.h"

struct png_offsets {
    bool present = false;
    int32_t x = 0;
    int32_t y = 0;
};

struct png_encode_options {
    int zlib_level = 1;  // libdeflate's 1 to 12; fast: exports of whole folders are paid for in compression
};

// An 8-bit indexed PNG of width x height pixels (row after row, no padding) with
// `palette` as its PLTE, and grAb and oFFs chunks when offsets are present. Empty
// when it cannot be made (sizes that do not match, no memory for the compressor).
std::vector<uint8_t> encode_indexed_png(uint32_t width, uint32_t height, std::span<const uint8_t> pixels,
                                        std::span<const rgb8, 256> palette, png_offsets offsets = {},
                                        png_encode_options options = {});
