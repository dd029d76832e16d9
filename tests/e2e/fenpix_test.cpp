// fenpix end to end: a game folder made by the sample maker, the real binary run
// in it, and the files compared byte for byte.
#include <gtest/gtest.h>
#include <png.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>
#include "pictures/colour_match.h"
#include "pictures/png_codec.h"
#include "fenpix_fixtures.h"
#include "support/png_reader.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

const std::vector<std::string> game_files = {"MAP.PAL", "SAMPLE.CIF", "SAMPLE.IMG", "SCREEN.IMG", "TEXTURE.210"};

// The samples in dir/game.
void make_game(const temp_dir& dir)
{
    // Four picture files and the palette: SAMPLE.CIF with 6 pictures, SAMPLE.IMG and SCREEN.IMG
    // with 1 each and TEXTURE.210 with 7. That makes the 15 pictures of 4 files which the
    // summaries in the tests below count.
    ASSERT_EQ(make_samples(dir, {"game"}).status, 0);
}

// The content of the game folder by name. A backup is an entry too, so an equal snapshot before
// and after a run also means that no backup was made.
std::map<std::string, std::vector<uint8_t>> snapshot(const temp_dir& dir)
{
    std::map<std::string, std::vector<uint8_t>> files;
    for (const std::string& name : dir.list("game"))
        files[name] = dir.read("game/" + name);
    return files;
}

// A truecolour (or with alpha) PNG through libpng's simple writer.
void write_rgb_png(const std::string& path, int width, int height, const std::vector<uint8_t>& pixels, bool alpha)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    // With a stride of 0 the rows are packed, so `pixels` must hold width * height * 3 bytes, or *
    // 4 with alpha. The call returns 0 on failure, with the reason in image.message.
    ASSERT_NE(png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr), 0) << image.message;
}

// The same for one grey byte a pixel. Such a picture has no palette, so the import must match its
// greys to game colours.
void write_grey_png(const std::string& path, int width, int height, const std::vector<uint8_t>& pixels)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_GRAY;
    ASSERT_NE(png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr), 0) << image.message;
}

// The raw palette: 256 entries of three 6-bit values, so the red of index i is byte i * 3. Callers
// widen the values with expand before they compare them with exported colours.
std::vector<uint8_t> map_pal(const temp_dir& dir)
{
    return dir.read("game/MAP.PAL");
}

// Turns a 6-bit value into 8 bits by repeating the top two bits at the bottom, so that the ends of
// the range meet: 0 stays 0, 63 becomes 252 | 3 = 255 and 32 becomes 130.
uint8_t expand(uint8_t v)
{
    return static_cast<uint8_t>((v << 2) | (v >> 4));
}

// The result is an array with one entry for each file, so callers that ask for a single file take
// element [0].
nlohmann::json ls_json(const temp_dir& dir, const std::string& path)
{
    const run_result r = fenpix(dir, {"ls", "--json", path});
    EXPECT_EQ(r.status, 0) << r.err;
    return nlohmann::json::parse(r.out);
}

// The pixels of picture `number` of a file, through an export of it alone.
std::vector<uint8_t> picture_pixels(const temp_dir& dir, const std::string& file, int number)
{
    // Starts from an empty folder, so that the PNG read below comes from this export and not from
    // an earlier call.
    fs::remove_all(dir.path("peek"));
    EXPECT_EQ(fenpix(dir, {"export", "game/" + file, "-o", "peek"}).status, 0);
    char name[64];
    // Pictures count from 1, in two digits: number 2 of SAMPLE.CIF is read from
    // peek/SAMPLE.CIF-02.png.
    std::snprintf(name, sizeof name, "peek/%s-%02d.png", file.c_str(), number);
    indexed_png png;
    std::string error;
    EXPECT_TRUE(read_indexed_png(dir.path(name), png, error)) << error;
    return png.indices;
}

}  // namespace

TEST(Fenpix, HelpVersionAndUsageErrors)
{
    temp_dir dir;
    EXPECT_EQ(fenpix(dir, {"--help"}).status, 0);
    // Each command's usage names the program as it is known, not the path it was started by,
    // and import's two forms.
    for (const char* command : {"ls", "export", "import", "sheet"}) {
        const run_result help = fenpix(dir, {command, "--help"});
        EXPECT_EQ(help.status, 0);
        EXPECT_NE(help.out.find(std::string("Usage: fenpix ") + command + " "), std::string::npos) << help.out;
    }
    EXPECT_NE(fenpix(dir, {"import", "--help"}).out.find("SOURCE [FILE]"), std::string::npos);
    const run_result version = fenpix(dir, {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_NE(version.out.find("fenpix"), std::string::npos);
    // In turn: no command, an unknown command, an export without its folder, an unknown format, a
    // position without the file it belongs to, and an unknown option. Each is a usage error with
    // status 2, kept apart from the 1 that refused work gives, and leaves standard output empty.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {}, {"frobnicate"}, {"export", "x"}, {"export", "x", "-o", "y", "--format", "gif"},
             {"import", "d", "--at", "2"}, {"ls", "--colour"}}) {
        const run_result r = fenpix(dir, args);
        EXPECT_EQ(r.status, 2) << (args.empty() ? "" : args[0]);
        EXPECT_TRUE(r.out.empty());
        EXPECT_FALSE(r.err.empty());
    }
}

