/*
 * Checks how 8-bit RGB colours are mapped to the indices of a 256-entry palette with 6-bit
 * channels: one colour at a time, a whole palette against another, and a picture with or without
 * dithering. The tests build small 768-byte palettes whose right answers can be worked out by
 * hand. nearest_game_colour is tested first and then serves as the yardstick for match_by_colour,
 * match_picture and palette_matcher. Palettes with repeated colours bring out the tie rule, that
 * the lowest index wins. The tests share no state, so their order does not matter.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <array>
#include <memory>
#include <random>
#include <utility>
#include <vector>
#include "pictures/colour_match.h"

namespace {

// Index i holds grey i / 4, so the 64 greys fill 256 entries in runs of four: grey 10 is at 40,
// 41, 42 and 43. A multiple of four is thus the lowest index of its grey, which the expected
// values below rely on.
std::array<uint8_t, 768> grey_ramp()
{
    std::array<uint8_t, 768> pal{};
    for (size_t i = 0; i < 256; ++i)
        pal[i * 3] = pal[i * 3 + 1] = pal[i * 3 + 2] = static_cast<uint8_t>(i / 4);
    return pal;
}

TEST(ColourMatch, GameColourInEitherExpansionIsExact)
{
    auto pal = grey_ramp();
    pal[600] = 63; pal[601] = 0; pal[602] = 0; // index 200: pure red
    // 252 is 63 * 4 and 255 is 63 with its top bits copied down. Both give 63 when shifted right
    // by two, so both must hit index 200 exactly.
    for (rgb8 c : {rgb8{252, 0, 0}, rgb8{255, 0, 0}}) {
        const colour_match m = nearest_game_colour(c, pal);
        EXPECT_EQ(m.index, 200);
        EXPECT_TRUE(m.exact);
        EXPECT_EQ(m.distance, 0.0f);
    }
    EXPECT_EQ(game_colour(pal, 200), (rgb8{255, 0, 0}));
}

TEST(ColourMatch, ExactMatchTakesTheLowestIndex)
{
    const auto pal = grey_ramp(); // every grey appears at four indices
    // 40 >> 2 is grey 10, held by indices 40 to 43.
    EXPECT_EQ(nearest_game_colour({40, 40, 40}, pal).index, 40);
}

TEST(ColourMatch, OtherColoursTakeTheNearestByEye)
{
    auto pal = grey_ramp();
    pal[3 * 10] = 63; pal[3 * 10 + 1] = 0; pal[3 * 10 + 2] = 0;      // red
    pal[3 * 11] = 0; pal[3 * 11 + 1] = 0; pal[3 * 11 + 2] = 63;      // blue
    // In 6-bit terms this is (57, 15, 5), which no entry holds, so the match goes by OKLab
    // distance and red must beat all the greys.
    const colour_match orange = nearest_game_colour({230, 60, 20}, pal);
    EXPECT_EQ(orange.index, 10);
    EXPECT_FALSE(orange.exact);
    EXPECT_GT(orange.distance, 0.0f);
    EXPECT_EQ(nearest_game_colour({20, 30, 200}, pal).index, 11);
}

TEST(ColourMatch, OklabSpansBlackToWhite)
{
    EXPECT_NEAR(to_oklab({0, 0, 0}).L, 0.0f, 1e-4f);
    EXPECT_NEAR(to_oklab({255, 255, 255}).L, 1.0f, 1e-3f);
    // Black and white have next to no a or b part, so their distance is just the difference in L.
    EXPECT_NEAR(oklab_distance(to_oklab({0, 0, 0}), to_oklab({255, 255, 255})), 1.0f, 1e-3f);
}

std::array<rgb8, 256> colours_of(const std::array<uint8_t, 768>& pal)
{
    std::array<rgb8, 256> out;
    for (int i = 0; i < 256; ++i)
        out[size_t(i)] = game_colour(pal, i);
    return out;
}

TEST(ColourMatch, ByColourCountsOnlyTheUsedIndicesThatDiffer)
{
    const auto pal = grey_ramp();
    auto colours = colours_of(pal);
    // Index 100 now shows grey 30, whose lowest index is 120, and index 120 shows grey 25, whose
    // lowest is 100.
    std::swap(colours[100], colours[120]);  // 100 and 120 traded places
    colours[5] = {255, 0, 0};               // not in the game palette
    colours[6] = {0, 255, 0};               // differs, but no pixel uses it
    const std::vector<uint8_t> px{100, 120, 5, 77, 100};
    const palette_matching m = match_by_colour(colours, pal, indices_used(px));
    // Indices 100, 120 and 5 differ. 100 occurs twice among the pixels but counts once, 77 is used
    // but unchanged, and 6 is unused.
    EXPECT_EQ(m.differing, 3);
    EXPECT_EQ(m.inexact, 1);
    // The greys are at four indices each: the lowest holding the colour.
    EXPECT_EQ(m.index[100], 120);
    EXPECT_EQ(m.index[120], 100);
    // Grey 19 starts at index 76, so a plain nearest search would move 77. An index that already
    // shows the right colour stays put.
    EXPECT_EQ(m.index[77], 77);
    EXPECT_EQ(m.index[6], 6);
    EXPECT_EQ(m.index[5], nearest_game_colour({255, 0, 0}, pal).index);
}

TEST(ColourMatch, ByColourKeepsAnIndexWhoseColourIsTheGameColourThere)
{
    const auto pal = grey_ramp();  // index 41 holds the grey of 40 too
    const std::vector<uint8_t> px{41, 43};
    const palette_matching m = match_by_colour(colours_of(pal), pal, indices_used(px));
    EXPECT_EQ(m.differing, 0);
    EXPECT_EQ(m.index[41], 41);
    EXPECT_EQ(m.index[43], 43);
}

} // namespace

namespace {

// Entries 0 to 15: greys 0, 4, 8 ... 60 (VGA values); 64: red; the rest black.
std::array<uint8_t, 768> grey_and_red_palette()
{
    std::array<uint8_t, 768> pal{};
    for (size_t i = 0; i < 16; ++i)
        pal[i * 3] = pal[i * 3 + 1] = pal[i * 3 + 2] = static_cast<uint8_t>(i * 4);
    pal[64 * 3] = 63;
    return pal;
}

}  // namespace

TEST(MatchPicture, WithoutDitheringEachPixelTakesItsNearestColour)
{
    const auto pal = grey_and_red_palette();
    const vga_palette game(pal.data(), 768);
    // White is inexact too: the brightest grey here is 60, not 63.
    const std::vector<rgb8> colours = {{255, 0, 0}, {250, 10, 5}, {100, 100, 100}, {0, 0, 255}, {255, 255, 255}};
    std::vector<uint8_t> out(colours.size());
    match_stats stats;
    match_picture(colours, colours.size(), game, dither_kind::none, {}, out, stats);
    for (size_t i = 0; i < colours.size(); ++i)
        EXPECT_EQ(out[i], nearest_game_colour(colours[i], game).index) << i;
    EXPECT_EQ(out[0], 64);
    EXPECT_EQ(stats.inexact_colours, 4);  // only pure red is a game colour
    // Pure blue has only greys and red to choose from, so at least one match is far off.
    EXPECT_GT(stats.largest_distance, 0.1f);
    EXPECT_GT(stats.mean_distance, 0.0);
}

TEST(MatchPicture, DitheringKeepsExactColoursAndDecidedPixels)
{
    const auto pal = grey_and_red_palette();
    const vga_palette game(pal.data(), 768);
    for (const dither_kind kind : {dither_kind::none, dither_kind::ordered, dither_kind::floyd_steinberg}) {
        // Exact colours everywhere: no error to spread, every pixel its own index.
        std::vector<rgb8> colours(64 * 4);
        // Greys 0 to 15 are distinct, and black, though repeated from index 16 on, is found first
        // at 0. Each pixel's exact match is therefore i % 16.
        for (size_t i = 0; i < colours.size(); ++i)
            colours[i] = game_colour(game, static_cast<int>(i % 16));
        std::vector<uint8_t> out(colours.size(), 0);
        // A std::vector<bool> packs its bits and cannot be seen through a span of bool, hence the
        // plain array; the trailing () sets it all to false.
        const std::unique_ptr<bool[]> keep(new bool[colours.size()]());
        keep[5] = true;
        // Without the keep flag this pixel would become 5, so a surviving 200 shows that it was
        // left alone.
        out[5] = 200;
        match_stats stats;
        match_picture(colours, 64, game, kind, std::span<const bool>(keep.get(), colours.size()), out, stats);
        for (size_t i = 0; i < colours.size(); ++i)
            ASSERT_EQ(out[i], i == 5 ? 200 : i % 16) << static_cast<int>(kind) << " " << i;
        EXPECT_EQ(stats.inexact_colours, 0);
        EXPECT_EQ(stats.largest_distance, 0.0f);
    }
    // A grey between entries 8 and 9: dithered, both appear.
    const std::vector<rgb8> between(16 * 16, rgb8{140, 140, 140});
    // Entries 8 and 9 expand to 130 and 146, with 140 between them. Undithered matching is left
    // out because it gives a flat colour a single index.
    for (const dither_kind kind : {dither_kind::ordered, dither_kind::floyd_steinberg}) {
        std::vector<uint8_t> out(between.size());
        match_stats stats;
        match_picture(between, 16, game, kind, {}, out, stats);
        // After sorting, the ends are the lowest and highest index used, so 8 and 9 there also
        // rule out any index outside the pair.
        std::sort(out.begin(), out.end());
        EXPECT_NE(out.front(), out.back()) << static_cast<int>(kind);
        EXPECT_EQ(out.front(), 8);
        EXPECT_EQ(out.back(), 9);
    }
}

// The matcher remembers each colour's match and works the palette's OKLab colours
// out once: it must give what the uncached rule gives, on colours asked once and
// again (past the first growth of its table), on every palette colour in both
// expansions, and on palettes with the same colour at several indices.
TEST(ColourMatch, TheMatcherAgreesWithTheUncachedRule)
{
    std::mt19937 random(19);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> index(0, 255);
    std::vector<std::pair<const char*, std::array<uint8_t, 768>>> palettes;
    palettes.emplace_back("every grey at four indices", grey_ramp());
    std::array<uint8_t, 768> scattered{};
    for (uint8_t& v : scattered)
        v = static_cast<uint8_t>(byte(random));  // the bits above 63 are ignored
    // Copied entries put the same colour at several indices, so the matcher's tie rule is tried on
    // irregular palettes as well.
    for (int copy = 0; copy < 40; ++copy)
        std::copy_n(scattered.begin() + index(random) * 3, 3, scattered.begin() + index(random) * 3);
    palettes.emplace_back("random, with copied entries", scattered);
    palettes.emplace_back("all black", std::array<uint8_t, 768>{});

    for (const auto& [what, pal] : palettes) {
        SCOPED_TRACE(what);
        const vga_palette game(pal.data(), 768);
        std::vector<rgb8> asked;
        for (int i = 0; i < 256; ++i) {
            const size_t at = static_cast<size_t>(i) * 3;
            asked.push_back(game_colour(game, i));
            // The cast drops the ignored high bits: 0xFF << 2 is 0x3FC, stored as 0xFC, the same
            // as for 63.
            asked.push_back({static_cast<uint8_t>(pal[at] << 2), static_cast<uint8_t>(pal[at + 1] << 2),
                             static_cast<uint8_t>(pal[at + 2] << 2)});
        }
        for (int i = 0; i < 3000; ++i)
            asked.push_back(
                {static_cast<uint8_t>(byte(random)), static_cast<uint8_t>(byte(random)), static_cast<uint8_t>(byte(random))});
        // Taken before the loop appends, so that only the 512 palette colours and 3000 random ones
        // are sampled for repeats, not the repeats themselves.
        const size_t first_round = asked.size();
        for (size_t i = 0; i < first_round; i += 7)
            asked.push_back(asked[i]);  // asked again: from the cache now

        // One matcher serves all the colours of a palette; a new one for each colour would never
        // answer from its cache.
        palette_matcher matcher(game);
        int mismatches = 0;
        for (const rgb8 c : asked) {
            const colour_match cached = matcher.match(c);
            const colour_match plain = nearest_game_colour(c, game);
            // Distances are compared for equality, without a tolerance: remembering a match must
            // not change the result at all.
            if (cached.index != plain.index || cached.exact != plain.exact || cached.distance != plain.distance) {
                // Only the first five mismatches are printed, but all are counted for the check
                // after the loop.
                if (++mismatches <= 5)
                    ADD_FAILURE() << "colour " << int{c.r} << "," << int{c.g} << "," << int{c.b} << ": cached "
                                  << int{cached.index} << ", uncached " << int{plain.index};
            }
        }
        EXPECT_EQ(mismatches, 0);
    }
}
