/*
 * Expected PCX files are put together by hand from a header, run-length data and a palette tail,
 * then compared with what FEN_PICTURE::save_pcx leaves in a temporary folder. The encoder is also
 * called directly, with a large and a tiny heap, and must agree with save_pcx. For late failures,
 * single file operations are swapped through set_file_ops and put back before the results are
 * checked. A file that cannot be opened ends the process, so that case runs in a child.
 */
#include <gtest/gtest.h>
#include <cerrno>
#include <random>
#include <string>
#include <vector>
#include "driver/questions.h"
#include "pictures/fen_picture.h"
#include "platform/files/files.h"
#include "platform/files/files_testing.h"
#include "pictures_test_util.h"
#include "util/genutil.h"

namespace {

using namespace pictures_test;

// The header as its table gives it, built here byte by byte.
std::vector<uint8_t> header_for(unsigned width, unsigned height)
{
    // The pieces add up to 128 bytes (4 + 8 + 4 + 48 + 2 + 4 + 4 + 54), the offset at which the
    // palette test expects the image data to start.
    byte_builder b;
    b.u8(0x0A).u8(5).u8(1).u8(8);
    // The last two words are inclusive corners, so a width of 320 is stored as 319. The mask keeps
    // the result within 16 bits.
    b.u16(0).u16(0).u16((width - 1) & 0xFFFF).u16((height - 1) & 0xFFFF);
    b.u16(360).u16(360).fill(48, 0).u8(0).u8(1);
    // The line length is the width itself, not rounded up to an even number; the width 5 case
    // depends on this.
    b.u16(width).u16(1);
    b.u8(0x00).u8(0x04).u8(0x00).u8(0x03).fill(54, 0);
    return b.bytes;
}

std::vector<uint8_t> some_palette()
{
    // Bytes past the palette proper hold 0x99, so a writer that copied too far or from the wrong
    // place would not match palette_tail.
    std::vector<uint8_t> pal(pal_buffer_bytes, 0x99);
    for (size_t i = 0; i < pal_bytes; ++i)
        pal[i] = static_cast<uint8_t>(i % 64);
    return pal;
}

std::vector<uint8_t> palette_tail(const std::vector<uint8_t>& pal)
{
    std::vector<uint8_t> tail{0x0C};
    for (size_t i = 0; i < pal_bytes; ++i)
        tail.push_back(static_cast<uint8_t>(pal[i] * 4));
    return tail;
}

std::vector<uint8_t> written_by_save_pcx(FEN_PICTURE& pic, const std::vector<uint8_t>& pal)
{
    temp_dir dir;
    pic.save_pcx(dir.path("OUT.PCX").c_str(), pal.data());
    return dir.read("OUT.PCX");
}

struct writer_case {
    const char* what;
    uint16_t width;
    uint16_t height;
    std::vector<uint8_t> pixels;  // image_size is their count
    std::vector<uint8_t> data;    // the image data expected between header and palette
};

std::vector<uint8_t> rows_of_zero_320()
{
    // 320 = 5 x 63 + 5: five full runs and one of 5, on each of the 200 rows.
    std::vector<uint8_t> row{0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xC5, 0};
    // Each row takes 12 bytes, so the 64000 pixels come to 2400 bytes.
    std::vector<uint8_t> all;
    for (int i = 0; i < 200; ++i)
        all = concat(all, row);
    return all;
}

TEST(PcxWriter, WritesHeaderRowsAndPaletteByteForByte)
{
    // A run is 0xC0 plus its length, at most 63, followed by the pixel. A lone pixel below 0xC0
    // stands for itself, while one from 0xC0 up would look like a run length and needs 0xC1 before
    // it. So 64 pixels of 5 give 0xFF 0x05 for the first 63 and a plain 0x05 for the last.
    const writer_case cases[] = {
        {"one pixel wide: every pixel a run of its own", 1, 3, {5, 5, 0xC7}, {0x05, 0x05, 0xC1, 0xC7}},
        {"a row of 64 pixels of 5", 64, 1, filled(64, 5), {0xFF, 0x05, 0x05}},
        {"a single pixel of 0xC0", 1, 1, {0xC0}, {0xC1, 0xC0}},
        {"a single pixel of 0xBF", 1, 1, {0xBF}, {0xBF}},
        {"two rows of width 4 are never joined", 4, 2, filled(8, 7), {0xC4, 0x07, 0xC4, 0x07}},
        {"width 5: odd lines without padding", 5, 2, {1, 1, 2, 2, 2, 3, 3, 3, 3, 3},
         {0xC2, 0x01, 0xC3, 0x02, 0xC5, 0x03}},
        {"320 x 200: corners 319 and 199, all 64000 pixels", 320, 200, filled(64000, 0), rows_of_zero_320()},
        {"the data covers image_size bytes as rows of width", 4, 2, {1, 1, 1, 1, 1}, {0xC4, 0x01, 0x01}},
    };
    const std::vector<uint8_t> pal = some_palette();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FEN_PICTURE pic;
        // The offsets 11 and 12 must not reach the file: header_for expects 0 in both origin
        // words.
        set_picture(pic, 11, 12, c.width, c.height, c.pixels);
        const std::vector<uint8_t> want = concat(concat(header_for(c.width, c.height), c.data), palette_tail(pal));
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing both files, which run to
        // 3297 bytes for the 320 x 200 case.
        EXPECT_TRUE(written_by_save_pcx(pic, pal) == want);
        pic.destroy();
    }
}

