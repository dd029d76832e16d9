#pragma once
// The PCX run-length code: a byte below 0xC0 is one pixel; 0xC0 + n and a value
// byte are n pixels of that value (n 0 to 63).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>
#include "util/byte_reader.h"

// The longest run one code can hold.
constexpr size_t pcx_max_run = 63;

// Encodes one row greedily from the left: runs of at most 63, never across the
// row's end; a single pixel below 0xC0 as itself, every other run as 0xC0 + n
// and the value. Hands each encoded byte to `put`, in order.
template <class Put>
void pcx_encode_row_to(std::span<const uint8_t> row, Put&& put)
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

// Encodes `pixels` as rows of `width` pixels from the start (the last row may be
// short), each row by itself. A width of 0 makes every pixel a row of its own.
template <class Put>
void pcx_encode_to(std::span<const uint8_t> pixels, size_t width, Put&& put)
{
    const size_t row_bytes = width == 0 ? 1 : width;
    for (size_t start = 0; start < pixels.size(); start += row_bytes)
        pcx_encode_row_to(pixels.subspan(start, std::min(row_bytes, pixels.size() - start)), put);
}

// The same, appending to a vector.
void pcx_encode_row(std::span<const uint8_t> row, std::vector<uint8_t>& out);
std::vector<uint8_t> pcx_encode(std::span<const uint8_t> pixels, size_t width);

// Decodes into `out` (width x height pixels, rows without padding). Lines are
// bytes_per_line long, or width when bytes_per_line is not larger; the bytes past
// width in each line are dropped wherever they fall: bare, inside a run that began
// among the pixels, or in a run that goes on into the next line. Stops when `out`
// is full, cutting the last run there; 0xC0 and its value byte give nothing.
void pcx_decode(byte_reader& in, std::span<uint8_t> out, size_t width, size_t bytes_per_line);
