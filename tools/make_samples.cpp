// make_samples [--duplicates] OUT_DIR: draws the project's sample pictures in code
// and writes them in the game's formats, for people, the demo and the end-to-end
// tests:
//
//   MAP.PAL      768 bytes: 16 ramps of 16 shades, 6-bit values; entry 15 is white
//   SAMPLE.CIF   six pictures of different sizes, three stored run-length compressed
//   SAMPLE.IMG   one general-form record: a castle on a hill
//   SCREEN.IMG   64768 bytes: a 320 x 200 sunset and a palette of its own
//   TEXTURE.210  a group of four wall textures, three single pictures, a trailing block
//
// --duplicates makes the palettes hold colours at two indices, as the game's do (a
// second black for shadows, a copy of a ramp for colour cycling): in MAP.PAL the
// orange ramp repeats the greys (index 32 is a second black) and the pink ramp the
// sky; SCREEN.IMG's spare greys repeat its sky. Every picture draws with both
// indices of each pair, in a checkerboard of 4 x 4 pixel squares, so a picture
// saved again without its palette cannot tell them apart by colour.
//
// Everything is drawn from shapes and gradients; the little hash below only varies
// shades inside a brick or a plank, so nothing looks like noise.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include "tests/support/cif_encode.h"

namespace {

// ---------------------------------------------------------------------------
// Palettes

struct rgb {
    int r, g, b;
};

using palette = std::array<rgb, 256>;

uint8_t clamp63(double v)
{
    return static_cast<uint8_t>(std::clamp(static_cast<int>(std::lround(v)), 0, 63));
}

std::vector<uint8_t> palette_bytes(const palette& pal)
{
    std::vector<uint8_t> bytes;
    for (const rgb& e : pal) {
        bytes.push_back(clamp63(e.r));
        bytes.push_back(clamp63(e.g));
        bytes.push_back(clamp63(e.b));
    }
    return bytes;
}

// MAP.PAL: index = ramp * 16 + shade, shade 0 darkest to 15 brightest.
enum ramp : uint8_t {
    GREY, RED, ORANGE, YELLOW, GREEN, LEAF, TEAL, SKY,
    BLUE, PURPLE, PINK, BROWN, SAND, STONE, BRICK, GOLD,
};

constexpr rgb ramp_colour[16] = {
    {63, 63, 63}, {58, 10, 8},  {63, 34, 6},  {63, 58, 12}, {22, 52, 14}, {8, 36, 12},
    {8, 46, 44},  {24, 44, 63}, {10, 18, 58}, {40, 14, 54}, {63, 30, 44}, {40, 24, 10},
    {60, 50, 32}, {36, 40, 46}, {50, 22, 14}, {63, 46, 10},
};

constexpr uint8_t shade(ramp r, int level)
{
    return static_cast<uint8_t>(r * 16 + std::clamp(level, 0, 15));
}

// Shades 0 to 11 darken the hue towards black, 12 to 15 lighten it towards white
// (at most half way), so only the grey ramp reaches pure white: the text colour.
palette map_palette()
{
    palette pal{};
    for (int r = 0; r < 16; ++r) {
        for (int level = 0; level < 16; ++level) {
            rgb& e = pal[static_cast<size_t>(r * 16 + level)];  // NOLINT(bugprone-misplaced-widening-cast): below 256
            if (r == GREY) {
                const int v = static_cast<int>(std::lround(63.0 * level / 15));
                e = {v, v, v};
                continue;
            }
            const rgb base = ramp_colour[r];
            auto channel = [&](int c) {
                if (level <= 11)
                    return c * (0.12 + 0.88 * level / 11);
                return c + (63 - c) * 0.55 * (level - 11) / 4;
            };
            e = {clamp63(channel(base.r)), clamp63(channel(base.g)), clamp63(channel(base.b))};
        }
    }
    return pal;
}

// SCREEN.IMG's own palette: long smooth ramps for a full-screen sunset.
constexpr int sunset_sky = 0;        // 64 entries: night purple to glowing orange
constexpr int sunset_sea = 64;       // 64 entries: deep blue to a warm shine
constexpr int sunset_hills = 128;    // 32 entries: dark violet
constexpr int sunset_sun = 160;      // 32 entries: orange to white (entry 191)
constexpr int sunset_white = 191;

rgb mix(rgb a, rgb b, double t)
{
    return {static_cast<int>(std::lround(a.r + (b.r - a.r) * t)),
            static_cast<int>(std::lround(a.g + (b.g - a.g) * t)),
            static_cast<int>(std::lround(a.b + (b.b - a.b) * t))};
}

// A ramp through several colours, evenly spaced.
void fill_ramp(palette& pal, int first, int count, const std::vector<rgb>& stops)
{
    for (int i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / (count - 1) * static_cast<double>(stops.size() - 1);
        const size_t k = std::min(static_cast<size_t>(t), stops.size() - 2);
        pal[static_cast<size_t>(first + i)] = mix(  // NOLINT(bugprone-misplaced-widening-cast): below 256
            stops[k], stops[k + 1], t - static_cast<double>(k));
    }
}

palette sunset_palette()
{
    palette pal{};
    fill_ramp(pal, sunset_sky, 64, {{6, 2, 16}, {24, 6, 30}, {46, 12, 28}, {60, 28, 14}, {63, 46, 16}});
    fill_ramp(pal, sunset_sea, 64, {{2, 4, 14}, {6, 12, 28}, {20, 16, 34}, {48, 26, 22}, {60, 44, 24}});
    fill_ramp(pal, sunset_hills, 32, {{4, 2, 8}, {14, 6, 20}, {26, 12, 30}});
    fill_ramp(pal, sunset_sun, 32, {{63, 30, 6}, {63, 50, 14}, {63, 60, 40}, {63, 63, 63}});
    fill_ramp(pal, 192, 63, {{0, 0, 0}, {40, 40, 40}});  // spare greys, never brighter than white
    pal[255] = {63, 63, 63};
    return pal;
}

// The higher index of each pair of one colour, -1 for an index without a twin.
using twins = std::array<int, 256>;

twins no_twins()
{
    twins t;
    t.fill(-1);
    return t;
}

// MAP.PAL's pairs: the orange ramp repeats the greys, the pink ramp the sky.
twins map_twins()
{
    twins t = no_twins();
    for (int level = 0; level < 16; ++level) {
        t[static_cast<size_t>(GREY) * 16 + static_cast<size_t>(level)] = ORANGE * 16 + level;
        t[static_cast<size_t>(SKY) * 16 + static_cast<size_t>(level)] = PINK * 16 + level;
    }
    return t;
}

palette with_twins(palette pal, const twins& t)
{
    for (size_t i = 0; i < 256; ++i)
        if (t[i] >= 0)
            pal[static_cast<size_t>(t[i])] = pal[i];
    return pal;
}

// SCREEN.IMG's pairs: the spare greys 192 to 254 repeat the sky's first 63 entries.
twins sunset_twins()
{
    twins t = no_twins();
    for (int i = 0; i < 63; ++i)
        t[static_cast<size_t>(sunset_sky) + static_cast<size_t>(i)] = 192 + i;
    return t;
}

// ---------------------------------------------------------------------------
// Drawing

struct canvas {
    int width;
    int height;
    std::vector<uint8_t> pixels;

