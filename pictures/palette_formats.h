#pragma once
// Palette files of paint programs, in and out, beside the game's own (palette.h):
// bytes in, colours out, and colours in, bytes out.
//
//   game  the game's palette file: 768 bytes of 6-bit values (776 with a header)
//   gpl   GIMP palette (GIMP, Krita, Inkscape), text:
//           GIMP Palette
//           Name: MAP            optional, as is Columns: N
//           # a comment          anywhere; blank lines too
//             0   0   0	Index 0    R G B (0 to 255), then the colour's name
//   jasc  JASC-PAL (Paint Shop Pro, Aseprite), text: "JASC-PAL", "0100", the
//         count, then that many lines of R G B (a fourth value, alpha, is ignored)
//   act   Adobe colour table: 256 x R, G, B; read also with the 4-byte trailer of
//         some writers (the count and the transparent index, big-endian, 16 bits
//         each), written with it when there are fewer than 256 colours
//   hex   one RRGGBB a line (a '#' before it is taken when read)
//   png   a 16 x 16 swatch, each colour a square of `cell` pixels, its PLTE the
//         palette; read: any PNG with a palette (its PLTE), or a swatch of
//         16 x 16 squares without one (the colour at the middle of each square)
//
// Every index stays where it is, duplicates included: colour N of a palette
// written is colour N of the palette it came from.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>
#include "pictures/vga_colour.h"

enum class palette_format { game, gpl, jasc, act, hex, png };

// "game palette", "GIMP palette", "JASC-PAL palette", "Adobe colour table", "hex list", "PNG swatch".
const char* palette_format_name(palette_format format);

// The format a file name's extension says (any case): .gpl, .act, .hex, .png;
// .pal is the game's (its bytes may say JASC: see detect_palette_format).
std::optional<palette_format> palette_format_for_name(std::string_view file_name);

// What the bytes say, where they say it: the text formats by their first line
// and a PNG by its signature, whatever the name; else `by_name`.
palette_format detect_palette_format(std::span<const uint8_t> bytes, palette_format by_name);

// The largest palette file read (the text of 65,536 colours with long names fits),
// and the most colours one may hold.
constexpr size_t most_palette_file_bytes = 4u * 1024 * 1024;
// A PNG read for its palette may be a whole picture.
constexpr size_t most_palette_png_bytes = 64u * 1024 * 1024;
constexpr size_t most_palette_colours = 65536;
// The swatch: 16 x 16 squares of at most this many pixels a side.
constexpr int most_swatch_cell = 64;

struct palette_data {
    std::vector<rgb8> colours;                    // 8 bits a channel, in index order
    std::optional<std::array<uint8_t, 768>> vga;  // a game palette: its 6-bit values as read
    std::string name;                             // a GIMP palette's Name:, else empty
};

// Reads a palette file of `format`. An empty string, or why it cannot be read
// (a line number for a text file), in words that follow the file's name.
std::string read_palette(std::span<const uint8_t> bytes, palette_format format, palette_data& out);

// The palette's colours in 8 bits: a game palette's by `how`, another's as read.
std::vector<rgb8> palette_colours(const palette_data& palette, vga_expansion how);

// The game's 768 bytes: a game palette's values as read, else each channel of
// each colour by reduce_to_vga. Empty unless there are exactly 256 colours.
std::optional<std::array<uint8_t, 768>> game_palette_bytes(const palette_data& palette);

// The file of a format other than game for `colours`; `name` goes into a GIMP
// palette's Name: line (control bytes there become '_'). Empty when the format
// cannot hold them: no colours, more than most_palette_colours, more than 256
// for act and png, or a cell outside 1 to most_swatch_cell.
std::vector<uint8_t> write_palette(palette_format format, std::span<const rgb8> colours, std::string_view name = {},
                                   int cell = 16);
