// What the view loop and the conversion preview draw, seen through the screen
// snapshots (FENVIEW_SNAPSHOT) of a headless run.
#include <gtest/gtest.h>
#include <array>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>
#include "flows_fixtures.h"
#include "support/png_reader.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

using namespace flows;

namespace {

// The screen is 360 by 240. The checks below look for text in three ten-row lines that end at its
// bottom edge: rows 210 to 219, 220 to 229 and 230 to 239.
constexpr int screen_w = 360;
constexpr int screen_h = 240;
constexpr int texty = 220;

struct snapshot {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> index;                   // palette indices, row after row
    std::vector<std::array<uint8_t, 3>> plte;
    // Does no range check: x must be below width and y below height. In a screen 360 wide, (5, 2)
    // reads element 2 * 360 + 5 = 725.
    int at(int x, int y) const { return index[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)]; }
};

// A file that can't be read is recorded as a failure, but ADD_FAILURE does not end the test, so
// callers must assert on the optional before they dereference it.
std::optional<snapshot> read_snapshot(const std::string& path)
{
    indexed_png png;
    std::string error;
    if (!read_indexed_png(path, png, error)) {
        ADD_FAILURE() << path << ": " << error;
        return std::nullopt;
    }
    return snapshot{png.width, png.height, std::move(png.indices), std::move(png.palette)};
}

std::string shot_name(int n)
{
    // The number is padded to four digits, so 1 gives shots/screen-0001.png. The name is relative
    // to the test's folder, and its shots part must match the folder that snapshot_run creates.
    char name[32];
    std::snprintf(name, sizeof name, "shots/screen-%04d.png", n);
    return name;
}

run_options snapshot_run(const temp_dir& dir, const std::string& keys)
{
    // An existing folder is no error here, so a test can call this again for the same temp_dir and
    // keep the screens of its earlier runs.
    std::filesystem::create_directories(dir.path("shots"));
    run_options o = with_keys(keys);
    o.env["FENVIEW_SNAPSHOT"] = dir.path("shots");
    return o;
}

// Text of colour c somewhere in the 10 rows from y.
bool text_on_line(const snapshot& s, int y)
{
    // One pixel of text_colour is enough. Picture and frame pixels count as well, so ask this
    // about rows below the frame. The tallest picture here has 30 rows, which puts its lower frame
    // at row 31, far above 210.
    for (int row = y; row < y + 10 && row < s.height; ++row)
        for (int x = 0; x < s.width; ++x)
            if (s.at(x, row) == text_colour)
                return true;
    return false;
}

// The frame in colour c around the picture, its pixels from (1, 1), and nothing
// else on the screen above the text lines.
void expect_framed(const snapshot& s, const picture& p)
{
    // The frame takes one pixel on each side: a 40 by 30 picture has it in columns 0 and 41 and in
    // rows 0 and 31, with its pixels in columns 1 to 40 and rows 1 to 30.
    const int w = p.width, h = p.height;
    for (int x = 0; x < w + 2; ++x) {
        EXPECT_EQ(s.at(x, 0), text_colour) << "top frame at " << x;
        EXPECT_EQ(s.at(x, h + 1), text_colour) << "bottom frame at " << x;
    }
    for (int y = 0; y < h + 2; ++y) {
        EXPECT_EQ(s.at(0, y), text_colour) << "left frame at " << y;
        EXPECT_EQ(s.at(w + 1, y), text_colour) << "right frame at " << y;
    }
    // ASSERT leaves this helper at the first wrong pixel, so a shifted picture gives one message
    // instead of hundreds. The calling test still goes on.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            ASSERT_EQ(s.at(1 + x, 1 + y), p.px[static_cast<size_t>(y * w + x)]) << x << ", " << y;
    for (int y = 0; y < texty - 10; ++y)
        for (int x = 0; x < screen_w; ++x) {
            // Frame and picture were compared above. What lies right of or below them must be
            // index 0 down to row 209, where the text lines may begin.
            if (x > w + 1 || y > h + 1) {
                ASSERT_EQ(s.at(x, y), 0) << "stray pixel at " << x << ", " << y;
            }
        }
}

