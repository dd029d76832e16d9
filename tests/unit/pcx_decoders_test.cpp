// One PCX decoder for both programs: fenview's loader (a named file, through a
// stream past a copy), the decoder on the bytes in memory, and fenpix's import
// (which also wants the palette at the end) give the same pixels for the same file,
// or the same refusal, on the files where the programs once read differently.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "fenpix/incoming.h"
#include "pictures_test_util.h"

namespace {

using namespace pictures_test;

// The game palette the files carry (shifted to 8 bits), so fenpix keeps the indices.
vga_bytes game_palette()
{
    vga_bytes game{};
    for (size_t i = 0; i < game.size(); ++i)
        game[i] = static_cast<uint8_t>((i * 7) % 64);
    return game;
}

struct pcx_fields {
    unsigned width = 0, height = 0;
    unsigned bytes_per_line = 0;
    unsigned encoding = 1;
    unsigned planes = 1;
};

std::vector<uint8_t> pcx_file(const pcx_fields& f, const std::vector<uint8_t>& data)
{
    byte_builder b;
    b.u8(0x0A).u8(5).u8(f.encoding).u8(8).u16(0).u16(0).u16(f.width - 1).u16(f.height - 1);
    b.u16(72).u16(72).fill(48, 0).u8(0).u8(f.planes).u16(f.bytes_per_line).u16(1).pad_to(128);
    b.append(data).u8(0x0C);
    for (uint8_t v : game_palette())
        b.u8(static_cast<unsigned>(v) << 2);
    return b.bytes;
}

struct decode_case {
    const char* what;
    pcx_fields fields;
    std::vector<uint8_t> data;
    pcx_error error;              // none: decoded to `pixels`
    std::vector<uint8_t> pixels;
};

TEST(PcxDecoders, OneAnswerForEveryFile)
{
    const decode_case cases[] = {
        {"bytes per line 0xFFFF is no line length: no padding", {3, 2, 0xFFFF}, {1, 2, 3, 4, 5, 6},
         pcx_error::none, {1, 2, 3, 4, 5, 6}},
        {"bytes per line 0x8000 is no line length either", {3, 1, 0x8000}, {0xC3, 9}, pcx_error::none, {9, 9, 9}},
        {"odd width with a padding byte, bare and inside a run", {5, 2, 6},
         {1, 2, 3, 4, 5, 0, 0xC3, 7, 0xC3, 8}, pcx_error::none, {1, 2, 3, 4, 5, 7, 7, 7, 8, 8}},
        {"odd width with three padding bytes in one run", {3, 2, 6}, {1, 2, 3, 0xC3, 0, 4, 5, 6, 0xC3, 0},
         pcx_error::none, {1, 2, 3, 4, 5, 6}},
        {"a run going on from one line into the next", {3, 2, 4}, {0xC8, 5}, pcx_error::none, {5, 5, 5, 5, 5, 5}},
        {"encoding 0: bare bytes, 0xC0 and above included", {2, 2, 2, 0}, {0xC5, 0xC6, 0xFF, 1}, pcx_error::none,
         {0xC5, 0xC6, 0xFF, 1}},
        {"encoding 0 with padding", {1, 2, 2, 0}, {0xC1, 0xEE, 3, 0xEE}, pcx_error::none, {0xC1, 3}},
        {"data cut short: the file's next bytes are read on, 0x0C and the palette", {4, 2, 4}, {0xC2, 9},
         pcx_error::none, {9, 9, 12, 0, 28, 56, 84, 112}},
        {"4 planes", {2, 1, 2, 1, 4}, {0xC8, 1}, pcx_error::not_256_colours, {}},
        {"3 planes", {2, 1, 2, 1, 3}, {0xC6, 1}, pcx_error::not_256_colours, {}},
    };
    const vga_bytes game = game_palette();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> file = pcx_file(c.fields, c.data);

        heap own(1 << 20);
        PCX_PICTURE in_memory;
        const pcx_result r = decode_pcx(file, own, &in_memory);
        EXPECT_EQ(r.error, c.error);

        incoming_picture imported;
        const std::string why = decode_incoming(file, game, {}, imported);
        if (c.error != pcx_error::none) {
            EXPECT_EQ(in_memory.buffer, nullptr);
            if (c.error == pcx_error::not_256_colours)  // what the picture is, and how to save it with 256 colours
                EXPECT_EQ(why, "a " + std::to_string(8 * c.fields.planes) +
                                   "-bit picture, not a 256-colour PCX picture (one 8-bit plane); save it with 256 "
                                   "colours (ImageMagick: -type palette -alpha off) or as PNG");
            else
                EXPECT_EQ(why, describe(c.error));
            continue;
        }
        ASSERT_NE(in_memory.buffer, nullptr);
        EXPECT_EQ(std::vector<uint8_t>(in_memory.buffer, in_memory.buffer + c.pixels.size()), c.pixels);
        heap_free(in_memory.buffer);

        ASSERT_EQ(why, "");
        EXPECT_TRUE(imported.kept_indices);
        EXPECT_EQ(imported.width, c.fields.width);
        EXPECT_EQ(imported.height, c.fields.height);
        EXPECT_EQ(imported.indices, c.pixels);

        temp_dir dir;
        dir.write("IN.PCX", file);
        pcx_holder loaded;
        ASSERT_EQ(load_pcx(dir.path("IN.PCX").c_str(), &loaded.pcx), TRUE);
        EXPECT_EQ(loaded.pcx.header.width, static_cast<int16_t>(c.fields.width));
        EXPECT_EQ(loaded.pcx.header.height, static_cast<int16_t>(c.fields.height));
        EXPECT_EQ(loaded.pixels(), c.pixels);
    }
}

// fenpix's own limits are the caller's: a smaller pixel count, and a palette at the end.
TEST(PcxDecoders, TheCallersLimits)
{
    const std::vector<uint8_t> file = pcx_file({4, 4, 4}, {0xD0, 1});
    heap own(1 << 20);
    pcx_holder held;
    EXPECT_EQ(decode_pcx(file, own, &held.pcx, {.max_pixels = 15}).error, pcx_error::too_large);
    EXPECT_EQ(decode_pcx(file, own, &held.pcx, {.max_pixels = 16}).error, pcx_error::none);
    heap_free(held.pcx.buffer);
    held.pcx.buffer = nullptr;

    std::vector<uint8_t> no_palette = file;
    no_palette.resize(no_palette.size() - 769);
    incoming_picture imported;
    EXPECT_EQ(decode_incoming(no_palette, game_palette(), {}, imported), "no 256-colour palette at its end");
    EXPECT_EQ(decode_pcx(no_palette, own, &held.pcx).error, pcx_error::none);  // fenview reads it on as 255
    EXPECT_EQ(held.pixels(), filled(16, 1));
}

}  // namespace
