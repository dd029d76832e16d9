// The one IMG/CIF writer in both its forms, over files read with the one reader:
// rebuilding every record gives the bytes fenview's conversion writes, keeping
// them leaves every record no change names as it was; and the reader takes its
// buffers from the heap it is handed, nowhere else.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "driver/load_pictures.h"
#include "pictures/img_cif.h"
#include "pictures/picture_records.h"
#include "pictures_test_util.h"
#include "platform/process/heap_testing.h"

namespace {

using namespace pictures_test;

const std::vector<uint8_t> pcx_pixels{9, 10, 11, 12, 13, 14};  // 2 x 3

// Records of a CIF file: a stored one, a compressed one (its 64-byte block and
// codes), one whose unused word is not 0, and 4 bytes after the last.
const std::vector<uint8_t> stored = plain_record(1, 2, 2, 2, {1, 2, 3, 4});
// The size word 7 does not describe the 66 bytes that follow. The two code bytes give all six
// pixels of 0x33, as compressed_rebuilt shows.
const std::vector<uint8_t> compressed = img_record(-3, 4, 3, 2, 7, concat(filled(64, 0xEE), {0xA7, 0x33}));
const std::vector<uint8_t> odd_unused = img_record(5, 6, 1, 1, 1, {8}, 0x1234);
const std::vector<uint8_t> tail{9, 9, 9, 9};

// The same records as fenview's conversion writes them anew.
const std::vector<uint8_t> compressed_rebuilt = plain_record(-3, 4, 3, 2, filled(6, 0x33));
// The pixel and offsets survive a rebuild, but the 0x1234 in the unused word does not.
const std::vector<uint8_t> odd_unused_rebuilt = plain_record(5, 6, 1, 1, {8});

// One input file has two right answers: rebuilding stores each picture uncompressed and drops
// bytes after the last record, while keeping leaves both as they were.
struct rewrite_case {
    const char* what;
    // The name matters to the result: its extension decides between CIF and IMG, and together with
    // the file's length it selects the form.
    const char* name;
    std::vector<uint8_t> file;
    int16_t image_pos;              // save_img's: -1 none, num_pic + 1 appends
    std::vector<uint8_t> rebuilt;   // what the conversion writes
    std::vector<uint8_t> kept;      // what keeping unchanged records gives
};

std::vector<uint8_t> cif_file() { return concat(concat(concat(stored, compressed), odd_unused), tail); }

std::vector<uint8_t> full_screen(size_t bytes)
{
    // A fixed, uneven pattern, so that bytes taken from the wrong offset would be noticed when the
    // palette part is compared.
    std::vector<uint8_t> f(bytes);
    for (size_t i = 0; i < f.size(); ++i)
        f[i] = static_cast<uint8_t>(i * 13 / 7);
    return f;
}

}  // namespace

