// The terminal screen's layout of the picture in the window, the image handed to
// libchafa, and the reading of the terminal's attributes reply.
#include <gtest/gtest.h>
#include <vector>
#include "pictures/vga_colour.h"
#include "platform/screens/terminal_picture.h"
#include "platform/console/terminal_query.h"

namespace {

TEST(TerminalLayout, PicturesScaleByWholeFactorsCentredAboveTheLastRow)
{
    struct layout_case {
        const char* what;
        terminal_window window;
        terminal_protocol protocol;
        picture_layout want;
    };
    const layout_case cases[] = {
        // 8 x 16 cells; 800 x 624 pixels above the last row: twice the screen.
        {"kitty, twice", {100, 40, 800, 640}, terminal_protocol::kitty, {5, 4, 90, 30, 8, 16, 720, 480, 720, 480}},
        // 6 x 13 cells: once, in 19 rows whose 247 pixels are cut to 41 bands of six.
        {"sixel in xterm's 80 x 24", {80, 24, 480, 312}, terminal_protocol::sixel,
         {10, 2, 60, 19, 6, 13, 360, 246, 360, 240}},
        {"the same for kitty keeps the whole cells", {80, 24, 480, 312}, terminal_protocol::kitty,
         {10, 2, 60, 19, 6, 13, 360, 247, 360, 240}},
        // No pixel size reported: cells of 10 x 20 are assumed.
        {"iTerm2 with no pixel size", {80, 24, 0, 0}, terminal_protocol::iterm2,
         {22, 5, 36, 12, 10, 20, 360, 240, 360, 240}},
        // Too small for the screen: shrunk to fit in whole bands, 3:2 kept.
        {"a small window shrinks the screen", {30, 10, 300, 200}, terminal_protocol::sixel,
         {1, 0, 27, 9, 10, 20, 270, 180, 270, 180}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const picture_layout got = lay_out_picture(c.window, c.protocol);
        EXPECT_EQ(got.column, c.want.column);
        EXPECT_EQ(got.row, c.want.row);
        EXPECT_EQ(got.columns, c.want.columns);
        EXPECT_EQ(got.rows, c.want.rows);
        EXPECT_EQ(got.cell_width, c.want.cell_width);
        EXPECT_EQ(got.cell_height, c.want.cell_height);
        EXPECT_EQ(got.image_width, c.want.image_width);
        EXPECT_EQ(got.image_height, c.want.image_height);
        EXPECT_EQ(got.picture_width, c.want.picture_width);
        EXPECT_EQ(got.picture_height, c.want.picture_height);
    }
}

TEST(TerminalLayout, HalfBlocksKeepTheShapeInCellsTwiceAsTallAsWide)
{
    struct cells_case {
        const char* what;
        terminal_window window;
        int column, row, columns, rows;
    };
    const cells_case cases[] = {
        {"80 x 24: the rows set the size", {80, 24, 0, 0}, 4, 0, 72, 24},
        {"100 x 40: the columns do", {100, 40, 0, 0}, 0, 3, 99, 33},
        {"square cells from the pixel size", {90, 40, 720, 320}, 15, 0, 60, 40},
        {"a window of one cell", {1, 1, 0, 0}, 0, 0, 1, 1},
        {"no size at all is taken as one cell", {0, 0, 0, 0}, 0, 0, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const picture_layout got = lay_out_picture(c.window, terminal_protocol::truecolour);
        EXPECT_EQ(got.column, c.column);
        EXPECT_EQ(got.row, c.row);
        EXPECT_EQ(got.columns, c.columns);
        EXPECT_EQ(got.rows, c.rows);
        EXPECT_EQ(got.image_width, 360) << "half-blocks take the screen as it is";
        EXPECT_EQ(got.image_height, 240);
    }
}

TEST(TerminalLayout, ImageIsTheScreenInItsPaletteNearestPixelBlackBeyond)
{
    std::vector<uint8_t> pixels(360 * 240, 0);
    pixels[0] = 1;                  // top left
    pixels[359] = 2;                // top right
    pixels[239 * 360 + 180] = 3;    // bottom row, middle
    std::vector<uint8_t> palette(768, 0);
    // The kit's colours as the screen is given them, 8 bits a channel.
    const uint8_t dac[4][3] = {{0, 0, 0}, {63, 0, 0}, {0, 32, 0}, {1, 2, 200}};  // 200 is taken as 200 & 63
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 3; ++k)
            palette[static_cast<size_t>(i * 3 + k)] = expand_vga(dac[i][k]);
    picture_layout l;
    l.image_width = 721;  // one column and one row beyond the doubled screen
    l.image_height = 481;
    l.picture_width = 720;
    l.picture_height = 480;
    const std::vector<uint8_t> image = picture_image(l, pixels.data(), palette.data());
    ASSERT_EQ(image.size(), size_t{721} * 481 * 4);
    auto at = [&](int x, int y) {
        const uint8_t* p = &image[(static_cast<size_t>(y) * 721 + static_cast<size_t>(x)) * 4];
        return std::vector<int>{p[0], p[1], p[2], p[3]};
    };
    EXPECT_EQ(at(0, 0), (std::vector<int>{255, 0, 0, 255}));
    EXPECT_EQ(at(1, 1), (std::vector<int>{255, 0, 0, 255})) << "a screen pixel is 2 x 2";
    EXPECT_EQ(at(2, 0), (std::vector<int>{0, 0, 0, 255}));
    EXPECT_EQ(at(719, 0), (std::vector<int>{0, 130, 0, 255}));
    EXPECT_EQ(at(361, 479), (std::vector<int>{4, 8, 32, 255}));
    EXPECT_EQ(at(720, 0), (std::vector<int>{0, 0, 0, 255})) << "beyond the picture is black";
    EXPECT_EQ(at(0, 480), (std::vector<int>{0, 0, 0, 255}));
}

TEST(TerminalAttributes, SixelIsAttributeFourOfThePrimaryReply)
{
    struct reply_case {
        const char* reply;
        bool sixel;
    };
    const reply_case cases[] = {
        {"\x1b[?63;1;2;4;6;9;15;16;22;28c", true},  // xterm as a VT340
        {"\x1b[?62;4c", true},
        {"\x1b[?4c", true},
        {"\x1b[?62;22c", false},                     // xterm as a VT220
        {"\x1b[?1;2c", false},                       // a VT100
        {"\x1b[?64;14c", false},                     // 14 is not 4
        {"\x1b[?62;44c", false},
        {"\x1b[?6c", false},                         // the Linux console
        {"\x1b[>4c", false},                         // a secondary reply
        {"\x1b[?62;4R", false},                      // not this reply at all
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply + (*c.reply ? 1 : 0));
        EXPECT_EQ(attributes_offer_sixel(c.reply), c.sixel);
    }
}

}  // namespace