    canvas(int w, int h, uint8_t fill = 0)
        : width(w), height(h), pixels(static_cast<size_t>(w) * static_cast<size_t>(h), fill)
    {
    }

    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    void put(int x, int y, uint8_t c)
    {
        if (inside(x, y))
            pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] = c;
    }
    uint8_t at(int x, int y) const
    {
        return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
    }
    // x0 <= x < x1, y0 <= y < y1
    void rect(int x0, int y0, int x1, int y1, uint8_t c)
    {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                put(x, y, c);
    }
    void disc(int cx, int cy, int r, uint8_t c)
    {
        for (int y = cy - r; y <= cy + r; ++y)
            for (int x = cx - r; x <= cx + r; ++x)
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r + r)  // no nubs on the rim
                    put(x, y, c);
    }
    void ellipse(int cx, int cy, int rx, int ry, uint8_t c)
    {
        for (int y = cy - ry; y <= cy + ry; ++y)
            for (int x = cx - rx; x <= cx + rx; ++x) {
                const double dx = static_cast<double>(x - cx) / rx;
                const double dy = static_cast<double>(y - cy) / ry;
                if (dx * dx + dy * dy <= 1.0 + 1.0 / std::max(rx, ry))  // no nubs on the rim
                    put(x, y, c);
            }
    }
    // A triangle with a flat base: apex (ax, ay), base from x0 to x1 on row by.
    void roof(int ax, int ay, int x0, int x1, int by, uint8_t c)
    {
        for (int y = ay; y <= by; ++y) {
            const double t = static_cast<double>(y - ay) / std::max(1, by - ay);
            const int left = static_cast<int>(std::lround(ax + (x0 - ax) * t));
            const int right = static_cast<int>(std::lround(ax + (x1 - ax) * t));
            for (int x = left; x <= right; ++x)
                put(x, y, c);
        }
    }
};

