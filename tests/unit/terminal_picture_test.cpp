// The terminal screen's layout of the picture in the window, the image handed to
// libchafa, and the reading of the terminal's attributes reply.
#include <gtest/gtest.h>
#include <unistd.h>
#include <algorithm>
#include <string>
#include <thread>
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
    // Too small for the screen at a whole scale: libchafa shrinks the screen to
    // the cells. Three rows under the picture are kept for the text lines.
    struct cells_case {
        const char* what;
        terminal_window window;
        int column, row, columns, rows, text_rows;
    };
    const cells_case cases[] = {
        {"80 x 24: the rows set the size", {80, 24, 0, 0}, 8, 0, 63, 21, 3},
        {"100 x 40: the columns do", {100, 40, 0, 0}, 0, 3, 99, 33, 3},
        {"120 x 50: centred, the text below", {120, 50, 0, 0}, 0, 5, 120, 40, 3},
        {"213 x 60: the text takes rows from the picture", {213, 60, 0, 0}, 21, 0, 171, 57, 3},
        {"square cells from the pixel size", {90, 40, 720, 320}, 17, 0, 56, 37, 3},
        {"a window of three rows keeps two for text", {80, 3, 0, 0}, 38, 0, 3, 1, 2},
        {"a window of one cell", {1, 1, 0, 0}, 0, 0, 1, 1, 0},
        {"no size at all is taken as one cell", {0, 0, 0, 0}, 0, 0, 1, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const picture_layout got = lay_out_picture(c.window, terminal_protocol::truecolour);
        EXPECT_EQ(got.column, c.column);
        EXPECT_EQ(got.row, c.row);
        EXPECT_EQ(got.columns, c.columns);
        EXPECT_EQ(got.rows, c.rows);
        EXPECT_EQ(got.text_rows, c.text_rows);
        EXPECT_EQ(got.text_row, got.row + got.rows) << "the text rows lie right under the picture";
        EXPECT_LE(got.text_row + got.text_rows, std::max(c.window.rows, 1));
        EXPECT_EQ(got.image_width, 360) << "half-blocks shrink the screen as it is";
        EXPECT_EQ(got.image_height, 240);
    }
}

