// fenpix end to end: what the user made is never dropped or written over without
// a word. A game folder made by the sample maker, the real binary run in it.
#include <gtest/gtest.h>
#include <png.h>
#include <nlohmann/json.hpp>
#include <filesystem>
#include <string>
#include <vector>
#include "pictures/png_codec.h"
#include "fenpix_fixtures.h"
#include "support/png_reader.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// The samples in dir/game.
void make_game(const temp_dir& dir)
{
    // A failed ASSERT returns from this helper alone; the calling test runs on and would then fail
    // at its first use of the folder.
    ASSERT_EQ(make_samples(dir, {"game"}).status, 0);
}

bool has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// EXPECT, not ASSERT, because a function that returns a value cannot use ASSERT. After a failed
// read the caller still gets a picture, perhaps an empty one, so check it before indexing.
indexed_png read_png(const temp_dir& dir, const std::string& name)
{
    indexed_png png;
    std::string error;
    EXPECT_TRUE(read_indexed_png(dir.path(name), png, error)) << name << ": " << error;
    return png;
}

// An exported PNG with one pixel set to another index, written as an editor
// that keeps the palette writes it (no grAb: the offsets stay).
void paint_pixel(const temp_dir& dir, const std::string& name, uint8_t index, int zlib_level = 6)
{
    indexed_png png = read_png(dir, name);
    // Guards the indexing below: a PNG that could not be read has no pixel 0.
    ASSERT_FALSE(png.indices.empty());
    // Only the top left pixel changes, which is why the tests read an edit back as element [0].
    // Passing the index already there leaves the picture the same, and a different zlib_level then
    // changes just the file's bytes.
    png.indices[0] = index;
    std::array<rgb8, 256> colours{};
    for (size_t i = 0; i < png.palette.size() && i < 256; ++i)
        colours[i] = {png.palette[i][0], png.palette[i][1], png.palette[i][2]};
    dir.write(name, encode_indexed_png(static_cast<uint32_t>(png.width), static_cast<uint32_t>(png.height),
                                       png.indices, colours, {}, {zlib_level}));
}

// The pixels of picture `number` of a game file, through an export of it alone.
std::vector<uint8_t> picture_pixels(const temp_dir& dir, const std::string& file, int number)
{
    // The folder must be new each time. An export into a folder with a manifest keeps edited files
    // and earlier subfolders, and a PNG left from an earlier call could be read in place of this
    // one.
    fs::remove_all(dir.path("peek"));
    // The palette is named so that files outside the game folder, such as other/SAMPLE.IMG, can be
    // exported too. It does not affect the result, which is indices and not colours.
    EXPECT_EQ(fenpix(dir, {"export", file, "-o", "peek", "--palette", "game/MAP.PAL"}).status, 0);
    char name[128];
    // A file exported alone into a fresh folder lands at its top, whatever folder it came from:
    // game/sub/SAMPLE.CIF with number 5 is read from peek/SAMPLE.CIF-05.png.
    std::snprintf(name, sizeof name, "peek/%s-%02d.png", fs::path(file).filename().c_str(), number);
    return read_png(dir, name).indices;
}

nlohmann::json manifest_of(const temp_dir& dir, const std::string& folder)
{
    return nlohmann::json::parse(dir.read_text(folder + "/fenpix.json"));
}

// Finds the first entry whose source path ends in source_end, so a bare file name is enough when
// it is unique. The result points into `manifest` and is valid only as long as that object lives;
// a temporary will do within a single expression.
const nlohmann::json* entry_of(const nlohmann::json& manifest, const std::string& source_end)
{
    for (const nlohmann::json& f : manifest.at("files"))
        if (f.at("source").get<std::string>().ends_with(source_end))
            return &f;
    // No entry gives null, so a test should check the pointer before it reads through it.
    return nullptr;
}

}  // namespace

