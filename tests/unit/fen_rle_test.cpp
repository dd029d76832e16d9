/*
 * Runs the picture decoder over a table of hand-made streams and checks both the pixels and how
 * far the reader moved, since the next record is read from there. The size of the output buffer
 * tells the decoder how many pixels to make.
 */
#include <gtest/gtest.h>
#include <vector>
#include "pictures/fen_rle.h"
#include "pictures_test_util.h"

namespace {

using pictures_test::concat;
using pictures_test::filled;

struct rle_case {
    const char* what;
    std::vector<uint8_t> stream;
    size_t pixels;
    std::vector<uint8_t> want;
    // Reads past the end of the stream do not move this position.
    size_t consumed;  // where the next record starts
};

TEST(FenRle, DecodesCodesRunsAndTheEndOfThePicture)
{
    // A code below 0xA2 is itself a pixel; from 0xA2 up it repeats the byte after it code - 0xA1
    // times, so 0xFF gives 255 - 161 = 94 pixels.
    const rle_case cases[] = {
        {"0x00 is one pixel 0", {0x00}, 1, {0x00}, 1},
        {"0xA1 is one pixel 0xA1, the next byte a new code", {0xA1, 0x07}, 2, {0xA1, 0x07}, 2},
        {"0xA2 v is one pixel v", {0xA2, 0x07}, 1, {0x07}, 2},
        {"0xA2 0xC8 stores a value a bare code cannot", {0xA2, 0xC8}, 1, {0xC8}, 2},
        {"0xA3 v is two pixels v", {0xA3, 0x09}, 2, {0x09, 0x09}, 2},
        {"0xFF v is 94 pixels v", {0xFF, 0x05}, 94, filled(94, 0x05), 2},
        {"a run of 93 that ends the picture", {0xFE, 0x04}, 93, filled(93, 0x04), 2},
        {"a run of 94 that ends the picture", {0xFF, 0x04, 0x01}, 94, filled(94, 0x04), 2},
        {"a run of 95 pixels needs two codes", {0xFF, 0x04, 0xA2, 0x04}, 95, filled(95, 0x04), 4},
        {"a run of 94 cut at 93 pixels still takes its value byte", {0x01, 0xFF, 0x06, 0x02}, 94,
         concat({0x01}, filled(93, 0x06)), 3},
        {"a run of 94 cut at 1 pixel", {0x00, 0x00, 0xFF, 0x06, 0x02}, 3, {0x00, 0x00, 0x06}, 4},
        {"bare and run codes mixed", {0x10, 0xA4, 0x20, 0x30}, 5, {0x10, 0x20, 0x20, 0x20, 0x30}, 4},
        {"an empty picture reads nothing", {0x10}, 0, {}, 0},
        {"past the end reads as 255: a run of 94 of 255", {}, 3, {0xFF, 0xFF, 0xFF}, 0},
        {"a value byte past the end is 255", {0xA3}, 2, {0xFF, 0xFF}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        byte_reader in(c.stream);
        // No wanted picture holds 0x55, so a pixel left unwritten shows up in the comparison.
        std::vector<uint8_t> out(c.pixels, 0x55);
        fen_rle_decode(in, out);
        EXPECT_EQ(out, c.want);
        EXPECT_EQ(in.position(), c.consumed);
    }
}

}  // namespace
