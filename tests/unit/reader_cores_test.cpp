// The readers' cores on bytes: each refusal is an error value the caller can look
// at, with nothing allocated and nothing ended; what the loaders turn them into
// is in the readers' own tests.
#include <gtest/gtest.h>
#include <cstdio>
#include <vector>
#include "pictures/palette.h"
#include "pictures/pcx.h"
#include "platform/process/heap.h"
#include "support/texture_builder.h"
#include "driver/texture_files.h"
#include "textures/texture.h"
#include "util/genutil.h"
#include "pictures/limits.h"

namespace {

// Makes the 128 header bytes only, with no pixels after them. The right and bottom values are the
// last column and row, counted from a left and top of 0, so pcx_header(2, 1) describes a picture
// of 3 x 2.
std::vector<uint8_t> pcx_header(int right, int bottom, uint8_t bits = 8, uint8_t planes = 1)
{
    std::vector<uint8_t> h(128, 0);
    h[0] = 10;
    h[1] = 5;
    h[2] = 1;
    h[3] = bits;
    // Low byte first: 4999 is 0x1387 and is stored as 0x87, 0x13. A right edge of -1 becomes 0xFF,
    // 0xFF.
    h[8] = static_cast<uint8_t>(right & 0xFF);
    h[9] = static_cast<uint8_t>((right >> 8) & 0xFF);
    h[10] = static_cast<uint8_t>(bottom & 0xFF);
    h[11] = static_cast<uint8_t>((bottom >> 8) & 0xFF);
    h[65] = planes;
    return h;
}

TEST(PcxCore, EachRefusalIsItsOwnErrorAndHoldsNoBuffer)
{
    std::vector<uint8_t> not_pcx = pcx_header(3, 3);
    not_pcx[0] = 0;
    struct error_case {
        const char* what;
        std::vector<uint8_t> file;
        pcx_error error;
    };
    // The 127 bytes begin with a valid 10, so only their length can refuse them. The later cases
    // have a full header and change one property of it.
    const error_case cases[] = {
        {"no bytes", {}, pcx_error::empty},
        {"shorter than the header", std::vector<uint8_t>(127, 10), pcx_error::cut_header},
        {"a first byte other than 10", not_pcx, pcx_error::not_pcx},
        {"three planes", pcx_header(3, 3, 8, 3), pcx_error::not_256_colours},
        {"one bit a pixel", pcx_header(3, 3, 1, 1), pcx_error::not_256_colours},
        {"a window of no picture", pcx_header(-1, 3), pcx_error::no_picture},
        {"too many pixels", pcx_header(4999, 4999), pcx_error::too_large},
        {"more than the heap handed in has", pcx_header(99, 99), pcx_error::no_memory},
    };
    // Too small for the 100 x 100 = 10000 pixels of the last case. It is too small for 5000 x 5000
    // as well, so too_large there shows that the size limit takes precedence over the lack of
    // memory.
    heap small(4096);
    const long free_before = small.core_left();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PCX_PICTURE image;
        EXPECT_EQ(decode_pcx(c.file, small, &image).error, c.error);
        EXPECT_EQ(image.buffer, nullptr);
        // Compared after each case, because a buffer left behind by one refusal would also lower
        // what the next one finds free.
        EXPECT_EQ(small.core_left(), free_before);
    }
}

TEST(PcxCore, DecodesThePicture)
{
    std::vector<uint8_t> file = pcx_header(2, 1);
    // 0xC3 has its top two bits set, so it is a run: its low six bits give the count 3, and 7 is
    // written three times. The bytes 1, 2 and 3 lie below 0xC0 and stand for themselves, which
    // completes the six pixels of 3 x 2.
    file.insert(file.end(), {0xC3, 7, 1, 2, 3});
    PCX_PICTURE image;
    heap own(4096);
    const long free_before = own.core_left();
    const pcx_result r = decode_pcx(file, own, &image);
    ASSERT_EQ(r.error, pcx_error::none);
    EXPECT_LT(own.core_left(), free_before);  // the buffer is the heap's handed in
    EXPECT_EQ(r.width, 3);
    EXPECT_EQ(r.height, 2);
    ASSERT_NE(image.buffer, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(image.buffer, image.buffer + 6), (std::vector<uint8_t>{7, 7, 7, 1, 2, 3}));
    // On success the buffer belongs to the caller, and heap_free needs no heap argument to release
    // it.
    heap_free(image.buffer);
}

