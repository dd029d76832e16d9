// The view and export loop on the console (/N), keys on standard input.
#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <vector>
#include "flows_fixtures.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

using namespace flows;

namespace {

// X.CIF of `count` pictures of sizes 4 x 2, 5 x 3, 6 x 4, ... and the palette.
std::vector<picture> write_cif(const temp_dir& dir, const std::string& name, int count)
{
    // Picture i is (4 + i) x (2 + i), so pics[0] belongs to the label "#1". The palette goes in
    // beside the pictures because expect_exported compares each export with these same
    // palette_bytes().
    std::vector<picture> pics;
    for (int i = 0; i < count; ++i)
        pics.push_back(make_picture(static_cast<uint16_t>(4 + i), static_cast<uint16_t>(2 + i), 10u * static_cast<unsigned>(i)));
    dir.write(name, picture_file(pics));
    dir.write("MAP.PAL", palette_bytes());
    return pics;
}

// n counts from 1, so callers pair it with pics[n - 1]: label("X.CIF", 2, 3, pics[1]) gives two
// newlines, then "X.CIF #2 of 3 - 5 x 3" and a newline. Files with one picture print no number, so
// their tests spell the label out.
std::string label(const std::string& file, int n, int count, const picture& p)
{
    return "\n\n" + file + " #" + std::to_string(n) + " of " + std::to_string(count) + " - " +
           std::to_string(p.width) + " x " + std::to_string(p.height) + "\n";
}

// The text ends at the question mark with no newline, so a test that cares what follows the answer
// adds it itself.
std::string question(const std::string& file, const std::string& out)
{
    return "Convert image " + file + " to " + out + " [y/n]?";
}

const std::string pause_text = "\n\nPress any key to Continue...\n";

// What our writer puts in every header: the table of the PCX writer, byte for byte.
void expect_pcx_header(const std::vector<uint8_t>& h, unsigned w, unsigned height)
{
    // The size must be fatal, since the checks below index up to byte 127. ASSERT leaves only this
    // helper; the caller carries on.
    ASSERT_EQ(h.size(), 128u);
    EXPECT_EQ(h[0], 10);
    EXPECT_EQ(h[1], 5);
    EXPECT_EQ(h[2], 1);
    EXPECT_EQ(h[3], 8);
    EXPECT_EQ(le16(h, 4), 0u);
    EXPECT_EQ(le16(h, 6), 0u);
    // The header holds the last column and row, counted from 0, not the size: a 4 x 2 picture
    // stores 3 and 1.
    EXPECT_EQ(le16(h, 8), w - 1);
    EXPECT_EQ(le16(h, 10), height - 1);
    EXPECT_EQ(le16(h, 12), 360u);
    EXPECT_EQ(le16(h, 14), 360u);
    for (size_t i = 16; i < 64; ++i)
        EXPECT_EQ(h[i], 0) << "EGA palette byte " << i;
    EXPECT_EQ(h[64], 0);
    EXPECT_EQ(h[65], 1);
    // Bytes per line is the width itself, odd widths included: 7 for a 7 x 5 picture.
    EXPECT_EQ(le16(h, 66), w);
    EXPECT_EQ(le16(h, 68), 1u);
    EXPECT_EQ(le16(h, 70), 1024u);
    EXPECT_EQ(le16(h, 72), 768u);
    for (size_t i = 74; i < 128; ++i)
        EXPECT_EQ(h[i], 0) << "padding byte " << i;
}

void expect_exported(const temp_dir& dir, const std::string& name, const picture& p)
{
    // Puts the file name into each failure below, those inside expect_pcx_header too; otherwise a
    // test with several exports would not tell which one failed.
    SCOPED_TRACE(name);
    ASSERT_TRUE(dir.exists(name));
    const pcx_contents pcx = read_pcx(dir.read(name));
    ASSERT_TRUE(pcx.well_formed);
    expect_pcx_header(pcx.header, p.width, p.height);
    EXPECT_EQ(pcx.px, p.px);
    const std::vector<uint8_t> pal = palette_bytes();
    ASSERT_EQ(pcx.palette.size(), 768u);
    // The export holds each palette byte shifted left by 2, so 63 becomes 252. The shift is done
    // in int, and the cast brings it back to a byte for the comparison. ASSERT stops at the first
    // difference instead of reporting up to 768 of them.
    for (size_t i = 0; i < 768; ++i)
        ASSERT_EQ(pcx.palette[i], static_cast<uint8_t>(pal[i] << 2)) << "palette byte " << i;
}

}  // namespace

