#pragma once
// The PNG bytes of the kit's screen, for the snapshots (screen_set_png_encoder):
// width x height palette indices and 256 x 3 bytes of 8-bit colour.
#include <cstdint>
#include <vector>

std::vector<uint8_t> encode_screen_png(const uint8_t* pixels, int width, int height, const uint8_t* colours);
