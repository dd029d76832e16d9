#include "pictures/colour_match.h"
#include <algorithm>
#include <array>
#include <cmath>

// The mask wraps any index into 0 to 255, so the three reads stay inside the 768 bytes.
rgb8 game_colour(vga_palette game, int index)
{
    const size_t at = static_cast<size_t>(index & 255) * 3;
    return {expand_vga(game[at]), expand_vga(game[at + 1]), expand_vga(game[at + 2])};
}

// A palette value of 32 is met by 128 to 131, which covers both written forms, 128 and 130.
bool is_game_colour(rgb8 c, vga_palette game, int index)
{
    const size_t at = static_cast<size_t>(index & 255) * 3;
    return (c.r >> 2) == (game[at] & 63) && (c.g >> 2) == (game[at + 1] & 63) && (c.b >> 2) == (game[at + 2] & 63);
}

bool same_game_colour(vga_palette game, int a, int b)
{
    const size_t x = static_cast<size_t>(a & 255) * 3, y = static_cast<size_t>(b & 255) * 3;
    for (size_t c = 0; c < 3; ++c)
        if ((game[x + c] & 63) != (game[y + c] & 63))
            return false;
    return true;
}

namespace {

// Undoes the sRGB transfer curve, which is a straight line near black and a power above it; the
// OKLab matrices expect linear light.
float linear(uint8_t channel)
{
    const float v = static_cast<float>(channel) / 255.0f;
    return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
}

// linear() of each channel value, worked out once: the same numbers, without a
// powf a channel each time a colour is asked about (a constant, not a state: it
// holds nothing any call leaves behind).
const std::array<float, 256>& linear_table()
{
    static const std::array<float, 256> table = [] {
        std::array<float, 256> t{};
        for (size_t i = 0; i < t.size(); ++i)
            t[i] = linear(static_cast<uint8_t>(i));
        return t;
    }();
    return table;
}

} // namespace

namespace {

// A colour's cone responses in linear light, before OKLab's cube roots.
struct cone_response {
    float l = 0, m = 0, s = 0;
};

cone_response cones_of(rgb8 c)
{
    const std::array<float, 256>& lin = linear_table();
    const float r = lin[c.r], g = lin[c.g], b = lin[c.b];
    return {0.4122214708f * r + 0.5363325363f * g + 0.0514459929f * b,
            0.2119034982f * r + 0.6806995451f * g + 0.1073969566f * b,
            0.0883024619f * r + 0.2817188376f * g + 0.6299787005f * b};
}

oklab from_cones(const cone_response& x)
{
    const float l = std::cbrt(x.l), m = std::cbrt(x.m), s = std::cbrt(x.s);
    return {0.2104542553f * l + 0.7936177850f * m - 0.0040720468f * s,
            1.9779984951f * l - 2.4285922050f * m + 0.4505937099f * s,
            0.0259040371f * l + 0.7827717662f * m - 0.8086757660f * s};
}

float squared_distance(const oklab& x, const oklab& y)
{
    const float dL = x.L - y.L, da = x.a - y.a, db = x.b - y.b;
    return dL * dL + da * da + db * db;
}

}  // namespace

oklab to_oklab(rgb8 c)
{
    return from_cones(cones_of(c));
}

float oklab_distance(const oklab& x, const oklab& y)
{
    return std::sqrt(squared_distance(x, y));
}

namespace {

// The exact game colour of the lowest index, or none (index 256).
int exact_index(rgb8 c, vga_palette game)
{
    for (int i = 0; i < 256; ++i)
        if (is_game_colour(c, game, i))
            return i;
    return 256;
}

// The nearest colour so far, offered the palette's colours in index order: the
// nearest in OKLab, the lowest index among equally near ones. The square root
// only for a colour nearer than the best so far (a square no smaller has a root
// no smaller); two squares may share a root, so the roots decide, as they would
// have without the squares. Always sqrt(best_square) == best.distance.
struct nearest_so_far {
    colour_match best{0, false, INFINITY};
    float best_square = INFINITY;

    // TRUE when the colour became the best.
    bool offer(int index, float square)
    {
        if (!(square < best_square))
            return false;
        best_square = square;
        const float d = std::sqrt(square);
        if (!(d < best.distance))
            return false;
        best = {static_cast<uint8_t>(index), false, d};
        return true;
    }
};

}  // namespace

