// Where the pictures of a texture file lie: the same pictures as the texture
// reader, and a rewrite that changes one block and nothing else.
#include <gtest/gtest.h>
#include <vector>
#include "support/temp_dir.h"
#include "support/texture_builder.h"
#include "driver/texture_files.h"
#include "textures/texture.h"
#include "textures/texture_layout.h"
#include "textures/texture_writer.h"

namespace {

// A group of three pictures (headers 28 apart) and one alone, a gap and a trailing block.
std::vector<uint8_t> grouped_texture()
{
    // The four 20-byte entries follow the type word and description, 26 bytes in all, so the table
    // ends at 26 + 4 x 20 = 106, where the first picture header has to stand.
    texture_builder b;
    b.entry(106).entry(134).entry(162).entry(400);
    b.picture(106, 2, 8, 1, 2).picture(134, 2, 8, 3, 4).picture(162, 2, 10, 5, 6).picture(400, 3, 5, 7, 8);
    // The group's blocks follow its last header, at 162 + 28 = 190, each of stored width x stored
    // height bytes: 2 x 8, 2 x 8 and 2 x 10. The third shows 10 / 4 = 2 rows of 8 pixels, so 4 of
    // its 20 bytes are in no row.
    b.pixels_at(190, 16 + 16 + 20, 1);
    // A picture alone keeps its stored height: 3 x 4 = 12 wide and 5 high, 60 bytes from 428.
    // Bytes 242 to 399 belong to no picture.
    b.pixels_at(428, 60, 2);
    b.append({0xAB, 0xCD});
    b.gap_fill(0x77);
    return b.bytes();
}

}  // namespace

TEST(TextureLayout, FindsThePicturesTheReaderReads)
{
    const std::vector<uint8_t> file = grouped_texture();
    work_folder folder;
    folder.dir().write("T.210", file);
    TEXTURE_TYPE texture;
    texture.init();
    int16_t count = 0;
    ASSERT_EQ(load_texture("T.210", &texture, &count), TRUE);
    texture_layout layout;
    // An empty string means success; a refusal returns its reason as text.
    ASSERT_EQ(read_texture_layout(file, layout, program_heap()), "");
    ASSERT_EQ(layout.pictures.size(), static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const texture_picture_place& p = layout.pictures[static_cast<size_t>(i)];
        const TEXTURE_PIC& t = *texture.pics[i];
        EXPECT_EQ(p.width, t.width);
        EXPECT_EQ(p.height, t.height);
        EXPECT_EQ(p.x_offset, t.x_offset);
        EXPECT_EQ(p.block_bytes, static_cast<size_t>(t.image_size));
        // Only the shown pixels are compared: for picture 2 that is 16 of its 20 bytes.
        EXPECT_EQ(texture_pixels(file, p), std::vector<uint8_t>(t.buffer, t.buffer + size_t{t.width} * t.height));
    }
    texture.destroy();
}

TEST(TextureLayout, ReplacingOnePictureChangesOnlyItsRowsAndOffsets)
{
    const std::vector<uint8_t> file = grouped_texture();
    texture_layout layout;
    ASSERT_EQ(read_texture_layout(file, layout, program_heap()), "");
    const texture_picture_place& third = layout.pictures[2];  // 8 x 2 shown, 20 bytes owned
    const std::vector<uint8_t> rows(16, 0x11);
    const texture_change change{2, -2, 300, rows};
    std::vector<uint8_t> out;
    ASSERT_EQ(rewrite_texture(file, layout, std::span(&change, 1), program_heap(), out), "");
    ASSERT_EQ(out.size(), file.size());
    const uint8_t offsets[4] = {0xFE, 0xFF, 0x2C, 0x01};  // -2 and 300, little-endian
    for (size_t i = 0; i < file.size(); ++i) {
        SCOPED_TRACE(i);
        // The 4 owned bytes behind the shown rows, 238 to 241, must come out unchanged, and so
        // must the header's other 24 bytes.
        if (i >= third.block_offset && i < third.block_offset + 16)
            ASSERT_EQ(out[i], 0x11);
        else if (i >= third.header_offset && i < third.header_offset + 4)
            ASSERT_EQ(out[i], offsets[i - third.header_offset]);
        else
            ASSERT_EQ(out[i], file[i]);
    }
    texture_layout again;
    ASSERT_EQ(read_texture_layout(out, again, program_heap()), "");
    EXPECT_EQ(again.pictures[2].x_offset, -2);
    EXPECT_EQ(again.pictures[2].y_offset, 300);
    EXPECT_EQ(texture_pixels(out, again.pictures[2]), rows);
}

TEST(TextureLayout, ARewriteRefusesChangesThatDoNotFitTheirPicture)
{
    const std::vector<uint8_t> file = grouped_texture();
    texture_layout layout;
    ASSERT_EQ(read_texture_layout(file, layout, program_heap()), "");
    const std::vector<uint8_t> sixteen(16, 1), fifteen(15, 1);
    struct refusal_case {
        const char* what;
        texture_change change;
    };
    // The last two rows bring 16 pixels, so that the picture number is what is refused: the file
    // holds 0 to 3.
    const refusal_case cases[] = {
        {"one pixel short", {2, 0, 0, fifteen}},
        {"a picture the file does not hold", {4, 0, 0, sixteen}},
        {"a negative picture number", {-1, 0, 0, sixteen}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Filled beforehand, so an empty vector proves that the refusal cleared it.
        std::vector<uint8_t> out{1, 2, 3};
        EXPECT_NE(rewrite_texture(file, layout, std::span(&c.change, 1), program_heap(), out), "");
        EXPECT_TRUE(out.empty());
    }
}

TEST(TextureLayout, RefusesFilesTheReaderRefuses)
{
    texture_layout layout;
    // Ten bytes hold the type word and just 8 of the description's 24 bytes.
    EXPECT_NE(read_texture_layout(std::vector<uint8_t>(10, 0), layout, program_heap()), "");
    texture_builder not_texture(0x0080);
    not_texture.entry(46).picture(46, 1, 1).pixels_at(74, 4, 1);
    EXPECT_NE(read_texture_layout(not_texture.bytes(), layout, program_heap()).find("0x0080"), std::string::npos);
    texture_builder cut;
    // The block needs 4 x 4 x 4 = 64 bytes from 74, up to 138, but the file ends at 100.
    cut.entry(46).picture(46, 4, 4).pixels_at(74, 64, 1).cut_to(100);
    EXPECT_NE(read_texture_layout(cut.bytes(), layout, program_heap()).find("past the end"), std::string::npos);
}
