// What the conversion may do to the user's files: a backup asked for is never
// skipped, nothing refused or declined leaves a backup, a file keeps its form,
// nothing is written that cannot be read back, and PCX colours are matched by
// colour when the user asks.
#include <gtest/gtest.h>
#include <algorithm>
#include <array>
#include <filesystem>
#include <string>
#include <vector>
#include "flows_fixtures.h"
#include "pictures/colour_match.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

using namespace flows;

namespace {

// The exit status after the fatal report.
constexpr int fatal_status = exit_fatal;

const std::string fatal_backup_line =
    "BUG: Backup already exists and is not a copy of the file; nothing was written!\n";

std::vector<uint8_t> texture_bytes(unsigned seed)
{
    std::vector<texture_picture> pics = three_texture_pictures();
    for (size_t i = 0; i < pics.size(); ++i)
        pics[i].block = pixels(pics[i].block.size(), seed + static_cast<unsigned>(i));
    return texture_file("WALLS", pics);
}

std::vector<uint8_t> texture_with_picture(unsigned seed, size_t position, const std::vector<uint8_t>& block)
{
    std::vector<texture_picture> pics = three_texture_pictures();
    for (size_t i = 0; i < pics.size(); ++i)
        pics[i].block = i == position ? block : pixels(pics[i].block.size(), seed + static_cast<unsigned>(i));
    return texture_file("WALLS", pics);
}

std::vector<picture> three_pictures(unsigned seed)
{
    return {make_picture(6, 3, seed), make_picture(6, 3, seed + 1), make_picture(6, 3, seed + 2)};
}

run_result convert(const temp_dir& dir, const std::string& target, const std::string& position, const std::string& keys)
{
    return run_fenview(dir.root(), {target, "/N", "/B:PIC.PCX", position}, with_keys(keys));
}

// The palette and a w x h PCX picture of `seed`'s pixels, the two that every
// conversion here reads; the pixels, for what the target should hold after.
std::vector<uint8_t> put_palette_and_pcx(const temp_dir& dir, uint16_t w, uint16_t h, unsigned seed)
{
    dir.write("MAP.PAL", palette_bytes());
    std::vector<uint8_t> px = pixels(size_t{w} * h, seed);
    dir.write("PIC.PCX", pcx_file(w, h, px));
    return px;
}

void expect_absent(const std::string& out, const std::string& text)
{
    EXPECT_EQ(out.find(text), std::string::npos) << "unexpected \"" << text << "\" in:\n" << out;
}

}  // namespace