// Rows y0 to y1 - 1 from shade `top` to shade `bottom` of one ramp, with an ordered
// 4 x 4 dither between neighbouring shades so the bands blend.
void gradient(canvas& c, int y0, int y1, ramp r, int top, int bottom)
{
    static constexpr int bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    for (int y = y0; y < y1; ++y) {
        const double level = top + (bottom - top) * static_cast<double>(y - y0) / std::max(1, y1 - y0 - 1);
        const int low = static_cast<int>(std::floor(level));
        const int step = static_cast<int>((level - low) * 16);
        for (int x = 0; x < c.width; ++x)
            c.put(x, y, shade(r, bayer[y % 4][x % 4] < step ? low + 1 : low));
    }
}

// A small repeatable hash, for shade variations inside bricks, stones and planks.
unsigned hash(int x, int y, unsigned seed)
{
    unsigned h = static_cast<unsigned>(x) * 374761393u + static_cast<unsigned>(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}

// Every pixel of a colour with a twin takes the twin in every other 4 x 4 square.
canvas draw_with_twins(canvas c, const twins& t)
{
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
            const int twin = t[c.at(x, y)];
            if (twin >= 0 && ((x / 4 + y / 4) & 1))
                c.put(x, y, static_cast<uint8_t>(twin));
        }
    return c;
}

// ---------------------------------------------------------------------------
// The pictures in the map palette

