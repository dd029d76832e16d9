/*
 * Tests the indexed PNG pictures of the screen, from the expansion of one colour channel up to the
 * numbered files that key waits leave in a folder, and the choice between window, terminal and no
 * screen. Pictures are written by the program's own code and read back with the test reader, so
 * pixels and palette are compared after a full round trip. The PNG encoder is shared state: tests
 * that call the writer directly set it first, since without one the writer returns FALSE. The
 * key-wait test works through environment settings and needs an open screen before a wait writes a
 * file.
 */
#include <gtest/gtest.h>
#include <vector>
#include <unistd.h>
#include "display/screen_png.h"
#include "display/xlib.h"
#include "pictures/vga_colour.h"
#include "platform/screens/screen.h"
#include "platform/screens/screen_backend.h"
#include "support/kit_screen.h"
#include "support/png_reader.h"
#include "support/temp_dir.h"

namespace {

// The PNG colour of a 6-bit channel: the two top bits copied into the two low
// ones. A rounding conversion, (v * 255 + 31) / 63, differs at 11 to 15 and 48 to 52.
TEST(Snapshot, ChannelExpansionCopiesTheTopBits)
{
    struct channel_case { unsigned v; unsigned want; };
    // The value 11 tells the two conversions apart: the shifts give 44 | 0 = 44, rounding gives
    // 2836 / 63 = 45. At 48 the shifts give 192 | 3 = 195 and rounding gives 194.
    const channel_case cases[] = {
        {0, 0}, {1, 4}, {11, 44}, {15, 60}, {16, 65}, {31, 125}, {32, 130},
        {48, 195}, {52, 211}, {62, 251}, {63, 255},
        {64, 0}, {127, 255}, {0xC0 | 11, 44},  // only the low six bits count
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.v);
        EXPECT_EQ(expand_vga(static_cast<uint8_t>(c.v)), c.want);
    }
}

TEST(Snapshot, WritesIndicesAndThe256EntryPalette)
{
    temp_dir dir;
    screen_set_png_encoder(encode_screen_png);
    std::vector<uint8_t> pixels(360 * 240);
    // 31 is odd, so the first 256 pixels of a row take every byte value once, and each row starts
    // 153 (modulo 256) further on than the one above. A swapped or shifted row therefore shows in
    // the comparison.
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<uint8_t>(i * 31 + i / 360);
    // Entry v holds the kit's (v, 63 - v, v + 64) for the 64 channel values as
    // the screen shows them; the third channel's high bits are dropped.
    std::vector<uint8_t> palette(768, 0);
    for (unsigned v = 0; v < 64; ++v) {
        palette[v * 3] = expand_vga(static_cast<uint8_t>(v));
        palette[v * 3 + 1] = expand_vga(static_cast<uint8_t>(63 - v));
        palette[v * 3 + 2] = expand_vga(static_cast<uint8_t>(v + 64));
    }
    const std::string path = dir.path("shot.png");
    ASSERT_EQ(write_indexed_png(path.c_str(), pixels.data(), 360, 240, palette.data()), TRUE);

    indexed_png png;
    std::string error;
    ASSERT_TRUE(read_indexed_png(path, png, error)) << error;
    EXPECT_EQ(png.width, 360);
    EXPECT_EQ(png.height, 240);
    EXPECT_EQ(png.indices, pixels);
    ASSERT_EQ(png.palette.size(), 256u);
    for (unsigned v = 0; v < 64; ++v) {
        SCOPED_TRACE(v);
        // Worked out with shifts rather than expand_vga, so a mistake in that function cannot hide
        // itself. For v = 1, e is 4 | 0 = 4 and f, from 62, is 248 | 3 = 251; the third channel
        // was given 65, whose low six bits are 1, so it equals e.
        const uint8_t e = static_cast<uint8_t>((v << 2) | (v >> 4));
        const uint8_t f = static_cast<uint8_t>(((63 - v) << 2) | ((63 - v) >> 4));
        EXPECT_EQ(png.palette[v], (std::array<uint8_t, 3>{e, f, e}));
    }
    // Entries 64 to 255 kept the zero fill, so the last one comes back black.
    EXPECT_EQ(png.palette[255], (std::array<uint8_t, 3>{0, 0, 0}));
}

