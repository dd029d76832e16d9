#pragma once
// PNG files in and out for pictures of the game: 8-bit indexed pictures with the
// game palette out (written here, compressed with libdeflate), every kind of PNG
// in (read with libpng). Both libraries are linked in the usual way by the
// programs that need them; fenview's own snapshots load libpng at run time
// through platform/loading/png_library.h instead.
//
// The picture's offsets travel in a grAb chunk: two big-endian signed 32-bit
// numbers, x then y, the chunk sprite editors and modding tools read for them
// (written in an oFFs chunk as well, for viewers that show that one). A picture
// without grAb takes them from oFFs, else from ImageMagick's caNv: editors drop
// the chunk they do not know and keep their own.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>
#include "pictures/colour_match.h"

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
// when it cannot be made (no memory for the compressor).
std::vector<uint8_t> encode_indexed_png(uint32_t width, uint32_t height, std::span<const uint8_t> pixels,
                                        std::span<const rgb8, 256> palette, png_offsets offsets,
                                        png_encode_options options = {});

struct decoded_png {
    uint32_t width = 0;
    uint32_t height = 0;
    bool indexed = false;
    std::vector<uint8_t> indices;        // indexed: one per pixel
    std::vector<rgb8> palette;           // indexed: the PLTE entries
    std::vector<uint8_t> palette_alpha;  // indexed: tRNS, 255 for entries it leaves out
    std::vector<uint8_t> rgba;           // not indexed: 4 bytes a pixel, 8 bits a channel
    png_offsets offsets;
};

// Decodes a PNG file's bytes. An empty string on success, else why it cannot be
// read. A picture of more than `max_pixels` pixels is refused before its rows are read.
std::string decode_png(std::span<const uint8_t> bytes, decoded_png& out, uint64_t max_pixels);

// The 8-bit colour of pixel i (alpha in `alpha`), whatever the kind of PNG.
rgb8 png_pixel(const decoded_png& png, size_t i, uint8_t& alpha);