TEST(FenpixEdits, AReexportKeepsEditedFilesAndTheFoldersTheFirstExportChose)
{
    temp_dir dir;
    make_game(dir);
    fs::create_directories(dir.path("game/sub"));
    fs::rename(dir.path("game/SAMPLE.CIF"), dir.path("game/sub/SAMPLE.CIF"));
    ASSERT_EQ(fenpix(dir, {"export", "game", "-o", "edit"}).status, 0);
    const std::vector<uint8_t> exported_02 = dir.read("edit/sub/SAMPLE.CIF-02.png");
    const std::vector<uint8_t> exported_05 = dir.read("edit/sub/SAMPLE.CIF-05.png");

    // Picture 5 edited; picture 2 saved again unchanged, in other bytes.
    paint_pixel(dir, "edit/sub/SAMPLE.CIF-05.png", 200);
    // Painting pixel 0 with its own index at level 9 gives the same picture in other bytes. The
    // export must therefore tell an edit by the picture's content, not by comparing files.
    const indexed_png two = read_png(dir, "edit/sub/SAMPLE.CIF-02.png");
    paint_pixel(dir, "edit/sub/SAMPLE.CIF-02.png", two.indices[0], 9);
    // Without this check the case would prove nothing if both compression levels happened to give
    // the same bytes.
    ASSERT_NE(dir.read("edit/sub/SAMPLE.CIF-02.png"), exported_02);
    const std::vector<uint8_t> edited_05 = dir.read("edit/sub/SAMPLE.CIF-05.png");

    // The one file exported again, given alone: into the first export's folder,
    // its palette found in the game folder above it, the edit kept.
    const run_result again = fenpix(dir, {"export", "game/sub/SAMPLE.CIF", "-o", "edit"});
    // Status 1 reports that an edited file was kept, although the rest of the export was carried
    // out.
    EXPECT_EQ(again.status, 1) << again.err;
    EXPECT_TRUE(has(again.err, "edit/sub/SAMPLE.CIF-05.png: edited since it was exported, kept as it is")) << again.err;
    EXPECT_TRUE(has(again.err, "1 edited file kept (--force replaces it")) << again.err;
    EXPECT_FALSE(has(again.err, "SAMPLE.CIF-02")) << again.err;
    EXPECT_EQ(dir.read("edit/sub/SAMPLE.CIF-05.png"), edited_05);
    // Picture 2 counts as unedited, so it was written again and has the first export's bytes back.
    EXPECT_EQ(dir.read("edit/sub/SAMPLE.CIF-02.png"), exported_02);
    // A file given alone would go to the top of a fresh folder; here the manifest's earlier choice
    // of sub/ wins.
    EXPECT_FALSE(dir.exists("edit/SAMPLE.CIF-01.png"));
    const nlohmann::json manifest = manifest_of(dir, "edit");
    // Exporting one file again must not drop the entries of the other three from the manifest.
    EXPECT_EQ(manifest.at("files").size(), 4u);
    ASSERT_NE(entry_of(manifest, "game/sub/SAMPLE.CIF"), nullptr);
    EXPECT_EQ(entry_of(manifest, "game/sub/SAMPLE.CIF")->at("pictures").size(), 6u);

    // The kept edit is the one import sees.
    const run_result imported = fenpix(dir, {"import", "edit", "--no-backup"});
    EXPECT_EQ(imported.status, 0) << imported.err;
    EXPECT_TRUE(has(imported.out, "game/sub/SAMPLE.CIF picture 5: written")) << imported.out;
    EXPECT_TRUE(has(imported.out, "1 picture written")) << imported.out;
    EXPECT_EQ(picture_pixels(dir, "game/sub/SAMPLE.CIF", 5)[0], 200);

    // Edited once more, then replaced on demand.
    paint_pixel(dir, "edit/sub/SAMPLE.CIF-05.png", 201);
    // The PNG now holds 201 and the game file 200 from the import, so the plain export keeps the
    // edit and returns 1 again.
    EXPECT_EQ(fenpix(dir, {"export", "game", "-o", "edit"}).status, 1);
    const run_result forced = fenpix(dir, {"export", "game", "-o", "edit", "--force"});
    EXPECT_EQ(forced.status, 0) << forced.err;
    // 200 is the game file's pixel; 201 here would mean that the edit had survived --force.
    EXPECT_EQ(read_png(dir, "edit/sub/SAMPLE.CIF-05.png").indices[0], 200);

    // A manifest that cannot be read cannot tell edits: nothing is exported over it.
    dir.write_text("edit/fenpix.json", "{\"fenpix_manifest\": 2, \"files\": [");
    // This edit is what would be lost if the export went ahead without a readable manifest. The
    // JSON written above breaks off inside its array, so it cannot be parsed.
    paint_pixel(dir, "edit/SAMPLE.IMG-01.png", 7);
    const std::vector<uint8_t> edited_img = dir.read("edit/SAMPLE.IMG-01.png");
    const run_result broken = fenpix(dir, {"export", "game", "-o", "edit"});
    EXPECT_EQ(broken.status, 1);
    EXPECT_TRUE(has(broken.err, "nothing exported (--force")) << broken.err;
    EXPECT_EQ(dir.read("edit/SAMPLE.IMG-01.png"), edited_img);
}