TEST(Snapshot, FailuresAreReported)
{
    temp_dir dir;
    const std::vector<uint8_t> pixels(4), palette(768);
    screen_set_png_encoder(nullptr);
    EXPECT_EQ(write_indexed_png(dir.path("a.png").c_str(), pixels.data(), 2, 2, palette.data()), FALSE)
        << "no encoder";
    // Set again so that the refusals below come from the absent folder, the zero width and the
    // null pixels, not from the lack of an encoder.
    screen_set_png_encoder(encode_screen_png);
    EXPECT_EQ(write_indexed_png(dir.path("no/such/folder/a.png").c_str(), pixels.data(), 2, 2, palette.data()), FALSE);
    EXPECT_EQ(write_indexed_png(dir.path("a.png").c_str(), pixels.data(), 0, 2, palette.data()), FALSE);
    EXPECT_EQ(write_indexed_png(dir.path("a.png").c_str(), nullptr, 2, 2, palette.data()), FALSE);
    EXPECT_FALSE(dir.exists("a.png"));
}

// A snapshot's name is the program's own: what stands there under it that is not
// a plain file, or under a name that differs only in case, is left as it is.
TEST(Snapshot, NeverWritesThroughALinkNorOverACaseVariant)
{
    temp_dir dir;
    screen_set_png_encoder(encode_screen_png);
    const std::vector<uint8_t> pixels(4), palette(768);
    dir.write_text("precious.txt", "keep");
    // The link's target is relative and resolves beside the link, so a writer that followed it
    // would overwrite the text in precious.txt.
    ASSERT_EQ(symlink("precious.txt", dir.path("screen-0001.png").c_str()), 0);
    EXPECT_EQ(write_indexed_png(dir.path("screen-0001.png").c_str(), pixels.data(), 2, 2, palette.data()), FALSE);
    EXPECT_EQ(dir.read_text("precious.txt"), "keep");
    dir.write_text("SCREEN-0002.PNG", "theirs");
    EXPECT_EQ(write_indexed_png(dir.path("screen-0002.png").c_str(), pixels.data(), 2, 2, palette.data()), FALSE);
    EXPECT_EQ(dir.read_text("SCREEN-0002.PNG"), "theirs");
    // A plain file under the exact name may be replaced; decoding it afterwards proves that the
    // old text is gone.
    dir.write_text("screen-0003.png", "an older snapshot");
    EXPECT_EQ(write_indexed_png(dir.path("screen-0003.png").c_str(), pixels.data(), 2, 2, palette.data()), TRUE);
    indexed_png png;
    std::string error;
    EXPECT_TRUE(read_indexed_png(dir.path("screen-0003.png"), png, error)) << error;
}

