#pragma once
// PNG files in and out for pictures of the game: 8-bit indexed pictures with the
// game palette out (pictures/png_encoder.h, libdeflate), every kind of PNG in
// (read here with libpng, which what links this links in the usual way).
//
// The offsets of a picture read: from its grAb chunk, else from oFFs, else from
// ImageMagick's caNv: editors drop the chunk they do not know and keep their own.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>
#include "pictures/colour_match.h"
#include "pictures/png_encoder.h"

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