TEST(FenpixEdits, ImportNamesWhatNoManifestListsAndAppendsANewPictureWhenAsked)
{
    temp_dir dir;
    make_game(dir);
    ASSERT_EQ(make_samples(dir, {"other"}).status, 0);
    ASSERT_EQ(fenpix(dir, {"export", "game", "-o", "edit"}).status, 0);
    // An export of another game folder inside this one, with an edit.
    ASSERT_EQ(fenpix(dir, {"export", "other", "-o", "edit/more"}).status, 0);
    // This edit is listed in the manifest of edit/more, not in that of edit, so importing edit has
    // to find the nested manifest and write to the other game folder.
    paint_pixel(dir, "edit/more/SAMPLE.IMG-01.png", 42);
    // Three unlisted files, each with its own answer: number 7 follows the six pictures of
    // SAMPLE.CIF and can be appended, "05 copy" is no picture number, and an IMG file takes no
    // further picture.
    dir.write("edit/SAMPLE.CIF-07.png", dir.read("edit/SAMPLE.CIF-05.png"));
    dir.write("edit/SAMPLE.CIF-05 copy.png", dir.read("edit/SAMPLE.CIF-05.png"));
    dir.write("edit/SAMPLE.IMG-02.png", dir.read("edit/SAMPLE.IMG-01.png"));
    const std::vector<uint8_t> cif = dir.read("game/SAMPLE.CIF");

    const run_result r = fenpix(dir, {"import", "edit", "--no-backup"});
    // The listed edit is written all the same; the status is 1 because files were left out.
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(has(r.out, "other/SAMPLE.IMG picture 1: written")) << r.out;
    EXPECT_TRUE(has(r.err, "edit/SAMPLE.CIF-05 copy.png: listed in no manifest, not imported")) << r.err;
    EXPECT_TRUE(has(r.err, "edit/SAMPLE.CIF-07.png: listed in no manifest, not imported (--append-new appends it to "
                           "SAMPLE.CIF)")) << r.err;
    EXPECT_TRUE(has(r.err, "edit/SAMPLE.IMG-02.png: listed in no manifest, not imported (only a CIF file")) << r.err;
    EXPECT_EQ(dir.read("game/SAMPLE.CIF"), cif);
    EXPECT_EQ(picture_pixels(dir, "other/SAMPLE.IMG", 1)[0], 42);

    const run_result appended = fenpix(dir, {"import", "edit", "--no-backup", "--append-new"});
    EXPECT_EQ(appended.status, 1);  // the copy is still not taken
    EXPECT_TRUE(has(appended.out, "game/SAMPLE.CIF picture 7 (new): written")) << appended.out;
    EXPECT_FALSE(has(appended.err, "SAMPLE.CIF-07.png")) << appended.err;
    EXPECT_TRUE(has(appended.err, "SAMPLE.CIF-05 copy.png")) << appended.err;
    EXPECT_EQ(picture_pixels(dir, "game/SAMPLE.CIF", 7), read_png(dir, "edit/SAMPLE.CIF-07.png").indices);
    // The new picture is listed now: the next import finds nothing to write.
    fs::remove(dir.path("edit/SAMPLE.CIF-05 copy.png"));
    // Both files that can never be appended have to go, or the next import would return 1 on their
    // account.
    fs::remove(dir.path("edit/SAMPLE.IMG-02.png"));
    const run_result next = fenpix(dir, {"import", "edit", "--append-new"});
    EXPECT_EQ(next.status, 0) << next.err;
    // With --append-new given again, picture 7 is not appended a second time, because the import
    // before added it to the manifest.
    EXPECT_TRUE(has(next.out, "0 pictures written")) << next.out;
}