colour_match nearest_game_colour(rgb8 c, vga_palette game)
{
    if (const int exact = exact_index(c, game); exact < 256)
        return {static_cast<uint8_t>(exact), true, 0.0f};
    const cone_response asked = cones_of(c);
    const oklab want = from_cones(asked);
    // A palette colour is worked out in OKLab only when it may be nearer than the
    // best so far. OKLab is a matrix over the cube roots of the cone responses, and
    // the matrix shrinks no difference below 0.5221 of its length (its smallest
    // singular value): a colour whose cube root differs from the asked colour's by
    // more than best / 0.5221 in any one cone is farther than the best. The cube
    // root grows with its argument, so that is a test of the cone response itself
    // against the cubes of the bounds (here with room for the rounding: 2, not
    // 1 / 0.5221, and a little more). The answer and its distance are the rule's
    // to the bit: a colour skipped could be neither nearer nor as near.
    const float roots[3] = {std::cbrt(asked.l), std::cbrt(asked.m), std::cbrt(asked.s)};
    float low[3] = {-INFINITY, -INFINITY, -INFINITY}, high[3] = {INFINITY, INFINITY, INFINITY};
    nearest_so_far nearest;
    for (int i = 0; i < 256; ++i) {
        const cone_response there = cones_of(game_colour(game, i));
        const float cones[3] = {there.l, there.m, there.s};
        bool far = false;
        for (size_t k = 0; k < 3; ++k)
            far = far || cones[k] < low[k] || cones[k] > high[k];
        if (far || !nearest.offer(i, squared_distance(want, from_cones(there))))
            continue;
        const float reach = 2.0f * nearest.best.distance + 1e-5f;
        for (size_t k = 0; k < 3; ++k) {
            const float below = roots[k] - reach, above = roots[k] + reach;
            low[k] = below > 0 ? below * below * below : -INFINITY;
            high[k] = above * above * above;
        }
    }
    return nearest.best;
}

namespace {

// Marks a free slot. Keys use only 24 bits, so no colour can equal it.
constexpr uint32_t no_colour = 0xFFFFFFFFu;
// Must be a power of two: slots are picked by masking with size - 1, and doubling keeps that true.
constexpr size_t first_cache_slots = 1024;

uint32_t key_of(rgb8 c)
{
    return (uint32_t{c.r} << 16) | (uint32_t{c.g} << 8) | c.b;
}

// Rounds to the nearest whole value after cutting off what lies outside 0 to 255.
uint8_t clamp_channel(float v)
{
    // NOLINTNEXTLINE(bugprone-incorrect-roundings): v is not negative here, where + 0.5 rounds half up
    return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : static_cast<int>(v + 0.5f));
}

// The 8 x 8 Bayer matrix, thresholds 0 to 63.
constexpr uint8_t bayer8[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26}, {12, 44, 4, 36, 14, 46, 6, 38},
    {60, 28, 52, 20, 62, 30, 54, 22}, {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21}};
// How far the ordered pattern moves a channel: about the step between
// neighbouring shades of a 16-shade ramp.
constexpr float ordered_spread = 24.0f;

}  // namespace

// Keeps only a view of the palette, so the caller's bytes must outlive the matcher.
palette_matcher::palette_matcher(vga_palette game) : game_(game), cache_(first_cache_slots, {no_colour, {}})
{
    for (int i = 0; i < 256; ++i) {
        colours_[i] = game_colour(game, i);
        lab_[i] = to_oklab(colours_[i]);
    }
}

colour_match palette_matcher::match(rgb8 c)
{
    const uint32_t key = key_of(c);
    size_t slot = (key * 2654435761u) & (cache_.size() - 1);
    while (cache_[slot].first != no_colour) {
        if (cache_[slot].first == key)
            return cache_[slot].second;
        slot = (slot + 1) & (cache_.size() - 1);
    }
    // nearest_game_colour's rule, with the palette's OKLab colours worked out once.
    colour_match m{};
    if (const int exact = exact_index(c, game_); exact < 256) {
        m = {static_cast<uint8_t>(exact), true, 0.0f};
    } else {
        const oklab want = to_oklab(c);
        nearest_so_far nearest;
        for (int i = 0; i < 256; ++i)
            nearest.offer(i, squared_distance(want, lab_[i]));
        m = nearest.best;
    }
    cache_[slot] = {key, m};
    if (++used_ * 2 > cache_.size()) {
        std::vector<std::pair<uint32_t, colour_match>> old(cache_.size() * 2, {no_colour, {}});
        old.swap(cache_);
        used_ = 0;
        for (const auto& [k, v] : old)
            if (k != no_colour) {
                size_t s = (k * 2654435761u) & (cache_.size() - 1);
                while (cache_[s].first != no_colour)
                    s = (s + 1) & (cache_.size() - 1);
                cache_[s] = {k, v};
                ++used_;
            }
    }
    return m;
}

