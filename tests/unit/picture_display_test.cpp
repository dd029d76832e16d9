/*
 * Pictures, frames and text are drawn on a test screen and then read back pixel by pixel, either
 * at chosen points or by counting a colour. The fixture sets up the screen for each test and
 * supplies the settings, with 7 as the drawing colour; loops over several cases clear the screen
 * themselves. Small palettes and fonts are built in memory, so the expected colours and glyph
 * positions can be worked out by hand. The colour search needs no screen, and the failing graphics
 * mode is tried in a child process.
 */
#include <gtest/gtest.h>
#include <unistd.h>
#include <cstring>
#include <filesystem>
#include <vector>
#include "display/font.h"
#include "display/picture_display.h"
#include "driver/with_flags.h"
#include "display/xlib.h"
#include "support/kit_screen.h"
#include "support/temp_dir.h"
#include "pictures/limits.h"
#include "util/genutil.h"

namespace {

struct rgb { uint8_t r, g, b; };

// A palette buffer of 800 bytes with the given entries set, the rest black.
std::vector<uint8_t> palette_with(std::initializer_list<std::pair<int, rgb>> entries)
{
    // Entry n occupies bytes 3n to 3n + 2, so entry 255 ends at byte 767. The index is not
    // checked: 265 is the highest that fits in 800 bytes.
    std::vector<uint8_t> pal(800, 0);
    for (const auto& [index, colour] : entries) {
        const auto at = static_cast<size_t>(index) * 3;
        pal[at] = colour.r;
        pal[at + 1] = colour.g;
        pal[at + 2] = colour.b;
    }
    return pal;
}

TEST(FindColor, PicksTheBrightestEntry)
{
    struct colour_case {
        const char* what;
        std::vector<uint8_t> pal;
        int want;
    };
    // The average is a whole-number division and must be above 0 to count: (1, 1, 0) gives 2 / 3 =
    // 0 and leaves the default 255. (60, 30, 30) and (40, 40, 40) both give 40, so the lower index
    // wins. A byte of 200 read as signed is -56, which loses to an average of 2.
    const colour_case cases[] = {
        {"all black gives 255", palette_with({}), 255},
        {"only entry 255 bright: 255 by default, never examined", palette_with({{255, {63, 63, 63}}}), 255},
        {"an average of 0 is never chosen", palette_with({{3, {1, 1, 0}}}), 255},
        {"an average of 1 is", palette_with({{3, {1, 1, 1}}}), 3},
        {"a tie goes to the lower index", palette_with({{9, {40, 40, 40}}, {4, {60, 30, 30}}}), 4},
        {"(63, 63, 63) beats (63, 63, 62)", palette_with({{5, {63, 63, 62}}, {6, {63, 63, 63}}}), 6},
        {"(63, 63, 62) averages 62, beating 61", palette_with({{5, {63, 63, 62}}, {6, {61, 61, 61}}}), 5},
        {"bytes above 127 count as negative", palette_with({{1, {200, 200, 200}}, {2, {2, 2, 2}}}), 2},
        {"entry 254 is examined", palette_with({{254, {10, 10, 10}}}), 254},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(find_color(c.pal.data()), c.want);
    }
}

// The kit in graphics mode, drawn on with a run's settings in colour 7.
class display_screen : public kit_screen {
protected:
    // The base class has to bring up the screen before a test draws. GoogleTest builds a new
    // fixture for each test, so changed settings do not carry over.
    void SetUp() override
    {
        kit_screen::SetUp();
        flags.c = 7;
    }

