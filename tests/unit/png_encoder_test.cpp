// The one PNG writer: what it makes decodes (with libpng) to the same indices
// and the same 256 colours, at every size the programs write.
#include <gtest/gtest.h>
#include <array>
#include <cstdio>
#include <string>
#include <vector>
#include "pictures/png_encoder.h"
#include "support/png_reader.h"
#include "support/temp_dir.h"

namespace {

TEST(PngEncoder, DecodesToTheSamePixelsAndPalette)
{
    struct size_case { uint32_t width, height; };
    // Includes a single pixel, a single column and a single row, with 255 and 257 on either side
    // of what one byte can count.
    const size_case sizes[] = {{1, 1}, {1, 7}, {3, 1}, {13, 5}, {255, 3}, {257, 2}, {320, 200}, {360, 240}};
    std::array<rgb8, 256> palette;
    // The casts wrap at 256: entry 200 is {200, 55, 120}, as 1400 - 5 * 256 = 120. Red alone
    // differs in each entry, so a shifted palette cannot match.
    for (size_t i = 0; i < 256; ++i)
        palette[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i * 7)};
    temp_dir dir;
    for (const auto& c : sizes) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        std::vector<uint8_t> pixels(size_t{c.width} * c.height);
        // The second term shifts each row against the one above. At width 13, pixel 13 starts row
        // 1 and gets 481 + 11 = 492, stored as 236.
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = static_cast<uint8_t>(i * 37 + i / c.width * 11);
        for (const int level : {1, 6, 12}) {
            SCOPED_TRACE(level);
            // The level may change the bytes of the file but not what they decode to.
            const std::vector<uint8_t> bytes = encode_indexed_png(c.width, c.height, pixels, palette, {}, {level});
            ASSERT_FALSE(bytes.empty());
            dir.write("p.png", bytes);
            indexed_png png;
            std::string error;
            ASSERT_TRUE(read_indexed_png(dir.path("p.png"), png, error)) << error;
            EXPECT_EQ(png.width, static_cast<int>(c.width));
            EXPECT_EQ(png.height, static_cast<int>(c.height));
            EXPECT_EQ(png.indices, pixels);
            // Asserted, since the loop below indexes all 256 entries.
            ASSERT_EQ(png.palette.size(), 256u);
            for (size_t i = 0; i < 256; ++i)
                EXPECT_EQ(png.palette[i], (std::array<uint8_t, 3>{palette[i].r, palette[i].g, palette[i].b})) << i;
        }
    }
}

TEST(PngEncoder, RefusesSizesThatDoNotMatchThePixels)
{
    const std::array<rgb8, 256> palette{};
    // Four pixels are too few for 2 x 3 and too many for 3 x 1. The 0 x 4 case does match its
    // empty pixels, so there the zero width is what gets refused.
    const std::vector<uint8_t> four(4);
    EXPECT_TRUE(encode_indexed_png(0, 4, {}, palette).empty());
    EXPECT_TRUE(encode_indexed_png(2, 3, four, palette).empty());
    EXPECT_TRUE(encode_indexed_png(3, 1, four, palette).empty());
    EXPECT_FALSE(encode_indexed_png(2, 2, four, palette).empty());
}

}  // namespace
