// Palette files of paint programs: each reader over a table of files, good and
// hostile; each writer read back by its reader; the three 6-to-8-bit expansions
// and the rule back; and the matching that keeps a picture's indices whichever
// expansion gave its palette.
#include <gtest/gtest.h>
#include <png.h>
#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>
#include "fenpix/incoming.h"
#include "pictures/pcx.h"
#include "pictures/palette_formats.h"
#include "pictures/png_encoder.h"
#include "platform/process/heap.h"

namespace {

std::vector<uint8_t> bytes_of(const std::string& text)
{
    // Copies by the string's length, not up to a NUL, so files with zero bytes inside reach the
    // readers whole.
    return {text.begin(), text.end()};
}

std::string text_of(const std::vector<uint8_t>& bytes)
{
    return {bytes.begin(), bytes.end()};
}

// 256 colours with twins: entry i + 128 repeats entry i for the first 16.
std::vector<rgb8> sample_colours()
{
    // Red alone tells the entries apart until the twins are written. The blue value wraps at 256:
    // entry 37 gets 37 * 7 = 259, stored as 3.
    std::vector<rgb8> c(256);
    for (size_t i = 0; i < 256; ++i)
        c[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i * 7)};
    for (size_t i = 0; i < 16; ++i)
        c[i + 128] = c[i];
    return c;
}

// A game palette of 6-bit values, with twins, every value 0 to 63 in it.
std::array<uint8_t, 768> sample_vga()
{
    // Since 5 is odd, i * 5 runs through all 64 values within each block of 64 bytes, and i / 64
    // shifts the sequence from block to block. Byte 65 is (325 + 1) % 64 = 6.
    std::array<uint8_t, 768> v{};
    for (size_t i = 0; i < 768; ++i)
        v[i] = static_cast<uint8_t>((i * 5 + i / 64) % 64);
    // 48 bytes are 16 colours, and byte 600 starts entry 200, so entries 200 to 215 repeat entries
    // 0 to 15. Tests of kept indices rely on these twins.
    for (size_t i = 0; i < 48; ++i)
        v[600 + i] = v[i];
    return v;
}

}  // namespace

TEST(VgaExpansion, EachExpansionAndTheRuleBack)
{
    struct expansion_case {
        const char* what;
        vga_expansion how;
        uint8_t v;
        uint8_t want;
    };
    // Worked values: shift turns 16 into 64 | 1 = 65 and 63 into 252 | 3 = 255, while times4 stops
    // at 252. Rounding takes v * 255 / 63, so 32 gives 129.52 and then 130. The last row passes
    // 127, whose low six bits are 63.
    const expansion_case cases[] = {
        {"shift: 0", vga_expansion::shift, 0, 0},
        {"shift: 1", vga_expansion::shift, 1, 4},
        {"shift: 16 copies its top bit down", vga_expansion::shift, 16, 65},
        {"shift: 63 is white", vga_expansion::shift, 63, 255},
        {"times4: 63 is 252", vga_expansion::times4, 63, 252},
        {"times4: 16", vga_expansion::times4, 16, 64},
        {"round: 1 is 4.05, 4", vga_expansion::round, 1, 4},
        {"round: 11 is 44.52, 45", vga_expansion::round, 11, 45},
        {"round: 32 is 129.5, 130", vga_expansion::round, 32, 130},
        {"round: 63 is white", vga_expansion::round, 63, 255},
        {"the bits above 6 are ignored", vga_expansion::round, 64 + 63, 255},
    };
    for (const expansion_case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(expand_vga(c.v, c.how), c.want);
    }
    for (const vga_expansion how : {vga_expansion::shift, vga_expansion::times4, vga_expansion::round})
        for (unsigned v = 0; v < 64; ++v) {
            SCOPED_TRACE(v);
            const uint8_t eight = expand_vga(static_cast<uint8_t>(v), how);
            // Computes the expected value independently for all 64 inputs. The rounding never
            // meets an exact half, because v * 255 / 63 is v * 85 / 21 and 21 is odd, so the
            // result does not depend on how ties are rounded.
            const long want = how == vga_expansion::round    ? std::lround(v * 255.0 / 63.0)
                              : how == vga_expansion::times4 ? long{v << 2}
                                                             : long{v << 2 | v >> 4};
            EXPECT_EQ(eight, want);
            // One rule can undo all three expansions because each result lies between 4v and 4v +
            // 3. For 11 they give 44, 44 and 45, and all of them must reduce to 11.
            EXPECT_EQ(reduce_to_vga(eight), v);
        }
    // Leaving out the second argument must give the shift result, here 148 | 2 = 150. The test of
    // the binary readers uses the short form and depends on this.
    EXPECT_EQ(expand_vga(37, vga_expansion::shift), expand_vga(37));
}

