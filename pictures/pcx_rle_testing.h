#pragma once
// The reference PCX codecs, one pixel or code at a time, that the tests and the
// benchmarks hold the fast ones to.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>
#include "pictures/pcx_rle.h"

// The reference encoder into a vector, as pcx_encode.
std::vector<uint8_t> pcx_encode_reference(std::span<const uint8_t> pixels, size_t width);

// pcx_decode one code and one pixel at a time through get().
void pcx_decode_reference(byte_reader& in, std::span<uint8_t> out, size_t width, size_t bytes_per_line);