TEST(PictureFileWriter, RebuildGivesTheConversionsBytesAndKeepKeepsTheRest)
{
    const std::vector<uint8_t> screen = full_screen(img_full_screen_bytes);
    const std::vector<uint8_t> screen_pal = full_screen(img_full_screen_with_palette_bytes);
    const std::vector<uint8_t> new_screen = filled(img_full_screen_bytes, 7);
    // A replaced picture keeps the offsets of the old one, so record 2 stays at (-3, 4) although
    // its size becomes 2 x 3. An appended one gets (1, 3), from 2 / 2 and 3, and goes before the 4
    // trailing bytes when these are kept. The IMG record shows 3 x 3 = 9 pixels but claims 5
    // bytes, and even a rebuild must leave that 5. For full screens only the pixels change, and a
    // palette behind them is carried over.
    const std::vector<rewrite_case> cases = {
        {"CIF rewritten unchanged", "A.CIF", cif_file(), -1, concat(concat(stored, compressed_rebuilt), odd_unused_rebuilt),
         cif_file()},
        {"CIF, the compressed record replaced", "A.CIF", cif_file(), 2,
         concat(concat(stored, plain_record(-3, 4, 2, 3, pcx_pixels)), odd_unused_rebuilt),
         concat(concat(concat(stored, plain_record(-3, 4, 2, 3, pcx_pixels)), odd_unused), tail)},
        {"CIF, a picture appended at width / 2 and height", "A.CIF", cif_file(), 4,
         concat(concat(concat(stored, compressed_rebuilt), odd_unused_rebuilt), plain_record(1, 3, 2, 3, pcx_pixels)),
         concat(concat(concat(concat(stored, compressed), odd_unused), plain_record(1, 3, 2, 3, pcx_pixels)), tail)},
        {"IMG: a record claiming fewer bytes than it shows keeps its size", "B.IMG",
         concat(img_record(0, 0, 3, 3, 5, {1, 2, 3, 4, 5}), stored), 2,
         concat(img_record(0, 0, 3, 3, 5, {1, 2, 3, 4, 5}), plain_record(1, 2, 2, 3, pcx_pixels)),
         concat(img_record(0, 0, 3, 3, 5, {1, 2, 3, 4, 5}), plain_record(1, 2, 2, 3, pcx_pixels))},
        {"full screen", "F.IMG", screen, 1, new_screen, new_screen},
        {"full screen with its palette", "P.IMG", screen_pal, 1,
         concat(new_screen, std::vector<uint8_t>(screen_pal.begin() + img_full_screen_bytes, screen_pal.end())),
         concat(new_screen, std::vector<uint8_t>(screen_pal.begin() + img_full_screen_bytes, screen_pal.end()))},
    };
    for (const rewrite_case& tc : cases) {
        SCOPED_TRACE(tc.what);
        const bool cif = std::string(tc.name).find(".CIF") != std::string::npos;
        const fenpic_options options{cif, img_form_of(tc.name, static_cast<long>(tc.file.size()))};
        picture_file read;
        ASSERT_EQ(message(read_picture_file(tc.file, options, program_heap(), read)), "");
        // A full screen can only be replaced by a whole one, so the PCX is 320 x 200 there and 2 x
        // 3 for files made of records.
        const bool whole_screen = read.form != img_form::records;
        const pcx_holder pcx(whole_screen ? 320 : 2, whole_screen ? 200 : 3,
                             whole_screen ? new_screen : pcx_pixels);
        const auto count = static_cast<int16_t>(read.pictures.size());

        // fenview's conversion, through the driver, from the same file on disk.
        temp_dir dir;
        // The driver's functions work on a file by name and overwrite it, so each case gets a
        // folder and a file of its own.
        dir.write(tc.name, tc.file);
        picture_array loaded;
        uint8_t pal[pal_buffer_bytes] = {};
        ASSERT_EQ(load_fenpic(dir.path(tc.name).c_str(), loaded.pic, &loaded.count, pal, cif, true), TRUE);
        ASSERT_EQ(loaded.count, count);
        // The palette is passed only when the file had one; otherwise a null pointer makes the
        // saved file end after its pixels, as the expected bytes do.
        const boolean saved =
            whole_screen ? save_full_screen_img(dir.path(tc.name).c_str(), pcx.pcx,
                                                read.form == img_form::full_screen_with_palette ? pal : nullptr)
                         : save_img(dir.path(tc.name).c_str(), loaded.pic, &pcx.pcx, count, tc.image_pos);
        ASSERT_EQ(saved, TRUE);
        EXPECT_EQ(dir.read(tc.name), tc.rebuilt);

        // The one writer, told either form, from the pictures read.
        std::vector<picture_change> changes;
        // image_pos counts from 1 and the writer's index from 0, so 2 means index 1. With -1 the
        // list stays empty and the file is rewritten without a change.
        if (tc.image_pos >= 1) {
            const int index = tc.image_pos - 1;
            // An index equal to the count names the place after the last picture: position 4 in
            // the CIF of three gives index 3, which appends.
            const bool appended = index == count;
            changes.push_back({index, appended ? int16_t{1} : read.pictures[static_cast<size_t>(index)].x_offset,
                               appended ? int16_t{3} : read.pictures[static_cast<size_t>(index)].y_offset,
                               static_cast<uint16_t>(pcx.pcx.header.width), static_cast<uint16_t>(pcx.pcx.header.height),
                               whole_screen ? new_screen : pcx_pixels});
        }
        // Both forms are given the same view and the same changes, so a difference in their bytes
        // comes from the form alone.
        const picture_write_result rebuilt =
            write_picture_file(read.view(tc.file), changes, record_form::rebuild_every_record);
        ASSERT_EQ(rebuilt.error, picture_write_error::none) << describe(rebuilt.error);
        EXPECT_EQ(rebuilt.bytes, tc.rebuilt);
        const picture_write_result kept = write_picture_file(read.view(tc.file), changes, record_form::keep_unchanged);
        ASSERT_EQ(kept.error, picture_write_error::none) << describe(kept.error);
        EXPECT_EQ(kept.bytes, tc.kept);
    }
}

