#include "pictures/pcx_rle.h"
#include <algorithm>

void pcx_encode_row(std::span<const uint8_t> row, std::vector<uint8_t>& out)
{
    pcx_encode_row_to(row, [&](uint8_t b) { out.push_back(b); });
}

std::vector<uint8_t> pcx_encode(std::span<const uint8_t> pixels, size_t width)
{
    std::vector<uint8_t> out;
    pcx_encode_to(pixels, width, [&](uint8_t b) { out.push_back(b); });
    return out;
}

void pcx_decode(byte_reader& in, std::span<uint8_t> out, size_t width, size_t bytes_per_line)
{
    if (width == 0)
        return;  // no pixel to store; out is empty too
    const size_t line_bytes = std::max(bytes_per_line, width);
    size_t stored = 0;
    size_t column = 0;  // within the current scan line, padding included
    while (stored < out.size()) {
        const uint8_t code = in.get();
        uint8_t value = code;
        size_t count = 1;
        if (code >= 0xC0) {
            count = code - 0xC0u;
            value = in.get();
        }
        for (; count > 0 && stored < out.size(); --count) {
            if (column < width)
                out[stored++] = value;
            if (++column == line_bytes)
                column = 0;
        }
        // From the end of the file on every byte is 255, a run of 63 pixels of 255,
        // padding or not: the rest of the picture is 255 whatever the line length.
        if (in.past_end()) {
            std::fill(out.begin() + static_cast<std::ptrdiff_t>(stored), out.end(), uint8_t{255});
            return;
        }
    }
}