// Two files that share a backup name: the second conversion finds the first
// file's backup and stops before writing, so each original is still in a file.
TEST(ConvertBackup, ASharedBackupNameNeverLeavesAFileWithoutItsBackup)
{
    struct shared_case {
        const char* what;
        std::string first, second, backup;
        std::vector<uint8_t> first_bytes, second_bytes;
        uint16_t pcx_w, pcx_h;
    };
    const shared_case cases[] = {
        {"TEXTURE.211 after TEXTURE.210", "TEXTURE.210", "TEXTURE.211", "TEXTURE.BAK", texture_bytes(40),
         texture_bytes(80), 8, 2},
        {"SAMPLE.CIF after SAMPLE.IMG", "SAMPLE.IMG", "SAMPLE.CIF", "SAMPLE.BAK", picture_file({make_picture(6, 3, 5)}),
         picture_file(three_pictures(30)), 6, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir dir;
        const std::vector<uint8_t> px = put_palette_and_pcx(dir, c.pcx_w, c.pcx_h, 99);
        dir.write(c.first, c.first_bytes);
        dir.write(c.second, c.second_bytes);

        const run_result first = convert(dir, c.first, "/S:1", "yy");
        expect_in_order(first.out, {"\nBackup " + c.backup + " successfully written.", "successfully written!\n"});
        EXPECT_EQ(dir.read(c.backup), c.first_bytes);

        const run_result second = convert(dir, c.second, "/S:1", "yyyy");
        EXPECT_EQ(second.status, fatal_status);
        expect_in_order(second.out, {"Make Backup? [y/n]?", "\nBackup " + c.backup + " already exists!",
                                     fatal_backup_line, "    Backup = '" + c.backup + "'\n   File = '" + c.second + "'\n"});
        expect_absent(second.out, "successfully written");
        EXPECT_EQ(dir.read(c.second), c.second_bytes);
        EXPECT_EQ(dir.read(c.backup), c.first_bytes);

        // Without a backup asked for, the conversion goes on and the first file's backup stays.
        const run_result third = convert(dir, c.second, "/S:1", "yn");
        EXPECT_EQ(third.status, exit_done);
        expect_in_order(third.out, {"\nOverwriting file " + c.second + "...", "successfully written!\n"});
        EXPECT_NE(dir.read(c.second), c.second_bytes);
        EXPECT_EQ(dir.read(c.backup), c.first_bytes);
    }
}

// What lies under the backup name decides: a byte copy of the file is its backup;
// anything else stops the conversion with nothing written.
TEST(ConvertBackup, WhatIsUnderTheBackupName)
{
    const std::vector<uint8_t> cif = picture_file(three_pictures(10));
    enum class under { copy, other_bytes, folder, empty_file, hard_link };
    struct under_case {
        const char* what;
        under kind;
        bool goes_on;
    };
    const under_case cases[] = {
        {"a byte copy of the file", under::copy, true},
        {"another file's bytes", under::other_bytes, false},
        {"the file with one byte more", under::empty_file, false},
        {"a folder", under::folder, false},
        {"the file itself, by a hard link", under::hard_link, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir dir;
        const std::vector<uint8_t> px = put_palette_and_pcx(dir, 6, 3, 99);
        dir.write("A.CIF", cif);
        std::vector<uint8_t> backup = cif;
        if (c.kind == under::other_bytes)
            backup[20] ^= 1;
        if (c.kind == under::empty_file)
            backup.push_back(0);
        if (c.kind == under::folder)
            std::filesystem::create_directory(dir.path("A.BAK"));
        else if (c.kind == under::hard_link)
            std::filesystem::create_hard_link(dir.path("A.CIF"), dir.path("a.bak"));
        else
            dir.write("a.bak", backup);

        const run_result r = convert(dir, "A.CIF", "/S:2", "yyyy");
        expect_in_order(r.out, {"Make Backup? [y/n]?", "\nBackup A.BAK already exists!"});
        if (c.goes_on) {
            EXPECT_EQ(r.status, exit_done);
            expect_in_order(r.out, {"\nBackup A.BAK is a byte copy of A.CIF, so it is the backup.",
                                    "\nImage File A.CIF successfully written!\n"});
            std::vector<picture> pics = three_pictures(10);
            pics[1].px = px;
            EXPECT_EQ(dir.read("A.CIF"), picture_file(pics));
        } else {
            EXPECT_EQ(r.status, fatal_status);
            expect_in_order(r.out, {fatal_backup_line, "    Backup = 'A.BAK'\n   File = 'A.CIF'\n"});
            expect_absent(r.out, "successfully written");
            EXPECT_EQ(dir.read("A.CIF"), cif);
        }
        if (c.kind == under::folder)
            EXPECT_TRUE(std::filesystem::is_empty(dir.path("A.BAK")));
        else
            EXPECT_EQ(dir.read("a.bak"), backup);
    }
}

// A file named like its own backup is no backup of itself.
TEST(ConvertBackup, AFileUnderItsOwnBackupName)
{
    temp_dir dir;
    put_palette_and_pcx(dir, 6, 3, 99);
    const std::vector<uint8_t> cif = picture_file(three_pictures(10));
    dir.write("A.BAK", cif);
    const run_result r = convert(dir, "A.BAK", "/S:1", "yy");
    EXPECT_EQ(r.status, fatal_status);
    expect_in_order(r.out, {"\nBackup A.BAK already exists!", fatal_backup_line});
    EXPECT_EQ(dir.read("A.BAK"), cif);
}

// Converting the same file twice: the backup of the first run holds the file as
// it was before it, not as it is now, so a second backup is not there.
TEST(ConvertBackup, TheSecondConversionOfAFileFindsTheBackupOfTheFirst)
{
    temp_dir dir;
    const std::vector<uint8_t> px = put_palette_and_pcx(dir, 6, 3, 99);
    const std::vector<uint8_t> original = picture_file(three_pictures(10));
    dir.write("A.CIF", original);

    convert(dir, "A.CIF", "/S:1", "yy");
    const std::vector<uint8_t> after_first = dir.read("A.CIF");
    ASSERT_NE(after_first, original);
    const run_result r = convert(dir, "A.CIF", "/S:2", "yy");
    EXPECT_EQ(r.status, fatal_status);
    expect_in_order(r.out, {"\nBackup A.BAK already exists!", fatal_backup_line});
    EXPECT_EQ(dir.read("A.CIF"), after_first);
    EXPECT_EQ(dir.read("A.BAK"), original);
}

// Every refusal and every No comes before a backup is made: nothing is written,
// the backup name stays free.
TEST(ConvertRefusals, NothingRefusedOrDeclinedLeavesABackup)
{
    struct refusal_case {
        const char* what;
        std::string target;
        std::vector<uint8_t> bytes;
        std::string position;
        uint16_t pcx_w, pcx_h;
        std::vector<uint8_t> pcx_palette;  // empty: the game palette
        std::string keys;
        std::vector<std::string> texts;
        int status = exit_done;  // a refusal fails the run; a declined question does not
    };
    const std::vector<uint8_t> cif = picture_file(three_pictures(10));
    std::vector<uint8_t> reversed;
    for (int i = 255; i >= 0; --i) {
        const std::vector<uint8_t> game = pcx_palette_bytes();
        reversed.insert(reversed.end(), game.begin() + i * 3, game.begin() + i * 3 + 3);
    }
    const refusal_case cases[] = {
        {"a texture picture of another size", "T.210", texture_bytes(40), "/S:2", 9, 2, {}, "yyyy",
         {"(Position #2) [y/n]?", "size.  Cannot yet change size of images in Texture files.\n\n"}, exit_failed},
        {"N at the size question after Y to the backup", "T.CIF", cif, "/S:2", 7, 3, {}, "yyn",
         {"Make Backup? [y/n]?", "Continue [y/n]?"}},
        {"Esc at the size question", "T.CIF", cif, "/S:2", 7, 3, {}, "yy\x1b", {"Continue [y/n]?"}},
        {"N at the size question of an IMG file", "T.IMG", picture_file({make_picture(6, 3, 1)}), "/S", 6, 4, {},
         "yyn", {"Make Backup? [y/n]?", "size.  This _may_ cause undefined results in Marrowfen. Continue [y/n]?"}},
        {"Esc at the palette question", "T.CIF", cif, "/S:2", 6, 3, reversed, "y\x1b", {"Match them by colour? [y/n]?"}},
        {"too wide for a picture file", "T.CIF", cif, "/S:2", 341, 1, {}, "yyyy",
         {"\nCannot convert PIC.PCX (341 x 1) into T.CIF: a picture of an IMG or CIF file is at most 340 pixels wide.\n"},
         exit_failed},
        {"a full-screen file and another size", "T.IMG", std::vector<uint8_t>(64000, 7), "/S", 6, 3, {}, "yyyy",
         {"\nCannot convert PIC.PCX (6 x 3) into T.IMG: the file is a full-screen picture, which only a 320 x 200 "
          "picture can replace.\n"},
         exit_failed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir dir;
        dir.write("MAP.PAL", palette_bytes());
        const std::vector<uint8_t> px = pixels(size_t{c.pcx_w} * c.pcx_h, 99);
        dir.write("PIC.PCX", c.pcx_palette.empty() ? pcx_file(c.pcx_w, c.pcx_h, px) : pcx_file(c.pcx_w, c.pcx_h, px, c.pcx_palette));
        dir.write(c.target, c.bytes);
        const run_result r = convert(dir, c.target, c.position, c.keys);
        EXPECT_EQ(r.status, c.status);
        std::vector<std::string> texts = c.texts;
        texts.push_back("Comparing Initial/Final");
        expect_in_order(r.out, texts);
        expect_absent(r.out, "written");
        EXPECT_EQ(dir.read(c.target), c.bytes);
        EXPECT_FALSE(dir.exists("T.BAK"));
    }
}

// A conversion declined at the size question leaves the shared backup name free,
// so the next file that shares it gets its backup.
TEST(ConvertRefusals, ADeclinedConversionLeavesTheSharedBackupNameFree)
{
    temp_dir dir;
    put_palette_and_pcx(dir, 6, 3, 99);
    dir.write("T.IMG", picture_file({make_picture(6, 4, 1)}));
    const std::vector<uint8_t> cif = picture_file(three_pictures(10));
    dir.write("T.CIF", cif);

    const run_result declined = convert(dir, "T.IMG", "/S", "yyn");
    expect_in_order(declined.out, {"Make Backup? [y/n]?", "Continue [y/n]?"});
    EXPECT_FALSE(dir.exists("T.BAK"));
    const run_result next = convert(dir, "T.CIF", "/S:1", "yy");
    expect_in_order(next.out, {"\nBackup T.BAK successfully written.", "\nImage File T.CIF successfully written!\n"});
    EXPECT_EQ(dir.read("T.BAK"), cif);
}

// The headerless full-screen IMG forms, known by their size, are written back in
// the same form, the longer one with its palette, so the game still loads them.
TEST(ConvertFullScreen, AFullScreenFileKeepsItsForm)
{
    struct form_case {
        const char* what;
        bool with_palette;
    };
    const form_case cases[] = {{"64000 bytes", false}, {"64768 bytes, with its palette", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir dir;
        // The file's own palette is the game palette in use: MAP.PAL is not even read.
        std::vector<uint8_t> original = pixels(64000, 3);
        if (c.with_palette) {
            const std::vector<uint8_t> pal = palette_bytes();
            original.insert(original.end(), pal.begin(), pal.end());
        } else {
            dir.write("MAP.PAL", palette_bytes());
        }
        dir.write("T.IMG", original);
        const std::vector<uint8_t> px = pixels(64000, 77);
        dir.write("PIC.PCX", pcx_file(320, 200, px));

        const run_result r = convert(dir, "T.IMG", "/S", "yy");
        EXPECT_EQ(r.status, exit_done);
        expect_in_order(r.out, {"Convert image PIC.PCX to T.IMG [y/n]?", "\nBackup T.BAK successfully written.",
                                "\nImage File T.IMG successfully written!\n"});
        expect_absent(r.out, "Match them by colour");
        std::vector<uint8_t> want = px;
        if (c.with_palette)
            want.insert(want.end(), original.begin() + 64000, original.end());
        EXPECT_EQ(dir.read("T.IMG"), want);
        EXPECT_EQ(dir.read("T.BAK"), original);

        const run_result shown = run_fenview(dir.root(), {"T.IMG", "/N"}, with_keys(" "));
        EXPECT_EQ(shown.status, exit_done);
        expect_in_order(shown.out, {"T.IMG - 320 x 200\n\n", "Comparing Initial/Final"});
    }
}

// A picture the reader takes is written; one past any of its limits is refused
// before any question, naming the limit.
TEST(ConvertLimits, OnlyWhatCanBeReadBackIsWritten)
{
    struct limit_case {
        const char* what;
        std::string target;  // a new file
        uint16_t w, h;
        std::string refusal;  // empty: written
    };
    const limit_case cases[] = {
        {"340 x 191: the widest, 64940 pixels", "N.CIF", 340, 191, ""},
        {"295 x 220: the highest, 64900 pixels", "N.IMG", 295, 220, ""},
        {"325 x 200: exactly 65000 pixels", "N.CIF", 325, 200, ""},
        {"341 x 1", "N.CIF", 341, 1, "is at most 340 pixels wide"},
        {"1 x 221", "N.IMG", 1, 221, "is at most 220 pixels high"},
        {"300 x 217: 65100 pixels", "N.CIF", 300, 217, "holds at most 65000 pixels"},
        {"326 x 200: 65200 pixels", "N.IMG", 326, 200, "holds at most 65000 pixels"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir dir;
        const std::vector<uint8_t> px = put_palette_and_pcx(dir, c.w, c.h, 5);
        const run_result r = convert(dir, c.target, "/S", "y");
        EXPECT_EQ(r.status, c.refusal.empty() ? exit_done : exit_failed);
        const std::string size = std::to_string(c.w) + " x " + std::to_string(c.h);
        if (!c.refusal.empty()) {
            expect_in_order(r.out, {"\nCannot convert PIC.PCX (" + size + ") into " + c.target +
                                    ": a picture of an IMG or CIF file " + c.refusal + ".\n"});
            expect_absent(r.out, "[y/n]?");
            EXPECT_FALSE(dir.exists(c.target));
            continue;
        }
        expect_in_order(r.out, {"successfully written!\n"});
        EXPECT_EQ(dir.read(c.target), picture_file({{0, 0, c.w, c.h, px}}));
        const run_result shown = run_fenview(dir.root(), {c.target, "/N"}, with_keys(" "));
        expect_in_order(shown.out, {c.target + " - " + size + "\n\n", "Comparing Initial/Final"});
    }
}

namespace {

// A PCX palette as a paint program that reorders it writes it: the picture's
// colours first, in the order they first appear, the rest black; the pixels
// take the new indices, so the picture looks the same.
struct reordered_pcx {
    std::vector<uint8_t> palette;  // 768 bytes, 8 bits a channel
    std::vector<uint8_t> px;       // the pixels in the new indices
    int colours = 0;               // distinct colours of the picture
};

reordered_pcx reorder(const std::vector<uint8_t>& game_px)
{
    const std::vector<uint8_t> game = pcx_palette_bytes();
    reordered_pcx out;
    out.palette.assign(768, 0);
    std::array<int, 256> new_index;
    new_index.fill(-1);
    for (const uint8_t p : game_px) {
        if (new_index[p] < 0) {
            new_index[p] = out.colours;
            std::copy_n(game.begin() + p * 3, 3, out.palette.begin() + out.colours * 3);
            ++out.colours;
        }
        out.px.push_back(static_cast<uint8_t>(new_index[p]));
    }
    return out;
}

}  // namespace

TEST(ConvertPalette, ColoursNotJustIndices)
{
    // The game pixels of the picture, 8 x 2, and the same picture reordered.
    const std::vector<uint8_t> game_px = pixels(16, 99);
    const reordered_pcx moved = reorder(game_px);
    ASSERT_GT(moved.colours, 1);
    // Every used index whose colour is not the game colour there counts; index 0
    // of the reordered file may hold the game colour of index 0 by chance.
    int differing = 0;
    for (int i = 0; i < moved.colours; ++i)
        differing += (moved.palette[size_t(i) * 3] >> 2) != palette_bytes()[size_t(i) * 3] ||
                     (moved.palette[size_t(i) * 3 + 1] >> 2) != palette_bytes()[size_t(i) * 3 + 1] ||
                     (moved.palette[size_t(i) * 3 + 2] >> 2) != palette_bytes()[size_t(i) * 3 + 2];

    // A colour the game palette lacks: its nearest game colour stands in for it.
    std::vector<uint8_t> odd_palette = pcx_palette_bytes();
    odd_palette[3 * 7] = 250; odd_palette[3 * 7 + 1] = 10; odd_palette[3 * 7 + 2] = 10;
    const std::vector<uint8_t> odd_px{7, 8, 7, 8, 9, 9, 9, 9, 7, 8, 7, 8, 9, 9, 9, 9};
    const std::vector<uint8_t> game_pal = palette_bytes();
    const uint8_t nearest = nearest_game_colour({250, 10, 10}, std::span<const uint8_t, 768>(game_pal.data(), 768)).index;
    std::vector<uint8_t> odd_matched = odd_px;
    std::replace(odd_matched.begin(), odd_matched.end(), uint8_t{7}, nearest);

    // Only unused entries differ: the picture's colours agree, nothing to ask.
    std::vector<uint8_t> unused_differ = pcx_palette_bytes();
    std::fill(unused_differ.begin() + 3 * 200, unused_differ.end(), 0);

    // The game palette holds the colour of index 9 at index 3 too: 9 keeps 9, and
    // index 8, whose file colour is that same colour, takes 3, the lowest.
    std::vector<uint8_t> twin_game = palette_bytes();
    std::copy_n(twin_game.begin() + 9 * 3, 3, twin_game.begin() + 3 * 3);
    std::vector<uint8_t> twin_pcx = pcx_palette_bytes(twin_game);
    std::copy_n(twin_pcx.begin() + 9 * 3, 3, twin_pcx.begin() + 8 * 3);
    const std::vector<uint8_t> twin_px{8, 9, 8, 9, 8, 9, 8, 9, 9, 9, 9, 9, 8, 8, 8, 8};
    std::vector<uint8_t> twin_matched = twin_px;
    std::replace(twin_matched.begin(), twin_matched.end(), uint8_t{8}, uint8_t{3});

    struct palette_case {
        const char* what;
        std::string target;
        std::vector<uint8_t> game;      // MAP.PAL
        std::vector<uint8_t> pcx_pal;   // empty: the PCX file has no palette
        std::vector<uint8_t> pcx_px;
        std::string keys;
        std::string question;           // empty: none asked
        std::string matched;            // the report after Y
        std::vector<uint8_t> written;   // the pixels written; empty: nothing written
    };
    const std::string ask = "\nThe palette of PIC.PCX differs from map.pal in ";
    const palette_case cases[] = {
        {"a reordered palette, Y: the game indices come back", "T.CIF", palette_bytes(), moved.palette, moved.px, "yyn",
         ask + std::to_string(differing) + " colours. Match them by colour? [y/n]?",
         "\nMatched by colour: 0 of the " + std::to_string(differing) + " colours had no exact match and took the nearest.",
         game_px},
        {"a reordered palette, N: the indices as they are", "T.CIF", palette_bytes(), moved.palette, moved.px, "ynn",
         ask + std::to_string(differing) + " colours. Match them by colour? [y/n]?", "", moved.px},
        {"a reordered palette into a texture file", "T.210", palette_bytes(), moved.palette, moved.px, "yyn",
         ask + std::to_string(differing) + " colours. Match them by colour? [y/n]?", "\nMatched by colour: 0 of the",
         game_px},
        {"a colour the game lacks takes the nearest", "T.CIF", palette_bytes(), odd_palette, odd_px, "yyn",
         ask + "1 colours. Match them by colour? [y/n]?",
         "\nMatched by colour: 1 of the 1 colours had no exact match and took the nearest.", odd_matched},
        {"an index keeps its own colour though a lower index has it", "T.CIF", twin_game, twin_pcx, twin_px, "yyn",
         ask + "1 colours. Match them by colour? [y/n]?", "\nMatched by colour: 0 of the 1", twin_matched},
        {"the game palette: no question", "T.CIF", palette_bytes(), pcx_palette_bytes(), moved.px, "yn", "", "",
         moved.px},
        {"only unused entries differ: no question", "T.CIF", palette_bytes(), unused_differ, game_px, "yn", "", "",
         game_px},
        {"no palette in the PCX file: no question", "T.CIF", palette_bytes(), {}, moved.px, "yn", "", "", moved.px},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir dir;
        dir.write("map.pal", c.game);
        std::vector<uint8_t> pcx = pcx_file(8, 2, c.pcx_px, c.pcx_pal.empty() ? pcx_palette_bytes() : c.pcx_pal);
        if (c.pcx_pal.empty())
            pcx.erase(pcx.end() - 769, pcx.end());  // the marker and the palette
        dir.write("PIC.PCX", pcx);
        const bool texture = c.target == "T.210";
        const std::vector<picture> pics{make_picture(8, 2, 1), make_picture(8, 2, 2)};
        dir.write(c.target, texture ? texture_bytes(40) : picture_file(pics));

        const run_result r = convert(dir, c.target, "/S:2", c.keys);
        EXPECT_EQ(r.status, exit_done);
        if (c.question.empty()) {
            expect_absent(r.out, "Match them by colour");
            expect_in_order(r.out, {"(Position #2) [y/n]?", "Make Backup? [y/n]?"});
        } else {
            expect_in_order(r.out, {"(Position #2) [y/n]?", c.question, c.matched, "Make Backup? [y/n]?"});
        }
        if (c.matched.empty())
            expect_absent(r.out, "Matched by colour");
        expect_in_order(r.out, {"successfully written!\n"});
        if (texture) {
            EXPECT_EQ(dir.read(c.target), texture_with_picture(40, 1, c.written));
        } else {
            std::vector<picture> want = pics;
            want[1].px = c.written;
            EXPECT_EQ(dir.read(c.target), picture_file(want));
        }
    }
}

// A game palette that holds a colour at two indices: a PCX picture whose palette
// was reordered, matched by colour, gives each pixel of the colour it has in the
// picture replaced that picture's index, whichever of the two it is; only other
// pixels take the lowest index of their colour. With N the indices stay, and
// those that moved to the other index of one colour are counted.
TEST(ConvertPalette, PixelsOfTheColourTheyHaveKeepTheirIndex)
{
    // Index 40 repeats the colour of 9, index 41 that of 10.
    std::vector<uint8_t> game = palette_bytes();
    std::copy_n(game.begin() + 9 * 3, 3, game.begin() + 40 * 3);
    std::copy_n(game.begin() + 10 * 3, 3, game.begin() + 41 * 3);
    // The picture replaced, 8 x 2: both indices of each pair.
    const std::vector<uint8_t> now{9, 40, 40, 9, 10, 41, 10, 41, 9, 9, 40, 40, 41, 41, 10, 10};
    // The PCX file: the same picture, the first two pixels repainted in the colour
    // of 40 and 10, its palette reordered: colour of 9 at 1, of 10 at 2, 5 left alone.
    std::vector<uint8_t> pcx_pal(768, 0);
    const std::vector<uint8_t> game_pcx = pcx_palette_bytes(game);
    std::copy_n(game_pcx.begin() + 9 * 3, 3, pcx_pal.begin() + 1 * 3);
    std::copy_n(game_pcx.begin() + 10 * 3, 3, pcx_pal.begin() + 2 * 3);
    std::vector<uint8_t> pcx_px;
    for (const uint8_t p : now)
        pcx_px.push_back(p == 9 || p == 40 ? 1 : 2);
    pcx_px[0] = 2;  // was 9, now the colour of 10 and 41
    pcx_px[4] = 1;  // was 10, now the colour of 9 and 40
    std::vector<uint8_t> matched = now;
    matched[0] = 10;  // a new colour: its lowest index
    matched[4] = 9;
    // N: the PCX indices as they are, the black of index 1 and 2 and so on.
    struct keep_case {
        const char* what;
        std::string keys;
        std::vector<uint8_t> written;
        std::string says;      // after the question
        std::string not_said;  // empty: nothing
    };
    const keep_case cases[] = {
        {"Y: every unedited pixel keeps its index", "yyn", matched,
         "\n8 pixels keep their index in T.CIF: their colour is the one there.", "move to another index"},
        {"N: the indices as they are", "ynn", pcx_px, "", "keep their index"},
    };
    for (const keep_case& c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir dir;
        dir.write("map.pal", game);
        dir.write("PIC.PCX", pcx_file(8, 2, pcx_px, pcx_pal));
        const std::vector<picture> pics{make_picture(8, 2, 1), {3, 4, 8, 2, now}};
        dir.write("T.CIF", picture_file(pics));
        const run_result r = convert(dir, "T.CIF", "/S:2", c.keys);
        EXPECT_EQ(r.status, exit_done);
        expect_in_order(r.out, {"Match them by colour? [y/n]?", c.says, "Make Backup? [y/n]?", "successfully written!\n"});
        expect_absent(r.out, c.not_said);
        std::vector<picture> want = pics;
        want[1].px = c.written;
        EXPECT_EQ(dir.read("T.CIF"), picture_file(want));
    }

    // Indices that moved to the other index of one colour are counted: the
    // picture replaced holds 40 where the PCX file says 9, which shows its colour.
    temp_dir dir;
    dir.write("map.pal", game);
    std::vector<uint8_t> pcx_pal_n = pcx_palette_bytes(game);
    pcx_pal_n[200 * 3] = 1;  // one used colour differs: the question is asked
    std::vector<uint8_t> px_n(16, 9);
    px_n[15] = 200;
    dir.write("PIC.PCX", pcx_file(8, 2, px_n, pcx_pal_n));
    std::vector<uint8_t> now_n(16, 40);
    dir.write("T.CIF", picture_file({make_picture(8, 2, 1), {3, 4, 8, 2, now_n}}));
    const run_result n = convert(dir, "T.CIF", "/S:2", "ynn");
    expect_in_order(n.out, {"Match them by colour? [y/n]?", "\n15 pixels move to another index of the same colour.",
                            "Make Backup? [y/n]?"});
}

// The palette file is used however short it is, as always; a short one is named
// on standard error so the odd colours have a cause.
TEST(PaletteFile, AShortPaletteFileIsReported)
{
    struct short_case {
        const char* what;
        std::vector<std::string> args;
        std::string name;     // the palette file
        size_t bytes;
        std::string warning;  // empty: none
    };
    const short_case cases[] = {
        {"500 bytes", {"A.IMG", "/N"}, "map.pal", 500,
         "Warning: palette file map.pal holds 500 bytes, not 768; the colours past its end are not set.\n"},
        {"an empty file", {"A.IMG", "/N"}, "map.pal", 0,
         "Warning: palette file map.pal holds 0 bytes, not 768; the colours past its end are not set.\n"},
        {"a /P: file of 767 bytes", {"A.IMG", "/N", "/P:SHORT.PAL"}, "SHORT.PAL", 767,
         "Warning: palette file SHORT.PAL holds 767 bytes, not 768; the colours past its end are not set.\n"},
        {"768 bytes", {"A.IMG", "/N"}, "map.pal", 768, ""},
        {"776 bytes with a header", {"A.IMG", "/N"}, "map.pal", 776, ""},
        {"800 bytes", {"A.IMG", "/N"}, "map.pal", 800, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir dir;
        dir.write("A.IMG", picture_file({make_picture(4, 2, 1)}));
        dir.write(c.name, std::vector<uint8_t>(c.bytes, 21));
        const run_result r = run_fenview(dir.root(), c.args, with_keys(" "));
        EXPECT_EQ(r.status, exit_done);
        expect_in_order(r.out, {"A.IMG - 4 x 2\n\n", "Comparing Initial/Final"});
        EXPECT_EQ(r.err, c.warning);
    }
}

// Two texture files give the same export names (TEXTURE1.pcx, ...); the second
// export asks before replacing each, and Y (as from `yes |`) replaces the first
// file's pictures.
TEST(ViewExport, TwoFilesWithTheSameExportNames)
{
    struct answer_case {
        const char* what;
        std::string keys;  // per picture: export, then overwrite
        bool replaced;
    };
    const answer_case cases[] = {
        {"Y replaces", "yyyyyy", true},
        {"Esc keeps the first file's picture", "y\x1b", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir dir;
        dir.write("MAP.PAL", palette_bytes());
        dir.write("TEXTURE.210", texture_bytes(40));
        dir.write("TEXTURE.211", texture_bytes(80));
        run_fenview(dir.root(), {"TEXTURE.210", "/N", "/B"}, with_keys("yyy"));
        ASSERT_EQ(read_pcx(dir.read("TEXTURE1.pcx")).px, pixels(16, 40));

        const run_result r = run_fenview(dir.root(), {"TEXTURE.211", "/N", "/B"}, with_keys(c.keys));
        expect_in_order(r.out, {"Convert image TEXTURE.211 to TEXTURE1.pcx [y/n]?",
                                "\nFile TEXTURE1.pcx already exists. Overwrite? [y/n]?"});
        EXPECT_EQ(read_pcx(dir.read("TEXTURE1.pcx")).px, pixels(16, c.replaced ? 80 : 40));
        if (c.replaced) {
            EXPECT_EQ(read_pcx(dir.read("TEXTURE3.pcx")).px, pixels(16, 82));
        }
    }
}
