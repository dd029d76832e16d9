#pragma once
// The CIF run-length code of a whole picture, for fixtures, samples and
// benchmarks: a pixel below 0xA2 alone is itself; every other run is 0xA1 + n and
// the value (n 1 to 94). Greedy, and runs go on across rows, as the game's files
// have them. Header-only, so the tools that make files can use it too.
#include <cstddef>
#include <cstdint>
#include <vector>

inline std::vector<uint8_t> cif_encode(const std::vector<uint8_t>& pixels)
{
    constexpr size_t longest_run = 94;
    std::vector<uint8_t> out;
    for (size_t i = 0; i < pixels.size();) {
        const uint8_t value = pixels[i];
        size_t run = 1;
        while (i + run < pixels.size() && run < longest_run && pixels[i + run] == value)
            ++run;
        if (run == 1 && value < 0xA2) {
            out.push_back(value);
        } else {
            out.push_back(static_cast<uint8_t>(0xA1 + run));
            out.push_back(value);
        }
        i += run;
    }
    return out;
}
