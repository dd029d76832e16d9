// fenpix import over pictures that editors saved again: a game folder whose
// palettes hold colours at two indices (the sample maker's --duplicates), pictures
// re-saved without their palette, enlarged exports edited finer than their blocks,
// offsets moved. Pixels nobody edited keep their index; what changed is said.
#include <gtest/gtest.h>
#include <png.h>
#include <nlohmann/json.hpp>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>
#include "pictures/png_encoder.h"
#include "fenpix_fixtures.h"
#include "support/png_reader.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// The samples with palettes that hold colours at two indices, in dir/game.
void make_game(const temp_dir& dir)
{
    ASSERT_EQ(make_samples(dir, {"--duplicates", "game"}).status, 0);
}

std::map<std::string, std::vector<uint8_t>> snapshot(const temp_dir& dir)
{
    std::map<std::string, std::vector<uint8_t>> files;
    for (const std::string& name : dir.list("game"))
        files[name] = dir.read("game/" + name);
    return files;
}

indexed_png read_png(const std::string& path)
{
    indexed_png png;
    std::string error;
    EXPECT_TRUE(read_indexed_png(path, png, error)) << path << ": " << error;
    return png;
}

std::vector<std::string> pngs_in(const temp_dir& dir, const std::string& folder)
{
    std::vector<std::string> out;
    for (const std::string& name : dir.list(folder))
        if (name.size() > 4 && name.substr(name.size() - 4) == ".png")
            out.push_back(dir.path(folder + "/" + name));
    return out;
}

void write_rgb_png(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    ASSERT_NE(png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr), 0) << image.message;
}

std::vector<uint8_t> rgb_of(const indexed_png& png)
{
    std::vector<uint8_t> rgb;
    for (const uint8_t i : png.indices)
        rgb.insert(rgb.end(), png.palette[i].begin(), png.palette[i].end());
    return rgb;
}

// A paint program's truecolour save: the colours, no palette, no private chunks.
void resave_truecolour(const std::string& path)
{
    const indexed_png png = read_png(path);
    write_rgb_png(path, png.width, png.height, rgb_of(png));
}

// A reduced PNG8 save: each colour once (two indices of one colour become one
// entry), in the order the colours last appear, so the palette is both shrunk
// and reordered.
void resave_shrunk_palette(const std::string& path)
{
    const indexed_png png = read_png(path);
    std::vector<std::array<uint8_t, 3>> colours;
    std::vector<uint8_t> indices(png.indices.size());
    for (size_t i = png.indices.size(); i-- > 0;) {
        const std::array<uint8_t, 3> c = png.palette[png.indices[i]];
        auto at = std::find(colours.begin(), colours.end(), c);
        if (at == colours.end())
            at = colours.insert(colours.end(), c);
        indices[i] = static_cast<uint8_t>(at - colours.begin());
    }
    std::vector<uint8_t> map;
    for (const auto& c : colours)
        map.insert(map.end(), c.begin(), c.end());
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(png.width);
    image.height = static_cast<png_uint_32>(png.height);
    image.format = PNG_FORMAT_RGB_COLORMAP;
    image.colormap_entries = static_cast<png_uint_32>(colours.size());
    ASSERT_NE(png_image_write_to_file(&image, path.c_str(), 0, indices.data(), 0, map.data()), 0) << image.message;
}

