// The reader of Xvfb's framebuffer file that the window tests look through: it
// must follow the header's byte order, pixel size, masks and line length, and
// refuse a file whose pixels do not fit.
#include <gtest/gtest.h>
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>
#include "support/temp_dir.h"
#include "support/xvfb_screen.h"

namespace {

using c3 = std::array<uint8_t, 3>;

// The defaults describe a file the reader accepts, 3 x 2 pixels of 32 bits. A test changes only
// the fields its case is about.
struct xwd_layout {
    uint32_t bits_per_pixel = 32;
    uint32_t byte_order = 0;
    uint32_t masks[3] = {0xFF0000, 0x00FF00, 0x0000FF};
    uint32_t width = 3, height = 2;
    uint32_t bytes_per_line = 16;  // one pixel of padding on every line
    uint32_t xoffset = 0;
    uint32_t ncolors = 2;          // colour entries written
    uint32_t claimed_ncolors = 0;  // the header's count when it says more
    uint32_t version = 7;
    uint32_t header_size = 100 + 12;  // "Xvfb screen" and its zero
    size_t cut = 0;                   // bytes taken off the end
};

// A screen of `l`'s shape whose pixel (x, y) is `pixel(x, y)`, written as `l` says.
std::vector<uint8_t> xwd(const xwd_layout& l, uint32_t (*pixel)(uint32_t, uint32_t))
{
    std::vector<uint8_t> out;
    // Header words are written high byte first in all cases; byte_order governs the pixels only.
    auto be = [&](uint32_t v) {
        for (int s = 24; s >= 0; s -= 8)
            out.push_back(static_cast<uint8_t>(v >> s));
    };
    // These 25 words make up the 100 fixed bytes of the header. A nonzero claimed_ncolors replaces
    // the true count here, while the entries written below still follow ncolors, so a file can
    // promise more than it holds.
    for (const uint32_t v : {l.header_size, l.version, 2u, 24u, l.width, l.height, l.xoffset, l.byte_order, 32u,
                             0u, 32u, l.bits_per_pixel, l.bytes_per_line, 4u, l.masks[0], l.masks[1], l.masks[2],
                             8u, 256u, l.claimed_ncolors ? l.claimed_ncolors : l.ncolors, l.width, l.height, 0u, 0u, 0u})
        be(v);
    const std::string name = "Xvfb screen";
    out.insert(out.end(), name.begin(), name.end());
    // Ends the name with zeros up to header_size, or cuts the header short: a size of 96 loses the
    // name and the last fixed word.
    out.resize(l.header_size, 0);
    // Colour entries are 12 bytes each. Their filler 0xEE is no ramp colour, so a reader that
    // starts its pixels too early gets wrong values.
    out.resize(out.size() + l.ncolors * 12, 0xEE);
    const size_t bytes = l.bits_per_pixel / 8;
    for (uint32_t y = 0; y < l.height; ++y) {
        // Lines are cut to bytes_per_line, even where it is too short for the pixels.
        std::vector<uint8_t> line(std::max<size_t>(l.bytes_per_line, (l.xoffset + l.width) * bytes), 0xAA);
        for (uint32_t x = 0; x < l.width; ++x) {
            const uint32_t p = pixel(x, y);
            // Low byte first stores byte b of the value at place b; high byte first reverses that
            // within the pixel. The 24-bit value 0x7F4010 is written as 7F 40 10 when byte_order
            // is 1 and would be 10 40 7F otherwise.
            for (size_t b = 0; b < bytes; ++b)
                line[(l.xoffset + x) * bytes + b] =
                    static_cast<uint8_t>(p >> (8 * (l.byte_order == 1 ? bytes - 1 - b : b)));
        }
        out.insert(out.end(), line.begin(), line.begin() + l.bytes_per_line);
    }
    out.resize(out.size() - l.cut);
    return out;
}

// Red grows along a line, green down the screen, blue is fixed, in 8-bit masks.
uint32_t ramp_rgb(uint32_t x, uint32_t y) { return (0x10 * (x + 1)) << 16 | (0x40 * (y + 1)) << 8 | 0x7F; }
// The same ramp with blue in the high byte and red in the low one.
uint32_t ramp_bgr(uint32_t x, uint32_t y) { return 0x7Fu << 16 | (0x40 * (y + 1)) << 8 | 0x10 * (x + 1); }
// 5-6-5: full red, half green (32 of 63), no blue.
uint32_t rgb565(uint32_t, uint32_t) { return 31u << 11 | 32u << 5; }

TEST(XvfbScreen, ReadsWhatTheHeaderDescribes)
{
    // Three pixels of 3 bytes take 9 of the 12 bytes in a line. With no colour entries, the pixels
    // follow the header directly.
    xwd_layout msb24;
    msb24.bits_per_pixel = 24;
    msb24.byte_order = 1;
    msb24.masks[0] = 0x0000FF;
    msb24.masks[2] = 0xFF0000;
    msb24.bytes_per_line = 12;
    msb24.ncolors = 0;
    // The one skipped pixel and the three real ones fill the 16-byte line exactly.
    xwd_layout offset32;
    offset32.xoffset = 1;
    offset32.header_size = 160;
    xwd_layout packed16;
    packed16.bits_per_pixel = 16;
    packed16.masks[0] = 0xF800;
    packed16.masks[1] = 0x07E0;
    packed16.masks[2] = 0x001F;
    packed16.bytes_per_line = 6;
    // In the ramps, pixel (0, 0) is 0x10, 0x40, 0x7F and pixel (2, 1) is 0x10 * 3 = 0x30, 0x40 * 2
    // = 0x80, 0x7F. For 5-6-5, 31 of 31 becomes 255, and 32 * 255 / 63 = 129.5 is cut to 129, not
    // rounded up.
    const struct {
        const char* what;
        xwd_layout layout;
        uint32_t (*pixel)(uint32_t, uint32_t);
        c3 first, last;
    } cases[] = {
        {"32 bits, low byte first, padded lines", {}, ramp_rgb, {0x10, 0x40, 0x7F}, {0x30, 0x80, 0x7F}},
        {"24 bits, high byte first, blue on top", msb24, ramp_bgr, {0x10, 0x40, 0x7F}, {0x30, 0x80, 0x7F}},
        {"pixels after an xoffset, a longer name", offset32, ramp_rgb, {0x10, 0x40, 0x7F}, {0x30, 0x80, 0x7F}},
        {"5-6-5 brought to 8 bits", packed16, rgb565, {255, 129, 0}, {255, 129, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir dir;
        dir.write("Xvfb_screen0", xwd(c.layout, c.pixel));
        rgb_image screen;
        std::string error;
        // An assertion, since the pixels below mean nothing if the file was refused.
        ASSERT_TRUE(read_xvfb_screen(xvfb_screen_file(dir.root()), screen, error)) << error;
        EXPECT_EQ(screen.width, 3);
        EXPECT_EQ(screen.height, 2);
        EXPECT_EQ(screen.at(0, 0), c.first);
        EXPECT_EQ(screen.at(2, 1), c.last);
    }
}

TEST(XvfbScreen, RefusesFilesThatDoNotHoldTheirPixels)
{
    xwd_layout short_file;
    short_file.cut = 1;
    xwd_layout short_lines;
    // Three 32-bit pixels need 12 bytes, so this is one too few.
    short_lines.bytes_per_line = 11;
    xwd_layout short_header;
    short_header.header_size = 96;
    xwd_layout too_many_colours;
    too_many_colours.claimed_ncolors = 1000;
    xwd_layout old_version;
    old_version.version = 6;
    xwd_layout colours_without_bound;
    // At 12 bytes an entry this count comes to exactly 3 * 2^32 bytes, which wraps to 0 in 32
    // bits. A reader multiplying in that width would take the table for empty and accept the file.
    colours_without_bound.claimed_ncolors = 0x40000000;
    xwd_layout odd_pixels;
    odd_pixels.bits_per_pixel = 12;
    xwd_layout mask_beyond_pixel;
    mask_beyond_pixel.bits_per_pixel = 16;
    // Exactly three 16-bit pixels, so the line length is in order and only the default 24-bit
    // masks give cause to refuse.
    mask_beyond_pixel.bytes_per_line = 6;
    const struct {
        const char* what;
        xwd_layout layout;
    } cases[] = {
        {"last line one byte short", short_file},
        {"lines shorter than their pixels", short_lines},
        {"header size below the fixed fields", short_header},
        {"colour entries past the end", too_many_colours},
        {"a colour count no screen has", colours_without_bound},
        {"version 6", old_version},
        {"12 bits a pixel", odd_pixels},
        {"24-bit masks in a 16-bit pixel", mask_beyond_pixel},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir dir;
        dir.write("Xvfb_screen0", xwd(c.layout, rgb565));
        rgb_image screen;
        std::string error;
        EXPECT_FALSE(read_xvfb_screen(xvfb_screen_file(dir.root()), screen, error));
        EXPECT_FALSE(error.empty());
    }
    temp_dir empty;
    rgb_image screen;
    std::string error;
    EXPECT_FALSE(read_xvfb_screen(xvfb_screen_file(empty.root()), screen, error)) << "no file";
}

TEST(XvfbScreen, CropsOnlyWhatLiesOnTheScreen)
{
    rgb_image screen{4, 3, {}};
    // Red holds the pixel's index, y * 4 + x, so a cropped pixel tells where it came from: (1, 1)
    // is 5 and (3, 2) is 11.
    for (int i = 0; i < 12; ++i)
        screen.rgb.insert(screen.rgb.end(), {static_cast<uint8_t>(i), 0, 0});
    const auto part = crop(screen, {1, 1, 3, 2});
    ASSERT_TRUE(part);
    EXPECT_EQ(part->width, 3);
    EXPECT_EQ(part->height, 2);
    EXPECT_EQ(part->at(0, 0), (c3{5, 0, 0}));
    EXPECT_EQ(part->at(2, 1), (c3{11, 0, 0}));
    EXPECT_TRUE(crop(screen, {0, 0, 4, 3})) << "the whole screen";
    // A rectangle that does not fit is refused, not trimmed. Here 2 + 3 passes the width of 4, 1 +
    // 3 passes the height of 3, one starts left of the screen and one has no width.
    for (const screen_rect r : {screen_rect{2, 0, 3, 1}, screen_rect{0, 1, 1, 3}, screen_rect{-1, 0, 2, 2},
                                screen_rect{0, 0, 0, 1}})
        EXPECT_FALSE(crop(screen, r)) << r.x << ", " << r.y << ", " << r.width << " x " << r.height;
}

TEST(XvfbScreen, ParsesWhereXdotoolSaysTheWindowIs)
{
    // WINDOW and SCREEN are passed over; the four values of the rectangle must all be present and
    // be whole numbers, so "3x" is refused.
    const auto at = parse_window_geometry("WINDOW=2097154\nX=100\nY=152\nWIDTH=1080\nHEIGHT=720\nSCREEN=0\n");
    ASSERT_TRUE(at);
    EXPECT_EQ(at->x, 100);
    EXPECT_EQ(at->y, 152);
    EXPECT_EQ(at->width, 1080);
    EXPECT_EQ(at->height, 720);
    EXPECT_FALSE(parse_window_geometry("WINDOW=2097154\nX=100\nY=152\nWIDTH=1080\n")) << "no height";
    EXPECT_FALSE(parse_window_geometry("X=1\nY=2\nWIDTH=3x\nHEIGHT=4\n")) << "not a number";
}

}  // namespace
