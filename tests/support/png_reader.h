#pragma once
// Reads an 8-bit indexed PNG back, as the snapshots are written.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct indexed_png {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> indices;                    // width x height, row after row
    std::vector<std::array<uint8_t, 3>> palette;     // the PLTE entries
};

// FALSE, with the reason in `error`, when the file is missing, damaged, or not an
// 8-bit palette PNG.
bool read_indexed_png(const std::string& path, indexed_png& out, std::string& error);