TEST(PaletteFormats, ReadersTakeWhatTheirProgramsWrite)
{
    // A row without a name expects an empty one, so a reader must not carry over a name that the
    // file does not give.
    struct read_case {
        const char* what;
        palette_format format;
        std::string file;
        std::vector<rgb8> want;
        std::string name = {};
    };
    // The rows fix what the readers must tolerate: either line ending, blank lines, comments
    // between colours, a byte order mark and a last line without a newline. Names after a colour
    // and a fourth JASC value are dropped, so 1 2 3 255 gives the colour 1, 2, 3.
    const read_case cases[] = {
        {"GIMP: header, name, columns, comment, names",
         palette_format::gpl,
         "GIMP Palette\nName: Sunset\nColumns: 4\n#\n255   0  10\tRed\n  0 128 255 Sky blue\n",
         {{255, 0, 10}, {0, 128, 255}},
         "Sunset"},
        {"GIMP: CRLF, blank lines, a comment between colours, no names",
         palette_format::gpl,
         "GIMP Palette\r\n\r\n1 2 3\r\n# more\r\n4 5 6",
         {{1, 2, 3}, {4, 5, 6}}},
        {"GIMP: a byte order mark and tabs", palette_format::gpl, "\xef\xbb\xbfGIMP Palette\n\t7\t8\t9\n", {{7, 8, 9}}},
        {"JASC: CRLF",
         palette_format::jasc,
         "JASC-PAL\r\n0100\r\n2\r\n10 20 30\r\n40 50 60\r\n",
         {{10, 20, 30}, {40, 50, 60}}},
        {"JASC: LF, an alpha value, a blank line at the end",
         palette_format::jasc,
         "JASC-PAL\n0100\n1\n1 2 3 255\n\n",
         {{1, 2, 3}}},
        {"hex: with and without '#', either case",
         palette_format::hex,
         "ff0000\n#00Ff80\r\n\n0a0b0c",
         {{255, 0, 0}, {0, 255, 128}, {10, 11, 12}}},
    };
    for (const read_case& c : cases) {
        SCOPED_TRACE(c.what);
        palette_data got;
        // An empty string means success. Any other result is the reason for the refusal.
        EXPECT_EQ(read_palette(bytes_of(c.file), c.format, got), "");
        EXPECT_EQ(got.colours, c.want);
        EXPECT_EQ(got.name, c.name);
        // These formats hold 8-bit values, so no 6-bit original is reported. Only the game format
        // is shown to fill vga.
        EXPECT_FALSE(got.vga);
    }
}

TEST(PaletteFormats, BinaryReaders)
{
    // Adobe: 768 bytes are 256 colours; 772 say their count.
    std::vector<uint8_t> act(768);
    // The stored bytes wrap at 256, so entry 255, made of bytes 765 to 767, reads 253, 254, 255.
    for (size_t i = 0; i < act.size(); ++i)
        act[i] = static_cast<uint8_t>(i);
    palette_data got;
    ASSERT_EQ(read_palette(act, palette_format::act, got), "");
    ASSERT_EQ(got.colours.size(), 256u);
    EXPECT_EQ(got.colours[255], (rgb8{253, 254, 255}));
    // The four extra bytes are two numbers, high byte first: a count of 3 and a transparent index.
    // An index of 0xffff is accepted though it lies past the count, whereas the refusal table has
    // a file of 2 colours turned down for index 5.
    act.insert(act.end(), {0, 3, 0xff, 0xff});
    // The same palette_data is used again, so a reader must replace what was there: 256 colours
    // shrink to 3 and are not added to.
    ASSERT_EQ(read_palette(act, palette_format::act, got), "");
    EXPECT_EQ(got.colours.size(), 3u);

    // The game's: 6-bit values kept as read, shown expanded; the 776-byte form.
    const std::array<uint8_t, 768> vga = sample_vga();
    std::vector<uint8_t> game(vga.begin(), vga.end());
    // The raw 6-bit bytes have to survive beside the expanded colours, because they are what a
    // game palette consists of. Entry 1 is checked against bytes 3 to 5.
    ASSERT_EQ(read_palette(game, palette_format::game, got), "");
    ASSERT_TRUE(got.vga);
    EXPECT_EQ(*got.vga, vga);
    EXPECT_EQ(got.colours[1], (rgb8{expand_vga(vga[3]), expand_vga(vga[4]), expand_vga(vga[5])}));
    // Eight bytes in front make 776, and the palette is then the last 768 bytes. The content of
    // the eight bytes does not matter to the reader.
    game.insert(game.begin(), {'h', 'e', 'a', 'd', 'e', 'r', '!', '!'});
    ASSERT_EQ(read_palette(game, palette_format::game, got), "");
    EXPECT_EQ(*got.vga, vga);
}

