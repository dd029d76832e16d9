// The named limits of pictures/limits.h against the readers: a file exactly at a
// limit is taken, one step past it is refused. The tests are built from the
// constants, so a limit that moves takes its test along; and the relations between
// the limits that the program relies on are checked where they are stated.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <climits>
#include <filesystem>
#include <string>
#include <vector>
#include "driver/config.h"
#include "driver/with_flags.h"
#include "driver/load_pictures.h"
#include "pictures/img_cif.h"
#include "driver/pcx_files.h"
#include "pictures/pcx.h"
#include "platform/process/exit_hooks.h"
#include "support/temp_dir.h"
#include "support/texture_builder.h"
#include "driver/texture_files.h"
#include "textures/texture.h"
#include "util/genutil.h"
#include "pictures/limits.h"

// What the program relies on between the limits.
static_assert(max_picture_bytes <= max_written_picture_bytes, "every picture read can be written back");
static_assert(max_written_picture_bytes == UINT16_MAX, "the size field of a picture record holds 16 bits");
static_assert(320u * 200u <= max_picture_bytes && 320 <= max_picture_width && 200 <= max_picture_height,
              "the full-screen forms lie within the picture limits");
// The product is taken in 32 bits so that the check itself cannot wrap. It holds up to a stored
// width of 16,383 (65,532 pixels); 16,384 x 4 = 65,536 would wrap to 0 in 16 bits.
static_assert(uint32_t{max_texture_stored_width} * 4 <= UINT16_MAX, "a widened texture width fits 16 bits");
static_assert(max_pcx_side <= INT16_MAX, "a PCX picture's size fits the header's signed width and height");
// Both sides are widened to 64 bits first, so neither the + 1 nor the comparison can overflow,
// whatever the type of the constant.
static_assert(uint64_t{max_pcx_pixels} + 1 <= static_cast<uint64_t>(LONG_MAX), "the buffer size prints as a long");
static_assert(pal_bytes <= pal_buffer_bytes, "the palette fits its buffer");
// The strict comparison leaves one byte for the terminating zero after a value of
// config_line_chars - 1 characters.
static_assert(config_line_chars - 1 < NAME_SIZE, "any value of a configuration line fits a prefix");