TEST(Fenpix, LsListsEveryFileAndGoesOnPastBrokenOnes)
{
    temp_dir dir;
    make_game(dir);
    // Three bytes cannot hold a picture header. The file must cost the run its status of 0 but not
    // the listing of the others, while the text file beside it is passed over without a word.
    dir.write("game/sub/BROKEN.CIF", {1, 2, 3});
    dir.write("game/sub/NOTE.TXT", {'h', 'i'});
    const run_result text = fenpix(dir, {"ls", "game"});
    EXPECT_EQ(text.status, 1);
    EXPECT_NE(text.out.find("game/SAMPLE.CIF  CIF  6 pictures\n"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("game/SAMPLE.IMG  IMG  1 picture\n"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("game/TEXTURE.210  texture  7 pictures\n"), std::string::npos);
    EXPECT_NE(text.err.find("BROKEN.CIF: picture 1: its header is cut short"), std::string::npos) << text.err;
    EXPECT_EQ(text.out.find("NOTE.TXT"), std::string::npos);

    const run_result json = fenpix(dir, {"ls", "--json", "game"});
    EXPECT_EQ(json.status, 1);
    const nlohmann::json all = nlohmann::json::parse(json.out);
    // The four sample files and the broken one; MAP.PAL and NOTE.TXT get no entry.
    ASSERT_EQ(all.size(), 5u);
    // Sorted by path here, so the checks do not depend on the order in which the files are listed.
    std::map<std::string, nlohmann::json> by_path;
    for (const nlohmann::json& f : all)
        by_path[f.at("path").get<std::string>()] = f;
    EXPECT_TRUE(by_path.at("game/sub/BROKEN.CIF").contains("error"));
    const nlohmann::json& cif = by_path.at("game/SAMPLE.CIF");
    EXPECT_EQ(cif.at("kind"), "CIF");
    ASSERT_EQ(cif.at("pictures").size(), 6u);
    EXPECT_EQ(cif.at("pictures")[0].at("width"), 200);
    EXPECT_EQ(cif.at("pictures")[0].at("compressed"), true);
    EXPECT_EQ(cif.at("pictures")[0].at("x_offset"), 100);
    EXPECT_EQ(by_path.at("game/SCREEN.IMG").at("form"), "full screen with palette");
    EXPECT_EQ(by_path.at("game/TEXTURE.210").at("description"), "SAMPLE WALLS AND FLOORS");
}

TEST(Fenpix, ExportWritesIndexedPngsWithThePaletteOffsetsAndManifest)
{
    temp_dir dir;
    make_game(dir);
    // Three jobs, so the names, the manifest and its entries must come out complete with the work
    // shared out.
    const run_result r = fenpix(dir, {"export", "game", "-o", "out", "--jobs", "3"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The last picture of each of the two larger files: 7 textures and 6 CIF pictures.
    EXPECT_TRUE(dir.exists("out/TEXTURE.210-07.png"));
    EXPECT_TRUE(dir.exists("out/SAMPLE.CIF-06.png"));

    indexed_png png;
    std::string error;
    ASSERT_TRUE(read_indexed_png(dir.path("out/SAMPLE.CIF-01.png"), png, error)) << error;
    EXPECT_EQ(png.width, 200);
    EXPECT_EQ(png.height, 120);
    const std::vector<uint8_t> pal = map_pal(dir);
    ASSERT_EQ(png.palette.size(), 256u);
    for (size_t i = 0; i < 256; ++i)
        ASSERT_EQ(png.palette[i], (std::array<uint8_t, 3>{expand(pal[i * 3]), expand(pal[i * 3 + 1]), expand(pal[i * 3 + 2])}));
    // The full-screen IMG form brings a palette of its own.
    ASSERT_TRUE(read_indexed_png(dir.path("out/SCREEN.IMG-01.png"), png, error)) << error;
    const std::vector<uint8_t> screen = dir.read("game/SCREEN.IMG");
    // The file is 320 x 200 = 64000 pixel bytes followed by its palette, so the red of index 5
    // lies at 64000 + 5 * 3.
    EXPECT_EQ(png.palette[5][0], expand(screen[64000 + 15]));
    // The pixels start at byte 0, without a header. The range compared ends with the 64000 indices
    // of the PNG, before the palette in the file.
    EXPECT_TRUE(std::equal(png.indices.begin(), png.indices.end(), screen.begin()));

    // grAb: big-endian x 100, y 60 for the first CIF picture.
    const std::vector<uint8_t> bytes = dir.read("out/SAMPLE.CIF-01.png");
    const std::vector<uint8_t> grab = {'g', 'r', 'A', 'b', 0, 0, 0, 100, 0, 0, 0, 60};
    // Searches the raw bytes, so the test needs no chunk parser: the chunk's name followed by two
    // 32-bit numbers is enough to recognise it.
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), grab.begin(), grab.end()), bytes.end());

    const nlohmann::json manifest = nlohmann::json::parse(dir.read_text("out/fenpix.json"));
    ASSERT_EQ(manifest.at("files").size(), 4u);
    size_t pictures = 0;
    for (const nlohmann::json& f : manifest.at("files")) {
        // The 768 bytes of a palette as text, two characters a byte, make 1536. Each file carries
        // its own, since SCREEN.IMG does not use the one of the game.
        EXPECT_EQ(f.at("palette").get<std::string>().size(), 1536u);
        pictures += f.at("pictures").size();
        // Output names are relative to the export folder, hence the "out/" put before them.
        for (const nlohmann::json& p : f.at("pictures"))
            EXPECT_TRUE(dir.exists("out/" + p.at("output").get<std::string>()));
    }
    EXPECT_EQ(pictures, 15u);
}

TEST(Fenpix, ExportKeepsFoldersAndRefusesCollidingNames)
{
    temp_dir dir;
    make_game(dir);
    fs::create_directories(dir.path("other/deep"));
    fs::copy_file(dir.path("game/SAMPLE.IMG"), dir.path("other/deep/SAMPLE.IMG"));
    // The only palette beside the picture has a lower-case name, so this export works only if the
    // search for it accepts either case.
    fs::copy_file(dir.path("game/MAP.PAL"), dir.path("other/deep/map.pal"));
    ASSERT_EQ(fenpix(dir, {"export", "other", "-o", "out"}).status, 0);
    EXPECT_TRUE(dir.exists("out/deep/SAMPLE.IMG-01.png"));

    // A mistyped path, or a folder without game files: said, and no export folder left behind.
    for (const char* path : {"no_such_game", "other/deep/empty"}) {
        fs::create_directories(dir.path("other/deep/empty"));
        const run_result nothing = fenpix(dir, {"export", path, "-o", "nothing_out"});
        EXPECT_EQ(nothing.status, 1) << path;
        EXPECT_NE(nothing.err.find("nothing exported"), std::string::npos) << nothing.err;
        EXPECT_FALSE(dir.exists("nothing_out")) << path;
    }

    // Both files would go to clash/SAMPLE.IMG-01.png. That is refused as a usage error before the
    // first output is written, so neither of them wins.
    const run_result clash = fenpix(dir, {"export", "game/SAMPLE.IMG", "other/deep/SAMPLE.IMG", "-o", "clash"});
    EXPECT_EQ(clash.status, 2);
    EXPECT_FALSE(dir.exists("clash/SAMPLE.IMG-01.png"));

    // Twelve zero bytes of header describe a picture of 0 x 0. The folder holds no palette, which
    // is what the first export must complain of; with a palette given, the empty picture itself is
    // what fails.
    dir.write("lonely/A.IMG", std::vector<uint8_t>(12 + 4, 0));
    const run_result no_palette = fenpix(dir, {"export", "lonely", "-o", "lonely_out"});
    EXPECT_EQ(no_palette.status, 1);
    EXPECT_NE(no_palette.err.find("no palette"), std::string::npos);
    EXPECT_EQ(fenpix(dir, {"export", "lonely", "-o", "lonely_out", "--palette", "game/MAP.PAL"}).status, 1)
        << "a picture of 0 x 0 has nothing to export";
}

// A file under an output's name that no export into the folder wrote is the
// user's (or another tool's): kept, said, and no failure hidden, unless --force;
// one holding exactly the bytes about to be written (an export cut off before
// its manifest) is simply written again.
TEST(Fenpix, ExportKeepsAFileNoExportWroteUnderAnOutputsName)
{
    temp_dir dir;
    make_game(dir);
    const std::string mine = "my own drawing";
    // Placed before the first export, so no manifest can name it as an output.
    dir.write_text("out/SAMPLE.IMG-01.png", mine);
    const auto game_before = dir.read("game/SAMPLE.IMG");
    const run_result kept = fenpix(dir, {"export", "game", "-o", "out"});
    EXPECT_EQ(kept.status, 1);
    EXPECT_NE(kept.err.find("out/SAMPLE.IMG-01.png: in the way: no earlier export into the folder wrote it; kept as it is"),
              std::string::npos)
        << kept.err;
    EXPECT_NE(kept.err.find("1 file in the way kept (--force replaces it with the export)"), std::string::npos) << kept.err;
    // One of the 15 pictures was held back, and the other 14 must still be exported although the
    // status is 1.
    EXPECT_NE(kept.out.find("14 pictures of 4 files exported"), std::string::npos) << kept.out;
    EXPECT_EQ(dir.read_text("out/SAMPLE.IMG-01.png"), mine);
    EXPECT_TRUE(dir.exists("out/SAMPLE.CIF-01.png"));
    // The manifest does not take it for an export, so import leaves the game file alone.
    EXPECT_EQ(dir.read_text("out/fenpix.json").find("SAMPLE.IMG-01.png"), std::string::npos);
    EXPECT_NE(fenpix(dir, {"import", "out"}).status, 0);
    EXPECT_EQ(dir.read("game/SAMPLE.IMG"), game_before);

    const run_result forced = fenpix(dir, {"export", "game", "-o", "out", "--force"});
    EXPECT_EQ(forced.status, 0) << forced.err;
    const std::vector<uint8_t> png = dir.read("out/SAMPLE.IMG-01.png");
    ASSERT_GE(png.size(), 8u);
    // The second byte of a PNG signature, enough to tell the export from the text that stood
    // there.
    EXPECT_EQ(png[1], 'P');

    // The manifest lost: every file holds what the export writes, so all go again.
    fs::remove(dir.path("out/fenpix.json"));
    const run_result again = fenpix(dir, {"export", "game", "-o", "out"});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.out.find("15 pictures of 4 files exported"), std::string::npos) << again.out;
}

