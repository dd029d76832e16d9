#pragma once
// 256-colour PCX files as bytes in memory, for exports and imports of many files
// at once (the program's PCX reader and writer work on one named file and may ask
// questions or end the run).
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// The PCX file the PCX writer makes: version 5, one 8-bit plane, every row coded by
// itself, the palette's VGA values shifted left by 2 after the 0x0C marker.
std::vector<uint8_t> encode_pcx(uint16_t width, uint16_t height, std::span<const uint8_t> pixels,
                                std::span<const uint8_t, 768> vga_palette);

struct decoded_pcx {
    uint16_t width = 0;
    uint16_t height = 0;
    std::vector<uint8_t> indices;
    std::array<uint8_t, 768> palette{};  // 8-bit values as stored
};

// An empty string, or why the bytes are not a 256-colour PCX picture we take.
std::string decode_pcx_bytes(std::span<const uint8_t> bytes, decoded_pcx& out, uint64_t max_pixels);
