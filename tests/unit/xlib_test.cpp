/*
 * Checks the drawing kit by calling it and reading the result back from its pixels, palette and
 * record of printed words. The XlibMode tests set the environment and the mode themselves; the
 * kit_screen tests start with the graphics screen already open. The pixels, the selected font and
 * the kept words outlast a single call, so table-driven tests reset what they depend on before a
 * row draws. Text tests build a small font in memory, register and select it, print, and compare
 * the lit pixels. The last tests look at the words kept beside the pixels, which fills, prints and
 * mode changes can remove.
 */
#include <gtest/gtest.h>
#include <climits>
#include <cstring>
#include <string>
#include <vector>
#include "display/xlib.h"
#include "platform/process/exit_hooks.h"
#include "platform/screens/screen.h"
#include "platform/screens/screen_text.h"
#include "support/kit_screen.h"

namespace {

// The defaulted comparison is what lets whole vectors of points be compared with EXPECT_EQ.
struct point {
    int x, y;
    bool operator==(const point&) const = default;
};

// Every pixel of the given colour, in reading order.
std::vector<point> pixels_of(uint8_t colour)
{
    std::vector<point> found;
    // Rows are the outer loop, so the first point found is the topmost, then leftmost. The
    // rectangle test relies on this when it takes front() and back() as opposite corners.
    for (int y = 0; y < SCREEN_HEIGHT; ++y)
        for (int x = 0; x < SCREEN_WIDTH; ++x)
            if (pixel_at(x, y) == colour)
                found.push_back({x, y});
    return found;
}

// A font as the kit reads it: the 4-byte header, then the glyph bytes as given.
std::vector<uint8_t> font_bytes(unsigned first, unsigned height, unsigned width,
                                const std::vector<uint8_t>& glyphs)
{
    // Header order is first code, 0, height, width. A width of 0 makes the font proportional: a
    // glyph is then its row bytes followed by one advance byte, so height 1 takes two bytes a
    // glyph, against one byte in a fixed-width font.
    std::vector<uint8_t> f = {static_cast<uint8_t>(first), 0, static_cast<uint8_t>(height),
                              static_cast<uint8_t>(width)};
    for (uint8_t b : glyphs)
        f.push_back(b);
    return f;
}

// Registers `font` with exactly its own size, so any read past it is a sanitizer report.
void use_font(const std::vector<uint8_t>& font)
{
    x_register_userfont(font.data(), static_cast<unsigned>(font.size()));
    // Registering does not select. Without this call the prints that follow would draw nothing, as
    // TextNeedsTheUserFontSelected checks.
    x_set_font(2);
}

TEST(XlibMode, OnlyMode3CanBeSet)
{
    // Asks for the headless screen, so the outcome depends on the mode number and not on the
    // machine's display.
    scoped_env screen("FENVIEW_SCREEN", "none");
    struct mode_case { const char* what; int mode; int want; };
    // The wanted value is what x_set_mode returns: the screen width on success, -1 on failure. Its
    // sign also gives the expected state of the two flags checked below.
    const mode_case cases[] = {
        {"mode 3 is 360 x 240", 3, 360},
        {"above 13", 14, -1},
        {"far above 13", 1000, -1},
        {"negative", -1, -1},
        {"a mode of another size", 0, -1},
        {"13, another size", 13, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(x_set_mode(c.mode, 0), c.want);
        EXPECT_EQ(x_in_graphics_mode(), c.want >= 0);
        EXPECT_EQ(screen_is_open(), c.want >= 0 ? TRUE : FALSE);
        // Closes the screen that mode 3 opened, so that a later failing row is not judged by a
        // screen left over from an earlier one.
        x_text_mode();
    }
}

// No display is reachable in any of these; SDL, left to itself, falls back on a
// video driver that shows nothing, which is no window either.
TEST(XlibMode, WithoutADisplayOnlyTheHeadlessScreenOpens)
{
    // A null entry means that the variable is not set for the row, as in "nothing asked" or "no
    // display".
    struct display_case {
        const char* what;
        const char* fenview_screen;
        const char* display;
        const char* sdl_driver;
        const char* want_backend;  // "" when the mode fails
    };
    const display_case cases[] = {
        {"a window asked for, no display", "window", nullptr, nullptr, ""},
        {"a window asked for, only the X driver", "window", nullptr, "x11", ""},
        {"a window asked for, a display nobody serves", "window", ":4077", nullptr, ""},
        {"nothing asked, a display nobody serves: headless", nullptr, ":4077", nullptr, "none"},
        {"nothing asked, a display nobody serves, only the X driver: headless", nullptr, ":4077", "x11", "none"},
        {"nothing asked, no display: headless", nullptr, nullptr, nullptr, "none"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        scoped_env screen("FENVIEW_SCREEN", c.fenview_screen);
        scoped_env display("DISPLAY", c.display);
        // Unset for every row, or a Wayland session on the machine running the tests could supply
        // the window that the rows expect to be missing.
        scoped_env wayland("WAYLAND_DISPLAY", nullptr);
        scoped_env driver("SDL_VIDEODRIVER", c.sdl_driver);
        // An empty backend name stands for failure, and the same string is compared again below:
        // after a failed mode the kit has to report "" and not a leftover name.
        const bool opens = *c.want_backend != '\0';
        EXPECT_EQ(x_set_mode(3, 0), opens ? SCREEN_WIDTH : -1);
        EXPECT_EQ(x_in_graphics_mode(), opens);
        EXPECT_STREQ(screen_backend_name(), c.want_backend);
        x_text_mode();
    }
}

TEST_F(kit_screen, SettingTheModeClearsEveryPixel)
{
    // Colour 7 everywhere first, since a screen that was already 0 would pass without being
    // cleared. The end coordinates are excluded, so 360 and 240 reach the last column and row.
    x_rect_fill(0, 0, 360, 240, VisiblePageOffs, 7);
    ASSERT_EQ(x_set_mode(3, 0), 360);
    EXPECT_EQ(count_pixels(0), 360 * 240);
    EXPECT_EQ(VisiblePageOffs, 0u);
}

TEST_F(kit_screen, TextModeClearsAndClosesTheScreen)
{
    x_rect_fill(0, 0, 360, 240, VisiblePageOffs, 7);
    x_text_mode();
    EXPECT_FALSE(x_in_graphics_mode());
    EXPECT_EQ(screen_is_open(), FALSE);
    // The pixels are read after the screen has closed, so they have to remain readable as well as
    // be 0.
    EXPECT_EQ(count_pixels(0), 360 * 240);
    x_text_mode();  // twice is harmless
    EXPECT_FALSE(x_in_graphics_mode());
}

// A fatal report runs the exit hooks first; one of them must leave graphics mode.
TEST_F(kit_screen, ExitHooksReturnToTextMode)
{
    // Without this the test would pass on a screen that had never entered graphics mode. No hook
    // is added here, so the one that leaves the mode has to be in place already.
    ASSERT_TRUE(x_in_graphics_mode());
    run_exit_hooks();
    EXPECT_FALSE(x_in_graphics_mode());
    EXPECT_EQ(screen_is_open(), FALSE);
}

TEST_F(kit_screen, RectFillIsClippedAndExcludesItsEnds)
{
    struct rect_case {
        const char* what;
        int x0, y0, x1, y1;
        int want_pixels;
        point want_first, want_last;  // top left and bottom right filled pixel
    };
    // The first row fills x 10 to 12 and y 20 to 21, 3 x 2 = 6 pixels. The top left corner row
    // keeps x 0 to 1 and y 0 to 2, again 6. With the extreme values, x1 - x0 does not fit in an
    // int, so clipping has to come before any such subtraction.
    const rect_case cases[] = {
        {"ends excluded", 10, 20, 13, 22, 6, {10, 20}, {12, 21}},
        {"one pixel", 5, 5, 6, 6, 1, {5, 5}, {5, 5}},
        {"x1 == x0 fills nothing", 10, 10, 10, 20, 0, {}, {}},
        {"y1 < y0 fills nothing", 10, 20, 20, 10, 0, {}, {}},
        {"across the top left corner", -5, -5, 2, 3, 6, {0, 0}, {1, 2}},
        {"across the bottom right corner", 358, 238, 400, 300, 4, {358, 238}, {359, 239}},
        {"wholly left of the screen", -10, 0, 0, 10, 0, {}, {}},
        {"wholly below the screen", 0, 240, 10, 250, 0, {}, {}},
        {"the whole int range", INT_MIN, INT_MIN, INT_MAX, INT_MAX, 360 * 240, {0, 0}, {359, 239}},
        {"at the top of the int range", INT_MAX - 1, 0, INT_MAX, 10, 0, {}, {}},
        {"at the bottom of the int range", INT_MIN, INT_MIN, INT_MIN + 1, INT_MIN + 1, 0, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Wipes the previous row's rectangle, which would otherwise be counted with this one.
        x_rect_fill(0, 0, 360, 240, VisiblePageOffs, 0);
        x_rect_fill(c.x0, c.y0, c.x1, c.y1, VisiblePageOffs, 9);
        const std::vector<point> filled = pixels_of(9);
        ASSERT_EQ(static_cast<int>(filled.size()), c.want_pixels);
        // front() and back() are undefined on an empty vector. Rows that want no pixels leave
        // their two points at {} and these are not compared.
        if (!filled.empty()) {
            EXPECT_EQ(filled.front(), c.want_first);
            EXPECT_EQ(filled.back(), c.want_last);
        }
    }
}

TEST_F(kit_screen, PutPixWritesOnlyOnTheScreen)
{
    struct pix_case { const char* what; int x, y; bool drawn; };
    const pix_case cases[] = {
        {"top left", 0, 0, true},
        {"bottom right", 359, 239, true},
        {"one past the right edge", 360, 0, false},
        {"one past the bottom", 0, 240, false},
        {"left of the screen", -1, 0, false},
        {"above the screen", 0, -1, false},
        {"the int extremes", INT_MIN, INT_MAX, false},
        {"far right", INT_MAX, 5, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        x_rect_fill(0, 0, 360, 240, VisiblePageOffs, 0);
        x_put_pix(c.x, c.y, VisiblePageOffs, 9);
        // Searches the whole screen and not just the target: a missing bounds check could light
        // another pixel. Taken as a plain offset of 360 to a row, (360, 0) would land on (0, 1).
        const std::vector<point> drawn = pixels_of(9);
        if (c.drawn)
            EXPECT_EQ(drawn, (std::vector<point>{{c.x, c.y}}));
        else
            EXPECT_TRUE(drawn.empty());
    }
}

TEST_F(kit_screen, ColoursAreTheLowByte)
{
    // 0x134 keeps 0x34 and 0x1FF keeps 0xFF; the fill covers the single pixel (10, 10).
    x_put_pix(3, 4, VisiblePageOffs, 0x134);
    x_rect_fill(10, 10, 11, 11, VisiblePageOffs, 0x1FF);
    EXPECT_EQ(pixel_at(3, 4), 0x34);
    EXPECT_EQ(pixel_at(10, 10), 0xFF);
}

TEST_F(kit_screen, PaletteEntriesOutsideTheTableAreSkipped)
{
    // Ten triplets holding 1 to 30. All are below 64, so they pass the 6-bit limit unchanged, and
    // none is 0, so a copied byte differs from an untouched entry.
    std::vector<uint8_t> colours(30);
    for (size_t i = 0; i < colours.size(); ++i)
        colours[i] = static_cast<uint8_t>(i + 1);
    colours[0] = 0xFF;  // the DAC keeps 6 bits

    x_put_pal_raw(colours.data(), 10, 250);  // 250 to 255 exist, 256 to 259 do not
    // Fetched once and read again after the later calls, so the test also needs the palette to be
    // updated in place.
    const uint8_t* pal = x_screen_palette();
    // 0xFF cut to its low 6 bits is 63.
    EXPECT_EQ(pal[250 * 3], 63);
    // Entries 250 to 255 hold 18 bytes; the first was checked above, which leaves 17.
    EXPECT_EQ(std::memcmp(pal + 250 * 3 + 1, colours.data() + 1, 17), 0);
    // The last byte before the first written entry, to catch a write that starts too early.
    EXPECT_EQ(pal[249 * 3 + 2], 0);

    // Skipped entries still use up their triplets: entry 0 gets bytes 6 to 8 (7, 8, 9) and entry 1
    // gets bytes 9 to 11 (10, 11, 12). Entry 2 lies past the count of 4 and stays 0.
    x_put_pal_raw(colours.data(), 4, -2);  // -2 and -1 skipped, 0 and 1 from the third triplet on
    EXPECT_EQ(std::memcmp(pal, colours.data() + 6, 6), 0);
    EXPECT_EQ(pal[2 * 3], 0);

    // A negative or zero count writes nothing. The first source byte would leave 63 in entry 100
    // if it were copied.
    x_put_pal_raw(colours.data(), -5, 100);
    x_put_pal_raw(colours.data(), 0, 100);
    EXPECT_EQ(pal[100 * 3], 0);
}

TEST_F(kit_screen, TextDrawsOnlyTheSetPixelsWithBitZeroLeftmost)
{
    // 'A', fixed width 3, two rows: #.#  and  .#.
    const auto font = font_bytes('A', 2, 3, {0b101, 0b010});
    use_font(font);
    // A background other than 0 shows that clear bits leave the screen alone: the gaps in the
    // glyph must still read 9, not 0.
    x_rect_fill(0, 0, 360, 240, VisiblePageOffs, 9);
    x_printf(10, 20, VisiblePageOffs, 4, "A");
    // Bit 0 is the leftmost pixel, so 0b101 lights x 10 and 12 on row 20, and 0b010 lights x 11 on
    // row 21.
    EXPECT_EQ(pixels_of(4), (std::vector<point>{{10, 20}, {12, 20}, {11, 21}}));
    EXPECT_EQ(pixel_at(11, 20), 9);
    EXPECT_EQ(pixel_at(10, 21), 9);
}

TEST_F(kit_screen, TextAdvances)
{
    struct advance_case {
        const char* what;
        std::vector<uint8_t> font;
        const char* text;
        std::vector<point> want;
    };
    // Glyphs here are one row high, so a lit point shows where a character started. In the
    // proportional "ABA" row, A at 10 advances by 2 to 12, then B advances by 5 to 17. In the 0x81
    // row, bits 0 and 7 light x 10 and 17 although the width is only 2.
    const advance_case cases[] = {
        {"fixed width: every glyph by the header's width",
         font_bytes('A', 1, 3, {0x01, 0x01}), "AAB", {{10, 5}, {13, 5}, {16, 5}}},
        {"proportional: each glyph by its own advance byte",
         font_bytes('A', 1, 0, {0x01, 2, 0x01, 5}), "ABA", {{10, 5}, {12, 5}, {17, 5}}},
        {"a newline is a glyph like any other, on the same line",
         font_bytes('\n', 1, 0, {0x01, 4}), "\n\n", {{10, 5}, {14, 5}}},
        {"codes below the first code wrap round modulo 256",
         font_bytes(250, 1, 3, [] {
             // 'A' is 65, and 65 - 250 + 256 = 71, so 72 one-byte glyphs are the fewest that
             // include it. Its value 0x02 sets bit 1, hence the pixel at x 11 and not 10.
             std::vector<uint8_t> g(72);  // glyph 71 is code 'A': ('A' - 250) mod 256
             g[71] = 0x02;
             return g;
         }()),
         "A", {{11, 5}}},
        {"proportional: a code without a glyph shows nothing and does not advance",
         font_bytes('A', 1, 0, {0x01, 3}), "ABA", {{10, 5}, {13, 5}}},
        {"fixed width: a code without a glyph shows nothing and still takes its width",
         font_bytes('A', 1, 3, {0x01}), "ABA", {{10, 5}, {16, 5}}},
        {"bits beyond a fixed width are still drawn pixels",
         font_bytes('A', 1, 2, {0x81}), "A", {{10, 5}, {17, 5}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        x_rect_fill(0, 0, 360, 240, VisiblePageOffs, 0);
        use_font(c.font);
        x_printf(10, 5, VisiblePageOffs, 4, "%s", c.text);
        EXPECT_EQ(pixels_of(4), c.want);
    }
}

TEST_F(kit_screen, TextIsCutAfter99Characters)
{
    // One pixel to a glyph and a width of 1, so the number of lit pixels equals the number of
    // characters drawn: 99 of them fill x 0 to 98.
    const auto font = font_bytes('A', 1, 1, {0x01});
    use_font(font);
    x_printf(0, 0, VisiblePageOffs, 4, "%s", std::string(150, 'A').c_str());
    EXPECT_EQ(count_pixels(4), 99);
    EXPECT_EQ(pixel_at(98, 0), 4);
    EXPECT_EQ(pixel_at(99, 0), 0);
}

TEST_F(kit_screen, TextNeedsTheUserFontSelected)
{
    const auto font = font_bytes('A', 1, 1, {0x01});
    x_register_userfont(font.data(), static_cast<unsigned>(font.size()));
    x_printf(0, 0, VisiblePageOffs, 4, "A");  // registered, not selected
    x_set_font(1);
    x_printf(0, 0, VisiblePageOffs, 4, "A");  // a font the kit does not have
    // Covers both prints above: neither a font that is only registered nor font 1 may draw.
    EXPECT_EQ(count_pixels(4), 0);
    x_set_font(2);
    x_printf(0, 0, VisiblePageOffs, 4, "A");
    EXPECT_EQ(count_pixels(4), 1);
}

// Every font here is registered with exactly its own bytes: a glyph lookup that
// reached past them would read outside the vector.
TEST_F(kit_screen, GlyphsAreReadOnlyFromTheBytesTheFontHolds)
{
    struct bound_case {
        const char* what;
        std::vector<uint8_t> font;
        const char* text;
        int want_pixels;
    };
    // With first code 255, 'A' is glyph (65 - 255) mod 256 = 66; at two bytes a glyph it would
    // start at 4 + 132 = 136 in a 6-byte font. In the cut font a glyph takes three bytes, so the
    // second needs glyph bytes 3 to 5 and only byte 3 exists. That byte is 0xFF, so drawing even
    // part of the glyph would show.
    const bound_case cases[] = {
        {"first code 255: 'A' would be glyph 66, far past the file", font_bytes(255, 1, 0, {0x01, 1}), "A", 0},
        {"first code 255: its own glyph is there", font_bytes(255, 1, 0, {0x01, 1}), "\xff", 1},
        {"height 255: not one glyph fits", font_bytes(32, 255, 0, std::vector<uint8_t>(100, 0xFF)), " !", 0},
        {"a file cut inside the second glyph", font_bytes(32, 2, 0, {0, 0, 2, 0xFF}), "!", 0},
        {"the glyph before the cut", font_bytes(32, 2, 0, {0x01, 0, 2, 0xFF}), " ", 1},
        {"the last glyph ends exactly at the end", font_bytes(32, 1, 3, {0, 0x01}), "!", 1},
        {"only the header", font_bytes(32, 1, 0, {}), "  !", 0},
        {"shorter than the header", {32, 0}, " !", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        x_rect_fill(0, 0, 360, 240, VisiblePageOffs, 0);
        use_font(c.font);
        x_printf(10, 10, VisiblePageOffs, 4, "%s", c.text);
        EXPECT_EQ(count_pixels(4), c.want_pixels);
    }
}

TEST_F(kit_screen, TextOffTheScreenIsClipped)
{
    // A proportional glyph three pixels wide on three rows, advancing by 200.
    const auto font = font_bytes('A', 3, 0, {0x07, 0x07, 0x07, 200});
    use_font(font);
    struct clip_case { const char* what; int x, y; const char* text; int want_pixels; };
    // The whole glyph is 9 pixels. At x -2 one column of 3 remains, and at y 238 two rows of 3.
    // The second glyph of "AA" starts at 200 + 200 = 400, past column 359. From INT_MAX - 1,
    // adding an advance of 200 does not fit in an int, so the position must not be allowed to
    // overflow.
    const clip_case cases[] = {
        {"two columns off the left edge", -2, 0, "A", 3},
        {"two rows off the bottom", 0, 238, "A", 6},
        {"the second glyph past the right edge", 200, 0, "AA", 9},
        {"near the top of the int range", INT_MAX - 1, INT_MAX - 1, "AAAA", 0},
        {"near the bottom of the int range", INT_MIN, INT_MIN, "AAAA", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        x_rect_fill(0, 0, 360, 240, VisiblePageOffs, 0);
        x_printf(c.x, c.y, VisiblePageOffs, 4, "%s", c.text);
        EXPECT_EQ(count_pixels(4), c.want_pixels);
    }
}

// ---------------------------------------------------------------- the screen's words

// A font of fixed width 6 and 8 rows for the codes 32 to 126, every glyph one pixel.
std::vector<uint8_t> printable_font()
{
    // 95 codes of 8 rows, with no advance byte because the width is fixed.
    std::vector<uint8_t> glyphs(95 * 8, 0);
    for (size_t g = 0; g < 95; ++g)
        glyphs[g * 8] = 0x01;
    return font_bytes(32, 8, 6, glyphs);
}

std::string lines_as_text(const std::vector<screen_text_line>& lines)
{
    // Joins everything into one string, so a failed comparison shows all the lines and their
    // positions at once.
    std::string out;
    for (const screen_text_line& l : lines)
        out += std::to_string(l.y) + ":" + l.text + "|";
    return out;
}

// Clears rows 230 to 239 from x to the right edge. Text printed at y 230 is 8 rows high, so it
// lies wholly inside.
void lower_line_cleared_from(int x) { x_rect_fill(x, 230, SCREEN_WIDTH, SCREEN_HEIGHT, VisiblePageOffs, 0); }

TEST_F(kit_screen, WhatThePrintsSayIsKeptForTheScreenLineByLine)
{
    struct words_case {
        const char* what;
        // A plain function pointer, so the lambdas in the table cannot capture anything; the font
        // they print with is selected by the loop before the call.
        void (*draw)();
        std::string want;  // "y:text|" for each line from the top
    };
    const words_case cases[] = {
        {"the label and the question, in order from the top",
         [] {
             // The lower line is printed first, so the expected order can come only from the y
             // positions.
             x_printf(1, 230, VisiblePageOffs, 7, "Convert image A.IMG to A.PCX [y/n]?");
             x_printf(1, 220, VisiblePageOffs, 7, "A.IMG - 2 x 2");
         },
         "220:A.IMG - 2 x 2|230:Convert image A.IMG to A.PCX [y/n]?|"},
        {"the name editor: the prompt, and the name as it is typed",
         [] {
             lower_line_cleared_from(0);
             x_printf(1, 230, VisiblePageOffs, 7, "Save Image as: ");
             for (const char* typed : {"A", "AB", "A"}) {
                 // The prompt is 15 glyphs of 6 from x 1, ending at x 90, so clearing from 100
                 // removes the typed name and leaves the prompt. The prompt's own trailing space
                 // is the only one expected before the name.
                 lower_line_cleared_from(100);
                 x_printf(100, 230, VisiblePageOffs, 7, "%s", typed);
             }
         },
         "230:Save Image as: A|"},
        {"a question cleared from the lower line down is gone, the label stays",
         [] {
             x_printf(1, 220, VisiblePageOffs, 7, "A.IMG - 2 x 2");
             x_printf(1, 230, VisiblePageOffs, 7, "File A.PCX already exists. Overwrite? [y/n]?");
             lower_line_cleared_from(0);
         },
         "220:A.IMG - 2 x 2|"},
        {"the whole screen cleared",
         [] {
             x_printf(1, 220, VisiblePageOffs, 7, "A.IMG - 2 x 2");
             x_rect_fill(0, 0, SCREEN_WIDTH, SCREEN_HEIGHT, VisiblePageOffs, 0);
         },
         ""},
        {"a frame filled over part of a label covers it",
         [] {
             x_printf(1, 220, VisiblePageOffs, 7, "A.IMG - 2 x 2");
             // Reaches only the label's top row and its first 29 columns, yet the whole piece of
             // text is expected to go, not just the covered letters.
             x_rect_fill(0, 0, 30, 221, VisiblePageOffs, 7);
         },
         ""},
        {"a fill beside the text leaves it",
         [] {
             x_printf(1, 220, VisiblePageOffs, 7, "A.IMG - 2 x 2");  // 13 glyphs: x 1 to 79
             // 13 glyphs of 6 end at x 78, so this fill starts in the first free column. The next
             // starts at row 228, just below the label's rows 220 to 227. Both touch the text
             // without overlapping it.
             x_rect_fill(79, 220, SCREEN_WIDTH, 230, VisiblePageOffs, 0);
             x_rect_fill(0, 228, SCREEN_WIDTH, 240, VisiblePageOffs, 0);
         },
         "220:A.IMG - 2 x 2|"},
        {"printed again over the same place: the newer words",
         [] {
             x_printf(1, 220, VisiblePageOffs, 7, "ONE");
             // "ONE" takes x 1 to 18, so a print from x 4 overlaps it and the older piece is
             // dropped whole.
             x_printf(4, 220, VisiblePageOffs, 7, "TWO");
         },
         "220:TWO|"},
        {"pieces of one line with a gap between them are joined with a space",
         [] {
             // Printed out of order on purpose. B takes x 50 to 55 and C starts at 56, so they
             // join directly; A ends at x 6, and that gap becomes one space.
             x_printf(50, 220, VisiblePageOffs, 7, "B");
             x_printf(1, 220, VisiblePageOffs, 7, "A");
             x_printf(56, 220, VisiblePageOffs, 7, "C");
         },
         "220:A BC|"},
        {"the format's newline at the end shows as nothing, other control bytes as '?'",
         [] { x_printf(1, 220, VisiblePageOffs, 7, "Texture Header Description: %s\n", "a\x1b[2Jb\x07"); },
         "220:Texture Header Description: a?[2Jb|"},
        {"bytes above 126 as '?'", [] { x_printf(1, 220, VisiblePageOffs, 7, "CAF\xc3\xa9"); }, "220:CAF??|"},
        {"text wholly off the screen is not kept",
         [] {
             x_printf(1, 240, VisiblePageOffs, 7, "below");
             x_printf(360, 10, VisiblePageOffs, 7, "right");
             // Four glyphs of 6 from x -30 end at -7, and the next print's 8 rows from y -8 end at
             // -1, so both stop short of the screen.
             x_printf(-30, 10, VisiblePageOffs, 7, "left");
             x_printf(1, -8, VisiblePageOffs, 7, "above");
         },
         ""},
        {"text partly on the screen is kept whole", [] { x_printf(-3, 235, VisiblePageOffs, 7, "edge"); },
         "235:edge|"},
        {"setting the mode again clears it",
         [] {
             x_printf(1, 220, VisiblePageOffs, 7, "A.IMG - 2 x 2");
             x_set_mode(3, 0);
         },
         ""},
        {"no font selected: nothing drawn, no words",
         [] {
             x_set_font(1);
             x_printf(1, 220, VisiblePageOffs, 7, "A.IMG - 2 x 2");
         },
         ""},
    };
    const auto font = printable_font();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Filling the whole screen also drops the words kept from the previous row, so a row sees
        // only its own prints.
        x_rect_fill(0, 0, SCREEN_WIDTH, SCREEN_HEIGHT, VisiblePageOffs, 0);
        // Selected again for every row, because a row may change the font, as the one that picks
        // font 1 does.
        use_font(font);
        c.draw();
        EXPECT_EQ(lines_as_text(shown_screen_text().lines()), c.want);
    }
}

TEST_F(kit_screen, TheWordsKeepTheirInkAndAreBounded)
{
    const auto font = printable_font();
    use_font(font);
    x_printf(1, 220, VisiblePageOffs, 201, "A");
    // Stops the test here if nothing was kept, since the next line indexes the first element.
    ASSERT_EQ(shown_screen_text().lines().size(), 1u);
    EXPECT_EQ(shown_screen_text().lines()[0].ink, 201);
    // Prints in as many places as there are pixels: the newest are kept.
    for (int y = 0; y < SCREEN_HEIGHT; ++y)
        x_printf(1, y, VisiblePageOffs, 7, "%d", y);
    // One copy for all three checks. Lines run from the top, so the print at y 239, both the
    // newest and the lowest, has to be last; if the bound discarded new prints instead of old
    // ones, "239" would be missing.
    const std::vector<screen_text_line> lines = shown_screen_text().lines();
    EXPECT_LE(lines.size(), screen_text::max_pieces);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().text, "239");
    x_text_mode();
    EXPECT_TRUE(shown_screen_text().lines().empty()) << "text mode keeps no words";
}

}  // namespace