namespace {

namespace fs = std::filesystem;

// Appends the six 16-bit header fields of one picture and no pixels, and returns the same builder
// so that a caller can chain the pixel bytes. The size is given apart from w and h, so a test can
// let it disagree with w x h.
byte_builder& record(byte_builder& b, unsigned w, unsigned h, unsigned size)
{
    return b.u16(0).u16(0).u16(w).u16(h).u16(0).u16(size);
}

// The result and the count are held apart because they do not follow from each other: a file can
// be refused as a whole and still report a picture that was read.
struct picture_limit {
    const char* what;
    std::vector<uint8_t> file;
    const char* name;
    boolean result;
    int16_t count;
};

// A header with no pixel bytes behind it. That is enough for the cases at a limit, which are taken
// all the same, so the files stay tiny even for the largest size field.
std::vector<uint8_t> one_record(unsigned w, unsigned h, unsigned size)
{
    byte_builder b;
    return record(b, w, h, size).bytes;
}

// Complete 1 x 1 pictures, one after another, each with its own index as its only pixel.
std::vector<uint8_t> records(int n)
{
    byte_builder b;
    for (int i = 0; i < n; ++i)
        record(b, 1, 1, 1).u8(static_cast<unsigned>(i));
    return b.bytes;
}

// One complete 1 x 1 picture followed by zero bytes that belong to no picture.
std::vector<uint8_t> with_slack(long slack)
{
    byte_builder b;
    record(b, 1, 1, 1).u8(1).fill(static_cast<size_t>(slack), 0);
    return b.bytes;
}

TEST(Limits, PictureFiles)
{
    // The limits on width, height and pixel bytes come in pairs, at the limit and one past it. Two
    // rows differ: one picture too many is no error, as the load gives TRUE and stops at
    // max_pictures, while too many trailing bytes give FALSE with the count still at 1, for the
    // picture before them.
    const picture_limit cases[] = {
        {"width at its limit", one_record(max_picture_width, 1, max_picture_width), "L.IMG", TRUE, 1},
        {"width past it", one_record(max_picture_width + 1u, 1, max_picture_width + 1u), "L.IMG", FALSE, 0},
        {"height at its limit", one_record(1, max_picture_height, max_picture_height), "L.IMG", TRUE, 1},
        {"height past it", one_record(1, max_picture_height + 1u, max_picture_height + 1u), "L.IMG", FALSE, 0},
        {"pixel bytes at their limit", one_record(1, 1, max_picture_bytes), "L.IMG", TRUE, 1},
        {"pixel bytes past it", one_record(1, 1, max_picture_bytes + 1), "L.IMG", FALSE, 0},
        {"pictures past the array", records(max_pictures + 1), "L.CIF", TRUE, max_pictures},
        {"trailing bytes at the slack", with_slack(picture_file_slack), "L.IMG", TRUE, 1},
        {"trailing bytes past it", with_slack(picture_file_slack + 1), "L.IMG", FALSE, 1},
    };
    for (const picture_limit& c : cases) {
        SCOPED_TRACE(c.what);
        work_folder folder;
        folder.dir().write(c.name, c.file);
        run_settings flags;
        flags.convert_pcx = TRUE;  // a picture too large gives FALSE instead of the fatal report
        flags.is_cif = as_boolean(std::string(c.name).find(".CIF") != std::string::npos);
        // The array has exactly max_pictures entries, so in the case with one picture more the
        // loader must stop by itself before it writes past the end.
        FEN_PICTURE pics[max_pictures];
        int16_t count = 0;
        EXPECT_EQ(load_fenpic(flags, c.name, pics, &count, nullptr), c.result);
        EXPECT_EQ(count, c.count);
        // This runs after a refusal too: in the case of too many trailing bytes the load fails,
        // yet one picture is there to be released.
        for (int i = 0; i < count; ++i)
            pics[i].destroy();
    }
}

TEST(Limits, TextureFiles)
{
    struct texture_limit {
        const char* what;
        uint16_t stored_width, stored_height;
        boolean result;
    };
    // The row count of the last case is the first that no longer fits: 65,532 x 32,770 =
    // 2,147,483,640 is still below 2^31, and one more row gives 2,147,549,172.
    const texture_limit cases[] = {
        {"stored width at its limit", max_texture_stored_width, 1, TRUE},
        {"stored width past it", max_texture_stored_width + 1, 1, FALSE},
        // 65,532 x 32,771 pixels pass the 32-bit size: refused before anything is read.
        {"pixel count past the size field", max_texture_stored_width, 32771, FALSE},
    };
    for (const texture_limit& c : cases) {
        SCOPED_TRACE(c.what);
        work_folder folder;
        texture_builder t;
        // A case that is taken gets all its rows. A refused one gets a single row, since the
        // refusal must come from the header, and the last case would otherwise need a file of two
        // gigabytes.
        const size_t block = size_t{c.stored_width} * 4 * (c.result ? c.stored_height : 1);
        t.entry(46).picture(46, c.stored_width, c.stored_height).pixels_at(74, block, 1);
        folder.dir().write("L.210", t.bytes());
        TEXTURE_TYPE texture;
        texture.init();
        int16_t count = 0;
        uint16_t err_code = 0;
        EXPECT_EQ(load_texture("L.210", &texture, &count, &err_code), c.result);
        if (!c.result) {
            EXPECT_EQ(err_code, ERR_OVERFLOW);
        } else {
            // The file stores a quarter of the width, and the loader reports the full one.
            EXPECT_EQ(texture.pics[0]->width, c.stored_width * 4);
        }
        texture.destroy();
    }

    // The table: entry 0's picture header past 101 entries, only 100 are read.
    work_folder folder;
    folder.dir().write("L.210", texture_many_pictures(max_texture_entries, max_texture_entries + 1).bytes());
    TEXTURE_TYPE texture;
    texture.init();
    int16_t count = 0;
    EXPECT_EQ(load_texture("L.210", &texture, &count), TRUE);
    EXPECT_EQ(count, max_texture_entries);
    // The load succeeds with the entries that fit, so this flag is what tells the caller that the
    // table went on.
    EXPECT_EQ(texture.table_cut, TRUE);
    texture.destroy();
}

TEST(Limits, ConfigurationLines)
{
    // A line of exactly the limit keeps its whole value; one character more starts the next line.
    for (const size_t extra : {size_t{0}, size_t{1}}) {
        SCOPED_TRACE(extra ? "one past the limit" : "at the limit");
        work_folder folder;
        // The key and its blank, "pal ", take four characters, so the line before its newline is
        // exactly config_line_chars long. With the extra W the rest of the line is read as a line
        // of its own, which must neither change the value nor fail the load.
        const std::string value(config_line_chars - 4, 'V');
        folder.dir().write_text("fenview.cfg", "pal " + value + std::string(extra, 'W') + "\n");
        run_settings flags;
        EXPECT_EQ(load_config("fenview.cfg", flags), TRUE);
        EXPECT_EQ(std::string(flags.pal_path), value);
    }
}

// A PCX file of a window from (0, 0) of w x h, no data (every pixel reads as 255).
std::vector<uint8_t> pcx_window(int w, int h)
{
    byte_builder b;
    // The window is stored by its last column and row, not by its size: a width of 4096 is written
    // as 4095. That is why a side one past max_pcx_side still fits the 16-bit field.
    b.u8(10).u8(5).u8(1).u8(8).u16(0).u16(0).u16(static_cast<unsigned>(w - 1)).u16(static_cast<unsigned>(h - 1));
    // The number of planes is at offset 65 of the header, and the header ends at 128, where this
    // file ends too.
    return b.pad_to(65).u8(1).pad_to(128).bytes;  // one colour plane
}

TEST(Limits, PcxPicturesAtTheirLimitsAreRead)
{
    // As many rows of 4096 as the pixel limit allows, rounded down. The shape meets the limit
    // exactly only if max_pcx_pixels is a multiple of 4096.
    const int full_rows = static_cast<int>(max_pcx_pixels / 4096);
    // The first two shapes reach the limit of one side with few pixels, and the third reaches the
    // pixel limit, so each limit is tested on its own.
    for (const auto& [w, h] : {std::pair{max_pcx_side, 1}, std::pair{1, max_pcx_side}, std::pair{4096, full_rows}}) {
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
        work_folder folder;
        folder.dir().write("L.PCX", pcx_window(w, h));
        PCX_PICTURE pcx;
        EXPECT_EQ(load_pcx("L.PCX", &pcx), TRUE);
        EXPECT_EQ(pcx.header.width, w);
        EXPECT_EQ(pcx.header.height, h);
        // The buffer belongs to the caller after a successful load.
        heap_free(pcx.buffer);
    }
}

// Global because an exit hook takes no arguments.
std::string death_folder;
void remove_death_folder()
{
    // The overload with an error code does not throw when the removal fails, which matters while
    // the process is already ending.
    std::error_code ec;
    fs::remove_all(death_folder, ec);
}

// Runs in the child process of the death test and never returns: it ends in the fatal report of
// load_pcx or in one of the two _Exit calls, whose codes tell a failed setup (90) from a picture
// that was wrongly taken (7).
void load_pcx_in_child(const std::vector<uint8_t>& file)
{
    auto* dir = new temp_dir;  // bug runs no destructors: the exit hook removes it
    death_folder = dir->root();
    add_exit_hook(remove_death_folder);
    dir->write("L.PCX", file);
    if (chdir(dir->root().c_str()) != 0)
        std::_Exit(90);
    // The death test matches its text against stderr alone, so what the program prints on stdout
    // is sent there too.
    dup2(STDERR_FILENO, STDOUT_FILENO);
    PCX_PICTURE pcx;
    load_pcx("L.PCX", &pcx);
    std::_Exit(7);
}

TEST(LimitsDeath, PcxPicturesPastTheirLimitsAreRefused)
{
    // In this style the child starts the test program afresh and runs up to the death statement
    // again, instead of going on from a bare fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Rounding down does no harm here: one row more than the whole rows that fit is past the limit
    // in any case.
    const int full_rows = static_cast<int>(max_pcx_pixels / 4096);
    for (const auto& [w, h] : {std::pair{max_pcx_side + 1, 1}, std::pair{1, max_pcx_side + 1},
                               std::pair{4096, full_rows + 1}}) {
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
        const std::string detail = "L.PCX - (" + std::to_string(w) + " x " + std::to_string(h) + ")";
        EXPECT_EXIT(load_pcx_in_child(pcx_window(w, h)), ::testing::ExitedWithCode(fatal_exit_status),
                    ::testing::HasSubstr("BUG: PCX picture is too large!\n    " + detail + "\n\n\n"));
    }
}

}  // namespace