TEST(PictureFileWriter, RefusesWhatNoRecordCanHold)
{
    picture_file read;
    ASSERT_EQ(message(read_picture_file(cif_file(), {true, img_form::records}, program_heap(), read)), "");
    // 256 x 256 is 65536, one more than a 16-bit size field can hold.
    const std::vector<uint8_t> big(256 * 256);
    const std::vector<uint8_t> few(3);
    const std::vector<uint8_t> one(1);
    struct refusal {
        const char* what;
        picture_change change;
        picture_write_error error;
    };
    // The file has three pictures, so index 3 would append and 4 is the first that is refused. For
    // 2 x 2, three pixels are one too few.
    const refusal cases[] = {
        {"more pixels than the size field holds", {0, 0, 0, 256, 256, big}, picture_write_error::too_large},
        {"fewer pixels than the picture shows", {0, 0, 0, 2, 2, few}, picture_write_error::pixels_missing},
        {"past the one after the last", {4, 0, 0, 1, 1, one},
         picture_write_error::no_such_picture},
    };
    for (const refusal& tc : cases) {
        SCOPED_TRACE(tc.what);
        // The limits hold whichever form is asked for, and a refusal must return no bytes that a
        // caller could save by mistake.
        for (const record_form form : {record_form::keep_unchanged, record_form::rebuild_every_record}) {
            const picture_write_result r = write_picture_file(read.view(cif_file()), {&tc.change, 1}, form);
            EXPECT_EQ(r.error, tc.error);
            EXPECT_TRUE(r.bytes.empty());
        }
    }
}

TEST(PictureFileReader, TakesItsBuffersFromTheHeapHandedIn)
{
    // The first picture has 40 x 50 = 2000 pixels and its buffer one byte more. The second needs 4
    // + 1.
    const std::vector<uint8_t> file = concat(plain_record(0, 0, 40, 50, filled(2000, 3)), stored);
    // The peak is reset before it is noted, so that even a small request to the program's heap
    // during decoding would raise it.
    heap_reset_peak();
    const size_t run_heap_before = program_heap().peak_bytes();

    heap small(1000);  // less than the first picture's 2001 bytes
    heap roomy(1 << 20);
    // Locals are destroyed in reverse order, so the array has to be declared after the two heaps
    // its buffers may come from.
    picture_array pics;  // freed before the heaps go
    const fenpic_result refused = decode_fenpic(file, {true, img_form::records}, small, pics.pic, nullptr);
    EXPECT_EQ(refused.error, fenpic_error::no_memory);
    // Nothing was read, so the array's own count can stay as it is for the second attempt, which
    // reuses it.
    EXPECT_EQ(refused.count, 0);
    // The message numbers pictures from 1, although the array starts at 0.
    EXPECT_EQ(message(refused), "picture 1: no memory for its 2000 bytes of pixels");

    const fenpic_result read = decode_fenpic(file, {true, img_form::records}, roomy, pics.pic, nullptr);
    // The count is stored before the ASSERT, which may leave the test while the array already
    // holds buffers.
    pics.count = read.count;
    ASSERT_EQ(read.error, fenpic_error::none);
    EXPECT_EQ(read.count, 2);
    // Both buffers are held at the same time, so the peak must cover their sum.
    EXPECT_GE(roomy.peak_bytes(), size_t{2001 + 5});
    EXPECT_EQ(program_heap().peak_bytes(), run_heap_before) << "the run's heap is untouched";
}