void expect_screen(const snapshot& s)
{
    ASSERT_EQ(s.width, screen_w);
    ASSERT_EQ(s.height, screen_h);
    // Must be an ASSERT, since the lines below index the palette.
    ASSERT_EQ(s.plte.size(), 256u);
    EXPECT_EQ(s.plte[text_colour][0], 255);
    const std::vector<uint8_t> pal = palette_bytes();
    // Byte 22 is the green of entry 7 (7 * 3 + 1). The palette file holds 6-bit values, and the
    // top two bits are repeated at the bottom to fill 8 bits: 63 gives 252 | 3 = 255, and 32 gives
    // 128 | 2 = 130.
    EXPECT_EQ(s.plte[7][1], (pal[22] << 2) | (pal[22] >> 4));
}

}  // namespace

TEST(SnapshotView, EachPictureFramedOnAClearedScreen)
{
    temp_dir dir;
    const picture big = make_picture(40, 30, 1);
    const picture small = make_picture(12, 8, 2);
    dir.write("X.CIF", picture_file({big, small}));
    dir.write("MAP.PAL", palette_bytes());
    // Two spaces, one for the pause at each picture. Two pictures must then leave exactly two
    // screens.
    const run_result r = run_fenview(dir.root(), {"X.CIF"}, snapshot_run(dir, "  "));
    EXPECT_EQ(r.status, exit_done);

    const auto first = read_snapshot(dir.path(shot_name(1)));
    const auto second = read_snapshot(dir.path(shot_name(2)));
    ASSERT_TRUE(first && second);
    EXPECT_FALSE(dir.exists(shot_name(3)));
    expect_screen(*first);
    expect_framed(*first, big);
    expect_framed(*second, small);  // nothing left of the bigger first picture
    for (const snapshot* s : {&*first, &*second}) {
        EXPECT_FALSE(text_on_line(*s, texty - 10)) << "no upper line for a CIF file";
        EXPECT_TRUE(text_on_line(*s, texty)) << "the label";
        EXPECT_TRUE(text_on_line(*s, texty + 10)) << "the pause";
    }
}

TEST(SnapshotView, TheExportQuestionOnTheLowerLine)
{
    temp_dir dir;
    const picture p = make_picture(10, 10, 3);
    dir.write("ONE.IMG", picture_file({p}));
    dir.write("MAP.PAL", palette_bytes());
    // The n declines the export, so the question must have been drawn while OUT.PCX is never
    // written.
    const run_result r = run_fenview(dir.root(), {"ONE.IMG", "/B:OUT.PCX"}, snapshot_run(dir, "n"));
    EXPECT_EQ(r.status, exit_done);
    const auto shot = read_snapshot(dir.path(shot_name(1)));
    ASSERT_TRUE(shot);
    expect_framed(*shot, p);
    EXPECT_TRUE(text_on_line(*shot, texty));
    EXPECT_TRUE(text_on_line(*shot, texty + 10));
    EXPECT_FALSE(dir.exists("OUT.PCX"));
}

TEST(SnapshotView, TextureLabelsUseThreeLines)
{
    temp_dir dir;
    dir.write("T.210", texture_file("WALLS", three_texture_pictures()));
    dir.write("MAP.PAL", palette_bytes());
    // The space passes picture 1 and Esc answers the pause at picture 2, so a second screen exists
    // but no third one.
    const run_result r = run_fenview(dir.root(), {"T.210"}, snapshot_run(dir, " \x1b"));
    EXPECT_EQ(r.status, exit_done);
    const auto shot = read_snapshot(dir.path(shot_name(1)));
    ASSERT_TRUE(shot);
    // The expected picture is built by hand from the texture's first block, 8 wide and 2 high;
    // expect_framed looks at nothing but size and pixels.
    expect_framed(*shot, {0, 0, 8, 2, three_texture_pictures()[0].block});
    EXPECT_TRUE(text_on_line(*shot, texty - 10)) << "name, number and size";
    EXPECT_TRUE(text_on_line(*shot, texty)) << "the description";
    EXPECT_TRUE(text_on_line(*shot, texty + 10)) << "the pause";
    EXPECT_TRUE(dir.exists(shot_name(2)));
    EXPECT_FALSE(dir.exists(shot_name(3))) << "Esc at picture 2 ends the loop";
}