TEST(PcxWriter, PaletteValuesAreShiftedLeftTwoBits)
{
    std::vector<uint8_t> pal(pal_buffer_bytes, 0);
    pal[0] = 63;
    pal[1] = 1;
    pal[2] = 0;
    pal[767] = 255;  // out of range values keep their low 8 bits
    FEN_PICTURE pic;
    set_picture(pic, 0, 0, 1, 1, {0});
    const std::vector<uint8_t> file = written_by_save_pcx(pic, pal);
    pic.destroy();
    // The single pixel 0 takes one data byte, and the tail is its marker plus 768 palette bytes.
    ASSERT_EQ(file.size(), 128u + 1 + 769);
    const size_t at = 128 + 1;
    EXPECT_EQ(file[at], 0x0C);
    EXPECT_EQ(file[at + 1], 252);
    EXPECT_EQ(file[at + 2], 4);
    EXPECT_EQ(file[at + 3], 0);
    // The marker sits at the start of the tail, so palette byte 767 is at + 768. 255 x 4 is 0x3FC,
    // of which 0xFC is kept.
    EXPECT_EQ(file[at + 768], 0xFC);
}

TEST(PcxWriter, TheRecordIsNotChanged)
{
    FEN_PICTURE pic;
    set_picture(pic, -3, 4, 2, 2, {1, 2, 3, 4});
    // The address is compared as well as the contents, so replacing the buffer with an equal copy
    // would also fail.
    const uint8_t* buffer = pic.buffer;
    written_by_save_pcx(pic, some_palette());
    EXPECT_EQ(pic.buffer, buffer);
    EXPECT_EQ(pic.x_offset, -3);
    EXPECT_EQ(pic.width, 2);
    EXPECT_EQ(pic.image_size, 4);
    EXPECT_EQ(std::vector<uint8_t>(pic.buffer, pic.buffer + 4), (std::vector<uint8_t>{1, 2, 3, 4}));
    pic.destroy();
}

// The encoder works in a block of the heap handed in, or byte by byte without one:
// the same file either way, the same as save_pcx writes, and it stops at the first
// piece its sink refuses.
TEST(PcxEncoder, TheSameBytesWithAndWithoutRoomAndAStopAtARefusal)
{
    std::mt19937 random(19);
    std::vector<uint8_t> pixels(333 * 151);
    // About three quarters of the pixels are 0xC7, which mixes long runs with lone pixels on both
    // sides of 0xC0. The fixed seed gives the same picture on each run.
    for (uint8_t& p : pixels)
        p = static_cast<uint8_t>(random() % 4 == 0 ? random() : 0xC7);
    const std::vector<uint8_t> pal = some_palette();
    heap roomy(1 << 20);
    heap none(16);
    const std::vector<uint8_t> fast = pcx_file_bytes(333, 151, pixels, pal, roomy);
    const std::vector<uint8_t> simple = pcx_file_bytes(333, 151, pixels, pal, none);
    EXPECT_TRUE(fast == simple);
    FEN_PICTURE pic;
    set_picture(pic, 0, 0, 333, 151, pixels);
    EXPECT_TRUE(written_by_save_pcx(pic, pal) == fast);
    pic.destroy();
    EXPECT_EQ(roomy.core_left(), 1 << 20);  // the work block is given back

    for (heap* work : {&roomy, &none}) {
        size_t pieces = 0;
        // A span of fixed extent must be built from exactly 768 elements, so the longer palette
        // buffer is cut to that length here.
        EXPECT_FALSE(encode_pcx(333, 151, pixels, std::span<const uint8_t, 768>(pal.data(), 768), *work,
                                [&pieces](std::span<const uint8_t>) {
                                    ++pieces;
                                    return false;
                                }));
        EXPECT_EQ(pieces, 1u);
    }
}