TEST(ViewExport, LabelsAndPausesForSeveralPictures)
{
    temp_dir dir;
    const auto pics = write_cif(dir, "X.CIF", 3);
    // Without /B there is nothing to export, so each picture waits at a pause; the three keys
    // answer the three pauses.
    const run_result r = run_fenview(dir.root(), {"X.CIF", "/N"}, with_keys("abc"));
    EXPECT_EQ(r.status, exit_done);
    expect_in_order(r.out, {label("X.CIF", 1, 3, pics[0]), pause_text, label("X.CIF", 2, 3, pics[1]), pause_text,
                            label("X.CIF", 3, 3, pics[2]), pause_text + "\n\n", "Comparing Initial/Final"});
    EXPECT_EQ(r.out.find("Convert image"), std::string::npos);
}

TEST(ViewExport, LabelForOnePicture)
{
    temp_dir dir;
    dir.write("ONE.IMG", picture_file({make_picture(5, 3, 1)}));
    dir.write("MAP.PAL", palette_bytes());
    // The name is given in lower case, yet the label is expected as ONE.IMG.
    const run_result r = run_fenview(dir.root(), {"one.img", "/N"}, with_keys(" "));
    EXPECT_EQ(r.status, exit_done);
    expect_in_order(r.out, {"ONE.IMG - 5 x 3\n\n", pause_text + "\n\n", "Comparing Initial/Final"});
    EXPECT_EQ(r.out.find(" #1 of"), std::string::npos);
}

TEST(ViewExport, EscAtAPauseEndsTheLoop)
{
    temp_dir dir;
    const auto pics = write_cif(dir, "X.CIF", 4);
    // "a" passes the pause after picture 1 and Esc answers the one after picture 2, so picture 3
    // must not be labelled. The exit status is still exit_done.
    const run_result r = run_fenview(dir.root(), {"X.CIF", "/N"}, with_keys("a\x1b"));
    EXPECT_EQ(r.status, exit_done);
    expect_in_order(r.out, {label("X.CIF", 2, 4, pics[1]), pause_text + "\n\n", "Comparing Initial/Final"});
    EXPECT_EQ(r.out.find("#3 of 4"), std::string::npos);
}

TEST(ViewExport, ExportsUnderNumberedNames)
{
    temp_dir dir;
    const auto pics = write_cif(dir, "X.CIF", 3);
    // With /B the question takes the place of the pause, and each picture uses one key. "yYy"
    // covers both cases of the letter, and out.pcx becomes OUT1.PCX to OUT3.PCX.
    const run_result r = run_fenview(dir.root(), {"X.CIF", "/N", "/B:out.pcx"}, with_keys("yYy"));
    EXPECT_EQ(r.status, exit_done);
    expect_in_order(r.out, {label("X.CIF", 1, 3, pics[0]), question("X.CIF", "OUT1.PCX"), label("X.CIF", 2, 3, pics[1]),
                            question("X.CIF", "OUT2.PCX"), label("X.CIF", 3, 3, pics[2]), question("X.CIF", "OUT3.PCX"),
                            "\n\n", "Comparing Initial/Final"});
    EXPECT_EQ(r.out.find("Press any key"), std::string::npos);
    for (int i = 0; i < 3; ++i)
        expect_exported(dir, "OUT" + std::to_string(i + 1) + ".PCX", pics[static_cast<size_t>(i)]);
}

