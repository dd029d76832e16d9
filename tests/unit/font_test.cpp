/*
 * Checks how the 10-row text font is located, loaded and drawn. The lookup tests lay small marked
 * files in a temporary tree, load through load_font_from or load_font, and read the marker back
 * from the buffer to see which file was taken. They move the process's current folder, which the
 * whole test program shares, so each one returns to where it began. The remaining tests take the
 * font the build produced, first checking its bytes glyph by glyph, then drawing a label with it
 * and scanning the screen's pixels.
 */
#include <gtest/gtest.h>
#include <unistd.h>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <vector>
#include "display/font.h"
#include "display/xlib.h"
#include "support/kit_screen.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

// A working folder, a program folder (prog/bin) and its data folder
// (prog/share/fenview), all inside one temporary folder; the test runs in `work`.
class font_lookup : public ::testing::Test {
protected:
    temp_dir dir;
    // Taken when the fixture is constructed, before SetUp moves into the temporary tree, so
    // TearDown has a folder to go back to.
    std::string here = std::filesystem::current_path().string();
    // Built from dir, so it must stay declared after it: members are initialized in declaration
    // order.
    std::string program_dir = dir.path("prog/bin");

    void SetUp() override
    {
        std::filesystem::create_directories(dir.path("work"));
        std::filesystem::create_directories(program_dir);
        ASSERT_EQ(chdir(dir.path("work").c_str()), 0);
    }
    // The next test takes its own starting folder from the current one, so staying in work would
    // carry this test's tree over to it.
    void TearDown() override { ASSERT_EQ(chdir(here.c_str()), 0); }

    // A font file whose first byte says where it lay.
    void put(const std::string& name, uint8_t marker, size_t size = 10)
    {
        // The size must be at least 1, since the marker overwrites the first byte.
        std::vector<uint8_t> bytes(size, 0x55);
        bytes[0] = marker;
        dir.write(name, bytes);
    }
};