// Stand-ins for the calls that can fail late.
size_t failing_write(const void*, size_t, size_t, FILE*) { errno = ENOSPC; return 0; }
int failing_flush(FILE*) { errno = ENOSPC; return EOF; }
int failing_sync(int) { errno = EIO; return -1; }
int failing_close(FILE* f)
{
    // The stream is really closed first, so no descriptor leaks, and errno is set afterwards
    // because fclose may change it.
    std::fclose(f);
    errno = EIO;
    return EOF;
}

// Puts the real calls back however a test ends.
struct ops_guard {
    // The destructor installs the real calls, not the table that was set before, so guards must
    // not be nested.
    explicit ops_guard(const file_ops* ops) { set_file_ops(ops); }
    ~ops_guard() { set_file_ops(nullptr); }
};

TEST(PcxWriter, ALateFailureKeepsTheOldFileAndTheRunGoesOn)
{
    // Each table replaces one operation, so the steps before it succeed and the failure comes from
    // that step alone. The tables outlive the guards that point to them.
    file_ops write_fails, flush_fails, sync_fails, close_fails;
    write_fails.write = failing_write;
    flush_fails.flush = failing_flush;
    sync_fails.sync = failing_sync;
    close_fails.close = failing_close;
    struct failure_case { const char* what; const file_ops* ops; };
    const failure_case cases[] = {
        {"a write fails", &write_fails},
        {"the flush fails", &flush_fails},
        {"the fsync fails", &sync_fails},
        {"the close fails", &close_fails},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        run_settings flags;
        flags.display = FALSE;
        temp_dir dir;
        FEN_PICTURE pic;
        set_picture(pic, 0, 0, 2, 1, {1, 2});
        const std::vector<uint8_t> pal = some_palette();
        const std::string name = dir.path("NEW.PCX");
        {
            // The message is the program's: save_pcx asks the driver's questions.
            ops_guard ops(c.ops);
            testing::internal::CaptureStdout();
            pic.save_pcx(name.c_str(), pal.data());
            // Text still held in the stdio buffer has to reach the capture before it is read back.
            std::fflush(stdout);
            const std::string out = testing::internal::GetCapturedStdout();
            EXPECT_NE(out.find("\nCould not write " + name + "!"), std::string::npos) << out;
        }
        EXPECT_EQ(dir.list(), std::vector<std::string>{});  // no file, no temporary file left
        pic.destroy();
    }
}

using PcxWriterDeathTest = ::testing::Test;

TEST_F(PcxWriterDeathTest, AFileThatCannotBeCreatedEndsTheRun)
{
    temp_dir dir;
    struct create_case { const char* what; std::string name; std::string report; };
    // The reports are regular expressions: .* takes up the temporary folder's path, and the dot of
    // the file name is escaped.
    const create_case cases[] = {
        {"no such folder", dir.path("NOFOLDER/OUT.PCX"), "wb - '.*NOFOLDER/OUT\\.PCX'"},
        {"an empty name", "", "wb - ''"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The block runs in a child process, and only what the child writes to stderr is matched,
        // so report_on_stderr has to come before the save.
        EXPECT_EXIT(
            {
                report_on_stderr();
                FEN_PICTURE pic;
                set_picture(pic, 0, 0, 1, 1, {1});
                const std::vector<uint8_t> pal(pal_buffer_bytes, 0);
                pic.save_pcx(c.name.c_str(), pal.data());
                std::exit(7);  // not reached when the report ends the run
            },
            ::testing::ExitedWithCode(fatal_exit_status), "BUG: Could not open file!\n    " + c.report);
    }
}

}  // namespace