TEST(Fenpix, RoundTripWithoutEditLeavesEveryByte)
{
    // Plain PNG, PCX and PNG enlarged three times. The last must be reduced again by the import,
    // or the sizes would not fit the pictures in the files.
    for (const std::vector<std::string>& extra : std::vector<std::vector<std::string>>{
             {}, {"--format", "pcx"}, {"--scale", "3"}}) {
        temp_dir dir;
        make_game(dir);
        const auto before = snapshot(dir);
        std::vector<std::string> args = {"export", "game", "-o", "out"};
        args.insert(args.end(), extra.begin(), extra.end());
        ASSERT_EQ(fenpix(dir, args).status, 0);
        const run_result r = fenpix(dir, {"import", "out"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("0 pictures written, 15 unchanged"), std::string::npos) << r.out;
        // Since the snapshot covers the whole folder, this also shows that an import with nothing
        // to write makes no backups.
        EXPECT_EQ(snapshot(dir), before);
    }
}

TEST(Fenpix, EditedPicturesGoBackWithTheExpectedIndices)
{
    temp_dir dir;
    make_game(dir);
    const auto before = snapshot(dir);
    ASSERT_EQ(fenpix(dir, {"export", "game", "-o", "out"}).status, 0);
    const std::vector<uint8_t> pal = map_pal(dir);

    // Indexed, with the game palette: picture 2 of the CIF file (64 x 64), all index 37.
    {
        // These are the game's colours as the export writes them. The import can therefore
        // recognise the palette and keep the indices instead of matching colours.
        std::vector<rgb8> colours(256);
        for (size_t i = 0; i < 256; ++i)
            colours[i] = {expand(pal[i * 3]), expand(pal[i * 3 + 1]), expand(pal[i * 3 + 2])};
        const std::vector<uint8_t> png = encode_indexed_png(64, 64, std::vector<uint8_t>(64 * 64, 37),
                                                            std::span<const rgb8, 256>(colours.data(), 256), {true, 32, 32});
        dir.write("out/SAMPLE.CIF-02.png", png);
    }
    // Truecolour: texture picture 3 (32 x 32), every pixel the colour of index 200.
    std::vector<uint8_t> rgb;
    // The same colour for all 1024 pixels, taken from the palette, so the summary must report 0
    // colours without an exact match.
    for (int i = 0; i < 32 * 32; ++i)
        for (int c = 0; c < 3; ++c)
            rgb.push_back(expand(pal[200 * 3 + static_cast<size_t>(c)]));
    write_rgb_png(dir.path("out/TEXTURE.210-03.png"), 32, 32, rgb, false);

    const run_result r = fenpix(dir, {"import", "out"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("SAMPLE.CIF picture 2: written, drawn in the game palette"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("TEXTURE.210 picture 3: written, 0 colours without an exact match"), std::string::npos);
    EXPECT_NE(r.out.find("2 pictures written, 13 unchanged"), std::string::npos);

    EXPECT_EQ(picture_pixels(dir, "SAMPLE.CIF", 2), std::vector<uint8_t>(64 * 64, 37));
    const std::vector<uint8_t> texture = picture_pixels(dir, "TEXTURE.210", 3);
    EXPECT_EQ(texture.size(), 32u * 32u);
    // Compared by colour and not by index: the palette may hold the colour of index 200 more than
    // once, and a truecolour picture does not say which entry was meant.
    for (uint8_t v : texture)
        ASSERT_TRUE(is_game_colour(game_colour(std::span<const uint8_t, 768>(pal.data(), 768), 200),
                                   std::span<const uint8_t, 768>(pal.data(), 768), v));
    // The other pictures keep their bytes: compressed picture 1 is still compressed.
    EXPECT_EQ(ls_json(dir, "game/SAMPLE.CIF")[0].at("pictures")[0].at("compressed"), true);
    // Backups: the whole name plus .bak, holding the file as it was.
    EXPECT_EQ(dir.read("game/SAMPLE.CIF.bak"), before.at("SAMPLE.CIF"));
    EXPECT_EQ(dir.read("game/TEXTURE.210.bak"), before.at("TEXTURE.210"));
    // The texture changed only in the picture's block: same length.
    EXPECT_EQ(dir.read("game/TEXTURE.210").size(), before.at("TEXTURE.210").size());
    EXPECT_EQ(dir.read("game/SAMPLE.IMG"), before.at("SAMPLE.IMG"));

    // Imported again as it is: nothing to write, and the backups stay as they are.
    // A picture taken out of the folder stays as it is in its file.
    fs::remove(dir.path("out/SAMPLE.IMG-01.png"));
    const run_result again = fenpix(dir, {"import", "out"});
    EXPECT_EQ(again.status, 0) << again.err;
    // The picture that was taken out counts among the 15 unchanged ones, and a separate line names
    // it.
    EXPECT_NE(again.out.find("0 pictures written, 15 unchanged"), std::string::npos) << again.out;
    EXPECT_NE(again.out.find("SAMPLE.IMG-01.png is not in the folder"), std::string::npos) << again.out;
    EXPECT_EQ(dir.read("game/SAMPLE.IMG"), before.at("SAMPLE.IMG"));
}

// An indexed PNG in the game palette, every pixel `index`, over the exported one.
void paint_exported(const temp_dir& dir, const std::string& png_name, int width, int height, uint8_t index,
                    const std::string& palette = "game/MAP.PAL")
{
    // The palette has to be the one the picture was exported with, so that `index` arrives
    // unchanged. Its path is a parameter because one test moves the game folder.
    const std::vector<uint8_t> pal = dir.read(palette);
    std::vector<rgb8> colours(256);
    for (size_t i = 0; i < 256; ++i)
        colours[i] = {expand(pal[i * 3]), expand(pal[i * 3 + 1]), expand(pal[i * 3 + 2])};
    // Writes over the file directly, as an editor saving it would; the manifest still describes
    // the exported picture. `width` and `height` must be those of the game picture, as a different
    // size is refused.
    dir.write(png_name, encode_indexed_png(static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                                           std::vector<uint8_t>(static_cast<size_t>(width * height), index),
                                           std::span<const rgb8, 256>(colours.data(), 256), {}));
}

TEST(Fenpix, TheGameAndExportFoldersMovedTogetherStillImport)
{
    temp_dir dir;
    make_game(dir);
    ASSERT_EQ(fenpix(dir, {"export", "game", "-o", "out"}).status, 0);
    fs::create_directories(dir.path("moved"));
    // Both folders move by the same step, so game still stands beside out. The paths from before
    // the move lead nowhere now.
    fs::rename(dir.path("game"), dir.path("moved/game"));
    fs::rename(dir.path("out"), dir.path("moved/out"));
    paint_exported(dir, "moved/out/SAMPLE.IMG-01.png", 140, 100, 9, "moved/game/MAP.PAL");
    const run_result r = fenpix(dir, {"import", "moved/out"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("1 picture written"), std::string::npos) << r.out;
    // Exported again where they are now: each file has one entry, not one from each place.
    ASSERT_EQ(fenpix(dir, {"export", "moved/game", "-o", "moved/out"}).status, 0);
    // The manifest already had entries made at the old place. Exporting from the new one must
    // replace those four, not add four more.
    EXPECT_EQ(nlohmann::json::parse(dir.read_text("moved/out/fenpix.json")).at("files").size(), 4u);
    // Moved back because picture_pixels looks in game/.
    fs::rename(dir.path("moved/game"), dir.path("game"));
    EXPECT_EQ(picture_pixels(dir, "SAMPLE.IMG", 1), std::vector<uint8_t>(140 * 100, 9));

    // The export folder moved alone: the game files are found where they were exported from.
    fs::rename(dir.path("moved/out"), dir.path("out_alone"));
    paint_exported(dir, "out_alone/SAMPLE.IMG-01.png", 140, 100, 11);
    const run_result alone = fenpix(dir, {"import", "out_alone"});
    ASSERT_EQ(alone.status, 0) << alone.err;
    EXPECT_EQ(picture_pixels(dir, "SAMPLE.IMG", 1), std::vector<uint8_t>(140 * 100, 11));
}

TEST(Fenpix, NamesThatAreNotUtf8ComeBackExactly)
{
    temp_dir dir;
    make_game(dir);
    // The byte 0xFF cannot occur in UTF-8, so the name does not fit into JSON as it is and needs a
    // form that can be turned back into the same bytes. The dot after \xFF also ends the hex
    // escape, which would take in further hex digits.
    const std::string name = "S\xE9\xFF.IMG";  // Latin-1 bytes, no UTF-8
    fs::rename(dir.path("game/SAMPLE.IMG"), dir.path("game/" + name));
    ASSERT_EQ(fenpix(dir, {"export", "game", "-o", "out"}).status, 0);
    // The parser accepts only valid UTF-8 in strings, so this fails if the raw name was copied
    // into the manifest.
    EXPECT_TRUE(nlohmann::json::accept(dir.read_text("out/fenpix.json")));
    // The exported file itself carries the raw bytes in its name.
    paint_exported(dir, "out/" + name + "-01.png", 140, 100, 21);
    const run_result r = fenpix(dir, {"import", "out"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("1 picture written"), std::string::npos) << r.out;
    EXPECT_EQ(picture_pixels(dir, name, 1), std::vector<uint8_t>(140 * 100, 21));
}

TEST(Fenpix, OnePictureIntoAFileAtAPositionOrAtTheEnd)
{
    temp_dir dir;
    make_game(dir);
    const std::vector<uint8_t> pal = map_pal(dir);
    // Greyscale 40 x 48, the size of CIF picture 5: nearest colours, exact for black.
    write_grey_png(dir.path("grey.png"), 40, 48, std::vector<uint8_t>(40 * 48, 0));
    // A single picture needs no export folder and no manifest: the file and the position say where
    // it goes. The size must match, as there is no --resize.
    run_result r = fenpix(dir, {"import", "grey.png", "game/SAMPLE.CIF", "--at", "5", "--no-backup"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(dir.exists("game/SAMPLE.CIF.bak"));
    EXPECT_EQ(picture_pixels(dir, "SAMPLE.CIF", 5), std::vector<uint8_t>(40 * 48, 0));

    r = fenpix(dir, {"import", "grey.png", "game/SAMPLE.CIF", "--append"});
    ASSERT_EQ(r.status, 0) << r.err;
    const nlohmann::json pics = ls_json(dir, "game/SAMPLE.CIF")[0].at("pictures");
    // The file had 6 pictures; the appended one is number 7, index 6 in the listing.
    ASSERT_EQ(pics.size(), 7u);
    EXPECT_EQ(pics[6].at("x_offset"), 20);  // width / 2 and height, as the converter gives them
    EXPECT_EQ(pics[6].at("y_offset"), 48);

    // A picture with a palette of its own (not the game's) into a new file.
    std::vector<rgb8> own(256, rgb8{0, 0, 0});
    own[1] = {255, 255, 255};
    const std::vector<uint8_t> png = encode_indexed_png(4, 4, std::vector<uint8_t>(16, 1),
                                                        std::span<const rgb8, 256>(own.data(), 256), {});
    dir.write("own.png", png);
    // NEW.IMG does not exist yet, so the picture makes the file and no position is asked for.
    r = fenpix(dir, {"import", "own.png", "game/NEW.IMG"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<uint8_t> expected_white(16, 15);  // MAP.PAL entry 15 is white
    EXPECT_EQ(picture_pixels(dir, "NEW.IMG", 1), expected_white);
}

TEST(Fenpix, RefusalsNameThePictureAndWriteNothing)
{
    struct refusal {
        std::vector<std::string> args;
        std::string picture_file;  // written before the run: 64 x 64 or 33 x 33
        std::string says;
    };
    // Each row names the arguments, the picture to prepare and a part of the message that must
    // appear. An empty middle field prepares nothing: that row passes the palette file as the
    // picture.
    const std::vector<refusal> cases = {
        {{"import", "p.png", "game/TEXTURE.210", "--at", "1"}, "33", "TEXTURE.210 picture 1: is 33 x 33"},
        {{"import", "p.png", "game/TEXTURE.210", "--append"}, "64", "texture file cannot grow"},
        {{"import", "p.png", "game/SAMPLE.CIF", "--at", "1"}, "33", "SAMPLE.CIF picture 1: is 33 x 33"},
        {{"import", "p.png", "game/SAMPLE.CIF", "--at", "9"}, "64", "SAMPLE.CIF picture 9: no such picture"},
        {{"import", "p.png", "game/SAMPLE.IMG", "--append"}, "64",
         "game/SAMPLE.IMG: --append is for CIF files; an IMG file holds one picture"},
        {{"import", "p.png", "game/SCREEN.IMG", "--resize"}, "64", "only a 320 x 200 picture can replace"},
        {{"import", "alpha.png", "game/SAMPLE.CIF", "--at", "2"}, "alpha", "fully transparent"},
        {{"import", "game/MAP.PAL", "game/SAMPLE.CIF", "--at", "2"}, "", "neither a PNG nor a PCX"},
        // Two records coming to 64000 bytes: the game would take the file for a
        // headerless full-screen picture.
        {{"import", "p.png", "game/TWO.IMG", "--at", "2", "--resize"}, "312x173", "headerless 320 x 200"},
    };
    // Each case gets a fresh game, so that a refusal which did write something could not spoil the
    // cases after it.
    for (const refusal& c : cases) {
        temp_dir dir;
        make_game(dir);
        if (c.picture_file == "alpha") {
            // All bytes are 0, alpha included. Without --transparent there is no index that such
            // pixels could take.
            write_rgb_png(dir.path("alpha.png"), 64, 64, std::vector<uint8_t>(64 * 64 * 4, 0), true);
        } else if (c.picture_file == "312x173") {
            write_grey_png(dir.path("p.png"), 312, 173, std::vector<uint8_t>(312 * 173, 0));
            byte_builder two;
            for (int r = 0; r < 2; ++r)
                two.u16(0).u16(0).u16(100).u16(100).u16(0).u16(10000).fill(10000, 7);
            dir.write("game/TWO.IMG", two.bytes);
        } else if (!c.picture_file.empty()) {
            const int side = std::stoi(c.picture_file);
            write_grey_png(dir.path("p.png"), side, side, std::vector<uint8_t>(static_cast<size_t>(side * side), 0));
        }
        // Taken after the set-up, so that TWO.IMG is among the files that must stay as they are.
        const auto before = snapshot(dir);
        const run_result r = fenpix(dir, c.args);
        EXPECT_EQ(r.status, 1) << c.says;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(snapshot(dir), before) << c.says;
    }
}

TEST(Fenpix, ImportOfWhatIsNoExportFolderSaysWhy)
{
    temp_dir dir;
    make_game(dir);
    const auto before = snapshot(dir);
    // One exported picture is enough: the third case passes that PNG alone, without the file it
    // should go into. These refusals give status 1, not the 2 of a usage error.
    ASSERT_EQ(fenpix(dir, {"export", "game/SAMPLE.IMG", "-o", "out"}).status, 0);
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"no_such_folder", "no_such_folder: no such folder"},
        {"game", "game: no fenpix.json (a folder made by fenpix export)"},
        {"out/SAMPLE.IMG-01.png", "not a folder; a PICTURE needs the FILE it goes into"},
    };
    for (const auto& [given, says] : cases) {
        const run_result r = fenpix(dir, {"import", given});
        EXPECT_EQ(r.status, 1) << given;
        EXPECT_NE(r.err.find(says), std::string::npos) << r.err;
    }
    EXPECT_EQ(snapshot(dir), before);
}

TEST(Fenpix, AFolderWithOneRefusalWritesNoFileAtAll)
{
    temp_dir dir;
    make_game(dir);
    ASSERT_EQ(fenpix(dir, {"export", "game", "-o", "out"}).status, 0);
    const auto before = snapshot(dir);
    // The right size, so this edit alone would be accepted. The refusal of the texture must hold
    // it back too, which means that all pictures are checked before the first file is written.
    write_grey_png(dir.path("out/SAMPLE.CIF-02.png"), 64, 64, std::vector<uint8_t>(64 * 64, 255));  // fine
    write_grey_png(dir.path("out/TEXTURE.210-01.png"), 8, 8, std::vector<uint8_t>(64, 0));         // wrong size
    const run_result r = fenpix(dir, {"import", "out"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("TEXTURE.210 picture 1: is 8 x 8"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("nothing written"), std::string::npos);
    EXPECT_EQ(snapshot(dir), before);

    // An existing backup is never written over.
    write_grey_png(dir.path("out/TEXTURE.210-01.png"), 32, 32, std::vector<uint8_t>(32 * 32, 0));
    // The text is not a copy of SAMPLE.CIF, and it must survive all the same: an existing backup
    // is reported and left alone, and the import goes on.
    dir.write("game/SAMPLE.CIF.bak", {'o', 'l', 'd'});
    const run_result ok = fenpix(dir, {"import", "out"});
    EXPECT_EQ(ok.status, 0) << ok.err;
    EXPECT_NE(ok.out.find("already exists, kept as it is"), std::string::npos);
    EXPECT_EQ(dir.read("game/SAMPLE.CIF.bak"), (std::vector<uint8_t>{'o', 'l', 'd'}));
}

TEST(Fenpix, EditedPcxAndOffColoursGoBackAsExpected)
{
    temp_dir dir;
    make_game(dir);
    ASSERT_EQ(fenpix(dir, {"export", "game", "-o", "out", "--format", "pcx"}).status, 0);
    // A second export into the same folder takes the place of the first one's entry.
    ASSERT_EQ(fenpix(dir, {"export", "game/SAMPLE.IMG", "-o", "out"}).status, 0);
    const std::vector<uint8_t> pal = map_pal(dir);
    const vga_palette game(pal.data(), 768);

    // A 256-colour PCX of the game palette, as a paint program writes it: indices kept.
    byte_builder pcx;
    // The window's corners are inclusive, so 0 to 63 describes 64 pixels each way. Behind the 128
    // bytes of the header follow the data and then the palette.
    pcx.u8(0x0A).u8(5).u8(1).u8(8).u16(0).u16(0).u16(63).u16(63).u16(72).u16(72).fill(48, 0);
    pcx.u8(0).u8(1).u16(64).u16(1).pad_to(128);
    std::vector<uint8_t> pixels;
    for (int i = 0; i < 64 * 64; ++i)
        pixels.push_back(static_cast<uint8_t>(i % 150));  // below 0xC0: each byte is one pixel
    // The byte 0x0C stands before the 768 palette bytes at the end of the file.
    pcx.append(pixels).u8(0x0C);
    // Only shifted, without the low bits that expand fills in: 63 becomes 252 here and 255 in an
    // export. The import must take both forms for the game palette, or the indices below would be
    // matched anew.
    for (uint8_t v : pal)
        pcx.u8(static_cast<unsigned>(v) << 2);
    dir.write("out/SAMPLE.CIF-02.pcx", pcx.bytes);

    // Truecolour in colours the palette does not hold: each the nearest in OKLab.
    const rgb8 off[3] = {{255, 0, 255}, {3, 200, 90}, {120, 120, 121}};
    // The expected indices come from the same matching function the sources provide, so the test
    // checks that the import uses it for each pixel; it does not check the choice of colour
    // itself.
    const uint8_t nearest[3] = {nearest_game_colour(off[0], game).index, nearest_game_colour(off[1], game).index,
                                nearest_game_colour(off[2], game).index};
    std::vector<uint8_t> rgb;
    std::vector<uint8_t> expected;
    // The three colours take turns over the 14000 pixels, and the message counts distinct colours:
    // 3.
    for (int i = 0; i < 140 * 100; ++i) {
        const rgb8 c = off[i % 3];
        rgb.insert(rgb.end(), {c.r, c.g, c.b});
        expected.push_back(nearest[i % 3]);
    }
    write_rgb_png(dir.path("out/SAMPLE.IMG-01.png"), 140, 100, rgb, false);
    const run_result r = fenpix(dir, {"import", "out", "--no-backup"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("SAMPLE.IMG picture 1: written, 3 colours without an exact match"), std::string::npos) << r.out;
    EXPECT_EQ(picture_pixels(dir, "SAMPLE.CIF", 2), pixels);
    EXPECT_EQ(picture_pixels(dir, "SAMPLE.IMG", 1), expected);
    EXPECT_FALSE(dir.exists("game/SAMPLE.IMG.bak"));
}

TEST(Fenpix, SheetShowsEveryPictureAndThePalette)
{
    temp_dir dir;
    make_game(dir);
    // A sheet is one picture of a whole file. It is read back as indices, so the drawing can be
    // compared with the pictures directly.
    const run_result r = fenpix(dir, {"sheet", "game/SAMPLE.CIF", "-o", "sheet.png"});
    ASSERT_EQ(r.status, 0) << r.err;
    indexed_png sheet;
    std::string error;
    ASSERT_TRUE(read_indexed_png(dir.path("sheet.png"), sheet, error)) << error;
    EXPECT_EQ(sheet.width, 640);
    // Picture 1 in its frame at the top left, 8 pixels in.
    const std::vector<uint8_t> first = picture_pixels(dir, "SAMPLE.CIF", 1);
    // The offset of 9 is the margin of 8 and one pixel of frame. Row 0 of the picture is therefore
    // row 9 of the sheet, and its 200 pixels start at column 9.
    for (int row = 0; row < 120; ++row)
        ASSERT_TRUE(std::equal(first.begin() + row * 200, first.begin() + row * 200 + 200,
                               sheet.indices.begin() + (9 + row) * sheet.width + 9))
            << row;
    // The swatch: 16 x 16 cells of 12 pixels, 8 from the left and the bottom.
    const int swatch_y = sheet.height - 8 - 16 * 12;
    // Looks 5 pixels into each cell, clear of its edges. Index 37 is in row 2, column 5, so it is
    // read at x = 8 + 60 + 5 = 73 and 24 + 5 = 29 rows below the top of the swatch.
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(sheet.indices[static_cast<size_t>((swatch_y + (i / 16) * 12 + 5) * sheet.width + 8 + (i % 16) * 12 + 5)], i);
    // The label of picture 1 is drawn under it: some pixels of the ink colour there.
    const auto label_row = sheet.indices.begin() + (8 + 122 + 3 + 2) * sheet.width;
    EXPECT_NE(std::count(label_row, label_row + 60, sheet.indices[0]), 60);

    EXPECT_EQ(fenpix(dir, {"sheet", "game/NOPE.CIF", "-o", "x.png"}).status, 1);
    EXPECT_FALSE(dir.exists("x.png"));
}

TEST(Fenpix, TransparentPixelsTakeTheNamedIndexAndDitheringMixesColours)
{
    temp_dir dir;
    make_game(dir);
    // 64 x 64 for CIF picture 2: the left half fully transparent, the right half a
    // colour between two game colours.
    const std::vector<uint8_t> pal = map_pal(dir);
    const vga_palette game(pal.data(), 768);
    const rgb8 a = game_colour(game, 37), b = game_colour(game, 38);
    // The average of two neighbouring entries. With such a colour a plain import has to settle for
    // one index, while dithering has a reason to use more than one.
    const rgb8 mid = {static_cast<uint8_t>((a.r + b.r) / 2), static_cast<uint8_t>((a.g + b.g) / 2),
                      static_cast<uint8_t>((a.b + b.b) / 2)};
    std::vector<uint8_t> rgba;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            rgba.insert(rgba.end(), {mid.r, mid.g, mid.b, static_cast<uint8_t>(x < 32 ? 0 : 255)});
    write_rgb_png(dir.path("p.png"), 64, 64, rgba, true);
    // Each mode imports into the same picture, replacing the result of the one before, so no fresh
    // game is needed.
    for (const char* dither : {"none", "ordered", "floyd-steinberg"}) {
        const run_result r = fenpix(dir, {"import", "p.png", "game/SAMPLE.CIF", "--at", "2", "--transparent", "250",
                                          "--dither", dither, "--no-backup"});
        ASSERT_EQ(r.status, 0) << r.err;
        const std::vector<uint8_t> pixels = picture_pixels(dir, "SAMPLE.CIF", 2);
        // Counts how often each index occurs in the right half; the number of entries is the
        // number of colours used.
        std::map<uint8_t, int> right;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                const uint8_t v = pixels[static_cast<size_t>(y * 64 + x)];
                // The left half must be index 250 throughout. Error spread from the opaque half by
                // the dithering may not reach into it.
                if (x < 32)
                    ASSERT_EQ(v, 250);
                else
                    ++right[v];
            }
        if (std::string(dither) == "none")
            EXPECT_EQ(right.size(), 1u) << dither;
        else
            EXPECT_GE(right.size(), 2u) << dither;
    }
}

TEST(Fenpix, InstalledBesideFenviewWithItsManualAndCompletion)
{
    temp_dir stage;
    const std::string root = stage.path("root");
    // Installs into a folder of the test's own; the log is shown if that fails.
    ASSERT_EQ(install_build(root, stage.path("install.log")), 0) << stage.read_text("install.log");
    for (const char* file : {"usr/bin/fenpix", "usr/share/man/man1/fenpix.1.gz", "usr/share/bash-completion/completions/fenpix"})
        EXPECT_TRUE(fs::is_regular_file(root + "/" + file)) << file;

    // The sheet's font is found from the installed program's own folder.
    make_game(stage);
    // The program runs in an empty folder, so it cannot pick up a font from there. The paths it is
    // given have to be absolute for the same reason.
    fs::create_directories(stage.path("empty"));
    run_options o;
    o.binary = root + "/usr/bin/fenpix";
    o.font_in_folder = false;
    const run_result r = run_fenview(stage.path("empty"), {"sheet", stage.path("game/SAMPLE.CIF"), "-o", stage.path("s.png")}, o);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(stage.exists("s.png"));

    // bash -n reads the script and checks its syntax without running it.
    EXPECT_EQ(std::system(("bash -n '" + root + "/usr/share/bash-completion/completions/fenpix'").c_str()), 0);
    if (std::system("command -v man >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "man is not installed: the page is not rendered";
    const std::string page = stage.path("page.txt");
    // A fixed width keeps the layout the same on each machine. Error output goes into the page as
    // well, so that a warning about the manual's markup is caught by the last check.
    ASSERT_EQ(std::system(("MANWIDTH=80 man -l '" + root + "/usr/share/man/man1/fenpix.1.gz' >'" + page + "' 2>&1").c_str()), 0);
    const std::string text = stage.read_text("page.txt");
    for (const char* section : {"NAME", "SYNOPSIS", "COMMANDS", "COLOURS", "WRITING AND BACKUPS", "EXIT STATUS"})
        EXPECT_NE(text.find(section), std::string::npos) << section << "\n" << text;
    EXPECT_NE(text.find("OKLab"), std::string::npos);
    EXPECT_NE(text.find("TEXTURE.210.bak"), std::string::npos);
    EXPECT_EQ(text.find("warning"), std::string::npos) << text;
}

TEST(Fenpix, CompletionWorksInAPlainBash)
{
    // bash alone, without the bash-completion package's helpers: each line the words
    // typed (the last one being completed), then what the completion offers.
    temp_dir dir;
    // Only the names count here, so the files are filled with zeros.
    dir.write("game/MAP.PAL", std::vector<uint8_t>(768, 0));
    dir.write("game/A.CIF", std::vector<uint8_t>(16, 0));
    dir.write("sheet.png", std::vector<uint8_t>(8, 0));
    fs::create_directories(dir.path("out"));
    // The folder also holds offered.txt while the script runs, yet `-o o` after export must offer
    // out alone: an export goes into a folder. In the same way --palette offers the palette and
    // not the CIF file, while ls, given the same folder, offers both.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"fenpix ex", "export"},
        {"fenpix export game --for", "--force --format"},
        {"fenpix import edit --append-", "--append-new"},
        {"fenpix export game --format p", "pcx png"},
        {"fenpix export game -o o", "out"},
        {"fenpix import --dither f", "floyd-steinberg"},
        {"fenpix import out --compress a", "always auto"},
        {"fenpix import out --palette game/", "game/MAP.PAL"},
        {"fenpix sheet game/A.CIF -o s", "sheet.png"},
        {"fenpix ls game/", "game/A.CIF game/MAP.PAL"},
        {"fenpix ls --kind t", "texture"},
        {"fenpix sheet game/A.CIF --ki", "--kind"},
    };
    // Leaves at once if the completion cannot be loaded, which the test sees as a non-zero status.
    // The cd makes the relative paths in the cases work.
    std::string script = "source '" FENVIEW_SOURCE_DIR "/data/fenpix.bash-completion' || exit 1\ncd '" + dir.root() + "'\n";
    // Does what bash does at a Tab: it fills COMP_WORDS, points COMP_CWORD at the last word
    // ("fenpix ex" gives 1) and calls the function. The offers are sorted and joined by spaces
    // into one line, and an empty answer still prints its line, so line n belongs to case n.
    for (const auto& [typed, offered] : cases)
        script += "COMP_WORDS=(" + typed +
                  "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); COMPREPLY=(); _fenpix 2>>errors.txt; "
                  "printf '%s\\n' \"$(printf '%s\\n' \"${COMPREPLY[@]}\" | sort | tr '\\n' ' ')\"\n";
    dir.write_text("try.sh", script);
    // env -i and the two options keep the user's environment and start-up files out, so that no
    // helper function from there can stand in.
    const std::string run = "env -i PATH=/usr/bin:/bin bash --norc --noprofile '" + dir.path("try.sh") + "' >'" +
                            dir.path("offered.txt") + "' 2>&1";
    ASSERT_EQ(std::system(run.c_str()), 0) << dir.read_text("offered.txt");
    const std::string offered = dir.read_text("offered.txt");
    size_t at = 0;
    for (const auto& [typed, expected] : cases) {
        const size_t end = offered.find('\n', at);
        ASSERT_NE(end, std::string::npos) << offered;
        std::string line = offered.substr(at, end - at);
        // Joining the offers leaves a space after the last one.
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        EXPECT_EQ(line, expected) << typed;
        at = end + 1;
    }
    // Offers can be right while the function also prints errors, for instance about an unknown
    // command; a user would see those in the middle of the typed line.
    EXPECT_EQ(dir.read_text("errors.txt"), "");
}

TEST(Fenpix, OffsetsSetInImageMagickGoBack)
{
    if (std::system("command -v convert >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "ImageMagick is not installed";
    temp_dir dir;
    make_game(dir);
    ASSERT_EQ(fenpix(dir, {"export", "game", "-o", "out"}).status, 0);
    // ImageMagick drops grAb and keeps the page offset in a chunk of its own.
    const std::string repage = "convert '" + dir.path("out/SAMPLE.CIF-02.png") + "' -repage +5+7 '" +
                               dir.path("out/SAMPLE.CIF-02.png") + "'";
    // Picture 2 gets new offsets and keeps its pixels, so the offsets alone must be enough for it
    // to count as edited.
    ASSERT_EQ(std::system(repage.c_str()), 0);
    const std::string draw = "convert '" + dir.path("out/SAMPLE.CIF-05.png") + "' -fill red -draw 'point 1,1' '" +
                             dir.path("out/SAMPLE.CIF-05.png") + "'";
    // Picture 5 gets one new pixel and loses its grAb chunk. Its offsets must then come from the
    // game file: half of the width 40 and the height 48.
    ASSERT_EQ(std::system(draw.c_str()), 0);
    const run_result r = fenpix(dir, {"import", "out"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("2 pictures written"), std::string::npos) << r.out;
    const nlohmann::json pictures = ls_json(dir, "game/SAMPLE.CIF")[0].at("pictures");
    EXPECT_EQ(pictures[1].at("x_offset"), 5);
    EXPECT_EQ(pictures[1].at("y_offset"), 7);
    EXPECT_EQ(pictures[4].at("x_offset"), 20) << "an edit that leaves the offsets keeps them";
    EXPECT_EQ(pictures[4].at("y_offset"), 48);
}

// The palette reader fenview shares: fenpix takes the same bytes from a palette
// file, and refuses a short one (its colours past the end would be made up).
TEST(Fenpix, PaletteFilesOfEverySize)
{
    struct palette_case {
        const char* what;
        size_t bytes;
        size_t from;       // the file byte palette index 0 starts at
        std::string says;  // empty: exported
    };
    // `from` tells where index 0 begins: after the header for 776 bytes, otherwise at 0. A longer
    // file is cut to its first 768 bytes, and a shorter one is refused with its size named.
    const palette_case cases[] = {
        {"768 bytes", 768, 0, ""},
        {"776 bytes: an 8-byte header first", 776, 8, ""},
        {"a long file: its first 768 bytes", 900, 0, ""},
        {"short", 500, 0, "P.PAL: holds 500 bytes, not 768"},
        {"empty", 0, 0, "P.PAL: holds 0 bytes, not 768"},
    };
    for (const palette_case& c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir dir;
        make_game(dir);
        std::vector<uint8_t> pal(c.bytes);
        // The values stay within 6 bits and change from byte to byte: byte 0 is 3 and byte 8 is
        // 43. Reading the 8 header bytes as colours would therefore give a wrong palette that the
        // comparison below notices.
        for (size_t i = 0; i < pal.size(); ++i)
            pal[i] = static_cast<uint8_t>((i * 5 + 3) & 63);
        dir.write("P.PAL", pal);
        const run_result r = fenpix(dir, {"export", "game/SAMPLE.IMG", "-o", "out", "--palette", "P.PAL"});
        if (!c.says.empty()) {
            EXPECT_EQ(r.status, 1);
            EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
            // A refused palette must stop the export before it writes a picture.
            EXPECT_FALSE(dir.exists("out/SAMPLE.IMG-01.png"));
            continue;
        }
        ASSERT_EQ(r.status, 0) << r.err;
        indexed_png png;
        std::string error;
        ASSERT_TRUE(read_indexed_png(dir.path("out/SAMPLE.IMG-01.png"), png, error)) << error;
        ASSERT_EQ(png.palette.size(), 256u);
        for (size_t i = 0; i < 256; ++i)
            ASSERT_EQ(png.palette[i], (std::array<uint8_t, 3>{expand(pal[c.from + i * 3]), expand(pal[c.from + i * 3 + 1]),
                                                              expand(pal[c.from + i * 3 + 2])}))
                << i;
    }
}

namespace {

// Both programs export a picture as PCX through the one encoder: fenpix's file is
// fenview's, header (the screen size at 70 to 73 included), data and palette.
TEST(Fenpix, PcxExportIsTheFileFenviewExports)
{
    temp_dir dir;
    make_game(dir);
    ASSERT_EQ(fenpix(dir, {"export", "game/SAMPLE.CIF", "-o", "out", "--format", "pcx"}).status, 0);
    // The key answers the question fenview asks during this run; fenpix needs no input for the
    // same picture.
    run_options keys;
    keys.keys = "y";
    const run_result r = run_fenview(dir.path("game"), {"SAMPLE.CIF", "/N", "/B:OUT.PCX"}, keys);
    // fenview puts the picture's number into the given name, so OUT.PCX becomes OUT1.PCX for
    // picture 1, the counterpart of fenpix's -01.pcx.
    ASSERT_TRUE(dir.exists("game/OUT1.PCX")) << r.out;
    const std::vector<uint8_t> ours = dir.read("out/SAMPLE.CIF-01.pcx");
    const std::vector<uint8_t> fenviews = dir.read("game/OUT1.PCX");
    ASSERT_GE(ours.size(), 128u);
    ASSERT_GE(fenviews.size(), 128u);
    // The headers are compared on their own first, so that a difference there is not buried in the
    // dump of two whole files.
    EXPECT_EQ(std::vector<uint8_t>(ours.begin(), ours.begin() + 128),
              std::vector<uint8_t>(fenviews.begin(), fenviews.begin() + 128));
    // Two little-endian words: 0x0400 is 1024 and 0x0300 is 768.
    EXPECT_EQ(ours[70], 0x00);
    EXPECT_EQ(ours[71], 0x04);
    EXPECT_EQ(ours[72], 0x00);
    EXPECT_EQ(ours[73], 0x03);
    EXPECT_EQ(ours, fenviews);
}

}  // namespace

// Names are taken exactly as typed: a case variant of a game file is another
// file, its backup is the name it is given, and no output is written through a link.
TEST(FenpixNames, ACaseVariantOfAGameFileIsAnotherFile)
{
    temp_dir dir;
    make_game(dir);
    write_grey_png(dir.path("p.png"), 40, 48, std::vector<uint8_t>(40 * 48, 0));  // SAMPLE.CIF picture 5's size
    const std::vector<uint8_t> sample = dir.read("game/SAMPLE.CIF");
    // No file has this name yet, so --at 1 makes a new one with the picture as its first. If the
    // name were matched without regard to case, picture 1 of SAMPLE.CIF would be meant, which has
    // another size.
    const run_result r = fenpix(dir, {"import", "p.png", "game/sample.cif", "--at", "1"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir.read("game/SAMPLE.CIF"), sample) << "the file of the other name is left as it was";
    EXPECT_TRUE(dir.exists("game/sample.cif"));
    EXPECT_FALSE(dir.exists("game/SAMPLE.CIF.bak"));
    // Nothing was replaced, so there is nothing to back up.
    EXPECT_EQ(r.out.find("backup"), std::string::npos) << r.out;
}

TEST(FenpixNames, ABackupOfAnotherCaseIsNoBackupOfTheFile)
{
    temp_dir dir;
    make_game(dir);
    write_grey_png(dir.path("p.png"), 40, 48, std::vector<uint8_t>(40 * 48, 0));  // SAMPLE.CIF picture 5's size
    // It differs from the backup's real name in case alone. Taken for a backup, it would leave the
    // import without a copy of the old file.
    dir.write_text("game/SAMPLE.CIF.BAK", "an unrelated file");
    const std::vector<uint8_t> sample = dir.read("game/SAMPLE.CIF");
    const run_result r = fenpix(dir, {"import", "p.png", "game/SAMPLE.CIF", "--at", "5"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("game/SAMPLE.CIF: backup game/SAMPLE.CIF.bak made"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("already exists"), std::string::npos) << r.out;
    EXPECT_EQ(dir.read("game/SAMPLE.CIF.bak"), sample);
    EXPECT_EQ(dir.read_text("game/SAMPLE.CIF.BAK"), "an unrelated file");
    // Shows that the picture really went in; an import that wrote nothing would pass the checks on
    // the other two files.
    EXPECT_NE(dir.read("game/SAMPLE.CIF"), sample);
}

TEST(FenpixNames, ABackupNameHoldingNoCopyRefusesTheImport)
{
    struct fake_case {
        const char* what;
        std::function<void(const temp_dir&)> make;
        std::string says;
    };
    // None of the three holds a copy of the old file, yet each occupies the name. A link to
    // nothing looks absent to a check that follows links, so it has to be looked for as a link.
    const fake_case cases[] = {
        {"a link to nothing",
         [](const temp_dir& dir) { ASSERT_EQ(symlink("gone", dir.path("game/SAMPLE.CIF.bak").c_str()), 0); },
         "link to a file that does not exist"},
        {"a folder", [](const temp_dir& dir) { fs::create_directory(dir.path("game/SAMPLE.CIF.bak")); },
         "it is a folder"},
        {"an empty file", [](const temp_dir& dir) { dir.write_text("game/SAMPLE.CIF.bak", ""); },
         "it is empty, and the file is not"},
    };
    for (const fake_case& c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir dir;
        make_game(dir);
        write_grey_png(dir.path("p.png"), 40, 48, std::vector<uint8_t>(40 * 48, 0));  // SAMPLE.CIF picture 5's size
        // Run before the file is read and the program started, so the name is already taken when
        // the import checks for a backup.
        c.make(dir);
        const std::vector<uint8_t> sample = dir.read("game/SAMPLE.CIF");
        const run_result r = fenpix(dir, {"import", "p.png", "game/SAMPLE.CIF", "--at", "5"});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("game/SAMPLE.CIF.bak: the name is taken by no backup of game/SAMPLE.CIF"),
                  std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("game/SAMPLE.CIF left as it was"), std::string::npos) << r.err;
        // The occupied name may not be reported as a backup that is kept, which is the message for
        // a usable one.
        EXPECT_EQ(r.out.find("already exists"), std::string::npos) << r.out;
        EXPECT_EQ(dir.read("game/SAMPLE.CIF"), sample);
    }
}

TEST(FenpixNames, ExportReplacesALinkInPlaceOfAnOutputNeverWhatItPointsTo)
{
    temp_dir dir;
    make_game(dir);
    dir.write_text("victim.txt", "precious");
    fs::create_directory(dir.path("out"));
    // A link's target is taken from the folder the link is in, so ../victim.txt leads out of out/
    // to the text file. Opening either name for writing would overwrite that text.
    ASSERT_EQ(symlink("../victim.txt", dir.path("out/SAMPLE.IMG-01.png").c_str()), 0);
    ASSERT_EQ(symlink("../victim.txt", dir.path("out/fenpix.json").c_str()), 0);
    // Both links give way without --force, unlike an ordinary file with foreign content, which an
    // export keeps.
    const run_result r = fenpix(dir, {"export", "game/SAMPLE.IMG", "-o", "out"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir.read_text("victim.txt"), "precious");
    // The names must now be files of their own. An untouched victim.txt alone would also be seen
    // if the export had written nothing.
    EXPECT_FALSE(fs::is_symlink(dir.path("out/SAMPLE.IMG-01.png")));
    EXPECT_FALSE(fs::is_symlink(dir.path("out/fenpix.json")));
    const std::vector<uint8_t> png = dir.read("out/SAMPLE.IMG-01.png");
    ASSERT_GE(png.size(), 8u);
    EXPECT_EQ(png[1], 'P');
    // The outputs come to their names by way of temporary files, none of which may remain after a
    // run that succeeded.
    for (const std::string& name : dir.list("out"))
        EXPECT_EQ(name.rfind(".fenview-", 0), std::string::npos) << "a temporary file is left: " << name;
}

TEST(FenpixNames, ASheetIsNotWrittenThroughALinkEither)
{
    temp_dir dir;
    make_game(dir);
    dir.write_text("victim.txt", "precious");
    // Here the link lies beside its target, so the plain name is enough. The sheet has no manifest
    // and no export folder, but must replace the link in the same way.
    ASSERT_EQ(symlink("victim.txt", dir.path("sheet.png").c_str()), 0);
    const run_result r = fenpix(dir, {"sheet", "game/SAMPLE.CIF", "-o", "sheet.png"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir.read_text("victim.txt"), "precious");
    EXPECT_FALSE(fs::is_symlink(dir.path("sheet.png")));
}
