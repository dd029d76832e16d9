/*
 * Packs palette-index pixels and their 256 colours into an indexed PNG.
 */
#include "display/screen_png.h"
#include <array>
#include <cstddef>
#include "pictures/png_encoder.h"

std::vector<uint8_t> encode_screen_png(const uint8_t* pixels, int width, int height, const uint8_t* colours)
{
    // Negative sizes must stop here: the unsigned casts below would make them huge.
    if (!pixels || !colours || width <= 0 || height <= 0)
        return {};
    std::array<rgb8, 256> plte;
    // Entry 255 reads bytes 765 to 767, so colours must hold 768.
    for (size_t i = 0; i < 256; ++i)
        plte[i] = {colours[i * 3], colours[i * 3 + 1], colours[i * 3 + 2]};
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    return encode_indexed_png(static_cast<uint32_t>(width), static_cast<uint32_t>(height), {pixels, count}, plte);
}
