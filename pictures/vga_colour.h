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

// The three ways programs take a 6-bit channel v to 8 bits. Each keeps v as the
// upper 6 bits of the result, so reduce_to_vga takes any of them back to v.
enum class vga_expansion {
    shift,   // (v << 2) | (v >> 4): expand_vga, what the program writes by default
    times4,  // v << 2 (63 is 252): what PCX files have always been given
    round,   // v * 255 / 63, rounded to the nearest
};

constexpr uint8_t expand_vga(uint8_t v, vga_expansion how)
{
    const unsigned six = v & 63u;
    switch (how) {
    case vga_expansion::shift:
        break;
    case vga_expansion::times4:
        return static_cast<uint8_t>(six << 2);
    case vga_expansion::round:
        return static_cast<uint8_t>((six * 255u + 31u) / 63u);
    }
    return expand_vga(v);
}

// An 8-bit channel as the game's 6 bits: its upper 6 bits (c >> 2). Every 8-bit
// value whose upper 6 bits are v becomes v, whichever expansion made it.
constexpr uint8_t reduce_to_vga(uint8_t c)
{
    return static_cast<uint8_t>(c >> 2);
}

inline std::array<rgb8, 256> expand_vga_palette(std::span<const uint8_t, 768> vga, vga_expansion how)
{
    std::array<rgb8, 256> out;
    for (size_t i = 0; i < 256; ++i)
        out[i] = {expand_vga(vga[i * 3], how), expand_vga(vga[i * 3 + 1], how), expand_vga(vga[i * 3 + 2], how)};
    return out;
}