TEST(PaletteFormats, HostileFilesAreRefusedInWords)
{
    // The field says is a part of the message, not the whole of it, so the wording around it may
    // change without breaking a row.
    struct refusal_case {
        const char* what;
        palette_format format;
        std::string file;
        std::string says;
    };
    const refusal_case cases[] = {
        {"GIMP: another first line", palette_format::gpl, "GIMP Palettes are nice\n1 2 3\n", "not a GIMP palette"},
        {"GIMP: an empty file", palette_format::gpl, "", "not a GIMP palette"},
        {"GIMP: no colours", palette_format::gpl, "GIMP Palette\nName: x\n", "no colours"},
        {"GIMP: a value past 255", palette_format::gpl, "GIMP Palette\n1 2 3\n1 256 3\n",
         "line 3: 256 is not 0 to 255"},
        {"GIMP: digits without end", palette_format::gpl, "GIMP Palette\n1 2 99999999999999999999999\n",
         "line 2: a number is not 0 to 255"},
        {"GIMP: two values", palette_format::gpl, "GIMP Palette\n1 2\n", "line 2: not a colour"},
        {"GIMP: a minus sign", palette_format::gpl, "GIMP Palette\n1 -2 3\n", "line 2: not a colour"},
        {"GIMP: a value with letters", palette_format::gpl, "GIMP Palette\n1 2x 3\n", "line 2: not a colour"},
        {"GIMP: a NUL byte", palette_format::gpl, std::string("GIMP Palette\n1 2 3\n\0\n", 21), "line 3: not a colour"},
        {"JASC: no version", palette_format::jasc, "JASC-PAL\n256\n", "line 2"},
        {"JASC: a count of letters", palette_format::jasc, "JASC-PAL\n0100\nmany\n", "line 3: not the count"},
        {"JASC: a count of 0", palette_format::jasc, "JASC-PAL\n0100\n0\n", "no colours"},
        {"JASC: a count past the most", palette_format::jasc, "JASC-PAL\n0100\n4000000000\n", "more than 65536"},
        {"JASC: fewer lines than its count", palette_format::jasc, "JASC-PAL\n0100\n3\n1 2 3\n",
         "holds 1 colours, not the 3"},
        {"JASC: more lines than its count", palette_format::jasc, "JASC-PAL\n0100\n1\n1 2 3\n4 5 6\n",
         "line 5: more colours than the 1"},
        {"JASC: five values", palette_format::jasc, "JASC-PAL\n0100\n1\n1 2 3 4 5\n", "line 4: more than red"},
        {"hex: five digits", palette_format::hex, "ff000\n", "line 1: not a colour"},
        {"hex: not hex", palette_format::hex, "00ff00\nzz0000\n", "line 2: not a colour"},
        {"hex: nothing", palette_format::hex, "\n\n", "no colours"},
        {"Adobe: a size of neither form", palette_format::act, std::string(700, 'x'), "holds 700 bytes"},
        {"Adobe: a count of 0", palette_format::act, std::string(768, 'x') + std::string("\0\0\xff\xff", 4),
         "holds 0 colours"},
        {"Adobe: a count past 256", palette_format::act, std::string(768, 'x') + std::string("\x01\x01\xff\xff", 4),
         "holds 257 colours"},
        {"Adobe: a transparent colour past the count", palette_format::act,
         std::string(768, 'x') + std::string("\0\x02\0\x05", 4), "transparent colour 5"},
        {"game: a short file", palette_format::game, std::string(500, 'x'), "holds 500 bytes, not 768"},
        {"PNG: not one", palette_format::png, "\x89PNG\r\n\x1a\nnothing", "PNG"},
        {"a file past the most", palette_format::hex, std::string(most_palette_file_bytes + 1, 'a'), "more than any"},
    };
    for (const refusal_case& c : cases) {
        SCOPED_TRACE(c.what);
        palette_data got;
        // Starts with a colour already in place, so the check for an empty list proves that a
        // refused file also clears the old result.
        got.colours.push_back({1, 1, 1});
        const std::string why = read_palette(bytes_of(c.file), c.format, got);
        EXPECT_NE(why.find(c.says), std::string::npos) << why;
        EXPECT_TRUE(got.colours.empty());
    }
    // More colour lines than any palette holds: refused, never grown without end.
    std::string many = "GIMP Palette\n";
    // The <= writes one line more than the limit, the smallest file that must be refused for its
    // number of colours.
    for (size_t i = 0; i <= most_palette_colours; ++i)
        many += "1 2 3\n";
    palette_data got;
    EXPECT_NE(read_palette(bytes_of(many), palette_format::gpl, got).find("more than 65536"), std::string::npos);
}