// A valley at noon: sky, sun, clouds, two rows of hills, a house, a tree and a path.
canvas valley()
{
    canvas c(200, 120);
    gradient(c, 0, 80, SKY, 7, 14);
    c.disc(152, 26, 15, shade(YELLOW, 12));
    c.disc(152, 26, 11, shade(YELLOW, 15));
    for (const auto& [x, y, w] : {std::array{40, 18, 16}, std::array{96, 30, 12}, std::array{180, 52, 10}}) {
        c.ellipse(x, y, w, 5, shade(GREY, 14));
        c.ellipse(x - w / 2, y + 1, w / 2, 4, shade(GREY, 15));
        c.ellipse(x + w / 2, y + 2, w / 2, 3, shade(GREY, 13));
    }
    for (int x = 0; x < 200; ++x) {
        const int far_ridge = 62 + static_cast<int>(8 * std::sin(x / 21.0) + 4 * std::sin(x / 7.0 + 1));
        for (int y = far_ridge; y < 120; ++y)
            c.put(x, y, shade(TEAL, 8 - (y - far_ridge) / 10));
        const int near_ridge = 84 + static_cast<int>(9 * std::sin(x / 29.0 + 2) + 3 * std::sin(x / 11.0));
        for (int y = near_ridge; y < 120; ++y)
            c.put(x, y, shade(GREEN, 11 - (y - near_ridge) / 6));
    }
    // The house
    c.rect(30, 72, 74, 100, shade(SAND, 12));
    c.rect(30, 72, 34, 100, shade(SAND, 9));
    c.roof(52, 52, 24, 80, 72, shade(BRICK, 8));
    c.roof(52, 56, 30, 74, 72, shade(BRICK, 10));
    c.rect(62, 54, 67, 64, shade(STONE, 6));
    c.rect(47, 84, 57, 100, shade(BROWN, 5));
    c.put(55, 92, shade(GOLD, 14));
    for (const int wx : {36, 62}) {
        c.rect(wx, 78, wx + 9, 87, shade(YELLOW, 13));
        c.rect(wx + 4, 78, wx + 5, 87, shade(BROWN, 4));
        c.rect(wx, 82, wx + 9, 83, shade(BROWN, 4));
    }
    // The tree
    c.rect(130, 78, 135, 102, shade(BROWN, 4));
    c.disc(132, 70, 13, shade(LEAF, 7));
    c.disc(128, 66, 8, shade(LEAF, 10));
    c.disc(137, 73, 6, shade(LEAF, 5));
    // The path from the door to the bottom edge
    for (int y = 100; y < 120; ++y) {
        const int centre = 52 + (y - 100) * (y - 100) / 10;
        c.rect(centre - 4 - (y - 100) / 4, y, centre + 5 + (y - 100) / 4, y + 1, shade(SAND, 10));
    }
    return c;
}

// A brick wall tile that repeats seamlessly: 16 x 8 bricks, every other row offset.
canvas bricks(int size)
{
    canvas c(size, size, shade(GREY, 8));
    for (int row = 0; row < size / 8; ++row) {
        const int shift = row % 2 ? 8 : 0;
        for (int col = -1; col <= size / 16; ++col) {
            const int x0 = col * 16 + shift;
            const int y0 = row * 8;
            const int tone = 6 + static_cast<int>(hash(col, row, 1) % 4);
            c.rect(x0 + 1, y0 + 1, x0 + 16, y0 + 8, shade(BRICK, tone));
            c.rect(x0 + 1, y0 + 1, x0 + 16, y0 + 2, shade(BRICK, tone + 2));
            c.rect(x0 + 1, y0 + 7, x0 + 16, y0 + 8, shade(BRICK, tone - 2));
        }
    }
    return c;
}

// Every ramp of the map palette as a band, every shade as a swatch.
canvas swatches()
{
    canvas c(256, 48);
    for (int r = 0; r < 16; ++r)
        for (int level = 0; level < 16; ++level)
            c.rect(level * 16, r * 3, level * 16 + 16, r * 3 + 3, shade(static_cast<ramp>(r), level));
    return c;
}

// A lake under the moon: stars, mountains, the moon's path on the water.
canvas moonlit_lake()
{
    canvas c(160, 100);
    gradient(c, 0, 60, BLUE, 1, 5);
    for (int i = 0; i < 40; ++i) {
        const int x = static_cast<int>(hash(i, 0, 7) % 160);
        const int y = static_cast<int>(hash(i, 1, 7) % 50);
        c.put(x, y, shade(GREY, 11 + static_cast<int>(hash(i, 2, 7) % 5)));
    }
    c.disc(118, 20, 9, shade(GREY, 14));
    c.disc(115, 18, 2, shade(GREY, 12));
    c.disc(121, 24, 1, shade(GREY, 12));
    for (int x = 0; x < 160; ++x) {
        const int ridge = 44 + static_cast<int>(10 * std::sin(x / 13.0) * std::sin(x / 31.0 + 0.5));
        for (int y = ridge; y < 60; ++y)
            c.put(x, y, shade(PURPLE, y - ridge < 2 ? 4 : 2));
    }
    for (int y = 60; y < 100; ++y) {
        c.rect(0, y, 160, y + 1, shade(BLUE, 4 - (y - 60) / 12));
        const int half = 2 + (y - 60) / 3;
        const int wobble = static_cast<int>(3 * std::sin(y * 1.7));
        if (y % 3 != 0)
            c.rect(118 - half + wobble, y, 118 + half + wobble, y + 1, shade(GREY, 10 + (y % 2) * 2));
    }
    return c;
}

