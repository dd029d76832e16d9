#pragma once
// An edited picture (PNG of any kind, or 256-colour PCX) turned into the game's
// colour indices.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>
#include "fenpix/game_files.h"
#include "pictures/colour_match.h"
#include "pictures/png_codec.h"

struct incoming_options {
    dither_kind dither = dither_kind::none;
    std::optional<int> transparent;
    // The export's: a picture N times the size is taken one block of N x N pixels
    // for a pixel, the block's colour, or in a block of several colours the most
    // frequent one (of equally frequent ones, one that differs from the pixel now).
    int scale = 1;
    bool strict_scale = false;  // a block of several colours refuses the picture
    // The picture the new one replaces (empty when none): where the new one has
    // the same size, a pixel of the colour it has now keeps its index.
    uint16_t current_width = 0;
    uint16_t current_height = 0;
    std::span<const uint8_t> current;
    // Asked with the picture's size (after an export's scale) before its pixels
    // are decoded: a picture the target will refuse for its size costs no more
    // than its header. An empty string takes it, else why not.
    std::function<std::string(uint32_t width, uint32_t height)> size_check;
    bool inexact_mask = false;  // fill incoming_picture::inexact
};

struct incoming_picture {
    bool size_refused = false;  // refused by the size check, from the header alone
    uint16_t width = 0;
    uint16_t height = 0;
    std::vector<uint8_t> indices;
    png_offsets offsets;        // from a grAb chunk
    bool kept_indices = false;  // drawn in the game palette: its indices are taken as they are
    match_stats stats;
    uint32_t scale = 1;       // of the export: blocks of scale x scale pixels
    size_t blocks = 0;        // scale > 1: the blocks read, and of those
    size_t mixed_blocks = 0;  // the ones of more than one colour
    size_t moved = 0;         // pixels now at another index of the colour they had
    // With incoming_options::inexact_mask, one byte a pixel: 1 where its colour is
    // no colour of the game palette (it took the nearest), else 0.
    std::vector<uint8_t> inexact;
};

// The largest picture taken in: more than any file of the game can hold.
constexpr uint64_t max_incoming_pixels = 16u * 1024 * 1024;

// An empty string, or why the picture cannot be taken.
std::string read_incoming(const std::filesystem::path& path, const vga_bytes& game, const incoming_options& options,
                          incoming_picture& out);

// The same, for the bytes of the file.
std::string decode_incoming(std::span<const uint8_t> bytes, const vga_bytes& game, const incoming_options& options,
                            incoming_picture& out);
