/*
 * Checks how palette files of different sizes fill a prepared buffer, through load_fenpal, which
 * opens a named file, and through decode_fenpal, which works on bytes in memory. Expected buffers
 * are built from the same byte pattern as the files, so a wrong offset or length shows as a
 * mismatch. load_fenpal also depends on pal_loaded in run_settings: once that is set, a later call
 * leaves the buffer alone.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <span>
#include <string>
#include <vector>
#include "driver/with_flags.h"
#include "pictures/palette.h"
#include "pictures_test_util.h"
#include "util/genutil.h"

namespace {

using namespace pictures_test;

constexpr uint8_t untouched = 0x77;

// Byte i is (i * 7 + 1) mod 256: 1, 8, 15 and so on. A shorter result is the beginning of a longer
// one, so counting(768) is also the expected start of a 777- or 800-byte file. Starting 8 bytes
// late would give 57 in place of 1.
std::vector<uint8_t> counting(size_t count)
{
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + 1);
    return bytes;
}

struct palette_case {
    const char* what;
    std::vector<uint8_t> file;
    std::vector<uint8_t> want;  // the whole 800-byte buffer afterwards
};

// start must be no longer than pal_buffer_bytes, since the copy does not check. The bytes behind
// it stay untouched, so {} describes a buffer nothing was written to.
std::vector<uint8_t> buffer_with(const std::vector<uint8_t>& start)
{
    std::vector<uint8_t> buf(pal_buffer_bytes, untouched);
    std::copy(start.begin(), start.end(), buf.begin());
    return buf;
}

TEST(Palette, FileSizesAndWhatTheyFill)
{
    const auto bytes_800 = counting(800);
    const auto bytes_776 = counting(776);
    const palette_case cases[] = {
        {"768 bytes fill the whole palette", counting(768), buffer_with(counting(768))},
        {"776 bytes: an 8-byte header, then the palette", bytes_776,
         buffer_with(std::vector<uint8_t>(bytes_776.begin() + 8, bytes_776.end()))},
        {"777 bytes are read from the first byte", counting(777), buffer_with(counting(768))},
        {"800 bytes: the first 768", bytes_800, buffer_with(counting(768))},
        {"100 bytes fill bytes 0 to 99 and leave the rest", counting(100), buffer_with(counting(100))},
        {"255 is stored like any other byte", {255, 255, 0, 255}, buffer_with({255, 255, 0, 255})},
        {"an empty file fills nothing", {}, buffer_with({})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // New settings for each case: pal_loaded left TRUE by the case before would make
        // load_fenpal do nothing.
        run_settings flags;
        temp_dir dir;
        dir.write("MAP.PAL", c.file);
        std::vector<uint8_t> pal(pal_buffer_bytes, untouched);
        load_fenpal(flags, dir.path("MAP.PAL").c_str(), pal.data());
        EXPECT_EQ(pal, c.want);
        EXPECT_EQ(flags.pal_loaded, TRUE);
    }
}

// The one reader both programs use: what it fills and what it says of the file.
TEST(Palette, TheReaderSaysWhatTheBytesWere)
{
    struct reader_case {
        const char* what;
        size_t bytes;
        size_t from;  // first file byte taken
        size_t filled;
        bool header;
        std::string message;  // empty: nothing wrong
    };
    const reader_case cases[] = {
        {"768 bytes", 768, 0, 768, false, ""},
        {"776 bytes: a header", 776, 8, 768, true, ""},
        {"775 bytes: no header, the first 768", 775, 0, 768, false, ""},
        {"777 bytes: no header, the first 768", 777, 0, 768, false, ""},
        {"a long file: the first 768", 5000, 0, 768, false, ""},
        {"short", 767, 0, 767, false, "holds 767 bytes, not 768"},
        {"empty", 0, 0, 0, false, "holds 0 bytes, not 768"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> file = counting(c.bytes);
        std::vector<uint8_t> pal(pal_bytes, untouched);
        const palette_file_result r = decode_fenpal(file, std::span<uint8_t, pal_bytes>(pal.data(), pal_bytes));
        EXPECT_EQ(r.file_bytes, c.bytes);
        EXPECT_EQ(r.filled, c.filled);
        EXPECT_EQ(r.header_skipped, c.header);
        EXPECT_EQ(r.fault == palette_file_fault::short_file, c.filled < pal_bytes);
        EXPECT_EQ(palette_file_message(r), c.message);
        std::vector<uint8_t> want(pal_bytes, untouched);
        // from + filled stays inside the file, as in 8 + 768 = 776, so the copy does not read past
        // its end.
        std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(c.from), c.filled, want.begin());
        EXPECT_EQ(pal, want);
    }
}

TEST(Palette, ALoadedPaletteStaysAndTheFileIsNotLookedFor)
{
    run_settings flags;
    temp_dir dir;
    std::vector<uint8_t> pal(pal_buffer_bytes, untouched);
    flags.pal_loaded = TRUE;  // as after a 64768-byte picture file
    // The file does not exist and opening it would end the run, so coming back at all shows that
    // pal_loaded is checked first.
    load_fenpal(flags, dir.path("MISSING.PAL").c_str(), pal.data());
    EXPECT_EQ(pal, buffer_with({}));

    // A second call in the same run does nothing either.
    flags.pal_loaded = FALSE;
    // Written in lower case and asked for in upper case: the name is found without regard to case.
    dir.write("map.pal", counting(768));
    load_fenpal(flags, dir.path("MAP.PAL").c_str(), pal.data());
    // Different contents, so a second load would show in pal.
    dir.write("map.pal", filled(768, 1));
    load_fenpal(flags, dir.path("MAP.PAL").c_str(), pal.data());
    EXPECT_EQ(pal, buffer_with(counting(768)));
}

using PaletteDeathTest = ::testing::Test;

TEST_F(PaletteDeathTest, AMissingPaletteEndsTheRun)
{
    temp_dir dir;
    const std::string name = dir.path("NONE.PAL");
    // The block runs in a child process and the pattern is matched against its stderr, so the
    // message has to go there.
    EXPECT_EXIT(
        {
            report_on_stderr();
            run_settings flags;
            uint8_t pal[pal_buffer_bytes] = {};
            load_fenpal(flags, name.c_str(), pal);
        },
        ::testing::ExitedWithCode(fatal_exit_status), "BUG: Could not open file!\n    rb - '.*NONE\\.PAL'");
}

}  // namespace
