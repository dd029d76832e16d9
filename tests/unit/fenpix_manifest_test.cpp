// fenpix's manifest and its reading of edited pictures.
#include <gtest/gtest.h>
#include "fenpix/incoming.h"
#include "fenpix/manifest.h"
#include "pictures_test_util.h"
#include <nlohmann/json.hpp>

// Takes a manifest to JSON text and back, and turns edited PCX pictures into indices of the game's
// palette. The first test sends filled-in entries through manifest_to_text and manifest_from_text,
// then gives the reader hand-written texts to accept or refuse. The second builds PCX bytes in
// memory and decodes them, once with the game's palette and once with another. Both readers answer
// with an empty string on success, so a refusal shows as any other string.
TEST(FenpixManifest, TextReadsBackAsWritten)
{
    manifest_file f;
    // The quotes and backslash would end or alter a JSON string if they were written unescaped.
    f.source = "/games/fen \"quoted\" \\ back/TEXTURE.210";
    f.kind = "texture";
    f.palette_from = "map.pal";
    // The cast wraps past 255: byte 52 holds 260 - 256 = 4.
    for (size_t i = 0; i < f.palette.size(); ++i)
        f.palette[i] = static_cast<uint8_t>(i * 5);
    f.pictures.push_back({"sub/TEXTURE.210-01.png", 1, 64, 32, -5, 70, 2, pixel_checksum(std::vector<uint8_t>{1, 2}),
                          file_checksum(std::vector<uint8_t>{3})});
    f.pictures.push_back({"sub/TEXTURE.210-02.png", 2, 1, 1, 0, 0, 1, pixel_checksum({}), ""});
    std::vector<manifest_file> back;
    ASSERT_EQ(manifest_from_text(manifest_to_text({f, f}), back), "");
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[1].source, f.source);
    EXPECT_EQ(back[1].palette, f.palette);
    ASSERT_EQ(back[1].pictures.size(), 2u);
    EXPECT_EQ(back[1].pictures[0].y_offset, 70);
    EXPECT_EQ(back[1].pictures[0].x_offset, -5);
    EXPECT_EQ(back[1].pictures[0].scale, 2);
    EXPECT_EQ(back[1].pictures[0].checksum, f.pictures[0].checksum);
    EXPECT_EQ(back[1].pictures[0].file_checksum, f.pictures[0].file_checksum);
    EXPECT_EQ(back[1].pictures[1].file_checksum, "");
    EXPECT_NE(manifest_from_text("{\"files\": []}", back), "");

    // Names in any bytes come back as they were; the text stays UTF-8 JSON.
    manifest_file odd = f;
    // A lone E9 and the bytes FF and FE are not valid UTF-8, so JSON cannot hold these names as
    // plain strings.
    odd.source = "/games/caf\xE9/\xFF\xFE.IMG";
    odd.source_relative = "../caf\xE9/\xFF\xFE.IMG";
    odd.pictures[0].output = "\xFF\xFE.IMG-01.png";
    odd.pictures[1].output = "caf\xC3\xA9.png";  // UTF-8, kept as a plain string
    const std::string text = manifest_to_text({odd});
    EXPECT_TRUE(nlohmann::json::accept(text));
    EXPECT_NE(text.find("caf\xC3\xA9.png"), std::string::npos);
    ASSERT_EQ(manifest_from_text(text, back), "");
    EXPECT_EQ(back[0].source, odd.source);
    EXPECT_EQ(back[0].source_relative, odd.source_relative);
    EXPECT_EQ(back[0].pictures[0].output, odd.pictures[0].output);
    EXPECT_EQ(back[0].pictures[1].output, odd.pictures[1].output);
    // A manifest of the first fenpix, with absolute sources alone, is still read.
    ASSERT_EQ(manifest_from_text("{\"fenpix_manifest\": 1, \"files\": [{\"source\": \"/g/A.IMG\", \"kind\": \"IMG\", "
                                 "\"palette\": \"" + std::string(1536, '0') + "\", \"pictures\": []}]}",
                                 back),
              "");
    EXPECT_EQ(back[0].source, "/g/A.IMG");
    // A text without the relative source is accepted and leaves the field empty. Its 1536 zeros
    // are two hex digits for each of 768 palette bytes.
    EXPECT_EQ(back[0].source_relative, "");
    EXPECT_NE(manifest_from_text("not json", back), "");
}

TEST(FenpixIncoming, PcxInTheGamePaletteKeepsIndicesAndScaledPicturesShrink)
{
    vga_bytes game{};
    for (size_t i = 0; i < game.size(); ++i)
        game[i] = static_cast<uint8_t>((i * 11) % 64);
    // 4 x 2 at scale 2 from a picture of 2 x 1: indices 200 and 7.
    const std::vector<uint8_t> pixels = {200, 200, 7, 7, 200, 200, 7, 7};
    const std::vector<uint8_t> pcx = pictures_test::pcx_file_bytes(4, 2, pixels, game);
    incoming_picture in;
    incoming_options at_scale;
    at_scale.scale = 2;
    ASSERT_EQ(decode_incoming(pcx, game, at_scale, in), "");
    EXPECT_TRUE(in.kept_indices);
    EXPECT_EQ(in.width, 2);
    EXPECT_EQ(in.height, 1);
    EXPECT_EQ(in.indices, (std::vector<uint8_t>{200, 7}));
    // Neither 4 nor 2 divides by 3, so the picture cannot shrink to whole pixels and is refused.
    at_scale.scale = 3;
    EXPECT_NE(decode_incoming(pcx, game, at_scale, in), "");

    // The same picture with another palette: matched by colour, the game's index wins.
    vga_bytes other = game;
    // One changed byte, here from 0 to 1, is enough for the indices no longer to be kept as they
    // are.
    other[0] = static_cast<uint8_t>(other[0] ^ 1);  // entry 0 differs; entry 200 and 7 still the game's
    const std::vector<uint8_t> other_pcx = pictures_test::pcx_file_bytes(4, 2, pixels, other);
    ASSERT_EQ(decode_incoming(other_pcx, game, {}, in), "");
    EXPECT_FALSE(in.kept_indices);
    ASSERT_EQ(in.indices.size(), pixels.size());
    // Colours are compared, not indices, because this palette repeats after 64 entries: 200 has
    // the same colour as 8, 72 and 136, and any of them would be a right match.
    for (size_t i = 0; i < pixels.size(); ++i)
        EXPECT_EQ(game_colour(game, in.indices[i]), game_colour(game, pixels[i])) << i;
    EXPECT_EQ(in.stats.inexact_colours, 0);
}
