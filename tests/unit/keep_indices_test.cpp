// Pixels nobody edited keep their index: the matching against the picture they
// replace, in a palette that holds colours at two indices; the blocks of an
// enlarged export; an offsets-only change to a record kept as it was stored.
#include <gtest/gtest.h>
#include <array>
#include <vector>
#include "fenpix/incoming.h"
#include "pictures/colour_match.h"
#include "pictures/img_cif.h"
#include "pictures/picture_records.h"
#include "pictures_test_util.h"

namespace {

using namespace pictures_test;

// Greys 0 to 15 at indices 0 to 15, repeated at 16 to 31; red at 40; the rest black.
std::array<uint8_t, 768> twin_palette()
{
    std::array<uint8_t, 768> pal{};
    for (size_t i = 0; i < 32; ++i)
        pal[i * 3] = pal[i * 3 + 1] = pal[i * 3 + 2] = static_cast<uint8_t>((i % 16) * 4);
    pal[40 * 3] = 63;
    return pal;
}

rgb8 grey(int level)
{
    const auto v = static_cast<uint8_t>(level * 16 + level / 4);  // the VGA value 4 x level, expanded
    return {v, v, v};
}

}  // namespace

TEST(KeepIndices, APixelOfTheColourItHasKeepsItsIndex)
{
    const auto pal = twin_palette();
    const vga_palette game(pal.data(), 768);
    struct pixel_case {
        const char* what;
        rgb8 colour;
        uint8_t now;
        dither_kind dither;
        uint8_t takes;
    };
    const pixel_case cases[] = {
        {"the colour now, at the higher twin", grey(5), 21, dither_kind::none, 21},
        {"the colour now, at the lower twin", grey(5), 5, dither_kind::none, 5},
        {"the colour now, dithered", grey(5), 21, dither_kind::floyd_steinberg, 21},
        {"a new colour takes its lowest index", grey(7), 21, dither_kind::none, 7},
        {"a colour near the one now: the index now", {82, 79, 80}, 21, dither_kind::none, 21},
        {"a colour near another: the nearest", {250, 10, 10}, 21, dither_kind::none, 40},
    };
    for (const pixel_case& tc : cases) {
        SCOPED_TRACE(tc.what);
        const std::vector<rgb8> colours{tc.colour};
        const std::vector<uint8_t> now{tc.now};
        std::vector<uint8_t> out(1);
        match_stats stats;
        match_picture(colours, 1, game, tc.dither, {}, out, stats, now);
        EXPECT_EQ(out[0], tc.takes);
        // Without the picture replaced: the lowest index, whatever it was.
        match_picture(colours, 1, game, tc.dither, {}, out, stats);
        EXPECT_EQ(out[0], nearest_game_colour(tc.colour, game).index);
    }
    // A picture replaced of another size is no guide.
    const std::vector<rgb8> two{grey(5), grey(5)};
    std::vector<uint8_t> out(2);
    match_stats stats;
    match_picture(two, 2, game, dither_kind::none, {}, out, stats, std::vector<uint8_t>{21});
    EXPECT_EQ(out, (std::vector<uint8_t>{5, 5}));
}

TEST(KeepIndices, ByPaletteTheTwinsOfThePictureReplacedStay)
{
    const auto pal = twin_palette();
    const vga_palette game(pal.data(), 768);
    // Another palette: grey 5 at 1, grey 7 at 2.
    std::array<rgb8, 256> colours{};
    colours[1] = grey(5);
    colours[2] = grey(7);
    const std::vector<uint8_t> now{21, 5, 21, 23};
    std::vector<uint8_t> pixels{1, 1, 2, 2};
    const palette_matching m = match_by_colour(colours, game, indices_used(pixels));
    EXPECT_EQ(apply_matching(m, colours, game, now, pixels), 2u);
    EXPECT_EQ(pixels, (std::vector<uint8_t>{21, 5, 7, 23}));
    EXPECT_EQ(moved_within_colour(now, pixels, game), 0u);
    EXPECT_EQ(moved_within_colour(now, std::vector<uint8_t>{5, 21, 7, 7}, game), 3u);
}

TEST(KeepIndices, EachBlockOfAnEnlargedExportIsReadWhole)
{
    const auto pal = twin_palette();
    vga_bytes game;
    std::copy(pal.begin(), pal.end(), game.begin());
    // One block of 2 x 2 in the game palette (indices as they are), the picture now 21.
    struct block_case {
        const char* what;
        std::vector<uint8_t> block;
        uint8_t takes;
        size_t mixed;
    };
    const block_case cases[] = {
        {"one colour", {21, 21, 21, 21}, 21, 0},
        {"the most frequent", {3, 21, 3, 3}, 3, 1},
        {"a tie: the one that differs from the pixel now", {21, 3, 21, 3}, 3, 1},
        {"a tie of two that differ: the first in the block", {4, 3, 3, 4}, 4, 1},
    };
    for (const block_case& tc : cases) {
        SCOPED_TRACE(tc.what);
        const std::vector<uint8_t> pcx = pcx_file_bytes(2, 2, tc.block, game);
        const std::vector<uint8_t> now{21};
        incoming_options options;
        options.scale = 2;
        options.current_width = 1;
        options.current_height = 1;
        options.current = now;
        incoming_picture in;
        ASSERT_EQ(decode_incoming(pcx, game, options, in), "");
        ASSERT_EQ(in.indices.size(), 1u);
        EXPECT_EQ(in.indices[0], tc.takes);
        EXPECT_EQ(in.mixed_blocks, tc.mixed);
        EXPECT_EQ(in.blocks, 1u);
        options.strict_scale = true;
        EXPECT_EQ(decode_incoming(pcx, game, options, in).empty(), tc.mixed == 0);
    }
}

TEST(KeepIndices, AnOffsetsOnlyChangeKeepsTheRecordAsStored)
{
    // A stored record, then a compressed one: its 64-byte block and codes.
    const std::vector<uint8_t> stored = plain_record(1, 2, 2, 2, {1, 2, 3, 4});
    const std::vector<uint8_t> compressed = img_record(-3, 4, 3, 2, 7, concat(filled(64, 0xEE), {0xA7, 0x33}));
    const std::vector<uint8_t> file = concat(stored, compressed);
    picture_file read;
    ASSERT_EQ(message(read_picture_file(file, {true, img_form::records}, program_heap(), read)), "");
    const std::vector<uint8_t> same(drawn_pixels(read.pictures[1]).begin(), drawn_pixels(read.pictures[1]).end());
    const picture_change change{1, 40, -96, 3, 2, same, true};

    const picture_write_result kept = write_picture_file(read.view(file), {&change, 1}, record_form::keep_unchanged);
    ASSERT_EQ(kept.error, picture_write_error::none);
    EXPECT_EQ(kept.bytes, concat(stored, img_record(40, -96, 3, 2, 7, concat(filled(64, 0xEE), {0xA7, 0x33}))));
    const picture_write_result rebuilt =
        write_picture_file(read.view(file), {&change, 1}, record_form::rebuild_every_record);
    ASSERT_EQ(rebuilt.error, picture_write_error::none);
    EXPECT_EQ(rebuilt.bytes, concat(plain_record(1, 2, 2, 2, {1, 2, 3, 4}), plain_record(40, -96, 3, 2, filled(6, 0x33))));

    // Offsets only of a picture the file does not hold yet: nothing to keep.
    const picture_change appended{2, 0, 0, 3, 2, same, true};
    EXPECT_EQ(write_picture_file(read.view(file), {&appended, 1}, record_form::keep_unchanged).error,
              picture_write_error::no_such_picture);
}