TEST_F(font_lookup, LooksInTheWorkingFolderThenBesideTheProgramThenItsShareFolder)
{
    struct where_case {
        const char* what;
        std::vector<std::pair<const char*, uint8_t>> files;
        bool folder_in_work;  // a folder named smalthin.fnt in the working folder
        int want_marker;      // -1: no font found
    };
    const where_case cases[] = {
        {"all three: the working folder wins",
         {{"work/smalthin.fnt", 1}, {"prog/bin/smalthin.fnt", 2}, {"prog/share/fenview/smalthin.fnt", 3}}, false, 1},
        {"the name in another case in the working folder", {{"work/SMALTHIN.FNT", 1}, {"prog/bin/smalthin.fnt", 2}}, false, 1},
        {"beside the program before the share folder",
         {{"prog/bin/smalthin.fnt", 2}, {"prog/share/fenview/smalthin.fnt", 3}}, false, 2},
        {"the share folder last", {{"prog/share/fenview/smalthin.fnt", 3}}, false, 3},
        {"a folder of that name is not a font file", {{"prog/bin/smalthin.fnt", 2}}, true, 2},
        {"nowhere", {}, false, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(chdir(dir.root().c_str()), 0);  // never stand in a folder being removed
        // Both trees are emptied for every case, as a file left from an earlier one would answer
        // for it: the first case's work/smalthin.fnt would win where the program folder's is
        // expected.
        std::filesystem::remove_all(dir.path("work"));
        std::filesystem::remove_all(dir.path("prog"));
        std::filesystem::create_directories(dir.path("work"));
        std::filesystem::create_directories(program_dir);
        ASSERT_EQ(chdir(dir.path("work").c_str()), 0);
        for (const auto& [name, marker] : c.files)
            put(name, marker);
        if (c.folder_in_work)
            std::filesystem::create_directories(dir.path("work/smalthin.fnt"));

        // The fill differs from every marker and from the 0x55 that put writes, so any stored byte
        // shows.
        std::vector<uint8_t> font(800, 0xAA);
        const font_load found = load_font_from(font.data(), program_dir.c_str());
        if (c.want_marker < 0) {
            EXPECT_EQ(found.found, FALSE);
            EXPECT_EQ(std::count(font.begin(), font.end(), 0xAA), 800) << "the buffer stays untouched";
            EXPECT_EQ(found.bytes, 0u);
            // The first place is expected as an absolute path with symbolic links resolved, as
            // current_path gives it, while the other two follow the spelling of program_dir.
            const std::string here_now = (std::filesystem::current_path() / "smalthin.fnt").string();
            EXPECT_EQ(found.places_tried, "'" + here_now + "', '" + dir.path("prog/bin/smalthin.fnt") + "', '" +
                                              dir.path("prog/share/fenview/smalthin.fnt") + "'")
                << "every place, in the order looked in";
        } else {
            EXPECT_EQ(found.found, TRUE);
            EXPECT_EQ(font[0], c.want_marker);
        }
    }
}

TEST_F(font_lookup, LoadFontReadsTheWorkingFolder)
{
    put("work/smalthin.fnt", 9);
    std::vector<uint8_t> font(800, 0);
    const font_load found = load_font(font.data());
    EXPECT_EQ(found.found, TRUE);
    EXPECT_EQ(found.bytes, 10u);
    EXPECT_EQ(found.places_tried, "");
    EXPECT_EQ(font[0], 9);
}

TEST_F(font_lookup, ReadsAtMost800BytesAndKeepsEveryByteValue)
{
    struct size_case { const char* what; size_t file_bytes; unsigned want_stored; };
    const size_case cases[] = {
        {"300 bytes fill the first 300", 300, 300},
        {"exactly 800", 800, 800},
        {"1000 bytes: up to the 800th", 1000, 800},
        {"an empty file still counts as opened", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes(c.file_bytes);
        // 0xFF is the value a reader mistakes for end of file if it keeps fgetc's result in a
        // signed char; index 256 adds a zero byte, which would stop a string read.
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = i % 3 == 0 ? 0xFF : static_cast<uint8_t>(i);  // rows of eight set pixels among them
        dir.write("work/smalthin.fnt", bytes);

        std::vector<uint8_t> font(800, 0xAA);  // exactly the driver's buffer size
        const font_load found = load_font_from(font.data(), nullptr);
        ASSERT_EQ(found.found, TRUE);
        EXPECT_EQ(found.bytes, c.want_stored);
        EXPECT_TRUE(std::equal(font.begin(), font.begin() + c.want_stored, bytes.begin()));
        // For the 300-byte file this covers bytes 300 to 799; for a full buffer the range is empty
        // and the check passes.
        EXPECT_TRUE(std::all_of(font.begin() + c.want_stored, font.end(), [](uint8_t b) { return b == 0xAA; }));
    }
}

// The font file the build drew from data/smalthin.txt.
std::vector<uint8_t> built_font()
{
    // A file that can't be opened gives an empty vector, which the callers' size assertion stops
    // before any header byte is read.
    std::ifstream in(built_font_path(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(BuiltFont, FitsTheBufferAndHoldsEveryPrintableCode)
{
    const std::vector<uint8_t> font = built_font();
    ASSERT_GE(font.size(), 4u);
    EXPECT_LE(font.size(), 800u);
    const unsigned first = font[0], rows = font[2], fixed_width = font[3];
    EXPECT_LE(first, 32u);
    EXPECT_GE(rows, 1u);
    EXPECT_LE(rows, 10u) << "text lines are 10 pixels apart";
    // With no fixed width, each glyph's rows are followed by one byte holding its own advance.
    const size_t glyph_bytes = rows + (fixed_width == 0 ? 1 : 0);

    std::set<std::vector<uint8_t>> shapes;
    for (unsigned code = 32; code <= 126; ++code) {
        SCOPED_TRACE(testing::Message() << "code " << code << " '" << static_cast<char>(code) << "'");
        // With first 32, 7 rows and no fixed width, 'A' (65) starts at 4 + 33 * 8 = 268 and its
        // advance is at 275.
        const size_t offset = 4 + ((code - first) & 0xFF) * glyph_bytes;
        // Must be fatal, because the iterators and the advance read below rely on the glyph lying
        // inside the file.
        ASSERT_LE(offset + glyph_bytes, font.size());
        const auto glyph = font.begin() + static_cast<std::ptrdiff_t>(offset);
        const std::vector<uint8_t> shape(glyph, glyph + rows);
        const unsigned advance = fixed_width ? fixed_width : font[offset + rows];
        // The rows are ORed together, so a bit is set if any row uses that column.
        uint8_t ink = 0;
        for (uint8_t row : shape)
            ink |= row;
        EXPECT_EQ(ink != 0, code != 32) << "only the space is blank";
        EXPECT_GE(advance, 2u);
        // An advance of 6 requires ink below 32, leaving bit 5 clear in every row.
        EXPECT_LT(ink, 1u << (advance - 1)) << "a blank column before the next glyph";
        // Only the rows are compared, so two glyphs that differ in advance alone still count as
        // the same.
        EXPECT_TRUE(shapes.insert(shape).second) << "drawn like another glyph";
    }
}

class built_font_on_screen : public kit_screen {};

TEST_F(built_font_on_screen, ALabelStaysWithinItsTextLine)
{
    std::vector<uint8_t> font = built_font();
    ASSERT_GE(font.size(), 4u);
    x_register_userfont(font.data(), static_cast<unsigned>(font.size()));
    x_set_font(2);
    // The trailing letters have descenders, which reach the lowest rows a glyph uses.
    x_printf(1, 220, VisiblePageOffs, 15, "%s", "SAMPLE.CIF #1 of 5 - 64 x 48 gjpqy");
    int lowest = -1, rightmost = -1;
    for (int y = 0; y < SCREEN_HEIGHT; ++y)
        for (int x = 0; x < SCREEN_WIDTH; ++x)
            if (pixel_at(x, y) == 15) {
                EXPECT_GE(y, 220);
                lowest = std::max(lowest, y);
                rightmost = std::max(rightmost, x);
            }
    EXPECT_LT(lowest, 230) << "the lower text line starts 10 rows down";
    // If nothing were drawn, lowest would stay -1 and pass the check above; this one would fail.
    EXPECT_GT(rightmost, 60) << "the text was drawn";
}

}  // namespace
