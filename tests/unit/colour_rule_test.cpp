// The nearest-colour rule asked three ways (nearest_game_colour, one
// palette_matcher, match_by_colour) gives what the rule gave when it worked every
// palette colour out from scratch for each colour asked, bit for bit; and a game
// colour written out by any of the usual 6-to-8-bit expansions is that colour.
#include <gtest/gtest.h>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>
#include "pictures/colour_match.h"
#include "pictures/vga_colour.h"

namespace {

using palette_bytes = std::array<uint8_t, 768>;

// The rule as it was first written: every channel through powf, every palette
// colour through OKLab, for each colour asked.
float reference_linear(uint8_t channel)
{
    const float v = static_cast<float>(channel) / 255.0f;
    return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
}

oklab reference_oklab(rgb8 c)
{
    const float r = reference_linear(c.r), g = reference_linear(c.g), b = reference_linear(c.b);
    const float l = std::cbrt(0.4122214708f * r + 0.5363325363f * g + 0.0514459929f * b);
    const float m = std::cbrt(0.2119034982f * r + 0.6806995451f * g + 0.1073969566f * b);
    const float s = std::cbrt(0.0883024619f * r + 0.2817188376f * g + 0.6299787005f * b);
    return {0.2104542553f * l + 0.7936177850f * m - 0.0040720468f * s,
            1.9779984951f * l - 2.4285922050f * m + 0.4505937099f * s,
            0.0259040371f * l + 0.7827717662f * m - 0.8086757660f * s};
}

colour_match reference_nearest(rgb8 c, const palette_bytes& game)
{
    for (int i = 0; i < 256; ++i) {
        const size_t at = static_cast<size_t>(i) * 3;
        if ((c.r >> 2) == (game[at] & 63) && (c.g >> 2) == (game[at + 1] & 63) && (c.b >> 2) == (game[at + 2] & 63))
            return {static_cast<uint8_t>(i), true, 0.0f};
    }
    const oklab want = reference_oklab(c);
    colour_match best{0, false, INFINITY};
    for (int i = 0; i < 256; ++i) {
        const size_t at = static_cast<size_t>(i) * 3;
        const auto expand = [](uint8_t v) { return static_cast<uint8_t>(((v & 63u) << 2) | ((v & 63u) >> 4)); };
        const oklab there = reference_oklab({expand(game[at]), expand(game[at + 1]), expand(game[at + 2])});
        const float dL = want.L - there.L, da = want.a - there.a, db = want.b - there.b;
        const float d = std::sqrt(dL * dL + da * da + db * db);
        if (d < best.distance)
            best = {static_cast<uint8_t>(i), false, d};
    }
    return best;
}

// Bit for bit: the distance's bits, not a tolerance.
bool same_match(const colour_match& a, const colour_match& b)
{
    return a.index == b.index && a.exact == b.exact &&
           std::bit_cast<uint32_t>(a.distance) == std::bit_cast<uint32_t>(b.distance);
}

std::string describe(const colour_match& m)
{
    return "index " + std::to_string(m.index) + (m.exact ? " exact" : " nearest") + " at " + std::to_string(m.distance);
}

struct palette_case {
    std::string what;
    palette_bytes bytes;
};

std::vector<palette_case> palettes()
{
    std::vector<palette_case> out;
    std::mt19937 random(25);
    palette_bytes p{};
    for (size_t i = 0; i < 768; ++i)
        p[i] = static_cast<uint8_t>(random() % 64);
    out.push_back({"random colours", p});
    for (size_t i = 0; i < 768; ++i)
        p[i] = static_cast<uint8_t>(random());  // the bits above the sixth are ignored
    out.push_back({"random bytes, high bits set", p});
    for (size_t i = 0; i < 256; ++i)
        p[i * 3] = p[i * 3 + 1] = p[i * 3 + 2] = static_cast<uint8_t>(i / 4);
    out.push_back({"a grey ramp, each grey four times", p});
    p.fill(0);
    p[3 * 200] = 63;
    out.push_back({"all black but one red", p});
    // Ramps of a few hues and copies of them (colour cycling), as game palettes hold.
    for (size_t i = 0; i < 256; ++i) {
        const auto shade = static_cast<uint8_t>((i % 32) * 2);
        const size_t hue = (i / 32) % 4;
        p[i * 3] = hue == 0 || hue == 3 ? shade : static_cast<uint8_t>(shade / 3);
        p[i * 3 + 1] = hue == 1 || hue == 3 ? shade : static_cast<uint8_t>(shade / 2);
        p[i * 3 + 2] = hue == 2 ? shade : static_cast<uint8_t>(shade / 4);
    }
    out.push_back({"ramps and their copies", p});
    for (int n = 0; n < 8; ++n) {
        // Few distinct colours, many equally near ones: the lowest index must win.
        for (size_t i = 0; i < 256; ++i)
            for (size_t c = 0; c < 3; ++c)
                p[i * 3 + c] = static_cast<uint8_t>((random() % 3) * 21);
        out.push_back({"few distinct colours, seed " + std::to_string(n), p});
    }
    return out;
}

std::vector<rgb8> colours_to_ask(const palette_bytes& game)
{
    std::vector<rgb8> out;
    std::mt19937 random(63);
    for (int i = 0; i < 300; ++i)
        out.push_back({static_cast<uint8_t>(random()), static_cast<uint8_t>(random()), static_cast<uint8_t>(random())});
    for (int v = 0; v < 256; v += 5)
        out.push_back({static_cast<uint8_t>(v), static_cast<uint8_t>(v), static_cast<uint8_t>(v)});
    // The game's own colours, and a step beside them.
    for (size_t i = 0; i < 256; i += 7) {
        const rgb8 c = game_colour(game, static_cast<int>(i));
        out.push_back(c);
        out.push_back({static_cast<uint8_t>(c.r ^ 4), c.g, c.b});
        out.push_back({c.r, static_cast<uint8_t>(c.g ^ 1), static_cast<uint8_t>(c.b ^ 8)});
    }
    return out;
}

TEST(ColourRule, EveryWayOfAskingGivesTheRuleWorkedOutFromScratch)
{
    for (const palette_case& p : palettes()) {
        SCOPED_TRACE(p.what);
        palette_matcher matcher(p.bytes);
        const std::vector<rgb8> asked = colours_to_ask(p.bytes);
        int differing = 0;
        for (const rgb8& c : asked) {
            const colour_match want = reference_nearest(c, p.bytes);
            const colour_match one = nearest_game_colour(c, p.bytes);
            const colour_match many = matcher.match(c);
            const colour_match again = matcher.match(c);  // remembered
            if (!same_match(one, want) || !same_match(many, want) || !same_match(again, want)) {
                if (++differing <= 5)
                    ADD_FAILURE() << "colour " << int{c.r} << "," << int{c.g} << "," << int{c.b} << ": the rule gives "
                                  << describe(want) << "; nearest_game_colour " << describe(one) << "; palette_matcher "
                                  << describe(many) << ", then " << describe(again);
            }
        }
        EXPECT_EQ(differing, 0) << "of " << asked.size() << " colours";
    }
}

TEST(ColourRule, MatchingAPaletteByColourTakesTheRulesIndexForEachDifferingColour)
{
    for (const palette_case& p : palettes()) {
        SCOPED_TRACE(p.what);
        // The other picture's palette: its first 256 colours to ask about.
        const std::vector<rgb8> asked = colours_to_ask(p.bytes);
        std::array<rgb8, 256> theirs{};
        for (size_t i = 0; i < theirs.size(); ++i)
            theirs[i] = asked[(i * 5) % asked.size()];
        used_indices used{};
        used.fill(true);
        used[17] = false;  // an unused index keeps its own and counts for nothing
        const palette_matching m = match_by_colour(theirs, p.bytes, used);
        int differing = 0, inexact = 0;
        for (size_t i = 0; i < 256; ++i) {
            SCOPED_TRACE("index " + std::to_string(i));
            const bool same_there = is_game_colour(theirs[i], p.bytes, static_cast<int>(i));
            if (!used[i] || same_there) {
                EXPECT_EQ(m.index[i], i);
                continue;
            }
            const colour_match want = reference_nearest(theirs[i], p.bytes);
            EXPECT_EQ(m.index[i], want.index);
            ++differing;
            inexact += want.exact ? 0 : 1;
        }
        EXPECT_EQ(m.differing, differing);
        EXPECT_EQ(m.inexact, inexact);
    }
}

// A channel v of the game (0-63) comes back from other programs in one of three
// 8-bit forms: the top bits copied down (this program's PNG files), v * 4 (its
// PCX files), or v * 255 / 63 rounded (a paint program's scaling). Each is v.
TEST(ColourRule, EachSixToEightBitExpansionIsTheGameColour)
{
    struct expansion {
        const char* what;
        uint8_t (*of)(unsigned v);
    };
    const expansion expansions[] = {
        {"(v << 2) | (v >> 4)", [](unsigned v) { return static_cast<uint8_t>((v << 2) | (v >> 4)); }},
        {"v * 4", [](unsigned v) { return static_cast<uint8_t>(v * 4); }},
        {"round(v * 255 / 63)", [](unsigned v) { return static_cast<uint8_t>(std::lround(v * 255.0 / 63.0)); }},
        // The same three as the program's exports write them.
        {"expand_vga shift", [](unsigned v) { return expand_vga(static_cast<uint8_t>(v), vga_expansion::shift); }},
        {"expand_vga times4", [](unsigned v) { return expand_vga(static_cast<uint8_t>(v), vga_expansion::times4); }},
        {"expand_vga round", [](unsigned v) { return expand_vga(static_cast<uint8_t>(v), vga_expansion::round); }},
    };
    for (const expansion& e : expansions) {
        SCOPED_TRACE(e.what);
        for (unsigned v = 0; v < 64; ++v) {
            SCOPED_TRACE("v = " + std::to_string(v));
            // Index 9 holds (v, 63 - v, v / 2); every other index a colour half the range away.
            palette_bytes game{};
            game.fill(static_cast<uint8_t>((v + 32) % 64));
            game[27] = static_cast<uint8_t>(v);
            game[28] = static_cast<uint8_t>(63 - v);
            game[29] = static_cast<uint8_t>(v / 2);
            const rgb8 back{e.of(v), e.of(63 - v), e.of(v / 2)};
            EXPECT_TRUE(is_game_colour(back, game, 9));
            const colour_match m = nearest_game_colour(back, game);
            EXPECT_TRUE(m.exact);
            EXPECT_EQ(m.index, 9);
            // One step past the expansion's reach is another colour.
            if (v < 63) {
                EXPECT_FALSE(is_game_colour({static_cast<uint8_t>((v + 1) << 2), back.g, back.b}, game, 9));
            }
        }
    }
}

}  // namespace