TEST(PaletteFormats, EachWriterIsReadBackByItsReader)
{
    const std::vector<rgb8> colours = sample_colours();
    // Twenty colours fill one row of 16 and part of a second, which covers an incomplete swatch
    // row as well as the full palette.
    const std::vector<rgb8> few(colours.begin(), colours.begin() + 20);
    for (const palette_format format :
         {palette_format::gpl, palette_format::jasc, palette_format::act, palette_format::hex, palette_format::png})
        for (const std::vector<rgb8>* c : {&colours, &few}) {
            SCOPED_TRACE(std::string(palette_format_name(format)) + ", " + std::to_string(c->size()) + " colours");
            const std::vector<uint8_t> file = write_palette(format, *c, "MAP", 2);
            ASSERT_FALSE(file.empty());
            // Adobe and hex files carry no mark of their own, so detection can only return the
            // format passed in as a fallback. That is hex here, even for an Adobe file. The other
            // three must be recognised in spite of the fallback.
            const bool marked = format != palette_format::act && format != palette_format::hex;
            EXPECT_EQ(detect_palette_format(file, palette_format::hex), marked ? format : palette_format::hex);
            palette_data got;
            ASSERT_EQ(read_palette(file, format, got), "");
            std::vector<rgb8> want = *c;
            if (format == palette_format::png)
                want.resize(256);  // the swatch's PLTE has 256 entries, black past the last
            EXPECT_EQ(got.colours, want);
        }
}

TEST(PaletteFormats, WrittenText)
{
    const std::vector<rgb8> two = {{0, 0, 0}, {255, 128, 7}};
    // The line break in the name becomes an underscore. Left as it was, it would end the Name line
    // early and put the rest of the name on a line of its own. The # is harmless inside a line and
    // is kept.
    EXPECT_EQ(text_of(write_palette(palette_format::gpl, two, "MAP\n#x")),
              "GIMP Palette\nName: MAP_#x\nColumns: 16\n#\n  0   0   0\tIndex 0\n255 128   7\tIndex 1\n");
    EXPECT_EQ(text_of(write_palette(palette_format::jasc, two)), "JASC-PAL\r\n0100\r\n2\r\n0 0 0\r\n255 128 7\r\n");
    EXPECT_EQ(text_of(write_palette(palette_format::hex, two)), "000000\nff8007\n");
    // A palette of fewer than 256 colours is padded to 768 bytes and followed by its count and
    // 0xffff for no transparent colour. With all 256 there is nothing to count, so the four bytes
    // are left out.
    const std::vector<uint8_t> act = write_palette(palette_format::act, two);
    ASSERT_EQ(act.size(), 772u);
    EXPECT_EQ(std::vector<uint8_t>(act.begin() + 768, act.end()), (std::vector<uint8_t>{0, 2, 0xff, 0xff}));
    EXPECT_EQ(write_palette(palette_format::act, sample_colours()).size(), 768u);

    struct cannot_case {
        const char* what;
        palette_format format;
        size_t colours;
        int cell;
    };
    // The writer reports a request it can't meet by returning no bytes. The limits are tested one
    // step past their edge: 257 colours, a cell of 0 and a cell one above the largest.
    const cannot_case cannot[] = {
        {"no colours", palette_format::gpl, 0, 16},
        {"Adobe: past 256", palette_format::act, 257, 16},
        {"swatch: past 256", palette_format::png, 257, 16},
        {"swatch: a cell of 0", palette_format::png, 4, 0},
        {"swatch: a cell past the most", palette_format::png, 4, most_swatch_cell + 1},
        {"the game's is not written here", palette_format::game, 256, 16},
    };
    for (const cannot_case& c : cannot) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(write_palette(c.format, std::vector<rgb8>(c.colours), "", c.cell).empty());
    }
}

