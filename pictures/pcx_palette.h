#pragma once
// The 256-colour palette a PCX file may carry: after the pixel data, the byte
// 0x0C and 256 entries of red, green and blue, 8 bits each, ending the file. Only
// a version 5 file of one 8-bit plane has it.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include "pictures/colour_match.h"
#include "pictures/pcx.h"

using pcx_colours = std::array<rgb8, 256>;

constexpr size_t pcx_palette_tail_bytes = 1 + 768;

// From the first 128 bytes of a file and its last 769 (`file_size` bytes in
// all): the palette, or none when the file has none.
std::optional<pcx_colours> pcx_palette_of(std::span<const uint8_t> head, std::span<const uint8_t> tail,
                                          uint64_t file_size);
// The same from the whole file in memory.
std::optional<pcx_colours> pcx_palette_of(std::span<const uint8_t> file);