TEST(SnapshotView, ConversionPreview)
{
    temp_dir dir;
    const picture pcx = make_picture(9, 7, 4, 0, 0);
    dir.write("PIC.PCX", pcx_file(pcx.width, pcx.height, pcx.px));
    dir.write("MAP.PAL", palette_bytes());
    // Esc at the preview gives the conversion up: the screen has been drawn by then, but N.CIF
    // must not appear.
    const run_result r = run_fenview(dir.root(), {"N.CIF", "/B:PIC.PCX", "/S"}, snapshot_run(dir, "\x1b"));
    EXPECT_EQ(r.status, exit_done);
    const auto shot = read_snapshot(dir.path(shot_name(1)));
    ASSERT_TRUE(shot);
    expect_screen(*shot);
    expect_framed(*shot, pcx);
    EXPECT_FALSE(text_on_line(*shot, texty - 10));
    EXPECT_TRUE(text_on_line(*shot, texty)) << "name and size";
    EXPECT_TRUE(text_on_line(*shot, texty + 10)) << "Press any key to Continue....";
    EXPECT_FALSE(dir.exists("N.CIF"));
}

// A second run into the same folder goes on after the screens there: the first
// run's are kept as they were, and a gap left by a removed one is not filled.
TEST(SnapshotView, ARunGoesOnAfterTheScreensAlreadyInTheFolder)
{
    temp_dir dir;
    dir.write("X.CIF", picture_file({make_picture(40, 30, 1), make_picture(12, 8, 2)}));
    dir.write("MAP.PAL", palette_bytes());
    ASSERT_EQ(run_fenview(dir.root(), {"X.CIF"}, snapshot_run(dir, "  ")).status, exit_done);
    ASSERT_TRUE(dir.exists(shot_name(1)) && dir.exists(shot_name(2)));
    const std::vector<uint8_t> first = dir.read(shot_name(1));
    // The first picture is now 20 by 10 instead of 40 by 30, so a screen of the second run can't
    // be mistaken for one of the first. Its two screens are expected as numbers 3 and 4.
    dir.write("X.CIF", picture_file({make_picture(20, 10, 3), make_picture(12, 8, 2)}));
    ASSERT_EQ(run_fenview(dir.root(), {"X.CIF"}, snapshot_run(dir, "  ")).status, exit_done);
    EXPECT_EQ(dir.read(shot_name(1)), first) << "the first run's screen is kept";
    const auto third = read_snapshot(dir.path(shot_name(3)));
    ASSERT_TRUE(third);
    expect_framed(*third, make_picture(20, 10, 3));
    EXPECT_TRUE(dir.exists(shot_name(4)));

    // Leaves 1, 2, 3 and 41, plus a name without a number. The next run must count on from the
    // highest number, giving 42 and 43, and not from the first free one, 4, or from the count of
    // files. Neither added file holds a picture.
    std::filesystem::remove(dir.path(shot_name(4)));
    dir.write_text("shots/screen-0041.png", "another run's");
    dir.write_text("shots/screen-notes.png", "no number");
    ASSERT_EQ(run_fenview(dir.root(), {"X.CIF"}, snapshot_run(dir, "  ")).status, exit_done);
    EXPECT_EQ(dir.read_text("shots/screen-0041.png"), "another run's");
    EXPECT_FALSE(dir.exists(shot_name(4)));
    EXPECT_TRUE(dir.exists(shot_name(42)) && dir.exists(shot_name(43)));
    EXPECT_FALSE(dir.exists(shot_name(44)));
}