TEST(TextureCore, ErrorsAreValuesWithTheirErrorCode)
{
    struct error_case {
        const char* what;
        std::vector<uint8_t> file;
        texture_error error;
        uint16_t code;
    };
    // The last width is 16384, one over the largest accepted, so it tests the limit at its edge.
    const error_case cases[] = {
        {"the type word 0x0080", texture_builder(0x0080).entry(46).picture(46, 1, 1).bytes(),
         texture_error::invalid_type, ERR_INVALID_FILE_TYPE},
        {"the description cut short", texture_builder().cut_to(20).bytes(), texture_error::read_past_eof,
         ERR_READ_PAST_EOF},
        {"a stored width over 16383", texture_builder().entry(46).picture(46, 16384, 1).pixels_at(74, 64, 1).bytes(),
         texture_error::overflow, ERR_OVERFLOW},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TEXTURE_TYPE texture;
        // The record is initialised before decoding and destroyed after it even when the file is
        // refused, so destroy has to cope with a record that a failed decode left behind.
        texture.init();
        int16_t count = 0;
        const texture_result r = decode_texture(c.file, program_heap(), &texture, &count);
        EXPECT_EQ(r.error, c.error);
        EXPECT_EQ(texture_err_code(r.error), c.code);
        texture.destroy();
    }
}

TEST(TextureCore, ThePicturesAndTheirGroupsTravelWithTheRecord)
{
    // Two pictures whose headers lie one header apart share a group.
    const std::vector<uint8_t> file =
        texture_builder().entry(66).entry(94).picture(66, 1, 4).picture(94, 1, 4).pixels_at(122, 8, 3).bytes();
    TEXTURE_TYPE texture;
    texture.init();
    int16_t count = 0;
    ASSERT_EQ(decode_texture(file, program_heap(), &texture, &count).error, texture_error::none);
    EXPECT_EQ(count, 2);
    // The headers stand at 66 and 94, which is 28 apart, and the pixels begin at 122, another 28
    // on, so the second header directly follows the first. Group 0 therefore lists pictures 0 and
    // 1 and ends with -1; group 1 is empty and starts with its -1.
    EXPECT_EQ(texture.groups[0][0], 0);
    EXPECT_EQ(texture.groups[0][1], 1);
    EXPECT_EQ(texture.groups[0][2], -1);
    EXPECT_EQ(texture.groups[1][0], -1);
    ASSERT_NE(texture.pics[1], nullptr);
    EXPECT_EQ(texture.pics[1]->height, 1) << "4 rows stored, a quarter shown in a shared group";
    texture.destroy();
}

TEST(PaletteCore, FillsWhatTheBytesHoldAndSkipsTheHeaderOf776)
{
    // 776 is 8 header bytes and 768 of palette. Each byte holds its own offset modulo 256, so the
    // values below tell where copying began: pal[0] is 8, and pal[767] comes from offset 775,
    // which is stored as 7. Without the skip they would be 0 and 255.
    std::vector<uint8_t> with_header(776);
    for (size_t i = 0; i < with_header.size(); ++i)
        with_header[i] = static_cast<uint8_t>(i);
    uint8_t pal[pal_buffer_bytes] = {};
    EXPECT_EQ(decode_fenpal(with_header, std::span<uint8_t, pal_bytes>(pal, pal_bytes)).filled, pal_bytes);
    EXPECT_EQ(pal[0], 8);
    EXPECT_EQ(pal[767], static_cast<uint8_t>(775));

    uint8_t short_pal[pal_buffer_bytes] = {};
    // A marker just past the three bytes supplied; a zero here could not show whether the decoder
    // had cleared the rest.
    short_pal[3] = 0x77;
    const std::vector<uint8_t> three = {1, 2, 3};
    EXPECT_EQ(decode_fenpal(three, std::span<uint8_t, pal_bytes>(short_pal, pal_bytes)).filled, 3u);
    EXPECT_EQ(short_pal[2], 3);
    EXPECT_EQ(short_pal[3], 0x77) << "the rest is left alone";
}

}  // namespace