bool have(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// The python that has Pillow: the one on the path, or the system's.
std::string python_with_pillow()
{
    for (const char* python : {"python3", "/usr/bin/python3"})
        if (have(std::string(python) + " -c 'import PIL.Image'"))
            return python;
    return "";
}

// Exports the game, re-saves every PNG with `resave`, imports: nothing is written.
void expect_resave_writes_nothing(const std::function<void(const temp_dir&)>& resave)
{
    temp_dir dir;
    make_game(dir);
    const auto before = snapshot(dir);
    ASSERT_EQ(fenpix(dir, {"export", "game", "-o", "out"}).status, 0);
    // The fixture holds what it is for: the valley's sky in both indices of its colours.
    const indexed_png valley = read_png(dir.path("out/SAMPLE.CIF-01.png"));
    EXPECT_TRUE(std::count(valley.indices.begin(), valley.indices.end(), 7 * 16 + 10) > 0 &&
                std::count(valley.indices.begin(), valley.indices.end(), 10 * 16 + 10) > 0);
    resave(dir);
    const run_result r = fenpix(dir, {"import", "out"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("0 pictures written, 15 unchanged"), std::string::npos) << r.out;
    EXPECT_EQ(snapshot(dir), before);
}

}  // namespace

TEST(FenpixMatch, PicturesSavedAgainWithoutThePaletteWriteNothing)
{
    struct resave_case {
        const char* what;
        void (*resave)(const std::string&);
    };
    const resave_case cases[] = {
        {"truecolour", resave_truecolour},
        {"a palette shrunk and reordered", resave_shrunk_palette},
    };
    for (const resave_case& c : cases) {
        SCOPED_TRACE(c.what);
        expect_resave_writes_nothing([&](const temp_dir& dir) {
            for (const std::string& png : pngs_in(dir, "out"))
                c.resave(png);
        });
    }
}

TEST(FenpixMatch, MogrifyOverAnExportWritesNothing)
{
    if (!have("command -v mogrify"))
        GTEST_SKIP() << "ImageMagick's mogrify is not installed: the re-save by ImageMagick is not tried";
    expect_resave_writes_nothing([](const temp_dir& dir) {
        ASSERT_EQ(std::system(("cd '" + dir.path("out") + "' && mogrify *.png").c_str()), 0);
    });
}

TEST(FenpixMatch, PillowOverAnExportWritesNothing)
{
    const std::string python = python_with_pillow();
    if (python.empty())
        GTEST_SKIP() << "Pillow (python3-pil) is not installed: the re-save by Pillow is not tried";
    expect_resave_writes_nothing([&](const temp_dir& dir) {
        dir.write_text("resave.py", "import sys\nfrom PIL import Image\nfor p in sys.argv[1:]:\n"
                                    "    Image.open(p).convert('RGB').save(p)\n");
        std::string command = python + " '" + dir.path("resave.py") + "'";
        for (const std::string& png : pngs_in(dir, "out"))
            command += " '" + png + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    });
}

// An edit among twins: the pixels painted take the lowest index of their colour,
// every other keeps its own. A picture drawn in the game palette keeps its indices
// as they are, and the pixels moved to the other index of one colour are counted.
TEST(FenpixMatch, AnEditChangesOnlyThePixelsEdited)
{
    temp_dir dir;
    make_game(dir);
    ASSERT_EQ(fenpix(dir, {"export", "game", "-o", "out"}).status, 0);
    const indexed_png valley = read_png(dir.path("out/SAMPLE.CIF-01.png"));
    const indexed_png castle = read_png(dir.path("out/SAMPLE.IMG-01.png"));
    for (const std::string& png : pngs_in(dir, "out"))
        resave_truecolour(png);

    // The valley, 200 x 120: a white square at the top left (white is 15, and 47 too).
    std::vector<uint8_t> rgb = rgb_of(valley);
    std::vector<uint8_t> expected = valley.indices;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            std::fill_n(rgb.begin() + (y * 200 + x) * 3, 3, 255);
            expected[static_cast<size_t>(y * 200 + x)] = 15;
        }
    write_rgb_png(dir.path("out/SAMPLE.CIF-01.png"), 200, 120, rgb);

    // The castle in the game palette, every grey at its twin and every twin at its grey.
    std::vector<rgb8> palette;
    for (const auto& c : castle.palette)
        palette.push_back({c[0], c[1], c[2]});
    std::vector<uint8_t> swapped = castle.indices;
    size_t moved = 0;
    for (uint8_t& i : swapped)
        if (i < 16 || (i >= 32 && i < 48)) {
            i = static_cast<uint8_t>(i ^ 32);
            ++moved;
        }
    ASSERT_GT(moved, 0u);
    dir.write("out/SAMPLE.IMG-01.png", encode_indexed_png(140, 100, swapped,
                                                          std::span<const rgb8, 256>(palette.data(), 256), {}));

    const run_result r = fenpix(dir, {"import", "out"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("SAMPLE.CIF picture 1: written, 0 colours without an exact match"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("SAMPLE.IMG picture 1: written, drawn in the game palette: every index kept; " +
                         std::to_string(moved) + " pixels moved to another index of the same colour\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("2 pictures written, 13 unchanged"), std::string::npos) << r.out;
    fs::remove_all(dir.path("peek"));
    ASSERT_EQ(fenpix(dir, {"export", "game/SAMPLE.CIF", "game/SAMPLE.IMG", "-o", "peek"}).status, 0);
    EXPECT_EQ(read_png(dir.path("peek/SAMPLE.CIF-01.png")).indices, expected);
    EXPECT_EQ(read_png(dir.path("peek/SAMPLE.IMG-01.png")).indices, swapped);
}

// An enlarged export edited finer than its blocks: every pixel of a block is read;
// a block of several colours takes the most frequent (a tie the new one), and the
// line says how many there were; --strict-scale refuses the picture.
TEST(FenpixMatch, EnlargedExportsReadEveryPixelOfABlock)
{
    struct scale_case {
        const char* what;
        int scale;
        std::vector<int> rows;  // the rows of the enlarged picture painted white
        bool strict;
        int status;
        std::string says;          // on standard output, or for a refusal on standard error
        bool written;              // picture row 1 (block row 1) is white
    };
    const scale_case cases[] = {
        {"no edit: every block of one colour", 3, {}, false, 0, "0 pictures written, 15 unchanged", false},
        {"a line on the second row of the blocks: the blocks keep their colour, and it is said", 3, {4}, false, 0,
         "SAMPLE.CIF picture 2: unchanged; 64 of its 4096 blocks of 3 x 3 pixels were not of one colour", false},
        {"a line on the second and third rows: the blocks take it", 3, {4, 5}, false, 0,
         "SAMPLE.CIF picture 2: written, 0 colours without an exact match, mean difference 0.0000, largest 0.0000 "
         "(OKLab); 64 of its 4096 blocks of 3 x 3 pixels were not of one colour",
         true},
        {"half of each block at scale 2: the tie goes to the new colour", 2, {3}, false, 0,
         "64 of its 4096 blocks of 2 x 2 pixels were not of one colour", true},
        {"--strict-scale refuses", 3, {4, 5}, true, 1,
         "SAMPLE.CIF picture 2 (out/SAMPLE.CIF-02.png): 64 of its 4096 blocks of 3 x 3 pixels hold more than one "
         "colour (--strict-scale)",
         false},
    };
    for (const scale_case& c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir dir;
        make_game(dir);
        const auto before = snapshot(dir);
        ASSERT_EQ(fenpix(dir, {"export", "game", "-o", "out", "--scale", std::to_string(c.scale)}).status, 0);
        // The bricks, 64 x 64: white rows across the whole picture.
        const int side = 64 * c.scale;
        const indexed_png bricks = read_png(dir.path("out/SAMPLE.CIF-02.png"));
        for (const std::string& png : pngs_in(dir, "out"))
            resave_truecolour(png);
        std::vector<uint8_t> rgb = rgb_of(bricks);
        for (const int row : c.rows)
            std::fill_n(rgb.begin() + row * side * 3, side * 3, 255);
        write_rgb_png(dir.path("out/SAMPLE.CIF-02.png"), side, side, rgb);

        std::vector<std::string> args = {"import", "out"};
        if (c.strict)
            args.push_back("--strict-scale");
        const run_result r = fenpix(dir, args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE((c.status ? r.err : r.out).find(c.says), std::string::npos) << r.out << r.err;
        if (!c.written) {
            EXPECT_EQ(snapshot(dir), before);
            continue;
        }
        ASSERT_EQ(fenpix(dir, {"export", "game/SAMPLE.CIF", "-o", "peek"}).status, 0);
        const indexed_png back = read_png(dir.path("peek/SAMPLE.CIF-02.png"));
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                const uint8_t was = bricks.indices[static_cast<size_t>(y * c.scale * side + x * c.scale)];
                ASSERT_EQ(back.indices[static_cast<size_t>(y * 64 + x)], y == 1 ? 15 : was) << x << "," << y;
            }
    }
}

// New offsets are said; a record whose pixels did not change keeps its bytes but
// for its offsets, so a compressed one stays compressed.
TEST(FenpixMatch, OffsetsMovedAreSaidAndTheRecordKeepsItsForm)
{
    struct offsets_case {
        const char* what;
        std::string png;         // in out/
        std::string convert;     // ImageMagick's convert arguments; empty: a grAb chunk of 40, 96 by our encoder
        std::vector<std::string> import_args;
        std::string says;
        int picture;             // in SAMPLE.CIF
        int x, y;
        bool compressed;         // after the import
    };
    const offsets_case cases[] = {
        {"a grAb chunk", "SAMPLE.CIF-01.png", "", {}, "SAMPLE.CIF picture 1: written, its pixels as they were; offsets 100,60 -> 40,96\n",
         1, 40, 96, true},
        {"ImageMagick's page offset", "SAMPLE.CIF-04.png", "-repage +40+96", {},
         "SAMPLE.CIF picture 4: written, its pixels as they were; offsets 80,50 -> 40,96\n", 4, 40, 96, true},
        {"ImageMagick's resize scales the page offset", "SAMPLE.CIF-05.png", "-filter point -resize 200%", {"--resize"},
         "; offsets 20,48 -> 40,96\n", 5, 40, 96, false},
    };
    bool skipped = false;
    for (const offsets_case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.convert.empty() && !have("command -v convert")) {
            skipped = true;
            continue;
        }
        temp_dir dir;
        make_game(dir);
        const std::vector<uint8_t> before = dir.read("game/SAMPLE.CIF");
        ASSERT_EQ(fenpix(dir, {"export", "game", "-o", "out"}).status, 0);
        const std::string png = dir.path("out/" + c.png);
        if (c.convert.empty()) {
            const indexed_png was = read_png(png);
            std::vector<rgb8> palette;
            for (const auto& e : was.palette)
                palette.push_back({e[0], e[1], e[2]});
            dir.write("out/" + c.png, encode_indexed_png(static_cast<uint32_t>(was.width), static_cast<uint32_t>(was.height),
                                                         was.indices, std::span<const rgb8, 256>(palette.data(), 256),
                                                         {true, 40, 96}));
        } else {
            ASSERT_EQ(std::system(("convert '" + png + "' " + c.convert + " '" + png + "'").c_str()), 0);
        }
        std::vector<std::string> args = {"import", "out", "--no-backup"};
        args.insert(args.end(), c.import_args.begin(), c.import_args.end());
        const run_result r = fenpix(dir, args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("1 picture written, 14 unchanged"), std::string::npos) << r.out;
        const run_result ls = fenpix(dir, {"ls", "--json", "game/SAMPLE.CIF"});
        const nlohmann::json picture = nlohmann::json::parse(ls.out)[0].at("pictures")[static_cast<size_t>(c.picture - 1)];
        EXPECT_EQ(picture.at("x_offset"), c.x);
        EXPECT_EQ(picture.at("y_offset"), c.y);
        EXPECT_EQ(picture.at("compressed"), c.compressed);
        if (c.compressed) {
            // Only the header's two offset words changed.
            const std::vector<uint8_t> after = dir.read("game/SAMPLE.CIF");
            ASSERT_EQ(after.size(), before.size());
            size_t differing = 0;
            for (size_t i = 0; i < after.size(); ++i)
                differing += after[i] != before[i];
            EXPECT_GE(differing, 1u);
            EXPECT_LE(differing, 4u);
        }
    }
    if (skipped)
        GTEST_SKIP() << "ImageMagick's convert is not installed: its page offsets are not tried";
}
