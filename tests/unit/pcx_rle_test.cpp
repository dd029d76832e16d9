/*
 * Checks the run-length coding of PCX pixels in memory, first each direction against bytes worked
 * out by hand and then the two together. A byte of 0xC0 or more is a marker whose low six bits
 * give the length of a run of the next byte; a lower byte is one pixel. pcx_encode() works row by
 * row, while pcx_decode() reads until the output buffer is full and drops the padding past the
 * width.
 */
#include <gtest/gtest.h>
#include <vector>
#include "pictures/pcx_rle.h"
#include "pictures_test_util.h"

namespace {

using pictures_test::concat;
using pictures_test::filled;
using pictures_test::seeded_runs;

struct encode_case {
    const char* what;
    std::vector<uint8_t> pixels;
    size_t width;
    std::vector<uint8_t> want;
};

TEST(PcxRle, EncodesGreedilyRowByRow)
{
    // The count has six bits, so 63 is the longest run: 64 fives become 0xFF 0x05 and a bare 0x05.
    // Runs stop at the end of a row, so eight sevens of width 4 give two runs of four.
    const encode_case cases[] = {
        {"a single pixel below 0xC0 is bare", {0xBF}, 1, {0xBF}},
        {"a single pixel of 0xC0 is a run of one", {0xC0}, 1, {0xC1, 0xC0}},
        {"a single pixel of 0xFF is a run of one", {0xFF}, 1, {0xC1, 0xFF}},
        {"two equal pixels are a run", {0x07, 0x07}, 2, {0xC2, 0x07}},
        {"63 pixels are one run", filled(63, 5), 63, {0xFF, 0x05}},
        {"64 pixels are a run of 63 and a bare byte", filled(64, 5), 64, {0xFF, 0x05, 0x05}},
        {"126 pixels are two full runs", filled(126, 5), 126, {0xFF, 0x05, 0xFF, 0x05}},
        {"two rows of width 4 are never joined", filled(8, 7), 4, {0xC4, 0x07, 0xC4, 0x07}},
        {"one pixel wide: every pixel its own run", {3, 3, 0xC5, 0xC5}, 1, {0x03, 0x03, 0xC1, 0xC5, 0xC1, 0xC5}},
        {"width 5: five pixels a row, no padding", {1, 1, 1, 1, 1, 2, 2, 3, 3, 3}, 5, {0xC5, 0x01, 0xC2, 0x02, 0xC3, 0x03}},
        {"a short last row is coded as it is", {9, 9, 9, 9, 9}, 3, {0xC3, 0x09, 0xC2, 0x09}},
        {"width 0 makes every pixel a row", {4, 4, 4}, 0, {0x04, 0x04, 0x04}},
        {"no pixels, no bytes", {}, 4, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(pcx_encode(c.pixels, c.width), c.want);
    }
}

struct decode_case {
    const char* what;
    std::vector<uint8_t> stream;
    size_t width;
    size_t height;
    size_t bytes_per_line;
    std::vector<uint8_t> want;
    // Stream bytes read. Decoding stops at the last pixel, so padding after the final line can
    // stay unread: 11 of 12 bytes in the first padded case.
    size_t consumed;
};

TEST(PcxRle, DecodesAndDropsLinePaddingWhereverItFalls)
{
    // For width 4 with 5 a line, 0xC9 0x07 holds four pixels, one padding byte and four more
    // pixels, and the 0x00 after it is not read.
    const decode_case cases[] = {
        {"bare bytes and runs", {0x01, 0xC3, 0x02, 0xBF}, 5, 1, 5, {1, 2, 2, 2, 0xBF}, 4},
        {"width 5, 6 a line: a bare padding byte is dropped",
         {1, 2, 3, 4, 5, 0x00, 6, 7, 8, 9, 10, 0x00}, 5, 2, 6, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 11},
        {"width 5, 6 a line: padding at the end of a run is dropped",
         {1, 2, 0xC4, 9, 3, 0xC5, 4}, 5, 2, 6, {1, 2, 9, 9, 9, 3, 4, 4, 4, 4}, 7},
        {"width 5, 8 a line: three padding bytes as one run 0xC3 0x00",
         {0xC5, 1, 0xC3, 0x00, 0xC5, 2, 0xC3, 0x00}, 5, 2, 8, concat(filled(5, 1), filled(5, 2)), 6},
        {"a run going on into the next line fills both, minus the padding",
         {0xC9, 7, 0x00}, 4, 2, 5, filled(8, 7), 2},
        {"a run across the padding only", {1, 2, 3, 0xC2, 0xEE, 4, 5}, 3, 2, 4, {1, 2, 3, 0xEE, 4, 5}, 7},
        {"bytes_per_line smaller than width: lines are the width",
         {1, 2, 3, 4, 5, 6}, 3, 2, 2, {1, 2, 3, 4, 5, 6}, 6},
        {"bytes_per_line 0 counts as the width", {0xC6, 8}, 3, 2, 0, filled(6, 8), 2},
        {"0xC0 v gives nothing", {0xC0, 0x55, 0x01, 0xC0, 0xC0, 0x02}, 2, 1, 2, {1, 2}, 6},
        {"a run past the last pixel is cut there", {0xC9, 4, 0x99}, 2, 2, 2, filled(4, 4), 2},
        {"past the end every pixel is 255", {1}, 3, 1, 3, {1, 255, 255}, 1},
        {"cut short inside a padded picture: 255 to the end", {0xC2, 1}, 3, 3, 40, concat({1, 1}, filled(7, 255)), 2},
        {"a value byte past the end is 255", {0x01, 0xC4}, 5, 1, 5, {1, 255, 255, 255, 255}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        byte_reader in(c.stream);
        // Filled with a value that no case wants, so a pixel left unwritten shows.
        std::vector<uint8_t> out(c.width * c.height, 0x55);
        pcx_decode(in, out, c.width, c.bytes_per_line);
        EXPECT_EQ(out, c.want);
        EXPECT_EQ(in.position(), c.consumed);
    }
}

TEST(PcxRle, DecodingTheEncodingGivesThePixelsBack)
{
    // 62 to 65 lie around the longest run of 63, and 127 is two full runs and one pixel.
    const size_t widths[] = {1, 2, 5, 62, 63, 64, 65, 127, 320};
    for (const size_t width : widths) {
        SCOPED_TRACE(width);
        const std::vector<uint8_t> pixels = seeded_runs(width * 7, static_cast<uint32_t>(width));
        const std::vector<uint8_t> stream = pcx_encode(pixels, width);
        byte_reader in(stream);
        std::vector<uint8_t> out(pixels.size());
        // The encoder adds no padding, so the line length is the width.
        pcx_decode(in, out, width, width);
        EXPECT_EQ(out, pixels);
        EXPECT_EQ(in.position(), stream.size());
    }
}

}  // namespace
