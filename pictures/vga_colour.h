#pragma once
// The game's colours: VGA DAC values, 6 bits a channel, and the 8-bit colours
// every picture leaving the program shows them as (PNG exports, contact sheets,
// snapshots, the window, the terminal screen).
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

struct rgb8 {
    uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const rgb8&, const rgb8&) = default;
};

// A VGA channel (higher bits ignored) as 8 bits, the top bits copied into the
// low ones so that 63 becomes 255.
constexpr uint8_t expand_vga(uint8_t v)
{
    const unsigned six = v & 63u;
    return static_cast<uint8_t>((six << 2) | (six >> 4));
}

// The 256 colours of a VGA palette (256 x 3 values) in 8 bits.
inline std::array<rgb8, 256> expand_vga_palette(std::span<const uint8_t, 768> vga)
{
    std::array<rgb8, 256> out;
    for (size_t i = 0; i < 256; ++i)
        out[i] = {expand_vga(vga[i * 3]), expand_vga(vga[i * 3 + 1]), expand_vga(vga[i * 3 + 2])};
    return out;
}