TEST(ViewExport, OnePictureExportsUnderTheNameGiven)
{
    temp_dir dir;
    const picture p = make_picture(7, 5, 2);
    dir.write("ONE.IMG", picture_file({p}));
    dir.write("MAP.PAL", palette_bytes());
    const run_result r = run_fenview(dir.root(), {"ONE.IMG", "/N", "/B:OUT.PCX"}, with_keys("y"));
    EXPECT_EQ(r.status, exit_done);
    expect_in_order(r.out, {"ONE.IMG - 7 x 5\n\n", question("ONE.IMG", "OUT.PCX")});
    expect_exported(dir, "OUT.PCX", p);
    EXPECT_FALSE(dir.exists("OUT1.PCX"));
}

// Every byte from a pipe is a key as it stands: a 0 byte is a key of its own,
// ignored by each question, and never takes the answer after it along.
TEST(ViewExport, AZeroByteFromAPipeIsAKeyOfItsOwn)
{
    temp_dir dir;
    const picture p = make_picture(7, 5, 2);
    dir.write("ONE.IMG", picture_file({p}));
    dir.write("MAP.PAL", palette_bytes());
    const std::vector<uint8_t> old{1, 2, 3};
    dir.write("OUT.PCX", old);
    // Y accepts OUT.PCX, N refuses to overwrite it, and XY.PCX with Enter is the new name. Were a
    // 0 to swallow the byte after it, the N or the X would be lost. The length 12 is needed
    // because a string built from the bare literal would end at the first 0.
    const run_result r =
        run_fenview(dir.root(), {"ONE.IMG", "/N", "/B:OUT.PCX"}, with_keys(std::string("Y\0N\0XY.PCX\r", 12)));  // NOLINT(bugprone-string-constructor): the closing 0 too
    EXPECT_EQ(r.status, exit_done);
    expect_in_order(r.out, {question("ONE.IMG", "OUT.PCX"), "\nFile OUT.PCX already exists. Overwrite? [y/n]?",
                            "\nSave Image as: XY.PCX"});
    // The refused overwrite must leave the three old bytes as they were.
    EXPECT_EQ(dir.read("OUT.PCX"), old);
    expect_exported(dir, "XY.PCX", p);
}

