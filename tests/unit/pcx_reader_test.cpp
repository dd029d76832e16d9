/*
 * Writes hand-built PCX files to a temporary folder, loads them with load_pcx and checks the size,
 * the pixels, the header fields and the heap or, for files that are refused, the message that ends
 * the run. The files are put together in layers: pcx_header gives the 128 header bytes, bare and
 * depth change single bytes in them, and concat and with_palette add what follows.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "driver/pcx_files.h"
#include "pictures/pcx.h"
#include "pictures_test_util.h"
#include "platform/process/heap_testing.h"
#include "util/genutil.h"

namespace {

using namespace pictures_test;

// Keeps the low 16 bits, so negative values go into the header as two's complement: -2 becomes
// 0xFFFE and -4 becomes 0xFFFC.
unsigned u16(int v) { return static_cast<unsigned>(v) & 0xFFFF; }

// A header as other writers make them: our fields where they matter, other
// values (resolution 72, filled palettes) where they do not.
std::vector<uint8_t> pcx_header(int left, int top, int right, int bottom, int bytes_per_line)
{
    // The parts add up to 128 bytes: 4 + 8 for the window + 4 + 48 + 2 + 4 + 58. That puts the
    // encoding at byte 2, the bits per pixel at 3 and the planes at 65, the offsets bare and depth
    // write to. right and bottom still belong to the window, so 0 to 4 is 5 pixels wide.
    byte_builder b;
    b.u8(0x0A).u8(5).u8(1).u8(8);
    b.u16(u16(left)).u16(u16(top)).u16(u16(right)).u16(u16(bottom));
    b.u16(72).u16(72).fill(48, 0x11).u8(0).u8(1);
    b.u16(u16(bytes_per_line)).u16(1).fill(58, 0x22);
    return b.bytes;
}

// The header with encoding 0: the data is bare bytes.
std::vector<uint8_t> bare(std::vector<uint8_t> header)
{
    header[2] = 0;
    return header;
}

// Belongs behind complete pixel data only. The decoder reads on when pixels are missing, so the
// 0x0C would come out as a pixel of 12; the cases cut short therefore carry no palette.
std::vector<uint8_t> with_palette(std::vector<uint8_t> file)
{
    file.push_back(0x0C);
    return concat(file, seeded_runs(768, 9, 4));
}

struct pcx_case {
    const char* what;
    std::vector<uint8_t> file;
    int16_t width;
    int16_t height;
    std::vector<uint8_t> pixels;
};

TEST(PcxReader, DecodesOtherWritersFiles)
{
    const auto bars = seeded_runs(64000, 5);
    // Each pixel is stored as a run of one, 0xC1 and its value, so values of 0xC0 and above are
    // not taken for repeat counts. The 64000 pixels become 128000 bytes.
    std::vector<uint8_t> bars_coded;
    for (const uint8_t v : bars) {
        bars_coded.push_back(0xC1);
        bars_coded.push_back(v);
    }
    // A byte from 0xC0 up holds a repeat count in its low six bits for the byte after it: 0xC4, 9
    // is four 9s. With width 5 and 6 bytes a line, 1, 2, 0xC4, 9 unpacks to 1 2 9 9 9 9 and the
    // sixth is dropped. With 3 pixels in 4 bytes, 0xC7, 6 gives seven 6s: three kept, one dropped,
    // three kept. Under encoding 0 there are no counts, so 0xC5 is a pixel of 0xC5.
    const pcx_case cases[] = {
        {"width 5, 6 a line: the bare padding byte is dropped",
         with_palette(concat(pcx_header(0, 0, 4, 1, 6), {1, 2, 3, 4, 5, 0x00, 6, 7, 8, 9, 10, 0x00})), 5, 2,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"width 5, 6 a line: the padding ending a run over the last pixels is dropped",
         with_palette(concat(pcx_header(0, 0, 4, 1, 6), {1, 2, 0xC4, 9, 0xC2, 3, 0xC4, 4, 0x00})), 5, 2,
         {1, 2, 9, 9, 9, 3, 3, 4, 4, 4}},
        {"width 5, 8 a line: three padding bytes as one run 0xC3 0x00",
         with_palette(concat(pcx_header(0, 0, 4, 1, 8), {0xC5, 1, 0xC3, 0x00, 0xC5, 2, 0xC3, 0x00})), 5, 2,
         {1, 1, 1, 1, 1, 2, 2, 2, 2, 2}},
        {"a run from one line into the next fills both, minus the padding",
         with_palette(concat(pcx_header(0, 0, 2, 1, 4), {0xC7, 6})), 3, 2, {6, 6, 6, 6, 6, 6}},
        {"bytes_per_line smaller than width: rows of width bytes",
         concat(pcx_header(0, 0, 3, 1, 2), {1, 2, 3, 4, 5, 6, 7, 8}), 4, 2, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"a negative bytes_per_line: rows of width bytes", concat(pcx_header(0, 0, 1, 0, -4), {1, 2}), 2, 1,
         {1, 2}},
        {"0xC0 and its byte give no pixel", concat(pcx_header(0, 0, 1, 0, 2), {0xC0, 0x07, 0x01, 0xC0, 0xFF, 0x02}),
         2, 1, {1, 2}},
        {"a window from 10,0 to 19,9 is 10 x 10", with_palette(concat(pcx_header(10, 0, 19, 9, 10), {0xC0 + 50, 3, 0xC0 + 50, 4})),
         10, 10, concat(filled(50, 3), filled(50, 4))},
        {"a window with negative corners", concat(pcx_header(-2, -1, 1, 0, 4), {0xC8, 5}), 4, 2, filled(8, 5)},
        {"320 x 200 is read whole", with_palette(concat(pcx_header(0, 0, 319, 199, 320), bars_coded)), 320, 200, bars},
        {"cut short inside the data: 255 for every missing pixel", concat(pcx_header(0, 0, 3, 1, 4), {1, 0xC2, 2}),
         4, 2, {1, 2, 2, 255, 255, 255, 255, 255}},
        {"a file without the trailing palette reads the same",
         concat(pcx_header(10, 0, 19, 9, 10), {0xC0 + 50, 3, 0xC0 + 50, 4}), 10, 10,
         concat(filled(50, 3), filled(50, 4))},
        {"encoding 0: bare bytes, a line's padding dropped",
         concat(bare(pcx_header(0, 0, 2, 1, 4)), {0xC5, 1, 2, 9, 3, 0xC7, 4, 9}), 3, 2, {0xC5, 1, 2, 3, 0xC7, 4}},
        {"encoding 0 cut short: 255 for every missing pixel", concat(bare(pcx_header(0, 0, 2, 1, 3)), {7, 8}), 3, 2,
         {7, 8, 255, 255, 255, 255}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir dir;
        dir.write("IN.PCX", c.file);
        pcx_holder image;
        ASSERT_EQ(load_pcx(dir.path("IN.PCX").c_str(), &image.pcx), TRUE);
        EXPECT_EQ(image.pcx.header.width, c.width);
        EXPECT_EQ(image.pcx.header.height, c.height);
        EXPECT_TRUE(image.pixels() == c.pixels);
        // Checked while the picture is still held, so heap damage done by decoding is tied to the
        // case that caused it.
        EXPECT_EQ(farheapcheck(), 2);
    }
}

TEST(PcxReader, TheHeaderIsHeldByteForByte)
{
    temp_dir dir;
    // The window from 3, 4 to 12, 8 is 10 x 5. At 11 bytes a line that takes 55 bytes of data,
    // which the 60 zeros added below cover.
    std::vector<uint8_t> header = pcx_header(3, 4, 12, 8, 11);
    header[1] = 2;  // the version is not looked at
    header[64] = 9;
    dir.write("lower.pcx", concat(header, filled(60, 0)));
    pcx_holder image;
    ASSERT_EQ(load_pcx(dir.path("LOWER.PCX").c_str(), &image.pcx), TRUE);
    const PCX_HEADER& h = image.pcx.header;
    EXPECT_EQ(h.width, 10);   // the window turned into the size
    EXPECT_EQ(h.height, 5);
    PCX_HEADER as_read;
    std::memcpy(&as_read, header.data(), sizeof as_read);
    EXPECT_EQ(h.manufacturer, 0x0A);
    EXPECT_EQ(h.version, 2);
    EXPECT_EQ(h.reserved, 9);
    // x and y keep the left and top corner from the file, while the right and bottom values have
    // given way to the size.
    EXPECT_EQ(h.x, 3);
    EXPECT_EQ(h.y, 4);
    EXPECT_EQ(h.horz_res, 72);
    EXPECT_EQ(h.num_color_planes, 1);
    EXPECT_EQ(h.bytes_per_line, 11);
    EXPECT_EQ(h.palette_type, 1);
    EXPECT_EQ(std::memcmp(h.ega_palette, as_read.ega_palette, sizeof h.ega_palette), 0);
    EXPECT_EQ(std::memcmp(h.padding, as_read.padding, sizeof h.padding), 0);
}

TEST(PcxReader, ABufferStillHeldIsFreedFirst)
{
    temp_dir dir;
    dir.write("A.PCX", concat(pcx_header(0, 0, 0, 0, 1), {7}));
    pcx_holder image(1, 1, {1});
    // Measured with the old buffer already held. The new picture is 1 x 1 as well, so the free
    // heap comes out equal only if the old buffer was given back.
    const long before = farcoreleft();
    ASSERT_EQ(load_pcx(dir.path("A.PCX").c_str(), &image.pcx), TRUE);
    EXPECT_EQ(farcoreleft(), before);
    EXPECT_EQ(image.pixels(), std::vector<uint8_t>{7});
}

// The header with another first byte, bits per pixel and number of planes.
std::vector<uint8_t> depth(std::vector<uint8_t> header, uint8_t first, uint8_t bits, uint8_t planes)
{
    header[0] = first;
    header[3] = bits;
    header[65] = planes;
    return header;
}

using PcxReaderDeathTest = ::testing::Test;

TEST_F(PcxReaderDeathTest, WhatCannotBeReadEndsTheRun)
{
    struct fatal_case {
        const char* what;
        std::vector<uint8_t> file;
        long heap_limit;            // -1: none
        // A regular expression, so dots and parentheses meant literally are escaped.
        std::string report;
        bool written = true;        // false: no file at all
    };
    // Bits times planes decides the wording: 8 x 3 is 24-bit, while 1 x 4 and 4 x 1 are both 16
    // colours. Columns -1 to 32767 make a width of 32769, more than an int16_t holds; 5000 x 5000
    // fits the fields but is 25,000,000 pixels. The 10 x 10 picture asks for 101 bytes, one more
    // than its pixels, so a limit of 50 makes the allocation fail. Missing pixel data is not what
    // stops these headers, since it would only read as 255.
    const fatal_case cases[] = {
        {"no such file", {}, -1, "BUG: Could not open file!\n    rb - '.*IN\\.PCX'", false},
        {"an empty file", {}, -1, "BUG: .*IN\\.PCX is empty; it holds no picture\n\n\n\n"},
        {"shorter than its header", {0x0A, 5, 1, 8}, -1,
         "BUG: .*IN\\.PCX is cut short: 4 bytes, fewer than the 128 of a PCX header\n"},
        {"a first byte other than 10", depth(pcx_header(0, 0, 9, 9, 10), 0x0B, 8, 1), -1,
         "BUG: .*IN\\.PCX is not a PCX picture: its first byte is 11, not 10\n"},
        {"24 bits: three planes of 8", depth(pcx_header(0, 0, 9, 9, 10), 0x0A, 8, 3), -1,
         "BUG: .*IN\\.PCX is a 24-bit picture; pictures are written with 256 colours\n"},
        {"16 colours: four planes of 1 bit", depth(pcx_header(0, 0, 9, 9, 10), 0x0A, 1, 4), -1,
         "BUG: .*IN\\.PCX is a 16-colour picture; pictures are written with 256 colours\n"},
        {"16 colours: one plane of 4 bits", depth(pcx_header(0, 0, 9, 9, 10), 0x0A, 4, 1), -1,
         "BUG: .*IN\\.PCX is a 16-colour picture; pictures are written with 256 colours\n"},
        {"2 colours: one plane of 1 bit", depth(pcx_header(0, 0, 9, 9, 10), 0x0A, 1, 1), -1,
         "BUG: .*IN\\.PCX is a 2-colour picture; pictures are written with 256 colours\n"},
        {"no planes", depth(pcx_header(0, 0, 9, 9, 10), 0x0A, 8, 0), -1,
         "BUG: .*IN\\.PCX is a picture of 0 planes of 8 bits; pictures are written with 256 colours\n"},
        {"right edge left of the left edge", pcx_header(10, 0, 9, 5, 1), -1,
         "BUG: PCX file describes no picture!\n    .*IN\\.PCX - window \\(10, 0\\) to \\(9, 5\\)"},
        {"bottom edge above the top edge", pcx_header(0, 7, 5, -3, 1), -1,
         "BUG: PCX file describes no picture!\n    .*IN\\.PCX - window \\(0, 7\\) to \\(5, -3\\)"},
        {"wider than the size field holds", pcx_header(-1, 0, 32767, 0, 1), -1,
         "BUG: PCX picture is too large!\n    .*IN\\.PCX - \\(32769 x 1\\)"},
        {"more pixels than any picture we take", pcx_header(0, 0, 4999, 4999, 5000), -1,
         "BUG: PCX picture is too large!\n    .*IN\\.PCX - \\(5000 x 5000\\)"},
        {"the buffer cannot be had", pcx_header(0, 0, 9, 9, 10), 50,
         "BUG: Could not allocate memory for pointer!\n    load_pcx\\(\\) - image->buffer \\(101\\)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir dir;
        if (c.written)
            dir.write("IN.PCX", c.file);
        const std::string name = dir.path("IN.PCX");
        // The heap limit is set inside the child process, so it does not carry over to the next
        // case. If load_pcx comes back, exit(7) ends the child without the expected report and the
        // case fails.
        EXPECT_EXIT(
            {
                report_on_stderr();
                heap_set_limit(c.heap_limit);
                PCX_PICTURE image;
                load_pcx(name.c_str(), &image);
                std::exit(7);
            },
            ::testing::ExitedWithCode(fatal_exit_status), c.report);
    }
}

}  // namespace
