/*
 * Writes small IMG and CIF files into a temporary folder, loads them with load_fenpic and checks
 * the result, the pictures completed and the palette buffer. Failures are tried in both kinds of
 * run: a conversion run gets FALSE back, while an ordinary run ends the process, which needs death
 * tests. The last three tests call decode_fenpic on bytes in memory, where the result structure
 * names the error, the count and what follows the hundredth picture. load_fenpic stores the count
 * in the picture_array itself; decode_fenpic returns it, so those tests copy it over.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <algorithm>
#include <string>
#include <vector>
#include "driver/with_flags.h"
#include "driver/load_pictures.h"
#include "pictures/img_cif.h"
#include "pictures_test_util.h"
#include "platform/process/heap_testing.h"
#include "util/genutil.h"

namespace {

using namespace pictures_test;

// The expected fields of one FEN_PICTURE. image_size need not be width x height: an uncompressed
// IMG record keeps its size field, so a 4 x 2 picture can be expected with an image_size of 5 and
// 5 pixels.
struct want_picture {
    int16_t x_offset;
    int16_t y_offset;
    uint16_t width;
    uint16_t height;
    int32_t image_size;
    boolean rle;
    std::vector<uint8_t> pixels;  // the first image_size bytes of the buffer
};

// want_result and want are separate expectations: a file that fails at its second record has
// want_result FALSE and still lists the first picture in want.
struct reader_case {
    const char* what;
    std::string name;  // as the driver passes it
    boolean cif;
    // Goes to flags.convert_pcx. The cases with a picture over the limits set it, because without
    // it load_fenpic would end the test process instead of returning FALSE.
    boolean conversion;
    std::vector<uint8_t> file;
    boolean want_result;
    std::vector<want_picture> want;  // the pictures completed, in order
};

// A CIF record of width x height whose size field says something else: the 64
// skipped bytes, then the codes.
std::vector<uint8_t> compressed_record(int x, int y, unsigned width, unsigned height, unsigned size,
                                       const std::vector<uint8_t>& codes)
{
    // The block is filled with 0xEE so that reading it as codes, instead of skipping it, would
    // give other pixels than the cases expect.
    return img_record(x, y, width, height, size, concat(filled(64, 0xEE), codes));
}

// Two general-form records that fill exactly 64000 bytes: 320 x 199, then 296 x 1.
std::vector<uint8_t> general_form_of_64000_bytes()
{
    // With a 12-byte header on each record this is 12 + 63680 + 12 + 296 = 64000 bytes, the length
    // at which a file named .IMG is taken for one full-screen picture. The same bytes can
    // therefore be tried under several names.
    auto file = concat(plain_record(3, 4, 320, 199, seeded_runs(320 * 199, 1)),
                       plain_record(5, 6, 296, 1, filled(296, 9)));
    return file;
}

// Each record is 12 + 1 bytes long and carries its own number both as x offset and as pixel, so a
// record skipped, repeated or out of order shows up in the comparison.
std::vector<uint8_t> tiny_records(int count)
{
    std::vector<uint8_t> file;
    for (int i = 0; i < count; ++i)
        file = concat(file, plain_record(i, 0, 1, 1, {static_cast<uint8_t>(i)}));
    return file;
}

// Has to stay in step with tiny_records: picture i is expected with x offset i and the single
// pixel i.
std::vector<want_picture> tiny_pictures(int count)
{
    std::vector<want_picture> want;
    for (int i = 0; i < count; ++i)
        want.push_back({static_cast<int16_t>(i), 0, 1, 1, 1, FALSE, {static_cast<uint8_t>(i)}});
    return want;
}

// Compares the completed pictures field by field and then makes sure that the unused records hold
// no buffer. An ASSERT that fails in here leaves only this function; the calling test goes on.
void check_pictures(const picture_array& pics, const std::vector<want_picture>& want)
{
    // The count is settled first, since the loop below takes one record of pics for each entry of
    // want.
    ASSERT_EQ(pics.count, static_cast<int16_t>(want.size()));
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE("picture " + std::to_string(i + 1));
        const FEN_PICTURE& p = pics.pic[i];
        EXPECT_EQ(p.x_offset, want[i].x_offset);
        EXPECT_EQ(p.y_offset, want[i].y_offset);
        EXPECT_EQ(p.width, want[i].width);
        EXPECT_EQ(p.height, want[i].height);
        EXPECT_EQ(p.image_size, want[i].image_size);
        EXPECT_EQ(p.rle, want[i].rle);
        ASSERT_NE(p.buffer, nullptr);
        // Compared inside EXPECT_TRUE so that a mismatch does not print the elements of buffers
        // that can hold more than 64000 bytes.
        EXPECT_TRUE(pics.pixels(static_cast<int>(i)) == want[i].pixels);
    }
    // Records after the last one completed own nothing.
    for (size_t i = want.size(); i < max_pictures; ++i)
        EXPECT_EQ(pics.pic[i].buffer, nullptr);
}

TEST(ImgCifReader, FormsAndFailuresAsTheFilesHaveThem)
{
    const auto full = seeded_runs(64000, 7);
    const auto general_64000 = general_form_of_64000_bytes();
    // 12 + 8 = 20 bytes, with a negative x offset to show that offsets are signed. Where it
    // follows a compressed record, it comes back whole only if the reader stopped at exactly the
    // right byte.
    const auto one = plain_record(-2, 3, 4, 2, {1, 2, 3, 4, 5, 6, 7, 8});
    const want_picture one_read{-2, 3, 4, 2, 8, FALSE, {1, 2, 3, 4, 5, 6, 7, 8}};
    const auto tail_12 = img_record(1, 1, 1, 1, 1, {});  // 12 bytes: a further 1 x 1 record

    // Compressed codes are pairs of a run code and a value. 0xA5 0x07 gives four 7s, 0xA3 0x08 two
    // 8s and 0xA3 0xC8 two 200s, which fills 4 x 2. 0xFF stands for a run longer than the three
    // pixels of a 3 x 1 picture, so the run is cut off there and the next record begins right
    // after its value byte. Bytes missing at the end of a file are taken as 255, in pixels as well
    // as in codes.
    const reader_case cases[] = {
        {"64000 bytes named .IMG: one 320 x 200 picture", "X.IMG", FALSE, FALSE, full, TRUE,
         {{0, 0, 320, 200, 64000, FALSE, full}}},
        {"the size test comes first: general-form records of 64000 bytes in an .IMG", "X.IMG", FALSE,
         FALSE, general_64000, TRUE, {{0, 0, 320, 200, 64000, FALSE, general_64000}}},
        {"the .IMG test is case-sensitive: x.img is read as records", "x.img", FALSE, FALSE,
         general_64000, TRUE,
         {{3, 4, 320, 199, 320 * 199, FALSE, seeded_runs(320 * 199, 1)},
          {5, 6, 296, 1, 296, FALSE, filled(296, 9)}}},
        {"64000 bytes named .CIF are records", "X.CIF", TRUE, FALSE, general_64000, TRUE,
         {{3, 4, 320, 199, 320 * 199, FALSE, seeded_runs(320 * 199, 1)},
          {5, 6, 296, 1, 296, FALSE, filled(296, 9)}}},
        {"one record and nothing after it", "A.IMG", FALSE, FALSE, one, TRUE, {one_read}},
        {"10 trailing bytes are ignored", "A.IMG", FALSE, FALSE, concat(one, filled(10, 0x33)), TRUE,
         {one_read}},
        {"11 trailing bytes: the next header is cut short", "A.IMG", FALSE, FALSE,
         concat(one, filled(11, 0x33)), FALSE, {one_read}},
        {"12 trailing bytes are a further record, completed with 255", "A.IMG", FALSE, FALSE,
         concat(one, tail_12), TRUE, {one_read, {1, 1, 1, 1, 1, FALSE, {255}}}},
        {"a file shorter than one header", "A.IMG", FALSE, FALSE, {1, 2, 3, 4, 5}, FALSE, {}},
        {"150 records in a CIF file: the first 100", "A.CIF", TRUE, FALSE, tiny_records(150), TRUE,
         tiny_pictures(100)},
        {"a CIF record whose size differs from width x height is compressed", "A.CIF", TRUE, FALSE,
         concat(compressed_record(7, 8, 4, 2, 5, {0xA5, 0x07, 0xA3, 0x08, 0xA3, 0xC8}), one), TRUE,
         {{7, 8, 4, 2, 8, TRUE, {7, 7, 7, 7, 8, 8, 200, 200}}, one_read}},
        {"a compressed stream ends where the picture is full; the next record starts there", "A.CIF",
         TRUE, FALSE, concat(compressed_record(0, 0, 3, 1, 0, {0xFF, 0x01}), one), TRUE,
         {{0, 0, 3, 1, 3, TRUE, {1, 1, 1}}, one_read}},
        {"a CIF record whose size is width x height is stored plain", "A.CIF", TRUE, FALSE, one, TRUE,
         {one_read}},
        {"in an IMG file the same record is plain, image_size as its size field", "A.IMG", FALSE,
         FALSE, img_record(7, 8, 4, 2, 5, {0xA5, 0x07, 0xA3, 0x08, 0xC8}), TRUE,
         {{7, 8, 4, 2, 5, FALSE, {0xA5, 0x07, 0xA3, 0x08, 0xC8}}}},
        {"pixels past the end of the file are 255", "A.IMG", FALSE, FALSE, img_record(0, 0, 4, 1, 4, {9, 8}),
         TRUE, {{0, 0, 4, 1, 4, FALSE, {9, 8, 255, 255}}}},
        {"a compressed stream cut short runs on as 255", "A.CIF", TRUE, FALSE,
         img_record(0, 0, 5, 1, 0, concat(filled(64, 0), {0xA3, 0x04})), TRUE,
         {{0, 0, 5, 1, 5, TRUE, {4, 4, 255, 255, 255}}}},
        {"a cut-short 64-byte block reads as 255 codes", "A.CIF", TRUE, FALSE,
         img_record(0, 0, 2, 1, 0, filled(10, 0)), TRUE, {{0, 0, 2, 1, 2, TRUE, {255, 255}}}},
        {"an empty file", "A.IMG", FALSE, FALSE, {}, FALSE, {}},
        {"341 wide in a conversion run", "A.CIF", TRUE, TRUE, plain_record(0, 0, 341, 1, filled(341, 1)),
         FALSE, {}},
        {"221 high in a conversion run", "A.CIF", TRUE, TRUE, plain_record(0, 0, 1, 221, filled(221, 1)),
         FALSE, {}},
        {"65100 bytes (300 x 217) in a conversion run", "A.CIF", TRUE, TRUE,
         concat(one, plain_record(0, 0, 300, 217, filled(65100, 1))), FALSE, {one_read}},
        {"a size field of 65001 in an IMG file in a conversion run", "A.IMG", FALSE, TRUE,
         img_record(0, 0, 1, 1, 65001, filled(65001, 1)), FALSE, {}},
        {"340 x 191 = 64940 bytes is accepted", "A.CIF", TRUE, TRUE,
         plain_record(0, 0, 340, 191, filled(340 * 191, 6)), TRUE,
         {{0, 0, 340, 191, 340 * 191, FALSE, filled(340 * 191, 6)}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        run_settings flags;
        // The flag comes from the case and is not derived from the name, so a name and a flag can
        // be combined freely.
        flags.is_cif = c.cif;
        flags.convert_pcx = c.conversion;
        temp_dir dir;
        dir.write(c.name, c.file);
        picture_array pics;
        // Starts as zeros so that the last check of the loop can tell that no palette was stored.
        // No case has the 64768 bytes under an .IMG name that would bring one.
        uint8_t pal[pal_buffer_bytes] = {};
        // pics.count is expected to be right after a failure too: with 11 trailing bytes the
        // result is FALSE and the count is 1.
        EXPECT_EQ(load_fenpic(flags, dir.path(c.name).c_str(), pics.pic, &pics.count, pal), c.want_result);
        check_pictures(pics, c.want);
        EXPECT_EQ(flags.pal_loaded, FALSE);
        EXPECT_TRUE(std::all_of(pal, pal + sizeof pal, [](uint8_t v) { return v == 0; }));
    }
}

TEST(ImgCifReader, TheFullScreenFormWithAPaletteFillsIt)
{
    run_settings flags;
    temp_dir dir;
    const auto pixels = seeded_runs(64000, 3);
    const auto palette = seeded_runs(768, 4, 3);
    // 64000 + 768 = 64768 bytes, the length that selects the form with a palette. The palette is
    // the tail of the file.
    dir.write("P.IMG", concat(pixels, palette));
    picture_array pics;
    uint8_t pal[pal_buffer_bytes];
    // A fill value instead of zeros, so that a write running on past the 768 palette bytes would
    // change pal[768].
    std::fill(pal, pal + sizeof pal, uint8_t{0x77});
    ASSERT_EQ(load_fenpic(flags, dir.path("P.IMG").c_str(), pics.pic, &pics.count, pal), TRUE);
    check_pictures(pics, {{0, 0, 320, 200, 64000, FALSE, pixels}});
    EXPECT_EQ(flags.pal_loaded, TRUE);
    EXPECT_TRUE(std::equal(palette.begin(), palette.end(), pal));
    EXPECT_EQ(pal[768], 0x77);  // the 32 bytes after the palette are not touched
}

TEST(ImgCifReader, AnIMGRecordSmallerThanItsRectangleGetsZerosAfterIt)
{
    run_settings flags;
    temp_dir dir;
    // The size field says 5, the rectangle needs 4 x 3 = 12 and the file holds 7 pixel bytes. Five
    // are read; the 6 and the 7 are left as two trailing bytes, too few to count as a further
    // header.
    dir.write("S.IMG", img_record(0, 0, 4, 3, 5, {1, 2, 3, 4, 5, 6, 7}));
    picture_array pics;
    uint8_t pal[pal_buffer_bytes] = {};
    ASSERT_EQ(load_fenpic(flags, dir.path("S.IMG").c_str(), pics.pic, &pics.count, pal), TRUE);
    ASSERT_EQ(pics.count, 1);
    const FEN_PICTURE& p = pics.pic[0];
    EXPECT_EQ(p.image_size, 5);
    // The display draws 4 x 3 pixels: all of them are inside the block.
    const std::vector<uint8_t> drawn(p.buffer, p.buffer + 4 * 3 + 1);
    // 13 bytes are compared: the five read, the seven zeros that complete the rectangle, and one
    // more behind it. A 6 or 7 here would mean that the size field was not obeyed.
    EXPECT_EQ(drawn, (std::vector<uint8_t>{1, 2, 3, 4, 5, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(farheapcheck(), 2);
}

// The flags are those of an ordinary run, yet both calls return FALSE and the process goes on,
// unlike a picture that is too large or an allocation that fails. The directory has an .IMG name,
// so it is not the name that gets it refused.
TEST(ImgCifReader, OnlyRegularFilesAreRead)
{
    run_settings flags;
    temp_dir dir;
    ASSERT_EQ(mkdir(dir.path("D.IMG").c_str(), 0755), 0);
    picture_array pics;
    uint8_t pal[pal_buffer_bytes] = {};
    EXPECT_EQ(load_fenpic(flags, dir.path("D.IMG").c_str(), pics.pic, &pics.count, pal), FALSE);
    EXPECT_EQ(load_fenpic(flags, dir.path("MISSING.IMG").c_str(), pics.pic, &pics.count, pal), FALSE);
    EXPECT_EQ(pics.count, 0);
}

TEST(ImgCifReader, NamesAreFoundWithoutRegardToCase)
{
    run_settings flags;
    temp_dir dir;
    dir.write("lower.img", plain_record(0, 0, 1, 1, {42}));
    picture_array pics;
    uint8_t pal[pal_buffer_bytes] = {};
    EXPECT_EQ(load_fenpic(flags, dir.path("LOWER.IMG").c_str(), pics.pic, &pics.count, pal), TRUE);
    EXPECT_EQ(pics.pixels(0), std::vector<uint8_t>{42});
}

TEST(ImgCifReader, AFailedAllocationInAConversionRunIsFalse)
{
    run_settings flags;
    flags.convert_pcx = TRUE;
    temp_dir dir;
    dir.write("A.IMG", concat(plain_record(0, 0, 10, 10, filled(100, 1)), plain_record(0, 0, 100, 100, filled(10000, 2))));
    picture_array pics;
    uint8_t pal[pal_buffer_bytes] = {};
    // 5000 bytes let the 100-byte buffer of the first picture through and stop the 10000 bytes of
    // the second, so the failure comes after one completed picture, which the caller keeps.
    heap_set_limit(5000);
    const boolean result = load_fenpic(flags, dir.path("A.IMG").c_str(), pics.pic, &pics.count, pal);
    // Lifted before the checks, so that the limit is in force for the load alone.
    heap_set_limit(-1);
    EXPECT_EQ(result, FALSE);
    check_pictures(pics, {{0, 0, 10, 10, 100, FALSE, filled(100, 1)}});
}

using ImgCifReaderDeathTest = ::testing::Test;

// load_fenpic does not return here, so EXPECT_EXIT runs it in a child process and compares the
// exit status and the text on stderr. A suite name ending in DeathTest makes GoogleTest run these
// tests ahead of the others.
TEST_F(ImgCifReaderDeathTest, ATooLargePictureEndsAnOrdinaryRun)
{
    temp_dir dir;
    // 341 x 10 is only 3410 pixels: the width alone is over its limit of 340.
    dir.write("W.CIF", plain_record(0, 0, 341, 10, filled(3410, 1)));
    const std::string name = dir.path("W.CIF");
    // report_on_stderr comes first because the pattern is matched against stderr. In the pattern,
    // .* stands for the folder in front of the file name.
    EXPECT_EXIT(
        {
            report_on_stderr();
            run_settings flags;
            flags.is_cif = TRUE;
            picture_array pics;
            uint8_t pal[pal_buffer_bytes] = {};
            load_fenpic(flags, name.c_str(), pics.pic, &pics.count, pal);
        },
        ::testing::ExitedWithCode(fatal_exit_status),
        "BUG: Image is too large to be displayed\\.\\.\\.I think\n    .*W\\.CIF - \\(341 x 10\\)");
}

TEST_F(ImgCifReaderDeathTest, AFailedAllocationEndsAnOrdinaryRun)
{
    struct alloc_case { const char* what; const char* name; size_t bytes; const char* report; };
    // bytes is the length of the file, while the number in the report is the buffer asked for:
    // 10000 without the 12-byte header, and 64000 for the 64768-byte file, whose last 768 bytes
    // are the palette.
    const alloc_case cases[] = {
        {"general form", "G.IMG", 12 + 10000, "load_fenpic\\(\\) - pic->buffer \\(10000\\)"},
        {"64000-byte form", "F.IMG", 64000, "load_fenpic\\(64kb\\) - pic->buffer \\(64000\\)"},
        {"64768-byte form", "P.IMG", 64768, "load_fenpic\\(64768b\\) - pic->buffer \\(64000\\)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir dir;
        // Only the general form needs a real header. The two full-screen forms are recognised by
        // name and length, so any bytes will do.
        dir.write(c.name, c.bytes == 12 + 10000 ? plain_record(0, 0, 100, 100, filled(10000, 1))
                                                : filled(c.bytes, 1));
        const std::string name = dir.path(c.name);
        // The limit is set inside the statement, so it exists only in the child process and need
        // not be lifted. At 1000 bytes it stops the first buffer of all three files.
        EXPECT_EXIT(
            {
                report_on_stderr();
                run_settings flags;
                heap_set_limit(1000);
                picture_array pics;
                uint8_t pal[pal_buffer_bytes] = {};
                load_fenpic(flags, name.c_str(), pics.pic, &pics.count, pal);
            },
            ::testing::ExitedWithCode(fatal_exit_status),
            std::string("BUG: Could not allocate memory for pointer!\n    ") + c.report);
    }
}


// ---- The core over bytes ----

// Every pixel a run of one: 0xA2 v. The size field says nothing useful.
std::vector<uint8_t> compressed_record(unsigned w, unsigned h)
{
    std::vector<uint8_t> codes;
    for (unsigned i = 0; i < w * h; ++i)
        codes.insert(codes.end(), {0xA2, 0xC8});
    // The size field is one more than w x h because in a CIF file a size equal to w x h would mark
    // the record as plain. A 3 x 2 record takes 12 + 64 + 12 = 88 bytes.
    return img_record(0, 0, w, h, w * h + 1, concat(filled(64, 0xA5), codes));
}

// In a CIF file every second record is compressed, so that finding the next header is tested for
// both kinds; in an IMG file all are plain. The trailing zeros come after the records and before
// the extra one.
std::vector<uint8_t> hundred_records(bool cif, size_t trailing, bool extra_record, int records = 100)
{
    std::vector<uint8_t> file;
    for (int i = 0; i < records; ++i)
        file = concat(file, cif && i % 2 ? compressed_record(3, 2) : plain_record(0, 0, 3, 2, filled(6, 7)));
    file = concat(file, filled(trailing, 0));
    if (extra_record)
        file = concat(file, plain_record(0, 0, 1, 1, {7}));
    return file;
}

TEST(ImgCifDecode, TellsWhenTheFileGoesOnPastTheHundredthPicture)
{
    struct more_case {
        const char* what;
        bool cif;
        std::vector<uint8_t> file;
        bool more_left;
        uint32_t more_records;  // counted after the 100th
    };
    // 400 is over the width limit of 340. It is used only after the hundredth picture, where a
    // refused record is counted but does not turn into an error.
    const std::vector<uint8_t> too_large = img_record(0, 0, 400, 1, 400, filled(400, 1));
    // more_left and more_records can differ: 11 spare bytes are enough to begin a header but do
    // not make a record, so the first is true and the second 0. With 102 good records, the too
    // large one and five more, counting gives 2 + 1 = 3 and stops there. With 103 and one cut
    // short it gives 3 + 1 = 4.
    const more_case cases[] = {
        {"exactly 100 records", true, hundred_records(true, 0, false), false, 0},
        {"10 bytes after them are ignored", true, hundred_records(true, 10, false), false, 0},
        {"11 bytes after them would have been read", true, hundred_records(true, 11, false), true, 0},
        {"a 101st record", true, hundred_records(true, 0, true), true, 1},
        {"uncompressed records of an IMG file", false, hundred_records(false, 0, true), true, 1},
        {"an IMG file of exactly 100 records", false, hundred_records(false, 0, false), false, 0},
        {"one record", true, plain_record(0, 0, 3, 2, filled(6, 7)), false, 0},
        {"20 records after them, half compressed", true, hundred_records(true, 0, false, 120), true, 20},
        {"20 records and 10 ignored bytes", true, hundred_records(true, 10, false, 120), true, 20},
        {"a record the reader refuses is the last counted", true,
         concat(hundred_records(true, 0, false, 102), concat(too_large, hundred_records(true, 0, false, 5))), true, 3},
        {"a last record cut short counts", true,
         concat(hundred_records(true, 0, false, 103), img_record(0, 0, 20, 20, 400, filled(30, 1))), true, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        picture_array pics;
        const fenpic_result r = decode_fenpic(c.file, {.cif = c.cif}, program_heap(), pics.pic, nullptr);
        EXPECT_EQ(r.error, fenpic_error::none);
        // The length tells the cases apart: the single record is 18 bytes, and the shortest of the
        // others has more than 100 x 18 = 1800.
        EXPECT_EQ(r.count, c.file.size() > 100 ? 100 : 1);
        EXPECT_EQ(r.more_left, c.more_left);
        EXPECT_EQ(r.more_records, c.more_records);
        pics.count = r.count;
        // Read for headers only, fetched piece by piece, the count is the same.
        picture_array headers;
        // The offset is clamped first, since subspan needs one inside the file and the subtraction
        // would otherwise wrap. For an 18-byte file, 12 bytes asked for at offset 18 give an empty
        // span. The spans point into c.file, which outlives both calls.
        const file_bytes_at pieces = [&](size_t offset, size_t count) {
            const size_t at = std::min(offset, c.file.size());
            return std::span<const uint8_t>(c.file).subspan(at, std::min(count, c.file.size() - at));
        };
        // Even without pixels the codes of a compressed record have to be followed to find the
        // next header: its size field, 7 for a 3 x 2 picture, does not give the 64 + 12 bytes
        // stored.
        const fenpic_result h =
            decode_fenpic(c.file.size(), pieces, {.cif = c.cif, .pixels = false}, program_heap(), headers.pic, nullptr);
        EXPECT_EQ(h.more_records, c.more_records);
        headers.count = h.count;
    }
}

TEST(ImgCifDecode, ErrorsSayWhatStoppedTheReadingAndWhere)
{
    struct error_case {
        const char* what;
        std::vector<uint8_t> file;
        fenpic_error error;
        // The pictures completed before the error, which is also the index of the record that
        // failed.
        int16_t count;
        // Width and height are compared only for too_large; the zeros in the other cases are not
        // checked.
        uint16_t width;
        uint16_t height;
    };
    const error_case cases[] = {
        {"no bytes", {}, fenpic_error::cut_short, 0, 0, 0},
        {"a second header cut short", concat(plain_record(0, 0, 1, 1, {1}), filled(11, 0)), fenpic_error::cut_short,
         1, 0, 0},
        {"too wide", concat(plain_record(0, 0, 1, 1, {1}), plain_record(0, 0, 341, 1, filled(341, 2))),
         fenpic_error::too_large, 1, 341, 1},
        {"too high", plain_record(0, 0, 1, 221, filled(221, 2)), fenpic_error::too_large, 0, 1, 221},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        picture_array pics;
        const fenpic_result r = decode_fenpic(c.file, {.cif = true}, program_heap(), pics.pic, nullptr);
        pics.count = r.count;
        EXPECT_EQ(r.error, c.error);
        EXPECT_EQ(r.count, c.count);
        if (c.error == fenpic_error::too_large) {
            EXPECT_EQ(r.width, c.width);
            EXPECT_EQ(r.height, c.height);
        }
        EXPECT_EQ(pics.pic[c.count].buffer, nullptr) << "the record that failed owns nothing";
    }
}

TEST(ImgCifDecode, AFullScreenFormOnlyWhenTold)
{
    // 64768 bytes, the length of the palette form. decode_fenpic is given no file name, so the
    // form has to come from the options.
    const std::vector<uint8_t> file = concat(filled(64000, 3), seeded_runs(768, 4, 3));
    uint8_t pal[pal_buffer_bytes] = {};
    {
        picture_array pics;
        const fenpic_result r = decode_fenpic(file, {.form = img_form::full_screen_with_palette}, program_heap(), pics.pic, pal);
        pics.count = r.count;
        EXPECT_EQ(r.error, fenpic_error::none);
        EXPECT_TRUE(r.palette_read);
        EXPECT_EQ(pics.pic[0].width, 320);
        EXPECT_EQ(std::vector<uint8_t>(pal, pal + 768), std::vector<uint8_t>(file.begin() + 64000, file.end()));
    }
    picture_array pics;
    // With default options the first 12 bytes, all 3, are read as a header. The width is then
    // 0x0303 = 771, over the limit of 340.
    const fenpic_result r = decode_fenpic(file, {}, program_heap(), pics.pic, pal);
    pics.count = r.count;
    EXPECT_FALSE(r.palette_read);
    EXPECT_EQ(r.error, fenpic_error::too_large) << "read as a general-form record";
    EXPECT_EQ(r.width, 0x0303);
}

}  // namespace