void match_picture(std::span<const rgb8> colours, size_t width, vga_palette game, dither_kind dither,
                   std::span<const bool> keep, std::span<uint8_t> out, match_stats& stats,
                   std::span<const uint8_t> current)
{
    if (current.size() != colours.size())
        current = {};
    stats = {};
    palette_matcher matcher(game);
    std::vector<uint32_t> inexact;
    double total = 0;
    size_t counted = 0;
    // Floyd-Steinberg: the error still to be given to this row and the next.
    std::vector<float> err_here, err_next;
    if (dither == dither_kind::floyd_steinberg) {
        err_here.assign((width + 2) * 3, 0.0f);
        err_next.assign((width + 2) * 3, 0.0f);
    }
    for (size_t i = 0; i < colours.size(); ++i) {
        const size_t x = width ? i % width : 0;
        if (dither == dither_kind::floyd_steinberg && x == 0 && i > 0) {
            err_here.swap(err_next);
            std::fill(err_next.begin(), err_next.end(), 0.0f);
        }
        if (!keep.empty() && keep[i])
            continue;
        const rgb8 want = colours[i];
        // The colour the pixel has now: its index stays (the dithering then
        // spreads no error from it, as from any exact colour).
        const colour_match plain = !current.empty() && is_game_colour(want, game, current[i])
                                       ? colour_match{current[i], true, 0.0f}
                                       : matcher.match(want);
        if (!plain.exact) {
            inexact.push_back(key_of(want));
        }
        colour_match chosen = plain;
        if (dither == dither_kind::ordered && !plain.exact) {
            const size_t y = width ? i / width : 0;
            const float shift = (static_cast<float>(bayer8[y & 7][x & 7]) + 0.5f) / 64.0f - 0.5f;
            const float d = shift * ordered_spread;
            chosen = matcher.match({clamp_channel(want.r + d), clamp_channel(want.g + d), clamp_channel(want.b + d)});
        } else if (dither == dither_kind::floyd_steinberg) {
            float* e = &err_here[(x + 1) * 3];
            const float r = want.r + e[0], g = want.g + e[1], b = want.b + e[2];
            chosen = plain.exact ? plain : matcher.match({clamp_channel(r), clamp_channel(g), clamp_channel(b)});
            const rgb8 got = matcher.colour(chosen.index);
            const float er = r - got.r, eg = g - got.g, eb = b - got.b;
            const float spread[3] = {er, eg, eb};
            for (int c = 0; c < 3; ++c) {
                err_here[(x + 2) * 3 + static_cast<size_t>(c)] += spread[c] * 7 / 16;
                err_next[x * 3 + static_cast<size_t>(c)] += spread[c] * 3 / 16;
                err_next[(x + 1) * 3 + static_cast<size_t>(c)] += spread[c] * 5 / 16;
                err_next[(x + 2) * 3 + static_cast<size_t>(c)] += spread[c] * 1 / 16;
            }
        }
        out[i] = chosen.index;
        if (!current.empty() && same_game_colour(game, chosen.index, current[i]))
            out[i] = current[i];
        const float distance = chosen.index == plain.index ? plain.distance
                                                          : oklab_distance(to_oklab(want), to_oklab(matcher.colour(chosen.index)));
        total += distance;
        ++counted;
        stats.largest_distance = std::max(stats.largest_distance, distance);
    }
    std::sort(inexact.begin(), inexact.end());
    stats.inexact_colours = static_cast<int>(std::unique(inexact.begin(), inexact.end()) - inexact.begin());
    stats.mean_distance = counted ? total / static_cast<double>(counted) : 0.0;
}

size_t moved_within_colour(std::span<const uint8_t> before, std::span<const uint8_t> after, vga_palette game)
{
    if (before.size() != after.size())
        return 0;
    size_t moved = 0;
    for (size_t i = 0; i < before.size(); ++i)
        moved += before[i] != after[i] && same_game_colour(game, before[i], after[i]);
    return moved;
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
    palette_matcher matcher(game);
    for (size_t i = 0; i < m.index.size(); ++i) {
        const int index = static_cast<int>(i);
        m.index[i] = static_cast<uint8_t>(i);
        if (!used[i] || is_game_colour(colours[i], game, index))
            continue;
        ++m.differing;
        const colour_match nearest = matcher.match(colours[i]);
        m.index[i] = nearest.index;
        if (!nearest.exact)
            ++m.inexact;
    }
    return m;
}

size_t apply_matching(const palette_matching& matching, std::span<const rgb8, 256> colours, vga_palette game,
                      std::span<const uint8_t> current, std::span<uint8_t> pixels)
{
    if (current.size() != pixels.size())
        current = {};
    size_t kept = 0;
    for (size_t i = 0; i < pixels.size(); ++i) {
        const uint8_t matched = matching.index[pixels[i]];
        if (!current.empty() && matched != current[i] &&
            (is_game_colour(colours[pixels[i]], game, current[i]) || same_game_colour(game, matched, current[i]))) {
            pixels[i] = current[i];
            ++kept;
        } else {
            pixels[i] = matched;
        }
    }
    return kept;
}