TEST(PaletteFormats, DetectedByContentWhateverTheName)
{
    struct detect_case {
        const char* what;
        std::string file;
        palette_format by_name;
        palette_format want;
    };
    // A full signature in the content wins over the format the name suggests. Where there is none,
    // as with JASC lacking its -PAL or 768 bytes of 0x3f, the suggestion stands.
    const detect_case cases[] = {
        {"a JASC file named .pal", "JASC-PAL\r\n0100\r\n", palette_format::game, palette_format::jasc},
        {"a game palette named .pal", std::string(768, '\x3f'), palette_format::game, palette_format::game},
        {"a GIMP palette named .act", "GIMP Palette\n", palette_format::act, palette_format::gpl},
        {"a PNG named .pal", "\x89PNG\r\n\x1a\n", palette_format::game, palette_format::png},
        {"a game palette that starts JASC", "JASC", palette_format::game, palette_format::game},
    };
    for (const detect_case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(detect_palette_format(bytes_of(c.file), c.by_name), c.want);
    }
    // The extension is compared without regard to case, and .pal means the game's format until the
    // content says otherwise. An unknown or absent extension gives no format, not a default.
    EXPECT_EQ(palette_format_for_name("MAP.PAL"), palette_format::game);
    EXPECT_EQ(palette_format_for_name("x.GpL"), palette_format::gpl);
    EXPECT_EQ(palette_format_for_name("x.pcx"), std::nullopt);
    EXPECT_EQ(palette_format_for_name("noext"), std::nullopt);
}

TEST(PaletteFormats, ASwatchWithoutAPaletteIsReadSquareBySquare)
{
    // An RGB save of a swatch (what an editor may make of it) gives the colours
    // at the middle of its squares; a PNG of no palette that is no swatch is refused.
    const std::vector<rgb8> colours = sample_colours();
    // Builds an RGB file without a palette from a function that gives the colour at each position.
    // Pixels go in row by row, three bytes each, the layout PNG_FORMAT_RGB expects.
    const auto rgb_png = [](uint32_t width, uint32_t height, const std::function<rgb8(uint32_t, uint32_t)>& at) {
        std::vector<uint8_t> pixels;
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x) {
                const rgb8 c = at(x, y);
                pixels.insert(pixels.end(), {c.r, c.g, c.b});
            }
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        image.width = width;
        image.height = height;
        image.format = PNG_FORMAT_RGB;
        png_alloc_size_t size = 0;
        // With a null buffer libpng only works out the size. The second call writes into a buffer
        // of that size and sets it to the bytes used, to which the vector is then cut.
        EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr));
        std::vector<uint8_t> file(size);
        EXPECT_TRUE(png_image_write_to_memory(&image, file.data(), &size, 0, pixels.data(), 0, nullptr));
        file.resize(size);
        return file;
    };
    // 48 pixels over 16 squares make each square 3 pixels wide, with its middle at offset 1. The
    // pixel at x = 4, y = 7 is in column 1 of row 2 and shows colour 2 * 16 + 1 = 33, while offset
    // 0 in either direction belongs to the grid.
    const std::vector<uint8_t> swatch = rgb_png(48, 48, [&](uint32_t x, uint32_t y) {
        // The squares' edges drawn in another colour, as a grid: the middles tell.
        return x % 3 == 0 || y % 3 == 0 ? rgb8{1, 2, 3} : colours[(y / 3) * 16 + x / 3];
    });
    palette_data got;
    ASSERT_EQ(read_palette(swatch, palette_format::png, got), "");
    EXPECT_EQ(got.colours, colours);
    // This width would divide into 16 squares, but the picture is not square. The 40 x 40 one
    // below is square, but 40 / 16 is not whole. Each breaks one condition of a swatch.
    const std::vector<uint8_t> not_square = rgb_png(48, 32, [](uint32_t, uint32_t) { return rgb8{}; });
    EXPECT_NE(read_palette(not_square, palette_format::png, got).find("no palette, and not a swatch"),
              std::string::npos);
    const std::vector<uint8_t> not_sixteen = rgb_png(40, 40, [](uint32_t, uint32_t) { return rgb8{}; });
    EXPECT_NE(read_palette(not_sixteen, palette_format::png, got).find("40 x 40"), std::string::npos);
}

