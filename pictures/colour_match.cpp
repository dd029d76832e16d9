#include "pictures/colour_match.h"
#include <array>
#include <cmath>

rgb8 game_colour(vga_palette game, int index)
{
    const size_t at = static_cast<size_t>(index & 255) * 3;
    return {expand_vga(game[at]), expand_vga(game[at + 1]), expand_vga(game[at + 2])};
}

bool is_game_colour(rgb8 c, vga_palette game, int index)
{
    const size_t at = static_cast<size_t>(index & 255) * 3;
    return (c.r >> 2) == (game[at] & 63) && (c.g >> 2) == (game[at + 1] & 63) && (c.b >> 2) == (game[at + 2] & 63);
}

namespace {

float linear(uint8_t channel)
{
    const float v = static_cast<float>(channel) / 255.0f;
    return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
}

} // namespace

oklab to_oklab(rgb8 c)
{
    const float r = linear(c.r), g = linear(c.g), b = linear(c.b);
    const float l = std::cbrt(0.4122214708f * r + 0.5363325363f * g + 0.0514459929f * b);
    const float m = std::cbrt(0.2119034982f * r + 0.6806995451f * g + 0.1073969566f * b);
    const float s = std::cbrt(0.0883024619f * r + 0.2817188376f * g + 0.6299787005f * b);
    return {0.2104542553f * l + 0.7936177850f * m - 0.0040720468f * s,
            1.9779984951f * l - 2.4285922050f * m + 0.4505937099f * s,
            0.0259040371f * l + 0.7827717662f * m - 0.8086757660f * s};
}

float oklab_distance(const oklab& x, const oklab& y)
{
    const float dL = x.L - y.L, da = x.a - y.a, db = x.b - y.b;
    return std::sqrt(dL * dL + da * da + db * db);
}

colour_match nearest_game_colour(rgb8 c, vga_palette game)
{
    for (int i = 0; i < 256; ++i)
        if (is_game_colour(c, game, i))
            return {static_cast<uint8_t>(i), true, 0.0f};
    const oklab want = to_oklab(c);
    colour_match best{0, false, INFINITY};
    for (int i = 0; i < 256; ++i) {
        const float d = oklab_distance(want, to_oklab(game_colour(game, i)));
        if (d < best.distance)
            best = {static_cast<uint8_t>(i), false, d};
    }
    return best;
}

used_indices indices_used(std::span<const uint8_t> pixels)
{
    used_indices used{};
    for (const uint8_t p : pixels)
        used[p] = true;
    return used;
}

palette_matching match_by_colour(std::span<const rgb8, 256> colours, vga_palette game, const used_indices& used)
{
    palette_matching m;
    for (size_t i = 0; i < m.index.size(); ++i) {
        const int index = static_cast<int>(i);
        m.index[i] = static_cast<uint8_t>(i);
        if (!used[i] || is_game_colour(colours[i], game, index))
            continue;
        ++m.differing;
        const colour_match nearest = nearest_game_colour(colours[i], game);
        m.index[i] = nearest.index;
        if (!nearest.exact)
            ++m.inexact;
    }
    return m;
}
