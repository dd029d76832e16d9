// A picture as fenpix import takes it in (PNG or 256-colour PCX, into the game's
// colour indices): any bytes, any options; what comes back must hold together.
//
// Input: one byte of options (dither, a transparent index or none, the scale),
// then the file.
#include <array>
#include <vector>
#include "fuzz_input.h"
#include "fenpix/incoming.h"
#include "pictures/little_endian.h"

namespace {

// Small enough that each input stays quick; an input claiming more is passed by.
constexpr uint64_t most_pixels = 1u << 20;

uint64_t claimed_pixels(std::span<const uint8_t> file)
{
    if (file.size() >= 24 && file[0] == 0x89 && file[1] == 'P') {
        auto be32 = [&](size_t at) {
            return (uint64_t{file[at]} << 24) | (uint64_t{file[at + 1]} << 16) | (uint64_t{file[at + 2]} << 8) |
                   file[at + 3];
        };
        return be32(16) * be32(20);
    }
    if (file.size() >= 12 && file[0] == 0x0A) {
        const auto span_of = [](int a, int b) { return static_cast<uint64_t>(std::abs(b - a) + 1); };
        const auto s16 = [&](size_t at) { return static_cast<int16_t>(get_le16(&file[at])); };
        return span_of(s16(4), s16(8)) * span_of(s16(6), s16(10));
    }
    return 0;
}

vga_bytes game_palette()
{
    vga_bytes game{};
    for (size_t i = 0; i < game.size(); ++i)
        game[i] = static_cast<uint8_t>((i * 7 + i / 3) % 64);
    return game;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const std::span<const uint8_t> file(data + 1, size - 1);
    if (claimed_pixels(file) > most_pixels)
        return 0;
    static const vga_bytes game = game_palette();
    incoming_options options;
    options.dither = static_cast<dither_kind>(data[0] % 3);
    if (data[0] & 0x04)
        options.transparent = data[0] >> 4;
    options.scale = 1 + ((data[0] >> 3) & 1);

    incoming_picture out;
    const std::string why = decode_incoming(file, game, options, out);
    if (!why.empty()) {
        FUZZ_CHECK(why.find('\n') == std::string::npos);
        return 0;
    }
    const size_t pixels = size_t{out.width} * out.height;
    FUZZ_CHECK(out.indices.size() == pixels);
    FUZZ_CHECK(pixels <= max_incoming_pixels);
    FUZZ_CHECK(out.stats.largest_distance >= 0 && out.stats.inexact_colours >= 0);
    FUZZ_CHECK(out.stats.mean_distance <= out.stats.largest_distance + 1e-4);
    if (out.kept_indices)
        FUZZ_CHECK(out.stats.inexact_colours == 0);
    // The same bytes give the same picture: nothing is kept from one call to the next.
    incoming_picture again;
    FUZZ_CHECK(decode_incoming(file, game, options, again).empty());
    FUZZ_CHECK(again.width == out.width && again.height == out.height && again.indices == out.indices);
    return 0;
}
