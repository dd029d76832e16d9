#pragma once
// The PCX run-length code: a byte below 0xC0 is one pixel; 0xC0 + n and a value
// byte are n pixels of that value (n 0 to 63).
//
// Two of each codec: the fast ones, which look at 64 bytes at a time, and the
// plain reference ones, one pixel or code at a time, that the tests hold the fast
// ones to (the same bytes out, the same bytes consumed; pcx_rle_testing.h). The
// writer uses the reference encoder when the heap has no room for the fast one's.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>
#include "pictures/byte_reader.h"

// The longest run one code can hold.
constexpr size_t pcx_max_run = 63;

// Room pcx_encode_into needs for `pixels` pixels: two bytes a pixel at worst,
// and 64 bytes it may write past the end of the code.
constexpr size_t pcx_encode_bound(size_t pixels)
{
    return 2 * pixels + 64;
}

// Encodes `pixels` as rows of `width` pixels from the start (the last row may be
// short), each row by itself, greedily from the left: runs of at most 63, never
// across a row's end; a single pixel below 0xC0 as itself, every other run as
// 0xC0 + n and the value. A width of 0 makes every pixel a row of its own.
// `out` must hold pcx_encode_bound(pixels.size()) bytes; returns the bytes of code.
// `path`: the processor's fastest code (SSSE3 where it has it) or the portable one,
// which give the same bytes; the tests hold both to the reference.
enum class pcx_encoder_path { fastest, portable };
size_t pcx_encode_into(std::span<const uint8_t> pixels, size_t width, std::span<uint8_t> out,
                       pcx_encoder_path path = pcx_encoder_path::fastest);

// The same, into a vector.
std::vector<uint8_t> pcx_encode(std::span<const uint8_t> pixels, size_t width,
                                pcx_encoder_path path = pcx_encoder_path::fastest);

// The reference encoder: one row, handing each encoded byte to `put`, in order.
template <class Put>
void pcx_encode_reference_row_to(std::span<const uint8_t> row, Put&& put)
{
    size_t i = 0;
    while (i < row.size()) {
        const uint8_t value = row[i];
        size_t run = 1;
        while (i + run < row.size() && run < pcx_max_run && row[i + run] == value)
            ++run;
        if (run == 1 && value < 0xC0) {
            put(value);
        } else {
            put(static_cast<uint8_t>(0xC0 + run));
            put(value);
        }
        i += run;
    }
}

// The reference encoder over rows of `width` pixels, as pcx_encode_into.
template <class Put>
void pcx_encode_reference_to(std::span<const uint8_t> pixels, size_t width, Put&& put)
{
    const size_t row_bytes = width == 0 ? 1 : width;
    for (size_t start = 0; start < pixels.size(); start += row_bytes)
        pcx_encode_reference_row_to(pixels.subspan(start, std::min(row_bytes, pixels.size() - start)), put);
}

// Decodes into `out` (width x height pixels, rows without padding). Lines are
// bytes_per_line long, or width when bytes_per_line is not larger; the bytes past
// width in each line are dropped wherever they fall: bare, inside a run that began
// among the pixels, or in a run that goes on into the next line. Stops when `out`
// is full, cutting the last run there; 0xC0 and its value byte give nothing.
// Takes the bytes the reader holds in memory in bulk.
void pcx_decode(byte_reader& in, std::span<uint8_t> out, size_t width, size_t bytes_per_line);
