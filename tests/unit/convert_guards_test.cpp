/*
 * Checks when picture_file_goes_on reports more data after a given number of pictures. Each case
 * builds a file's bytes in memory, writes them to a temporary folder and probes them by path, with
 * the global is_cif set beforehand because the call takes no format argument.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "driver/convert.h"
#include "support/temp_dir.h"
#include "util/flags.h"

namespace {

void record(byte_builder& b, unsigned w, unsigned h)
{
    b.u16(0).u16(0).u16(w).u16(h).u16(0).u16(w * h).fill(size_t{w} * h, 7);
}

// Every pixel a run of one: 0xA2 v. The size field says nothing useful.
void compressed(byte_builder& b, unsigned w, unsigned h)
{
    // A 3 x 2 picture takes 12 header bytes, 64 filler bytes and 12 code bytes, 88 in all, while
    // its size field holds 7.
    b.u16(0).u16(0).u16(w).u16(h).u16(0).u16(w * h + 1).fill(64, 0xA5);
    for (unsigned i = 0; i < w * h; ++i)
        b.u8(0xA2).u8(0xC8);
}

struct goes_on_case {
    const char* what;
    const char* name;
    std::vector<uint8_t> bytes;
    bool want;
};

// With `cif` set, odd indexes are compressed, so record 99 is too, and whatever is appended starts
// right behind its codes.
std::vector<uint8_t> hundred(bool cif, size_t trailing, bool extra_record)
{
    byte_builder b;
    for (int i = 0; i < 100; ++i) {
        if (cif && i % 2)
            compressed(b, 3, 2);
        else
            record(b, 3, 2);
    }
    b.fill(trailing, 0);
    if (extra_record)
        record(b, 1, 1);
    return b.bytes;
}

}  // namespace

TEST(ConvertGuards, PictureFileGoesOnAfter100Pictures)
{
    const goes_on_case cases[] = {
        {"exactly 100 records", "A.CIF", hundred(true, 0, false), false},
        {"10 bytes after them are ignored by the reader", "A.CIF", hundred(true, 10, false), false},
        {"11 bytes after them would have been read", "A.CIF", hundred(true, 11, false), true},
        {"a 101st record", "A.CIF", hundred(true, 0, true), true},
        {"uncompressed records of an IMG file", "A.IMG", hundred(false, 0, true), true},
        {"an IMG file of exactly 100 records", "A.IMG", hundred(false, 0, false), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir dir;
        dir.write(c.name, c.bytes);
        is_cif = as_boolean(std::string(c.name).find(".CIF") != std::string::npos);
        EXPECT_EQ(picture_file_goes_on(dir.path(c.name).c_str(), 100), as_boolean(c.want));
    }
    // The flag outlives the test, so it is put back for later ones; EXPECT_EQ does not return on
    // failure, so this line is still reached.
    is_cif = FALSE;
}

TEST(ConvertGuards, FullScreenFormsHoldOnePicture)
{
    temp_dir dir;
    dir.write("S.IMG", std::vector<uint8_t>(64768, 1));
    dir.write("F.IMG", std::vector<uint8_t>(64000, 1));
    EXPECT_EQ(picture_file_goes_on(dir.path("S.IMG").c_str(), 1), FALSE);
    EXPECT_EQ(picture_file_goes_on(dir.path("F.IMG").c_str(), 1), FALSE);
    // A file that cannot be found gives FALSE, the same answer as one with nothing more to read.
    EXPECT_EQ(picture_file_goes_on(dir.path("MISSING.IMG").c_str(), 100), FALSE);
}
