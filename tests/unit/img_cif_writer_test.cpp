/*
 * Saves pictures with save_img into a temporary folder and compares the file byte for byte with
 * records built by the test helpers. The pictures come from three_pictures and the one to put in
 * from a pcx_holder, with image_pos choosing its place. Failures, some of them forced through
 * set_file_ops, must leave the old file as it was and nothing beside it. The remaining tests cover
 * the full-screen form, the size limits of each form and the choice of form by name and length.
 */
#include <gtest/gtest.h>
#include <cerrno>
#include <string>
#include <vector>
#include "driver/load_pictures.h"
#include "pictures/img_cif.h"
#include "platform/files/files.h"
#include "platform/files/files_testing.h"
#include "pictures_test_util.h"

namespace {

using namespace pictures_test;

// Three loaded pictures and the records they are written as.
struct three_pictures {
    picture_array pics;
    three_pictures()
    {
        // These values have to match first, second and third below, which are the records expected
        // for them.
        set_picture(pics.pic[0], 1, 2, 2, 2, {1, 2, 3, 4});
        set_picture(pics.pic[1], -3, 4, 3, 1, {5, 6, 7});
        set_picture(pics.pic[2], 5, 6, 1, 1, {8});
    }
};

const std::vector<uint8_t> first = plain_record(1, 2, 2, 2, {1, 2, 3, 4});
const std::vector<uint8_t> second = plain_record(-3, 4, 3, 1, {5, 6, 7});
const std::vector<uint8_t> third = plain_record(5, 6, 1, 1, {8});
// Six pixels, used as a 2 x 3 picture. No loaded picture has that size, so a replacement that kept
// the old width or height would show.
const std::vector<uint8_t> pcx_pixels{9, 10, 11, 12, 13, 14};

struct save_case {
    const char* what;
    int16_t num_pic;
    // Counts from 1; -1 asks for the pictures alone.
    int16_t image_pos;
    std::vector<uint8_t> want;
};

TEST(ImgCifWriter, WritesTheRecordsByteForByte)
{
    // A replacement keeps the offsets of the record it takes over, so position 2 stays at -3, 4
    // while its size becomes 2 x 3. An appended picture has none to keep and gets 2 / 2 = 1 and 3.
    // With a single loaded picture, position 2 appends nothing.
    const save_case cases[] = {
        {"image_pos -1: every picture unchanged, unused word 0", 3, -1, concat(concat(first, second), third)},
        {"image_pos 2: the old offsets with the PCX size and pixels", 3, 2,
         concat(concat(first, plain_record(-3, 4, 2, 3, pcx_pixels)), third)},
        {"image_pos 1 of 3", 3, 1, concat(concat(plain_record(1, 2, 2, 3, pcx_pixels), second), third)},
        {"image_pos 4 of 3: appended with offsets width / 2 and height", 3, 4,
         concat(concat(concat(first, second), third), plain_record(1, 3, 2, 3, pcx_pixels))},
        {"image_pos 2 with one picture: rewritten unchanged", 1, 2, first},
        {"num_pic 0 and image_pos 1: the PCX picture, offsets of the empty record", 0, 1,
         plain_record(0, 0, 2, 3, pcx_pixels)},
        {"num_pic 0 and another position: the empty record, 12 bytes of 0", 0, 3, filled(12, 0)},
        {"image_pos 0 replaces nothing", 3, 0, concat(concat(first, second), third)},
        {"image_pos 5 of 3 adds nothing", 3, 5, concat(concat(first, second), third)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir dir;
        three_pictures three;
        picture_array empty;
        // With num_pic 0 a record is still written, and its offsets are those of an empty one. An
        // untouched picture_array is passed for it, since the loaded pictures would bring in
        // offsets of their own.
        const FEN_PICTURE* pic = c.num_pic == 0 ? empty.pic : three.pics.pic;
        pcx_holder pcx(2, 3, pcx_pixels);
        ASSERT_EQ(save_img(dir.path("OUT.CIF").c_str(), pic, &pcx.pcx, c.num_pic, c.image_pos), TRUE);
        EXPECT_TRUE(dir.read("OUT.CIF") == c.want);
    }
}

// The odd width shows that the halving rounds down: 51 / 2 = 25. The height is taken whole.
TEST(ImgCifWriter, AnAppendedPictureOf51By40GetsOffsets25And40)
{
    temp_dir dir;
    three_pictures three;
    const std::vector<uint8_t> big = seeded_runs(51 * 40, 2);
    pcx_holder pcx(51, 40, big);
    ASSERT_EQ(save_img(dir.path("OUT.CIF").c_str(), three.pics.pic, &pcx.pcx, 3, 4), TRUE);
    EXPECT_TRUE(dir.read("OUT.CIF") == concat(concat(concat(first, second), third), plain_record(25, 40, 51, 40, big)));
}

// A null PCX picture is accepted with image_pos -1; with a position to fill it makes save_img
// return FALSE, as a case of the failure test shows.
TEST(ImgCifWriter, TheBackupNeedsNoPCXPicture)
{
    temp_dir dir;
    three_pictures three;
    ASSERT_EQ(save_img(dir.path("OUT.CIF").c_str(), three.pics.pic, nullptr, 3, -1), TRUE);
    EXPECT_TRUE(dir.read("OUT.CIF") == concat(concat(first, second), third));
}

// Stands in for fwrite on a full disk: no items written and errno set.
size_t failing_write(const void*, size_t, size_t, FILE*) { errno = ENOSPC; return 0; }

TEST(ImgCifWriter, FailuresReturnFalseAndKeepTheOldFile)
{
    file_ops write_fails;
    write_fails.write = failing_write;
    const std::vector<uint8_t> old{0xAB, 0xCD};
    const std::vector<uint8_t> pixels_65535 = filled(65535, 1);
    const std::vector<uint8_t> pixels_65536 = filled(65536, 1);

    struct failure_case {
        const char* what;
        const char* name;          // under the test folder
        int16_t pcx_width;         // 0: no PCX picture at all
        int16_t pcx_height;
        int16_t image_pos;
        const file_ops* ops;
    };
    // 256 x 256 = 65536 is one more than a 16-bit size field can hold, and it is refused for a
    // replacement as well as for an appended picture.
    const failure_case cases[] = {
        {"a write fails", "OLD.CIF", 2, 3, -1, &write_fails},
        {"a write fails while the PCX picture goes in", "OLD.CIF", 2, 3, 2, &write_fails},
        {"a PCX picture of 65536 pixels does not fit the size field", "OLD.CIF", 256, 256, 2, nullptr},
        {"the same when appended", "OLD.CIF", 256, 256, 4, nullptr},
        {"no PCX picture to put in", "OLD.CIF", 0, 0, 1, nullptr},
        {"the file cannot be created", "NOFOLDER/NEW.CIF", 2, 3, 1, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir dir;
        dir.write("OLD.CIF", old);
        three_pictures three;
        const size_t pixels = size_t(c.pcx_width) * size_t(c.pcx_height);
        pcx_holder pcx(c.pcx_width, c.pcx_height, pixels == 65536 ? pixels_65536 : filled(pixels, 3));
        set_file_ops(c.ops);
        const boolean result = save_img(dir.path(c.name).c_str(), three.pics.pic, c.pcx_width ? &pcx.pcx : nullptr, 3,
                                        c.image_pos);
        // Put back before the checks, so that the failing write is in force for save_img alone.
        set_file_ops(nullptr);
        EXPECT_EQ(result, FALSE);
        EXPECT_EQ(dir.read("OLD.CIF"), old);
        // The folder must hold nothing but the old file: no half-written or temporary file may
        // stay behind.
        EXPECT_EQ(dir.list(), std::vector<std::string>{"OLD.CIF"});
    }

    // 65535 pixels still fit.
    temp_dir dir;
    three_pictures three;
    // 255 x 257 = 65535, the largest value of the size field.
    pcx_holder pcx(255, 257, pixels_65535);
    ASSERT_EQ(save_img(dir.path("OUT.CIF").c_str(), three.pics.pic, &pcx.pcx, 3, 1), TRUE);
    EXPECT_TRUE(dir.read("OUT.CIF") == concat(concat(img_record(1, 2, 255, 257, 65535, pixels_65535), second), third));
}

}  // namespace

TEST(ImgCifWriter, AFullScreenFileIsWrittenInItsForm)
{
    const std::vector<uint8_t> px = filled(64000, 9);
    // Longer than a palette on purpose: of the 800 bytes only the first 768 may reach the file,
    // which makes it 64768 bytes long.
    std::vector<uint8_t> pal(800, 0);
    for (size_t i = 0; i < pal.size(); ++i)
        pal[i] = static_cast<uint8_t>(i % 64);
    temp_dir dir;
    pcx_holder pcx(320, 200, px);
    ASSERT_EQ(save_full_screen_img(dir.path("P.IMG").c_str(), pcx.pcx, nullptr), TRUE);
    EXPECT_TRUE(dir.read("P.IMG") == px);
    ASSERT_EQ(save_full_screen_img(dir.path("Q.IMG").c_str(), pcx.pcx, pal.data()), TRUE);
    std::vector<uint8_t> want = px;
    want.insert(want.end(), pal.begin(), pal.begin() + 768);
    EXPECT_TRUE(dir.read("Q.IMG") == want);

    // Another size is refused, and the old file stays.
    dir.write("R.IMG", {1, 2});
    // One row short of 320 x 200, the only size this form can hold, as it has no header to record
    // another.
    pcx_holder other(320, 199, filled(320 * 199, 9));
    EXPECT_EQ(save_full_screen_img(dir.path("R.IMG").c_str(), other.pcx, nullptr), FALSE);
    EXPECT_EQ(dir.read("R.IMG"), (std::vector<uint8_t>{1, 2}));
}

TEST(ImgCifFit, TheReadersLimits)
{
    struct fit_case {
        uint32_t w, h;
        img_form form;
        picture_fit want;
    };
    // The pixel limit is tried from both sides: 325 x 200 = 65000 fits and 326 x 200 = 65200 does
    // not, although neither side is over its own limit. 200 x 320 has the 64000 pixels of a full
    // screen but not its shape.
    const fit_case cases[] = {
        {340, 191, img_form::records, picture_fit::fits},
        {325, 200, img_form::records, picture_fit::fits},
        {341, 1, img_form::records, picture_fit::too_wide},
        {1, 221, img_form::records, picture_fit::too_high},
        {326, 200, img_form::records, picture_fit::too_many_pixels},
        {0, 0, img_form::records, picture_fit::fits},
        {320, 200, img_form::full_screen, picture_fit::fits},
        {320, 200, img_form::full_screen_with_palette, picture_fit::fits},
        {200, 320, img_form::full_screen, picture_fit::not_full_screen},
        {6, 3, img_form::full_screen_with_palette, picture_fit::not_full_screen},
    };
    for (const auto& fit : cases) {
        SCOPED_TRACE(std::to_string(fit.w) + " x " + std::to_string(fit.h));
        EXPECT_EQ(img_cif_fit(fit.w, fit.h, fit.form), fit.want);
    }
    EXPECT_EQ(picture_fit_reason(picture_fit::too_wide), "a picture of an IMG or CIF file is at most 340 pixels wide");
    EXPECT_EQ(picture_fit_reason(picture_fit::fits), "");
}

// Only the two exact lengths select a full-screen form, and only under an .IMG name. 64012 is
// 64000 pixels plus a 12-byte header, so it is read as records.
TEST(ImgCifFit, TheFormIsTheReadersByNameAndSize)
{
    EXPECT_EQ(img_form_of("A.IMG", 64000), img_form::full_screen);
    EXPECT_EQ(img_form_of("A.IMG", 64768), img_form::full_screen_with_palette);
    EXPECT_EQ(img_form_of("A.IMG", 64012), img_form::records);
    EXPECT_EQ(img_form_of("A.CIF", 64000), img_form::records);
}
