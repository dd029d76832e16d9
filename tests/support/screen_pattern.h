#pragma once
// The known screen the screen probe shows (tests/tools/screen_probe.cpp), and
// what the terminal screen tests expect to see of it: four quadrants in pure
// colours (exact in 256 colours too), a one-pixel yellow frame, and a
// checkerboard of 4-pixel squares in the top left corner.
#include <array>
#include <cstdint>

namespace screen_pattern {

constexpr int width = 360;
constexpr int height = 240;

enum colour : uint8_t { black, red, green, blue, white, yellow, magenta, cyan };

// 6-bit DAC values, as the kit takes them.
constexpr uint8_t dac[8][3] = {{0, 0, 0},   {63, 0, 0},   {0, 63, 0},  {0, 0, 63},
                               {63, 63, 63}, {63, 63, 0}, {63, 0, 63}, {0, 63, 63}};
// The same as 8 bits a channel, and as the xterm 256-colour cube numbers them.
constexpr std::array<uint8_t, 3> rgb[8] = {{0, 0, 0},     {255, 0, 0},   {0, 255, 0},   {0, 0, 255},
                                           {255, 255, 255}, {255, 255, 0}, {255, 0, 255}, {0, 255, 255}};
constexpr int cube_index[8] = {16, 196, 46, 21, 231, 226, 201, 51};

// `swapped`: the second picture the probe shows, on the key 'c': the quadrants
// turn round (red goes where white was, and so on).
constexpr colour at(int x, int y, bool swapped = false)
{
    if (x == 0 || y == 0 || x == width - 1 || y == height - 1)
        return yellow;
    if (x < 64 && y < 64)
        return ((x / 4 + y / 4) % 2) ? magenta : black;
    const bool right = x >= width / 2;
    const bool lower = y >= height / 2;
    const colour quadrants[4] = {red, green, blue, white};
    const int q = (lower ? 2 : 0) + (right ? 1 : 0);
    return quadrants[swapped ? 3 - q : q];
}

}  // namespace screen_pattern