// A knight's shield, quartered, with a gold rim.
canvas shield()
{
    canvas c(40, 48);
    for (int y = 0; y < 48; ++y) {
        // Straight sides for the upper half, then a curve to the point.
        const double half = y < 24 ? 19.5 : 19.5 * std::sqrt(std::max(0.0, 1.0 - ((y - 24) / 24.0) * ((y - 24) / 24.0)));
        for (int x = 0; x < 40; ++x) {
            const double dx = std::abs(x - 19.5);
            if (dx > half)
                continue;
            const bool rim = dx > half - 2.5 || y < 2;
            const bool quarter = (x < 20) == (y < 22);
            c.put(x, y, rim ? shade(GOLD, 11 - y / 12) : quarter ? shade(BLUE, 9) : shade(GREY, 13));
        }
    }
    c.disc(19, 22, 5, shade(RED, 9));
    c.disc(18, 21, 2, shade(RED, 13));
    return c;
}

// Wooden planks with a grain and a nail at each end.
canvas planks(int w, int h, unsigned seed)
{
    canvas c(w, h);
    for (int y = 0; y < h; ++y) {
        const int plank = y / 10;
        const int base = 6 + static_cast<int>(hash(plank, 0, seed) % 3);
        for (int x = 0; x < w; ++x) {
            const int grain = static_cast<int>(std::lround(1.2 * std::sin(x / 6.0 + plank * 2 + y * 0.9)));
            c.put(x, y, shade(BROWN, y % 10 == 9 ? 2 : base + grain));
        }
        c.put(3, plank * 10 + 4, shade(GREY, 10));
        c.put(w - 4, plank * 10 + 4, shade(GREY, 10));
    }
    return c;
}

// Irregular stone blocks: rows of different heights, joints offset row by row.
canvas stones(int size)
{
    canvas c(size, size, shade(GREY, 3));
    const int rows[] = {0, 9, 16, 26, size};
    for (int r = 0; r < 4; ++r) {
        const int y0 = rows[r], y1 = rows[r + 1];
        for (int x0 = -(r * 7 % 12); x0 < size; ) {
            const int w = 9 + static_cast<int>(hash(x0, r, 4) % 8);
            const int tone = 7 + static_cast<int>(hash(x0, r, 5) % 4);
            c.rect(x0 + 1, y0 + 1, x0 + w, y1, shade(STONE, tone));
            c.rect(x0 + 1, y0 + 1, x0 + w, y0 + 2, shade(STONE, tone + 3));
            c.rect(x0 + w - 1, y0 + 1, x0 + w, y1, shade(STONE, tone - 3));
            x0 += w;
        }
    }
    return c;
}

// A banner of the house of Marrowfen: a gold-edged field with a diamond.
canvas banner(int w, int h)
{
    canvas c(w, h, shade(PURPLE, 7));
    c.rect(0, 0, w, 2, shade(GOLD, 12));
    c.rect(0, h - 2, w, h, shade(GOLD, 9));
    c.rect(0, 0, 2, h, shade(GOLD, 11));
    c.rect(w - 2, 0, w, h, shade(GOLD, 10));
    for (int y = 4; y < h - 4; ++y) {
        const int half = (h / 2 - 4) - std::abs(y - h / 2);
        c.rect(w / 2 - half * 2, y, w / 2 + half * 2, y + 1, shade(GOLD, 13 - std::abs(y - h / 2) / 3));
    }
    for (int x = 4; x < w - 4; x += 6)
        c.put(x, 4, shade(PURPLE, 12));
    return c;
}