TEST(FenpixEdits, AFilesOwnPaletteIsNeverReplacedAndMapPalIsFoundAboveIt)
{
    temp_dir dir;
    make_game(dir);
    // Another palette: every colour darker.
    std::vector<uint8_t> other = dir.read("game/MAP.PAL");
    // Halving keeps each channel within the range a palette file allows while making the two
    // palettes differ.
    for (uint8_t& v : other)
        v = static_cast<uint8_t>(v / 2);
    dir.write("other.pal", other);
    const std::vector<uint8_t> screen = dir.read("game/SCREEN.IMG");
    // The last 768 bytes of SCREEN.IMG are its own palette, 256 entries of 3 channels.
    const std::vector<uint8_t> own(screen.end() - 768, screen.end());

    ASSERT_EQ(fenpix(dir, {"export", "game", "-o", "edit", "--palette", "other.pal"}).status, 0);
    const nlohmann::json manifest = manifest_of(dir, "edit");
    // The manifest holds a palette as lower-case hex, two digits a byte, so 768 bytes become 1536
    // characters. The buffer has room for two digits and the closing zero.
    auto palette_hex = [](const std::vector<uint8_t>& bytes) {
        std::string hex;
        char two[3];
        for (uint8_t b : bytes) {
            std::snprintf(two, sizeof two, "%02x", b);
            hex += two;
        }
        return hex;
    };
    ASSERT_NE(entry_of(manifest, "SCREEN.IMG"), nullptr);
    EXPECT_EQ(entry_of(manifest, "SCREEN.IMG")->at("palette_from"), "file");
    EXPECT_EQ(entry_of(manifest, "SCREEN.IMG")->at("palette"), palette_hex(own));
    EXPECT_EQ(entry_of(manifest, "SAMPLE.IMG")->at("palette"), palette_hex(other));
    // Byte 3 is the first channel of entry 1. A 6-bit value is widened to 8 bits by repeating its
    // top two bits below: 63 gives 252 | 3 = 255, and 32 gives 128 | 2 = 130.
    EXPECT_EQ(read_png(dir, "edit/SCREEN.IMG-01.png").palette[1][0],
              static_cast<uint8_t>((own[3] << 2) | (own[3] >> 4)));
    // The sheet too shows the file in its own colours.
    ASSERT_EQ(fenpix(dir, {"sheet", "game/SCREEN.IMG", "-o", "s.png", "--palette", "other.pal"}).status, 0);
    EXPECT_EQ(read_png(dir, "s.png").palette[1][0], static_cast<uint8_t>((own[3] << 2) | (own[3] >> 4)));

    // Import matches against the palette the export used: a colour of other.pal
    // drawn in truecolour is that index of it.
    const uint8_t index = 37;
    std::vector<uint8_t> rgb;
    // Every pixel gets the colour of entry 37, bytes 111 to 113 of other.pal, widened as the
    // export does it. The size has to be that of the picture in SAMPLE.IMG, 140 x 100.
    for (int i = 0; i < 140 * 100; ++i)
        for (int c = 0; c < 3; ++c)
            rgb.push_back(static_cast<uint8_t>((other[index * 3 + static_cast<size_t>(c)] << 2) |
                                               (other[index * 3 + static_cast<size_t>(c)] >> 4)));
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = 140;
    image.height = 100;
    image.format = PNG_FORMAT_RGB;
    // A row stride of 0 lets libpng work it out for tightly packed rows, and RGB needs no colour
    // map, hence the null.
    ASSERT_NE(png_image_write_to_file(&image, dir.path("edit/SAMPLE.IMG-01.png").c_str(), 0, rgb.data(), 0, nullptr),
              0);
    // No --palette is given here; the colours of other.pal stand in the manifest entry of
    // SAMPLE.IMG, as checked above.
    const run_result imported = fenpix(dir, {"import", "edit", "--no-backup"});
    EXPECT_EQ(imported.status, 0) << imported.err;
    EXPECT_EQ(picture_pixels(dir, "game/SAMPLE.IMG", 1), std::vector<uint8_t>(140 * 100, index));

    // map.pal is looked for beside the file, then above it up to the folder given.
    fs::create_directories(dir.path("game/sub/deep"));
    fs::rename(dir.path("game/SAMPLE.CIF"), dir.path("game/sub/deep/SAMPLE.CIF"));
    const run_result walked = fenpix(dir, {"export", "game", "-o", "edit2"});
    EXPECT_EQ(walked.status, 0) << walked.err;
    // Found two folders up from game/sub/deep, in the folder given to export, where the search
    // ends.
    EXPECT_EQ(entry_of(manifest_of(dir, "edit2"), "SAMPLE.CIF")->at("palette_from"), "game/MAP.PAL");
    // With game/sub given, the search stops there and does not reach game/MAP.PAL, though it
    // exists one folder higher.
    const run_result below = fenpix(dir, {"export", "game/sub", "-o", "edit3"});
    EXPECT_EQ(below.status, 1);
    EXPECT_TRUE(has(below.err, "game/sub/deep/SAMPLE.CIF: no palette: no map.pal beside it or in game/sub "
                               "(give one with --palette)")) << below.err;
}