TEST(ScreenChoice, FollowsFenviewScreenThenTheDisplayThenTheTerminal)
{
    struct choice_case {
        const char* what;
        const char* fenview_screen;
        const char* display;
        const char* wayland;
        bool on_terminal;
        screen_choice want;
    };
    // A known setting wins even over a display. Otherwise a non-empty display name of either kind
    // gives a window, and without one the terminal is used if there is one.
    const choice_case cases[] = {
        {"window asked for", "window", nullptr, nullptr, false, screen_choice::window},
        {"terminal asked for, display or not", "terminal", ":0", nullptr, false, screen_choice::terminal},
        {"none asked for, display or not", "none", ":0", "wayland-0", true, screen_choice::none},
        {"unset with an X display", nullptr, ":0", nullptr, true, screen_choice::window},
        {"unset with a Wayland display", nullptr, nullptr, "wayland-0", false, screen_choice::window},
        {"unset without a display, on a terminal", nullptr, nullptr, nullptr, true, screen_choice::terminal},
        {"unset without a display or a terminal", nullptr, nullptr, nullptr, false, screen_choice::none},
        {"empty display names reach nothing", nullptr, "", "", false, screen_choice::none},
        {"an unknown setting chooses like unset", "vga", nullptr, nullptr, false, screen_choice::none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(choose_screen(c.fenview_screen, c.display, c.wayland, c.on_terminal), c.want);
    }
}

// Gives the number in a snapshot's name, or -1 if the name has another form. The length test
// catches what sscanf lets through: screen-0042.png has 7 + 4 + 4 = 15 characters, so
// screen-42.png, with 13, is refused although it scans as 42 and png.
int snapshot_number(const std::string& name)
{
    unsigned n = 0;
    char tail[8] = {};
    if (std::sscanf(name.c_str(), "screen-%4u.%3s", &n, tail) != 2 || std::string(tail) != "png" || name.size() != 15)
        return -1;
    return static_cast<int>(n);
}

TEST(Snapshot, EveryKeyWaitWhileOpenWritesTheNextNumberedFile)
{
    temp_dir dir;
    const std::string folder = dir.path("shots/deeper");  // made on the way
    scoped_env screen("FENVIEW_SCREEN", "none");
    scoped_env snapshot("FENVIEW_SNAPSHOT", folder.c_str());

    screen_present_for_key_wait();  // no screen open: nothing
    EXPECT_FALSE(dir.exists("shots"));

    ASSERT_EQ(x_set_mode(3, 0), 360);
    const uint8_t pal[6] = {63, 0, 0, 0, 0, 63};
    x_put_pal_raw(pal, 2, 0);
    // The right and bottom edges are exclusive: the last pixel filled is (29, 39), and (30, 40)
    // keeps colour 0.
    x_rect_fill(10, 20, 30, 40, VisiblePageOffs, 1);
    screen_present_for_key_wait();
    x_rect_fill(0, 0, 360, 240, VisiblePageOffs, 0);
    screen_present_for_key_wait();
    x_text_mode();
    screen_present_for_key_wait();  // closed again: nothing

    // Four waits ran, but only two with the screen open, hence two files. The first number is left
    // open; only the step to the next is fixed.
    const std::vector<std::string> names = dir.list("shots/deeper");
    ASSERT_EQ(names.size(), 2u);
    const int first = snapshot_number(names[0]);
    ASSERT_GE(first, 1) << names[0];
    EXPECT_EQ(snapshot_number(names[1]), first + 1) << names[1];

    indexed_png png;
    std::string error;
    ASSERT_TRUE(read_indexed_png(folder + "/" + names[0], png, error)) << error;
    ASSERT_EQ(png.indices.size(), 360u * 240u);
    EXPECT_EQ(png.indices[20 * 360 + 10], 1);
    EXPECT_EQ(png.indices[39 * 360 + 29], 1);
    EXPECT_EQ(png.indices[40 * 360 + 30], 0);
    EXPECT_EQ(png.palette[0], (std::array<uint8_t, 3>{255, 0, 0}));
    EXPECT_EQ(png.palette[1], (std::array<uint8_t, 3>{0, 0, 255}));

    // The screen was filled with colour 0 before the second wait, so this file must show the
    // screen as it stood then, not the earlier picture again.
    ASSERT_TRUE(read_indexed_png(folder + "/" + names[1], png, error)) << error;
    EXPECT_EQ(png.indices[20 * 360 + 10], 0);
}

TEST(Snapshot, NamesHaveFourDigits)
{
    EXPECT_EQ(snapshot_path("out", 1), "out/screen-0001.png");
    EXPECT_EQ(snapshot_path("out", 42), "out/screen-0042.png");
}

}  // namespace
