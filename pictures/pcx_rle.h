#pragma once
// The PCX run-length code: a byte below 0xC0 is one pixel; 0xC0 + n and a value
// byte are n pixels of that value (n 0 to 63).
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>
#include "util/byte_reader.h"

// Encodes one row greedily from the left: runs of at most 63, never across the
// row's end; a single pixel below 0xC0 as itself. Appends to `out`.
void pcx_encode_row(std::span<const uint8_t> row, std::vector<uint8_t>& out);
// Encodes `pixels` as rows of `width` pixels (the last row may be short).
std::vector<uint8_t> pcx_encode(std::span<const uint8_t> pixels, size_t width);

// Decodes into `out` (width x height pixels, rows without padding). Lines are
// bytes_per_line long, or width when bytes_per_line is not larger; the bytes past
// width in each line are dropped wherever they fall. Stops when `out` is full.
void pcx_decode(byte_reader& in, std::span<uint8_t> out, size_t width, size_t bytes_per_line);