// A castle on a green hill under a light sky, banners flying.
canvas castle()
{
    canvas c(140, 100);
    gradient(c, 0, 100, SKY, 10, 14);
    c.ellipse(70, 120, 110, 38, shade(GREEN, 9));
    c.ellipse(70, 124, 100, 34, shade(GREEN, 7));
    const uint8_t wall = shade(STONE, 10), dark = shade(STONE, 7);
    c.rect(30, 46, 110, 86, wall);
    for (int x = 30; x < 110; x += 8)
        c.rect(x, 42, x + 4, 46, wall);
    for (const int tx : {22, 102}) {
        c.rect(tx, 30, tx + 16, 86, dark);
        for (int x = tx; x < tx + 16; x += 6)
            c.rect(x, 26, x + 3, 30, dark);
        c.rect(tx + 6, 44, tx + 10, 52, shade(GREY, 2));
        c.rect(tx + 7, 12, tx + 8, 26, shade(GREY, 4));
        c.rect(tx + 8, 12, tx + 16, 17, shade(RED, 10));
    }
    c.rect(60, 64, 80, 86, shade(GREY, 1));
    c.disc(70, 64, 10, shade(GREY, 1));
    c.rect(60, 64, 80, 86, shade(GREY, 1));
    c.rect(62, 66, 78, 86, shade(BROWN, 4));
    c.disc(70, 66, 8, shade(BROWN, 4));
    for (const int wx : {40, 50, 88, 96})
        c.rect(wx, 54, wx + 3, 60, shade(YELLOW, 12));
    return c;
}

// SCREEN.IMG: the sun going down behind the sea, in the sunset palette.
canvas sunset()
{
    canvas c(320, 200);
    constexpr int horizon = 120;
    for (int y = 0; y < horizon; ++y)
        c.rect(0, y, 320, y + 1, static_cast<uint8_t>(sunset_sky + y * 63 / (horizon - 1)));
    // The sun, brightest in the middle, cut by the horizon
    constexpr int sx = 210, sy = 104, sr = 30;
    for (int y = sy - sr; y < horizon; ++y)
        for (int x = sx - sr; x <= sx + sr; ++x) {
            const double d = std::hypot(x - sx, y - sy) / sr;
            if (d <= 1.0)
                c.put(x, y, static_cast<uint8_t>(sunset_sun + static_cast<int>(31 * (1.0 - d * d))));
        }
    // Hills on the left, lit along the ridge
    for (int x = 0; x < 320; ++x) {
        const int ridge = 70 + static_cast<int>(22 * std::sin(x / 40.0 + 0.3) + 8 * std::sin(x / 13.0)) + x / 4;
        for (int y = ridge; y < horizon; ++y)
            c.put(x, y, static_cast<uint8_t>(sunset_hills + std::max(0, 31 - (y - ridge) / 2) / 2));
    }
    // The sea, with the sun's path broken by the waves
    for (int y = horizon; y < 200; ++y) {
        const int depth = y - horizon;
        c.rect(0, y, 320, y + 1, static_cast<uint8_t>(sunset_sea + 63 - std::min(63, depth * 63 / 80 + 20)));
        const int half = 6 + depth / 2;
        for (int x = sx - half; x <= sx + half; ++x) {
            const double wave = std::sin(x * 0.35 + depth * 1.3) + std::sin(depth * 0.7);
            if (wave > 0.4)
                c.put(x, y, static_cast<uint8_t>(sunset_sun + std::max(0, 24 - depth / 3)));
        }
    }
    return c;
}

// ---------------------------------------------------------------------------
// File formats

