// PNG files as fenpix imports them: the decoder must take any bytes, and what it
// gives must hold together; an indexed picture goes through our encoder and back
// unchanged, and every decoded colour can be matched to a palette.
#include <cstring>
#include <vector>
#include "fuzz_input.h"
#include "pictures/colour_match.h"
#include "pictures/png_codec.h"

namespace {
// Small enough that each input stays quick; large enough for every real picture.
constexpr uint64_t most_pixels = 1u << 20;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    decoded_png png;
    if (!decode_png(std::span<const uint8_t>(data, size), png, most_pixels).empty())
        return 0;
    const size_t pixels = size_t{png.width} * png.height;
    FUZZ_CHECK(pixels <= most_pixels);
    if (png.indexed) {
        FUZZ_CHECK(png.indices.size() == pixels && png.rgba.empty());
        FUZZ_CHECK(png.palette.size() == png.palette_alpha.size() && png.palette.size() <= 256);
        for (uint8_t i : png.indices)
            FUZZ_CHECK(i < png.palette.size());
        std::vector<rgb8> palette(png.palette);
        palette.resize(256);
        const std::vector<uint8_t> again = encode_indexed_png(png.width, png.height, png.indices,
                                                              std::span<const rgb8, 256>(palette.data(), 256), png.offsets);
        FUZZ_CHECK(!again.empty());
        decoded_png back;
        FUZZ_CHECK(decode_png(again, back, most_pixels).empty());
        FUZZ_CHECK(back.indexed && back.width == png.width && back.height == png.height);
        FUZZ_CHECK(back.indices == png.indices);
        FUZZ_CHECK(back.offsets.present == png.offsets.present && back.offsets.x == png.offsets.x &&
                   back.offsets.y == png.offsets.y);
    } else {
        FUZZ_CHECK(png.rgba.size() == pixels * 4 && png.indices.empty());
    }
    // Matched to a palette made of the input's first bytes.
    if (pixels > 0 && pixels <= (1u << 16)) {
        uint8_t game[768] = {};
        std::memcpy(game, data, std::min<size_t>(size, sizeof game));
        std::vector<rgb8> colours(pixels);
        for (size_t i = 0; i < pixels; ++i) {
            uint8_t alpha = 0;
            colours[i] = png_pixel(png, i, alpha);
        }
        std::vector<uint8_t> out(pixels);
        match_stats stats;
        const dither_kind kind = static_cast<dither_kind>(size % 3);
        match_picture(colours, png.width, vga_palette(game, 768), kind, {}, out, stats);
        FUZZ_CHECK(stats.largest_distance >= 0 && stats.mean_distance <= stats.largest_distance + 1e-4);
    }
    return 0;
}