TEST(FenpixEdits, AFileOfMoreThanAHundredRecordsSaysHowManyAreNotRead)
{
    temp_dir dir;
    make_game(dir);
    // 120 records, every third compressed (runs of one: 0xA2 v), then 5 bytes.
    byte_builder big;
    std::vector<size_t> starts;
    for (int i = 0; i < 120; ++i) {
        // Record lengths differ, 20 bytes raw and 92 compressed, so each start is kept to find the
        // tail after picture 100 later.
        starts.push_back(big.size());
        const uint8_t v = static_cast<uint8_t>(16 + i % 100);
        // i counts from 0, so pictures 3, 6, 9 and so on up to 120 are the compressed ones.
        if (i % 3 == 2) {
            big.u16(1).u16(2).u16(4).u16(2).u16(0).u16(9).fill(64, 0);
            for (int p = 0; p < 8; ++p)
                big.u8(0xA2).u8(v);
        } else {
            big.u16(1).u16(2).u16(4).u16(2).u16(0).u16(8).fill(8, v);
        }
    }
    // Five bytes are too few for a 12-byte header, so they cannot count as a further record.
    big.fill(5, 0xEE);
    dir.write("game/BIG.CIF", big.bytes);
    const std::string twenty = "20 more records after picture 100 are not read";

    const run_result ls = fenpix(dir, {"ls", "game/BIG.CIF"});
    EXPECT_TRUE(has(ls.out, "100 pictures (" + twenty + ")")) << ls.out;
    const run_result json = fenpix(dir, {"ls", "--json", "game/BIG.CIF"});
    EXPECT_EQ(nlohmann::json::parse(json.out).at(0).at("records_not_read"), 20);
    const run_result exported = fenpix(dir, {"export", "game", "-o", "edit"});
    // Unread records are reported on the output but are no failure, unlike a kept edit.
    EXPECT_EQ(exported.status, 0) << exported.err;
    EXPECT_TRUE(has(exported.out, "game/BIG.CIF: " + twenty)) << exported.out;
    const run_result sheet = fenpix(dir, {"sheet", "game/BIG.CIF", "-o", "s.png"});
    EXPECT_TRUE(has(sheet.out, "game/BIG.CIF: " + twenty)) << sheet.out;

    const run_result append = fenpix(dir, {"import", "edit/SAMPLE.CIF-02.png", "game/BIG.CIF", "--append"});
    EXPECT_EQ(append.status, 1);
    EXPECT_TRUE(has(append.err, "no picture can be added: " + twenty)) << append.err;
    // The refusal must come before anything is written.
    EXPECT_EQ(dir.read("game/BIG.CIF"), big.bytes);

    // A change to picture 3 keeps every record after picture 100 byte for byte.
    paint_pixel(dir, "edit/BIG.CIF-03.png", 250);
    const run_result imported = fenpix(dir, {"import", "edit", "--no-backup"});
    EXPECT_EQ(imported.status, 0) << imported.err;
    const std::vector<uint8_t> now = dir.read("game/BIG.CIF");
    // From the start of record 101 to the end of the file: 13 raw records of 20 bytes, 7
    // compressed ones of 92 and the 5 loose bytes, 909 in all.
    const size_t tail = big.size() - starts[100];
    ASSERT_GT(now.size(), tail);
    // Compared from the end, because picture 3 is a compressed record whose length may change with
    // the edit and move all that follows it.
    EXPECT_TRUE(std::equal(now.end() - static_cast<ptrdiff_t>(tail), now.end(),
                           big.bytes.begin() + static_cast<ptrdiff_t>(starts[100])));
    EXPECT_EQ(picture_pixels(dir, "game/BIG.CIF", 3)[0], 250);
}