struct bytes_out {
    std::vector<uint8_t> bytes;
    void u8(unsigned v) { bytes.push_back(static_cast<uint8_t>(v)); }
    void u16(unsigned v)
    {
        u8(v & 0xFF);
        u8((v >> 8) & 0xFF);
    }
    void u32(uint32_t v)
    {
        u16(v & 0xFFFF);
        u16(v >> 16);
    }
    void zeros(size_t n) { bytes.insert(bytes.end(), n, 0); }
    void append(const std::vector<uint8_t>& more) { bytes.insert(bytes.end(), more.begin(), more.end()); }
};

// One picture record: x offset, y offset, width, height, an unused word, the size
// of the data, the data. A compressed record has a size that differs from
// width x height, a 64-byte block nobody reads, then the codes.
void picture_record(bytes_out& out, const canvas& pic, int x_offset, int y_offset, bool compressed)
{
    const size_t pixel_count = pic.pixels.size();
    out.u16(static_cast<uint16_t>(x_offset));
    out.u16(static_cast<uint16_t>(y_offset));
    out.u16(static_cast<unsigned>(pic.width));
    out.u16(static_cast<unsigned>(pic.height));
    out.u16(0);
    if (!compressed) {
        out.u16(static_cast<unsigned>(pixel_count));
        out.append(pic.pixels);
        return;
    }
    constexpr size_t skipped_block = 64;
    const std::vector<uint8_t> codes = cif_encode(pic.pixels);
    size_t size_field = skipped_block + codes.size();
    if (size_field == pixel_count)
        --size_field;  // must differ from width x height to mark the record compressed
    out.u16(static_cast<unsigned>(size_field & 0xFFFF));
    out.zeros(skipped_block);
    out.append(codes);
}

// A texture picture and how it sits in its file.
struct texture_picture {
    canvas pic;
    uint32_t header_offset;
    bool in_group;  // a group member stores 4 x its rows as its height
};

// TEXTURE.210: the 26-byte file header (type word, 24-byte description), the table
// of 20-byte entries (type, header offset, type, 12 bytes), then at each entry's
// offset a 28-byte picture header (x, y, width / 4, height, 20 bytes) and, after
// the last header of each group, the group's pixel blocks one after another.
std::vector<uint8_t> texture_file(const std::vector<texture_picture>& pics,
                                  const std::vector<std::vector<size_t>>& groups, const std::string& description,
                                  const std::string& trailing)
{
    bytes_out out;
    out.u16(0x0001);
    std::string text = description;
    text.resize(24, '\0');
    for (const char ch : text)
        out.u8(static_cast<unsigned char>(ch));
    for (size_t i = 0; i < pics.size(); ++i) {
        out.u16(0x0100 + static_cast<unsigned>(i));
        out.u32(pics[i].header_offset);
        out.u16(0x0002);
        out.zeros(12);
    }
    for (const auto& group : groups) {
        uint32_t last_header = 0;
        for (const size_t p : group) {
            const texture_picture& t = pics[p];
            if (out.bytes.size() != t.header_offset) {
                std::fprintf(stderr, "make_samples: texture picture %zu is not where its entry says\n", p);
                std::exit(1);
            }
            out.u16(0);
            out.u16(0);
            out.u16(static_cast<unsigned>(t.pic.width / 4));
            out.u16(static_cast<unsigned>(t.in_group ? t.pic.height * 4 : t.pic.height));
            out.zeros(20);
            last_header = std::max(last_header, t.header_offset);
        }
        if (out.bytes.size() != last_header + 28) {
            std::fprintf(stderr, "make_samples: a group's pixels must follow its last header\n");
            std::exit(1);
        }
        for (const size_t p : group)
            out.append(pics[p].pic.pixels);
    }
    out.append(std::vector<uint8_t>(trailing.begin(), trailing.end()));
    return out.bytes;
}