TEST(TerminalLayout, HalfBlocksTakeTheLargestWholeScaleThatFits)
{
    // n columns and n half cells a screen pixel, and the image at libchafa's 8 x 8
    // pixels a cell, so no pixel is blended with the next.
    struct scale_case {
        const char* what;
        terminal_window window;
        int scale;  // 0: shrunk to fit, as above
        int column, row;
    };
    const scale_case cases[] = {
        {"380 x 130 holds the screen once", {380, 130, 0, 0}, 1, 10, 5},
        {"360 x 123: just once, text rows included", {360, 123, 0, 0}, 1, 0, 0},
        {"360 x 122: no room for the text rows", {360, 122, 0, 0}, 0, 0, 0},
        {"359 columns are one too few", {359, 200, 0, 0}, 0, 0, 0},
        {"760 x 250 holds it twice", {760, 250, 0, 0}, 2, 20, 5},
        {"twice at most, however large the window says it is", {20000, 20000, 0, 0}, 2, 140, 130},
        {"square half cells from the pixel size", {380, 130, 3040, 2080}, 1, 10, 5},
        {"cells three times as tall as wide would stretch it", {380, 130, 3800, 3900}, 0, 0, 0},
        {"cells as tall as wide would squash it", {380, 130, 3800, 1300}, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const picture_layout got = lay_out_picture(c.window, terminal_protocol::colours_256);
        if (c.scale == 0) {
            EXPECT_EQ(got.image_width, 360) << "not shrunk to fit";
            continue;
        }
        EXPECT_EQ(got.columns, 360 * c.scale);
        EXPECT_EQ(got.rows, 120 * c.scale);
        EXPECT_EQ(got.column, c.column);
        EXPECT_EQ(got.row, c.row);
        EXPECT_EQ(got.text_rows, 3);
        EXPECT_EQ(got.image_width, got.columns * 8);
        EXPECT_EQ(got.image_height, got.rows * 8);
        EXPECT_EQ(got.picture_width, got.image_width);
        EXPECT_EQ(got.picture_height, got.image_height);
    }

    // Each screen pixel is a block of 8n x 4n image pixels, every one its own colour.
    std::vector<uint8_t> pixels(360 * 240, 0);
    pixels[1] = 1;
    pixels[360] = 2;
    std::vector<uint8_t> palette(768, 0);
    palette[3] = 255;      // 1: red
    palette[6 + 1] = 255;  // 2: green
    const picture_layout once = lay_out_picture({380, 130, 0, 0}, terminal_protocol::truecolour);
    const std::vector<uint8_t> image = picture_image(once, pixels.data(), palette.data());
    const auto red = [&](int x, int y) { return image[(static_cast<size_t>(y) * 2880 + static_cast<size_t>(x)) * 4]; };
    const auto green = [&](int x, int y) {
        return image[(static_cast<size_t>(y) * 2880 + static_cast<size_t>(x)) * 4 + 1];
    };
    for (int y = 0; y < 4; ++y) {
        EXPECT_EQ(red(7, y), 0);
        EXPECT_EQ(red(8, y), 255);
        EXPECT_EQ(red(15, y), 255);
        EXPECT_EQ(red(16, y), 0);
        EXPECT_EQ(green(0, y), 0);
        EXPECT_EQ(green(0, y + 4), 255);
    }
    EXPECT_EQ(green(0, 8), 0);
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

// The terminal's side of the question: once it has been asked, `typed` arrives
// (keys the user pressed), then `answer` (the terminal's reply, or nothing).
struct attributes_exchange {
    const char* what;
    std::string typed;
    std::string answer;
    std::string after;  // typed after the reply: stays unread
    bool sixel;
};

TEST(TerminalAttributes, KeysTypedBeforeTheReplyAreKeptInOrder)
{
    const attributes_exchange cases[] = {
        {"nothing typed", "", "\x1b[?62;4c", "", true},
        {"Esc pressed at once", "\x1b", "\x1b[?62;4c", "", true},
        {"letters, then the reply", "ny", "\x1b[?62;22c", "q", false},
        {"a cursor key's sequence", "\x1b[A", "\x1b[?62;4c", "", true},
        {"an SS3 cursor key and Enter", "\x1bOB\r", "\x1b[?1;2c", "", false},
        {"a function key's sequence", "\x1b[15~", "\x1b[?62;4c", "x", true},
        {"a secondary reply is no answer", "\x1b[>4c", "\x1b[?62;4c", "", true},
        {"Esc and no reply at all", "\x1b", "", "", false},
        {"a key and no reply at all", "z", "", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int to_program[2], from_program[2];
        ASSERT_EQ(pipe(to_program), 0);
        ASSERT_EQ(pipe(from_program), 0);
        std::thread terminal([&] {
            char question[3];
            if (read(from_program[0], question, sizeof question) != 3)
                return;
            const std::string bytes = c.typed + c.answer + c.after;
            // One write: the keys and the reply arrive together, as over a slow link.
            if (write(to_program[1], bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
                return;
        });
        const int patience_ms = c.answer.empty() ? 100 : 5000;
        const bool sixel = terminal_answers_sixel(to_program[0], from_program[1], patience_ms);
        terminal.join();
        EXPECT_EQ(sixel, c.sixel);
        uint8_t kept[64] = {};
        const size_t got = take_keys_typed_while_asking(kept, sizeof kept);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(kept), got), c.typed) << "typed keys lost or changed";
        EXPECT_EQ(take_keys_typed_while_asking(kept, sizeof kept), 0u) << "taken twice";
        // What came after the reply was not read.
        std::string rest(c.after.size(), '\0');
        if (!rest.empty()) {
            EXPECT_EQ(read(to_program[0], rest.data(), rest.size()), static_cast<ssize_t>(rest.size()));
        }
        EXPECT_EQ(rest, c.after);
        for (int fd : {to_program[0], to_program[1], from_program[0], from_program[1]})
            close(fd);
    }
}

TEST(TerminalAttributes, KeptKeysAreTakenInPiecesAsRoomAllows)
{
    int to_program[2], from_program[2];
    ASSERT_EQ(pipe(to_program), 0);
    ASSERT_EQ(pipe(from_program), 0);
    std::thread terminal([&] {
        char question[3];
        if (read(from_program[0], question, sizeof question) == 3) {
            EXPECT_EQ(write(to_program[1], "abcde\x1b[?1;2c", 12), 12);
        }
    });
    EXPECT_FALSE(terminal_answers_sixel(to_program[0], from_program[1], 5000));
    terminal.join();
    uint8_t kept[2];
    std::string all;
    while (const size_t n = take_keys_typed_while_asking(kept, sizeof kept))
        all.append(reinterpret_cast<const char*>(kept), n);
    EXPECT_EQ(all, "abcde");
    for (int fd : {to_program[0], to_program[1], from_program[0], from_program[1]})
        close(fd);
}

}  // namespace
