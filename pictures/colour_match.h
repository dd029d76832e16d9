#pragma once
// Matching colours of other pictures (PCX and PNG files, 8 bits a channel) to the
// game's palette (VGA DAC values, 6 bits a channel).
//
// A colour is the game colour when its upper 6 bits equal it: the program writes
// a channel v as v << 2 into PCX files and as (v << 2) | (v >> 4) into PNG files,
// and a paint program that keeps the palette hands back either.
//
// Other colours take the nearest game colour in OKLab, a colour space where
// distance follows what the eye sees and that costs a cube root a channel (unlike
// CIEDE2000's many terms): a palette of 256 is searched per distinct colour.
#include <array>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>
#include "pictures/vga_colour.h"

// The game's palette: 256 colours of three VGA values (0-63; higher bits ignored).
using vga_palette = std::span<const uint8_t, 768>;

rgb8 game_colour(vga_palette game, int index);
bool is_game_colour(rgb8 c, vga_palette game, int index);
// Whether two indices show one colour (a palette may hold a colour at several:
// a second black for shadows, a copy of a ramp for colour cycling).
bool same_game_colour(vga_palette game, int a, int b);

struct oklab {
    float L = 0, a = 0, b = 0;
};
oklab to_oklab(rgb8 c);
// Euclidean distance in OKLab (0 for the same colour, about 1 from black to white).
float oklab_distance(const oklab& x, const oklab& y);

struct colour_match {
    uint8_t index = 0;     // game palette index
    bool exact = false;    // the colour is that game colour
    float distance = 0;    // OKLab distance to it (0 when exact)
};

// The game colour for `c`: an exact one when the palette holds it (the lowest such
// index), else the nearest in OKLab (the lowest index among equally near ones).
colour_match nearest_game_colour(rgb8 c, vga_palette game);

// Whole pictures: every pixel to a game colour, optionally dithered.
enum class dither_kind { none, ordered, floyd_steinberg };

struct match_stats {
    int inexact_colours = 0;    // distinct colours of the picture with no exact game colour
    double mean_distance = 0;   // OKLab distance of each pixel to the colour it took, averaged
    float largest_distance = 0;
};

// The nearest game colour of each colour asked, remembered per colour (pictures
// hold few distinct colours, and dithering asks for the same ones again and again):
// nearest_game_colour's rule, with the palette's OKLab colours worked out once.
class palette_matcher {
public:
    explicit palette_matcher(vga_palette game);
    colour_match match(rgb8 c);
    rgb8 colour(int index) const { return colours_[static_cast<size_t>(index & 255)]; }

private:
    vga_palette game_;
    rgb8 colours_[256];
    oklab lab_[256];
    std::vector<std::pair<uint32_t, colour_match>> cache_;  // open addressing on the colour
    size_t used_ = 0;
};

// Indices for width x height colours (rows top down). `keep` marks pixels that
// are already decided (their index stays as given in `out`); they are left out of
// the statistics and the dithering does not spread error into them.
//
// `current` (empty, or one index a pixel) is the picture the new one replaces:
// a pixel whose colour is the colour it has now keeps its index there, and one
// matched to a colour of the same colour as now does too, so that a picture
// saved again without its palette comes back with the indices it had, whichever
// of two indices of one colour they were.
void match_picture(std::span<const rgb8> colours, size_t width, vga_palette game, dither_kind dither,
                   std::span<const bool> keep, std::span<uint8_t> out, match_stats& stats,
                   std::span<const uint8_t> current = {});

// Pixels whose index changed to another index of the same colour, from `before`
// to `after` (of one size; 0 when the sizes differ).
size_t moved_within_colour(std::span<const uint8_t> before, std::span<const uint8_t> after, vga_palette game);

// The indices a picture's pixels use.
using used_indices = std::array<bool, 256>;
used_indices indices_used(std::span<const uint8_t> pixels);

// How another picture's palette (`colours`, index by index) meets the game's.
// For each used index: one whose colour is the game colour at the same index
// keeps it; every other takes nearest_game_colour (asked of one palette_matcher).
// Unused indices keep theirs and count for nothing.
struct palette_matching {
    std::array<uint8_t, 256> index{};  // the game index each index becomes
    int differing = 0;                 // used indices whose colour is not the game's there
    int inexact = 0;                   // of those, the colours the game palette does not hold
};
palette_matching match_by_colour(std::span<const rgb8, 256> colours, vga_palette game, const used_indices& used);

// The pixels of a picture in that other palette, matched: each takes the index
// `matching` gives its index, but where `current` (the picture it replaces, of
// the same size; empty when there is none) shows the pixel's colour, or the
// colour it would take, the pixel keeps the index it has there. How many pixels
// kept an index of `current` that the matching would have changed.
size_t apply_matching(const palette_matching& matching, std::span<const rgb8, 256> colours, vga_palette game,
                      std::span<const uint8_t> current, std::span<uint8_t> pixels);