TEST(ViewExport, TheKeysOfTheQuestion)
{
    struct keys_case {
        const char* what;
        std::string keys;
        std::vector<std::string> exported;  // of OUT1..OUT5
        int last_label;                     // the last picture shown
    };
    // The second case in steps: x and Enter are skipped, y exports picture 1; q and space are
    // skipped, n refuses 2; 7 is skipped, y exports 3; the last two n refuse 4 and 5. In the
    // third, the y keys left after Esc must export nothing. In the last, the one n answers picture
    // 1 and the input runs out at picture 2.
    const keys_case cases[] = {
        {"N at every question exports nothing and shows all", "nnnnn", {}, 5},
        {"lower-case y and n count; other keys are ignored", "x\ryq n7ynn", {"OUT1.PCX", "OUT3.PCX"}, 5},
        {"Esc at picture 2 of 5 ends the loop at once", "y\x1b" "yyy", {"OUT1.PCX"}, 2},
        {"end of input reads as Esc", "n", {}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder for each case, so that exports of an earlier case cannot show up in the
        // listing.
        temp_dir dir;
        const auto pics = write_cif(dir, "X.CIF", 5);
        const run_result r = run_fenview(dir.root(), {"X.CIF", "/N", "/B:OUT.PCX"}, with_keys(c.keys));
        EXPECT_EQ(r.status, exit_done);
        for (int i = 1; i <= 5; ++i) {
            // Label and question share one bound: Esc is read at the question, so the picture it
            // ends on has already shown both.
            const bool shown = i <= c.last_label;
            EXPECT_EQ(r.out.find(label("X.CIF", i, 5, pics[static_cast<size_t>(i - 1)])) != std::string::npos, shown)
                << "picture " << i;
            EXPECT_EQ(r.out.find(question("X.CIF", "OUT" + std::to_string(i) + ".PCX")) != std::string::npos, shown)
                << "question " << i;
        }
        // The whole folder is compared, so a file written for a refused picture fails too. The
        // comparison depends on order, hence the sort after the two input files are put in.
        std::vector<std::string> want = c.exported;
        want.insert(want.begin(), {"MAP.PAL", "X.CIF"});
        std::sort(want.begin(), want.end());
        std::vector<std::string> files = dir.list();
        std::erase(files, "smalthin.fnt");
        EXPECT_EQ(files, want);
        expect_in_order(r.out, {question("X.CIF", "OUT" + std::to_string(c.last_label) + ".PCX") + "\n\n",
                                "Comparing Initial/Final"});
    }
}

TEST(ViewExport, ExportNamesStayInTheirFolder)
{
    // The 8-character limit counts the file name only: PICTURES/P.PCX numbers P,
    // and never becomes PICTURE1.PCX in the working folder.
    temp_dir dir;
    const auto pics = write_cif(dir, "X.CIF", 2);
    // Writing a file creates the folder the export goes to. It is lower case on disk while the
    // argument says PICTURES.
    dir.write("pictures/keep", {});
    const run_result r = run_fenview(dir.root(), {"X.CIF", "/N", "/B:PICTURES/LONGNAME.PCX"}, with_keys("yy"));
    EXPECT_EQ(r.status, exit_done);
    // LONGNAME already fills 8 characters, so the number replaces its last letter instead of being
    // added.
    expect_in_order(r.out, {question("X.CIF", "PICTURES/LONGNAM1.PCX"), question("X.CIF", "PICTURES/LONGNAM2.PCX")});
    expect_exported(dir, "pictures/LONGNAM1.PCX", pics[0]);
    expect_exported(dir, "pictures/LONGNAM2.PCX", pics[1]);
    EXPECT_FALSE(dir.exists("PICTURE1.PCX"));
}

TEST(ViewExport, TextureLabels)
{
    temp_dir dir;
    dir.write("T.210", texture_file("STONE WALLS", three_texture_pictures()));
    dir.write("MAP.PAL", palette_bytes());
    // Only picture 2 gets a y, so W2.PCX must be the sole export and hold the second block.
    const run_result r = run_fenview(dir.root(), {"T.210", "/N", "/B:W.PCX"}, with_keys("nyn"));
    EXPECT_EQ(r.status, exit_done);
    const std::string description = "Texture Header Description: STONE WALLS\n";
    expect_in_order(r.out, {"\n\nT.210 #1 of 3 - 8 x 2\n", description, question("T.210", "W1.PCX"),
                            "\n\nT.210 #2 of 3 - 8 x 2\n", description, question("T.210", "W2.PCX"),
                            "\n\nT.210 #3 of 3 - 8 x 2\n", description, question("T.210", "W3.PCX")});
    // expect_exported reads only the width, height and pixels of this picture; the two leading
    // zeros play no part.
    expect_exported(dir, "W2.PCX", {0, 0, 8, 2, three_texture_pictures()[1].block});
    EXPECT_FALSE(dir.exists("W1.PCX"));
    EXPECT_FALSE(dir.exists("W3.PCX"));
}

TEST(ViewExport, TextureOfOnePictureHasNoDescriptionLine)
{
    temp_dir dir;
    // The 4 in the first field comes out as a width of 16 in the label, and 16 x 3 accounts for
    // the 48 pixels.
    dir.write("T.211", texture_file("ONE", {{4, 3, 26 + 20, pixels(48, 5)}}));
    dir.write("MAP.PAL", palette_bytes());
    const run_result r = run_fenview(dir.root(), {"T.211", "/N"}, with_keys(" "));
    EXPECT_EQ(r.status, exit_done);
    expect_in_order(r.out, {"T.211 - 16 x 3\n\n", pause_text});
    EXPECT_EQ(r.out.find("Texture Header Description"), std::string::npos);
}