std::vector<uint8_t> sample_texture(const twins& t)
{
    // Four 32 x 32 walls in one group (headers 28 bytes apart), then three pictures
    // alone, each header right after the previous pixels: far more than 280 bytes
    // from any other header, so no two of them are neighbours.
    std::vector<canvas> walls = {bricks(32), planks(32, 32, 3), bricks(32), stones(32)};
    for (uint8_t& px : walls[2].pixels)  // a mossy variant of the bricks
        if (px / 16 == BRICK)
            px = shade(LEAF, px % 16 + 1);
    canvas floor(48, 48);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 48; ++x) {
            const bool dark = ((x / 12) + (y / 12)) % 2 == 1;
            const bool edge = x % 12 == 0 || y % 12 == 0;
            floor.put(x, y, edge ? shade(GREY, 4) : shade(dark ? STONE : SAND, dark ? 6 : 11));
        }
    canvas column(16, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 16; ++x) {
            const double light = std::cos((x - 5.5) / 9.0 * 3.14159 / 2);
            column.put(x, y, shade(y < 4 || y >= 60 ? SAND : STONE, 3 + static_cast<int>(10 * light)));
        }

    constexpr uint32_t entries = 7;
    constexpr uint32_t first_header = 26 + 20 * entries;
    std::vector<texture_picture> pics;
    for (uint32_t i = 0; i < 4; ++i)
        pics.push_back({draw_with_twins(walls[i], t), first_header + 28 * i, true});
    uint32_t next = first_header + 28 * 4 + 4 * 32 * 32;
    for (canvas& single : std::vector<canvas>{banner(64, 32), floor, column}) {
        const uint32_t here = next;
        next = here + 28 + static_cast<uint32_t>(single.pixels.size());
        pics.push_back({draw_with_twins(std::move(single), t), here, false});
    }
    return texture_file(pics, {{0, 1, 2, 3}, {4}, {5}, {6}}, "SAMPLE WALLS AND FLOORS",
                        "FENVIEW SAMPLE TRAILING BLOCK.\n");
}

bool write_file(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "make_samples: could not write %s\n", path.string().c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    const bool duplicates = argc == 3 && std::string(argv[1]) == "--duplicates";
    if (argc != 2 && !duplicates) {
        std::fprintf(stderr, "usage: make_samples [--duplicates] OUT_DIR\n");
        return 2;
    }
    const std::filesystem::path dir(argv[argc - 1]);
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    const twins map_pairs = duplicates ? map_twins() : no_twins();
    const twins sunset_pairs = duplicates ? sunset_twins() : no_twins();
    const auto in_map = [&](canvas c) { return draw_with_twins(std::move(c), map_pairs); };

    bytes_out cif;
    picture_record(cif, in_map(valley()), 100, 60, true);
    picture_record(cif, in_map(bricks(64)), 32, 32, false);
    picture_record(cif, in_map(swatches()), 128, 24, true);
    picture_record(cif, in_map(moonlit_lake()), 80, 50, true);
    picture_record(cif, in_map(shield()), 20, 48, false);
    picture_record(cif, in_map(planks(80, 40, 1)), 40, 40, false);

    bytes_out img;
    picture_record(img, in_map(castle()), 0, 0, false);

    std::vector<uint8_t> screen = draw_with_twins(sunset(), sunset_pairs).pixels;
    const std::vector<uint8_t> screen_palette = palette_bytes(with_twins(sunset_palette(), sunset_pairs));
    screen.insert(screen.end(), screen_palette.begin(), screen_palette.end());
    if (screen.size() != 64768 || sunset_palette()[sunset_white].r != 63) {
        std::fprintf(stderr, "make_samples: SCREEN.IMG must be 64768 bytes\n");
        return 1;
    }

    const bool ok = write_file(dir / "MAP.PAL", palette_bytes(with_twins(map_palette(), map_pairs))) &&
                    write_file(dir / "SAMPLE.CIF", cif.bytes) && write_file(dir / "SAMPLE.IMG", img.bytes) &&
                    write_file(dir / "SCREEN.IMG", screen) && write_file(dir / "TEXTURE.210", sample_texture(map_pairs));
    return ok ? 0 : 1;
}