    // texty keeps its default here, and the text tests expect that to be row 220.
    run_settings flags;
};

TEST_F(display_screen, FramedPictureSitsInsideAOnePixelFrame)
{
    const std::vector<uint8_t> pic = {0, 5};  // exactly the picture, nothing spare
    framed_picture(flags, 2, 1, pic.data());
    // A 2 x 1 picture gets a 4 x 3 frame with its own pixels starting at (1, 1). The extra column
    // and row of 0 show that nothing is drawn outside.
    const uint8_t want[4][5] = {
        {7, 7, 7, 7, 0},
        {7, 0, 5, 7, 0},
        {7, 7, 7, 7, 0},
        {0, 0, 0, 0, 0},
    };
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(pixel_at(x, y), want[y][x]) << "at " << x << ", " << y;
    // The frame is the 4 x 3 block less the 2 pixels inside it.
    EXPECT_EQ(count_pixels(7), 10);
}

TEST_F(display_screen, AnEmptyPictureLeavesOnlyTheFrame)
{
    // The frame measures w + 2 by h + 2. With one side 0 there is no inside, so the whole block is
    // frame: width 0 and height 3 give 2 x 5 = 10 pixels.
    struct empty_case { const char* what; uint16_t w, h; int want_frame_pixels; };
    const empty_case cases[] = {
        {"width 0: 2 wide", 0, 3, 2 * 5},
        {"height 0: 2 high", 4, 0, 6 * 2},
        {"both 0", 0, 0, 4},
    };
    // The one byte has a colour of its own, so drawing it by mistake would show in the count of 5.
    const uint8_t none[1] = {5};
    for (const auto& e : cases) {
        SCOPED_TRACE(e.what);
        // Without this the frames of earlier cases would add to the count.
        clear_graphics_screen();
        framed_picture(flags, e.w, e.h, none);
        EXPECT_EQ(count_pixels(7), e.want_frame_pixels);
        EXPECT_EQ(count_pixels(5), 0);
    }
}

// A picture whose every pixel tells where it came from; its vector holds exactly
// width x height bytes, so a read past them is a sanitizer report.
std::vector<uint8_t> numbered_picture(int w, int h)
{
    // Values run from 1 to 251, so a 0 on the screen can only be background. Neighbours differ by
    // 7 across and 13 down, which exposes a shifted row or column.
    std::vector<uint8_t> pic(static_cast<size_t>(w * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            pic[static_cast<size_t>(y * w + x)] = static_cast<uint8_t>((x * 7 + y * 13) % 251 + 1);
    return pic;
}

TEST_F(display_screen, PicturesAreClippedToTheScreen)
{
    struct clip_case { const char* what; int x, y, w, h; };
    // At (-5, -3) a 20 x 10 picture shows 15 x 7 pixels, starting from its own (5, 3). At (350,
    // 235) only the first 10 columns and 5 rows of 20 x 20 fit.
    const clip_case cases[] = {
        {"larger than the screen", 1, 1, 400, 250},
        {"off the top left", -5, -3, 20, 10},
        {"off the bottom right", 350, 235, 20, 20},
        {"wholly off the screen", 360, 0, 5, 5},
        {"a whole screen", 0, 0, 360, 240},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        clear_graphics_screen();
        const std::vector<uint8_t> pic = numbered_picture(k.w, k.h);
        put_fenpic(k.x, k.y, static_cast<uint16_t>(k.w), static_cast<uint16_t>(k.h), pic.data());
        // Mismatches are summed so that a bad case gives one failure and not up to 86400.
        int mismatches = 0;
        for (int y = 0; y < SCREEN_HEIGHT; ++y)
            for (int x = 0; x < SCREEN_WIDTH; ++x) {
                // Each screen position is mapped back into the picture: with the corner at (-5,
                // -3), screen (0, 0) is px 5, py 3, which is element 3 x 20 + 5 = 65.
                const int px = x - k.x, py = y - k.y;
                const bool inside = px >= 0 && px < k.w && py >= 0 && py < k.h;
                const uint8_t want = inside ? pic[static_cast<size_t>(py * k.w + px)] : 0;
                mismatches += pixel_at(x, y) != want;
            }
        EXPECT_EQ(mismatches, 0);
    }
}

TEST_F(display_screen, NothingIsTransparent)
{
    x_rect_fill(0, 0, 360, 240, VisiblePageOffs, 9);
    const std::vector<uint8_t> pic = {0, 0, 0, 0};
    put_fenpic(10, 10, 2, 2, pic.data());
    // The background is 9 throughout, so the four zeros can only come from the picture.
    EXPECT_EQ(count_pixels(0), 4);
}

TEST_F(display_screen, ClearingTheScreenLeavesColour0)
{
    x_rect_fill(0, 0, 360, 240, VisiblePageOffs, 9);
    clear_graphics_screen();
    EXPECT_EQ(count_pixels(0), 360 * 240);
}

// A font whose glyph for '!' is a 2 x 2 block and whose other glyphs are empty,
// proportional, in an 800-byte buffer like the driver's.
std::vector<uint8_t> block_font()
{
    // After 4 header bytes each glyph takes 3 bytes, two rows of bits and an advance. The first
    // character is 32, so '!' is glyph 1 and starts at byte 7.
    std::vector<uint8_t> font(800, 0);
    font[0] = 32;
    font[2] = 2;
    for (int k = 0; k < 95; ++k)
        font[static_cast<size_t>(4 + k * 3 + 2)] = 3;  // advance 3
    font[4 + 1 * 3] = 0x03;
    font[4 + 1 * 3 + 1] = 0x03;
    return font;
}

TEST_F(display_screen, GraphicsSetupLoadsPaletteAndFont)
{
    const std::vector<uint8_t> font = block_font();
    const std::vector<uint8_t> pal = palette_with({{7, {63, 40, 0}}, {200, {1, 2, 3}}});
    // The screen is filled first so that the count of 0 proves the setup cleared it.
    x_rect_fill(0, 0, 360, 240, VisiblePageOffs, 9);
    graphics_setup(flags, font.data(), font_buffer_bytes, pal.data());
    EXPECT_EQ(count_pixels(0), 360 * 240);
    EXPECT_EQ(std::memcmp(x_screen_palette(), pal.data(), 768), 0);

    text_line(flags, flags.texty, "!!");
    // Two glyphs of 4 pixels each. The first covers columns 1 and 2, and the advance of 3 puts the
    // second at columns 4 and 5.
    EXPECT_EQ(count_pixels(7), 8);
    EXPECT_EQ(pixel_at(1, 220), 7);
    EXPECT_EQ(pixel_at(5, 221), 7);
    EXPECT_EQ(pixel_at(0, 220), 0);
}

TEST_F(display_screen, TextLinesAreDrawnOverThePicture)
{
    const std::vector<uint8_t> font = block_font();
    const std::vector<uint8_t> pal = palette_with({});
    graphics_setup(flags, font.data(), font_buffer_bytes, pal.data());
    // With the frame at row 0, the picture covers rows 1 to 230, so text at row 220 falls inside
    // it. The text has to be drawn second or the picture would cover it.
    const std::vector<uint8_t> pic(100 * 230, 5);
    framed_picture(flags, 100, 230, pic.data());
    text_line(flags, flags.texty, "!");
    EXPECT_EQ(pixel_at(1, 220), 7);
    EXPECT_EQ(pixel_at(2, 221), 7);
    // Column 3 belongs to the glyph's advance but has no bit set, so the picture shows through.
    EXPECT_EQ(pixel_at(3, 220), 5);
}

TEST_F(display_screen, GlyphsComeOnlyFromWhatTheFontFileFilled)
{
    temp_dir dir;
    // Header and the glyph for ' ' only: '!' lies past the 7 bytes of the file.
    dir.write("smalthin.fnt", {32, 0, 2, 0, 0, 0, 3});
    // chdir affects the whole process, so the old folder is restored before the load result is
    // asserted, as a failed ASSERT leaves the test at once.
    const std::string here = std::filesystem::current_path().string();
    ASSERT_EQ(chdir(dir.root().c_str()), 0);
    std::vector<uint8_t> font(800, 0xFF);  // what lies behind the file's bytes
    const font_load loaded = load_font_from(font.data(), nullptr);
    ASSERT_EQ(chdir(here.c_str()), 0);
    ASSERT_EQ(loaded.found, TRUE);

    // The loaded length is passed, not the buffer size. The glyph for '!' starts at byte 7, just
    // past the end, and its 0xFF filler would show up as pixels of colour 7.
    graphics_setup(flags, font.data(), loaded.bytes, palette_with({}).data());
    text_line(flags, flags.texty, " ! ");
    EXPECT_EQ(count_pixels(7), 0);
}

TEST(GraphicsSetup, AModeThatCannotBeSetEndsTheRun)
{
    // In this style the child starts the test program afresh and runs this test up to EXPECT_EXIT.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    scoped_env screen("FENVIEW_SCREEN", "none");
    const std::vector<uint8_t> font(800, 0), pal(800, 0);
    // In the pattern, the space and star after the line break match any number of spaces before
    // Mode, not a literal star.
    EXPECT_EXIT(
        {
            dup2(STDERR_FILENO, STDOUT_FILENO);  // the report goes to the console
            run_settings flags;
            flags.modex = 14;
            graphics_setup(flags, font.data(), font_buffer_bytes, pal.data());
        },
        ::testing::ExitedWithCode(fatal_exit_status), "BUG: Could not initialize graphics mode!\n *Mode = 14");
}

}  // namespace
