/*
 * Writes pictures to files, reads them back and expects the same pixels, which checks the writers
 * and readers against each other. The input comes from seeded generators or hand-built records and
 * goes through files in a temp_dir. The CIF and IMG tests keep the first load in memory while
 * save_img overwrites the file it came from, then compare a second load with it. Both loads of
 * such a test share one run_settings, so flags left by the first are still set for the second.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "driver/with_flags.h"
#include "pictures/fen_picture.h"
#include "driver/load_pictures.h"
#include "pictures/img_cif.h"
#include "driver/pcx_files.h"
#include "pictures/pcx.h"
#include "pictures_test_util.h"

namespace {

using namespace pictures_test;

std::vector<uint8_t> a_palette()
{
    // The fixed seed gives the same bytes on every call. The returned temporary lives to the end
    // of the full expression, so its data() can go straight into save_pcx.
    return seeded_runs(pal_buffer_bytes, 77, 5);
}

TEST(PicturesRoundTrip, PcxWriterIntoPcxReader)
{
    struct size_case { uint16_t width; uint16_t height; };
    // Widths 62 to 65, 126 and 127 lie around multiples of 63, the longest run one PCX code can
    // hold.
    const size_case sizes[] = {
        {1, 1}, {1, 9}, {62, 5}, {63, 5}, {64, 5}, {65, 5}, {126, 3}, {127, 3}, {5, 7}, {7, 3}, {33, 11},
        {339, 2}, {320, 200},
    };
    uint32_t seed = 1;
    for (const auto& s : sizes) {
        // A run of 200 equal pixels needs several PCX codes, as 200 = 3 x 63 + 11, while runs up
        // to 3 switch constantly between short runs and single pixels.
        for (const size_t max_run : {size_t{3}, size_t{70}, size_t{200}}) {
            SCOPED_TRACE(std::to_string(s.width) + " x " + std::to_string(s.height) + ", runs up to " +
                         std::to_string(max_run) + ", seed " + std::to_string(seed));
            temp_dir dir;
            // The seed moves on only here, after the trace text was built, so a failure prints the
            // seed that made these pixels.
            const std::vector<uint8_t> pixels = seeded_runs(size_t{s.width} * s.height, seed++, max_run);
            FEN_PICTURE pic;
            set_picture(pic, 0, 0, s.width, s.height, pixels);
            pic.save_pcx(dir.path("RT.PCX").c_str(), a_palette().data());
            pic.destroy();

            pcx_holder back;
            ASSERT_EQ(load_pcx(dir.path("RT.PCX").c_str(), &back.pcx), TRUE);
            EXPECT_EQ(back.pcx.header.width, s.width);
            EXPECT_EQ(back.pcx.header.height, s.height);
            EXPECT_TRUE(back.pixels() == pixels);
        }
    }
}

// Reads a picture file as the driver would, with is_cif as the test set it.
void read_back(run_settings& flags, const std::string& name, picture_array& pics)
{
    uint8_t pal[pal_buffer_bytes] = {};
    // A failed ASSERT leaves only this helper, not the calling test, so callers check the picture
    // count before they index the array.
    ASSERT_EQ(load_fenpic(flags, name.c_str(), pics.pic, &pics.count, pal), TRUE);
}

TEST(PicturesRoundTrip, ACompressedCifWrittenBackReadsAsTheSamePixelsUncompressed)
{
    run_settings flags;
    flags.is_cif = TRUE;
    temp_dir dir;
    // Picture 1 compressed (runs of every length the code has, cut at the end),
    // picture 2 plain, picture 3 compressed with bare codes only.
    std::vector<uint8_t> codes1, pixels1;
    // Codes go from 0xA2 for a run of 1 to 0xFF for a run of 94, since 0xA1 + 94 = 255. The colour
    // equals the run length, so neighbouring runs never merge and a wrong length shows up.
    for (unsigned run = 1; run <= 94; ++run) {
        codes1.push_back(static_cast<uint8_t>(0xA1 + run));
        codes1.push_back(static_cast<uint8_t>(run));
        pixels1.insert(pixels1.end(), run, static_cast<uint8_t>(run));
    }
    const uint16_t w1 = 95, h1 = static_cast<uint16_t>(pixels1.size() / 95);  // 4465 = 95 x 47
    ASSERT_EQ(size_t{w1} * h1, pixels1.size());
    const std::vector<uint8_t> plain2 = seeded_runs(7 * 3, 11);
    // 0xA0 and 0xA1 lie just below the first run code, 0xA2, so they must come back as single
    // pixels.
    const std::vector<uint8_t> pixels3{0, 1, 0xA0, 0xA1, 0x10, 0x20};
    // The size fields 1234 and 0 differ from the pixel counts 4465 and 6, while the plain record
    // has 7 x 3 = 21 in both places. The 64 bytes in front of the codes are not pixels and must
    // not appear in the result.
    const auto file = concat(concat(img_record(4, 5, w1, h1, 1234, concat(filled(64, 0x5A), codes1)),
                                    plain_record(-1, -2, 7, 3, plain2)),
                             img_record(6, 7, 3, 2, 0, concat(filled(64, 0), pixels3)));
    dir.write("C.CIF", file);

    picture_array first;
    read_back(flags, dir.path("C.CIF"), first);
    ASSERT_EQ(first.count, 3);
    EXPECT_EQ(first.pic[0].rle, TRUE);
    EXPECT_EQ(first.pic[1].rle, FALSE);
    EXPECT_EQ(first.pic[2].rle, TRUE);
    EXPECT_TRUE(first.pixels(0) == pixels1);
    EXPECT_TRUE(first.pixels(2) == pixels3);

    ASSERT_EQ(save_img(dir.path("C.CIF").c_str(), first.pic, nullptr, first.count, -1), TRUE);
    // Three 12-byte headers and one byte per pixel: 36 + 4465 + 21 + 6 = 4528. The 64-byte blocks
    // are gone.
    EXPECT_EQ(dir.read("C.CIF").size(), 3 * 12 + pixels1.size() + plain2.size() + pixels3.size());

    picture_array again;
    read_back(flags, dir.path("C.CIF"), again);
    ASSERT_EQ(again.count, 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i + 1);
        EXPECT_EQ(again.pic[i].rle, FALSE);
        EXPECT_EQ(again.pic[i].x_offset, first.pic[i].x_offset);
        EXPECT_EQ(again.pic[i].y_offset, first.pic[i].y_offset);
        EXPECT_EQ(again.pic[i].width, first.pic[i].width);
        EXPECT_EQ(again.pic[i].height, first.pic[i].height);
        EXPECT_TRUE(again.pixels(i) == first.pixels(i));
    }
}

TEST(PicturesRoundTrip, AFullScreenImgWithAPaletteIsWrittenBackAsOneRecord)
{
    run_settings flags;
    temp_dir dir;
    const std::vector<uint8_t> pixels = seeded_runs(64000, 21);
    dir.write("F.IMG", concat(pixels, seeded_runs(768, 22, 2)));

    picture_array first;
    read_back(flags, dir.path("F.IMG"), first);
    ASSERT_EQ(first.count, 1);
    ASSERT_EQ(save_img(dir.path("F.IMG").c_str(), first.pic, nullptr, first.count, -1), TRUE);
    EXPECT_TRUE(dir.read("F.IMG") == plain_record(0, 0, 320, 200, pixels));  // 12 + 64000 bytes, no palette

    // Cleared so that a TRUE after the second load could come only from that load.
    flags.pal_loaded = FALSE;
    picture_array again;
    read_back(flags, dir.path("F.IMG"), again);
    ASSERT_EQ(again.count, 1);
    EXPECT_EQ(again.pic[0].width, 320);
    EXPECT_EQ(again.pic[0].height, 200);
    EXPECT_TRUE(again.pixels(0) == pixels);
    EXPECT_EQ(flags.pal_loaded, FALSE);  // the general form carries no palette
}

TEST(PicturesRoundTrip, APcxPictureAppendedToACifReadsBack)
{
    run_settings flags;
    flags.is_cif = TRUE;
    temp_dir dir;
    dir.write("A.CIF", concat(plain_record(0, 0, 2, 2, {1, 2, 3, 4}), plain_record(1, 1, 1, 1, {5})));
    picture_array pics;
    read_back(flags, dir.path("A.CIF"), pics);
    ASSERT_EQ(pics.count, 2);

    const std::vector<uint8_t> art = seeded_runs(33 * 17, 5);
    FEN_PICTURE source;
    set_picture(source, 0, 0, 33, 17, art);
    source.save_pcx(dir.path("ART.PCX").c_str(), a_palette().data());
    source.destroy();
    pcx_holder pcx;
    ASSERT_EQ(load_pcx(dir.path("ART.PCX").c_str(), &pcx.pcx), TRUE);

    // Picture numbers count from 1 here, so 3 is one past the two loaded pictures and appends.
    ASSERT_EQ(save_img(dir.path("A.CIF").c_str(), pics.pic, &pcx.pcx, pics.count, 3), TRUE);
    picture_array again;
    read_back(flags, dir.path("A.CIF"), again);
    ASSERT_EQ(again.count, 3);
    // For art of 33 x 17 the expected offsets are half the width rounded down, 16, and the full
    // height, 17.
    EXPECT_EQ(again.pic[2].x_offset, 16);
    EXPECT_EQ(again.pic[2].y_offset, 17);
    EXPECT_EQ(again.pic[2].width, 33);
    EXPECT_EQ(again.pic[2].height, 17);
    EXPECT_TRUE(again.pixels(2) == art);
    EXPECT_TRUE(again.pixels(0) == pics.pixels(0));
}

}  // namespace