TEST(PaletteFormats, TheGameBytesFromEightBitsUnderEachExpansion)
{
    const std::array<uint8_t, 768> vga = sample_vga();
    for (const vga_expansion how : {vga_expansion::shift, vga_expansion::times4, vga_expansion::round}) {
        SCOPED_TRACE(static_cast<int>(how));
        palette_data eight;
        // Only the colours are handed over and vga stays unset, so the game bytes must be worked
        // out from the 8-bit values without knowing which expansion made them.
        const std::array<rgb8, 256> expanded = expand_vga_palette(vga, how);
        eight.colours.assign(expanded.begin(), expanded.end());
        const std::optional<std::array<uint8_t, 768>> back = game_palette_bytes(eight);
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, vga);
    }
    palette_data few;
    // One entry short of 256, so the 768 bytes can't be filled and the result has no value.
    few.colours.resize(255);
    EXPECT_FALSE(game_palette_bytes(few));
}

TEST(PaletteFormats, PicturesInTheGamePaletteUnderEachExpansionKeepTheirIndices)
{
    // Every index, the twins included: a picture whose palette is the game's under
    // any expansion is taken index for index.
    const std::array<uint8_t, 768> vga = sample_vga();
    // The 256 pixels use each index once, in falling order, so a lost or changed index shows at
    // its own place.
    std::vector<uint8_t> pixels(256);
    for (size_t i = 0; i < 256; ++i)
        pixels[i] = static_cast<uint8_t>(255 - i);
    heap work(1 << 20);
    for (const vga_expansion how : {vga_expansion::shift, vga_expansion::times4, vga_expansion::round}) {
        const std::array<rgb8, 256> colours = expand_vga_palette(vga, how);
        std::vector<uint8_t> pcx;
        // The encoder delivers the file in pieces, which are joined here in the order they arrive.
        ASSERT_TRUE(encode_pcx(16, 16, pixels, vga, work, [&](std::span<const uint8_t> piece) {
            pcx.insert(pcx.end(), piece.begin(), piece.end());
            return true;
        }));
        // The PCX palette is the last 768 bytes of the file, so entry i starts at size - 768 + 3 *
        // i. It is overwritten with the colours of the expansion under test, leaving the encoded
        // pixels untouched.
        for (size_t i = 0; i < 256; ++i) {
            uint8_t* at = pcx.data() + pcx.size() - 768 + i * 3;
            at[0] = colours[i].r;
            at[1] = colours[i].g;
            at[2] = colours[i].b;
        }
        std::vector<uint8_t> png = encode_indexed_png(16, 16, pixels, colours);
        for (const auto& [kind, file] : {std::pair{"PNG", &png}, std::pair{"PCX", &pcx}}) {
            SCOPED_TRACE(std::string(kind) + ", expansion " + std::to_string(static_cast<int>(how)));
            incoming_picture got;
            ASSERT_EQ(decode_incoming(*file, vga, {}, got), "");
            // Matching by colour alone could not pass: pixel 55 has index 200, a twin of entry 0,
            // and a search for the colour might return 0. The indices survive only if the whole
            // palette is recognised as the game's.
            EXPECT_TRUE(got.kept_indices);
            EXPECT_EQ(got.indices, pixels);
        }
    }
}
