// fenpix palette end to end: the game's palette out to each format and read by
// that format's own reader (GIMP's rules for .gpl, the JASC header, Pillow for
// the swatch), and back byte for byte; the refusals that write nothing; the
// backup; a full-screen IMG's own palette; and export --expand, whose pictures
// come back with their indices under every expansion.
#include <gtest/gtest.h>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>
#include "fenpix_fixtures.h"
#include "pictures/vga_colour.h"
#include "support/png_reader.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// ASSERT_EQ returns from the function it stands in, so it compiles only in a function returning
// void, which is why the helper hands nothing back. The files land under game/ in the test's own
// folder, and the tests name them by that path.
void make_game(const temp_dir& dir)
{
    // Palettes that hold colours at two indices, and pictures that draw with both.
    ASSERT_EQ(make_samples(dir, {"--duplicates", "game"}).status, 0);
}

bool has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// The raw 768 bytes of MAP.PAL, three for each of 256 colours, before any expansion. The function
// returns a value, so it checks the size with EXPECT, which records a failure and goes on, where
// ASSERT would not compile.
std::array<uint8_t, 768> game_palette(const temp_dir& dir)
{
    const std::vector<uint8_t> bytes = dir.read("game/MAP.PAL");
    std::array<uint8_t, 768> out{};
    EXPECT_EQ(bytes.size(), 768u);
    // The smaller of the two sizes bounds the copy, so a short file is not read past its end and
    // the rest of the array stays zero. The explicit size_t lets std::min compare a size with an
    // int literal.
    std::copy_n(bytes.begin(), std::min<size_t>(bytes.size(), 768), out.begin());
    return out;
}

// The colours as text, "R G B" a line, to compare with what a reader prints.
std::string colour_lines(const std::array<rgb8, 256>& colours)
{
    std::string out;
    for (const rgb8& c : colours)
        out += std::to_string(c.r) + " " + std::to_string(c.g) + " " + std::to_string(c.b) + "\n";
    return out;
}

// Each candidate is run with a trivial script, and the first that exits with status 0 is returned.
// An empty string means that none ran, and the caller must test for it before building a command.
std::string python3()
{
    for (const char* python : {"python3", "/usr/bin/python3"})
        if (std::system((std::string(python) + " -c 'import sys' >/dev/null 2>&1").c_str()) == 0)
            return python;
    return "";
}

// The same probe as python3(), but the script imports Pillow. The two are asked separately because
// an interpreter can run and still lack Pillow. The python3 found on the PATH may fail here while
// the one in /usr/bin succeeds.
std::string python_with_pillow()
{
    for (const char* python : {"python3", "/usr/bin/python3"})
        if (std::system((std::string(python) + " -c 'import PIL.Image' >/dev/null 2>&1").c_str()) == 0)
            return python;
    return "";
}

// Runs a python script in the test's folder; what it printed, or nullopt when it failed.
std::optional<std::string> run_python(const temp_dir& dir, const std::string& python, const std::string& script,
                                      const std::string& arg)
{
    // The script and its output have fixed names, so each call overwrites those of the call
    // before. The result is read back before returning, so nothing depends on the files
    // afterwards.
    dir.write_text("reader.py", script);
    const std::string out = dir.path("reader.out");
    // The single quotes keep a path with spaces as one argument. Only standard output goes to the
    // file, so the message of a failed Python assert still shows in the test's own output.
    const std::string command = python + " '" + dir.path("reader.py") + "' '" + dir.path(arg) + "' > '" + out + "'";
    // A failed assert or any other uncaught exception in the script gives a non-zero exit status,
    // which is how the checks inside the readers reach the test as nullopt.
    if (std::system(command.c_str()) != 0)
        return std::nullopt;
    return dir.read_text("reader.out");
}

// A GIMP palette read as GIMP documents the format: "GIMP Palette" first, then
// optional Name: and Columns: lines, '#' comments, and "R G B name" lines.
const char* const gimp_reader = R"(import sys
lines = open(sys.argv[1], encoding='utf-8').read().split('\n')
assert lines[0].strip() == 'GIMP Palette', 'no GIMP Palette header'
for line in lines[1:]:
    s = line.strip()
    if not s or s.startswith('#') or s.startswith('Name:') or s.startswith('Columns:'):
        continue
    r, g, b = (int(v) for v in s.split(None, 3)[:3])
    assert all(0 <= v <= 255 for v in (r, g, b))
    print(r, g, b)
)";

// The swatch as Pillow sees it: mode, size, and each square's index and colour.
const char* const swatch_reader = R"(import sys
from PIL import Image
im = Image.open(sys.argv[1])
assert im.mode == 'P', im.mode
cell = im.size[0] // 16
assert im.size == (16 * cell, 16 * cell), im.size
pal = im.getpalette()
for i in range(256):
    x, y = (i % 16) * cell + cell // 2, (i // 16) * cell + cell // 2
    assert im.getpixel((x, y)) == i, (i, im.getpixel((x, y)))
    print(pal[i * 3], pal[i * 3 + 1], pal[i * 3 + 2])
print(cell)
)";

// Built from the iterator pair, so the string has the length of the bytes and zero bytes do not
// cut it short.
std::string text_of(const std::vector<uint8_t>& bytes)
{
    return {bytes.begin(), bytes.end()};
}

// The pixels of picture `number` of a game file, through an export of it alone.
std::vector<uint8_t> picture_pixels(const temp_dir& dir, const std::string& file, int number)
{
    // The folder is shared by the calls, so an earlier export is removed first. Otherwise an old
    // picture could be read in place of one that was not written.
    fs::remove_all(dir.path("peek"));
    EXPECT_EQ(fenpix(dir, {"export", file, "-o", "peek"}).status, 0);
    char name[128];
    // Exported pictures are named after the file without its folder, then a number of at least two
    // digits: picture 1 of game/SAMPLE.CIF is peek/SAMPLE.CIF-01.png.
    std::snprintf(name, sizeof name, "peek/%s-%02d.png", fs::path(file).filename().c_str(), number);
    indexed_png png;
    std::string error;
    EXPECT_TRUE(read_indexed_png(dir.path(name), png, error)) << error;
    return png.indices;
}

}  // namespace

TEST(FenpixPalette, EachFormatIsReadByItsOwnReaderAndComesBackByteForByte)
{
    temp_dir dir;
    make_game(dir);
    const std::array<uint8_t, 768> vga = game_palette(dir);
    // No expansion is named here and no --expand is passed to the command below, so the
    // comparisons also require the two defaults to agree.
    const std::array<rgb8, 256> shown = expand_vga_palette(vga);
    const std::string want = colour_lines(shown);
    const std::string python = python3();
    const std::string pillow = python_with_pillow();

    struct format_case {
        const char* out;
        std::vector<std::string> more;
    };
    // The swatch is drawn with squares of 6 pixels, so the picture must be 16 * 6 = 96 pixels on
    // each side. The reader works the square's size out from the picture and prints it after the
    // colours.
    const format_case cases[] = {
        {"colours.gpl", {}},
        {"colours.pal", {}},
        {"colours.act", {}},
        {"colours.hex", {}},
        {"colours.png", {"--cell", "6"}},
    };
    for (const format_case& c : cases) {
        SCOPED_TRACE(c.out);
        // No --format is given, so the extension of the output name alone chooses the format.
        std::vector<std::string> args = {"palette", "game/MAP.PAL", "-o", c.out};
        args.insert(args.end(), c.more.begin(), c.more.end());
        const run_result r = fenpix(dir, args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(has(r.out, std::string(c.out) + ": 256 colours written")) << r.out;
        const std::string ext = fs::path(c.out).extension().string();
        const std::vector<uint8_t> file = dir.read(c.out);
        if (ext == ".gpl") {
            if (python.empty()) {
                // A missing python3 counts as a failure but does not end the test, so the header
                // check below and the way back still run for this format.
                ADD_FAILURE() << "python3 is needed to read the GIMP palette as GIMP does";
            } else {
                const std::optional<std::string> read = run_python(dir, python, gimp_reader, c.out);
                ASSERT_TRUE(read);
                EXPECT_EQ(*read, want);
            }
            // The palette's name in the file is the input's name without its extension, so MAP.PAL
            // gives MAP.
            EXPECT_TRUE(text_of(file).starts_with("GIMP Palette\nName: MAP\n"));
        } else if (ext == ".pal") {
            // JASC by its header; a new .pal of another name than MAP.PAL is one.
            const std::string text = text_of(file);
            ASSERT_TRUE(text.starts_with("JASC-PAL\r\n0100\r\n256\r\n")) << text.substr(0, 40);
            std::string lines;
            // The header is 10 + 6 + 5 = 21 bytes long, and the first "256\r\n" starts at byte 16,
            // so the colours start at 16 + 5 = 21. Each line is then copied with a plain newline
            // to match the form of the expected text.
            for (size_t at = text.find("256\r\n") + 5; at < text.size();) {
                const size_t end = text.find("\r\n", at);
                lines += text.substr(at, end - at) + "\n";
                at = end + 2;
            }
            EXPECT_EQ(lines, want);
        } else if (ext == ".act") {
            // The size is asserted before the loop, since the loop reads up to byte 255 * 3 + 2 =
            // 767.
            ASSERT_EQ(file.size(), 768u);
            for (size_t i = 0; i < 256; ++i)
                EXPECT_EQ((rgb8{file[i * 3], file[i * 3 + 1], file[i * 3 + 2]}), shown[i]) << i;
        } else if (ext == ".hex") {
            std::string lines;
            for (const rgb8& s : shown) {
                // Six hex digits, the newline and the closing zero fill the 8 bytes exactly. The
                // colour 255, 0, 16 gives "ff0010" and a newline.
                char line[8];
                std::snprintf(line, sizeof line, "%02x%02x%02x\n", unsigned{s.r}, unsigned{s.g}, unsigned{s.b});
                lines += line;
            }
            EXPECT_EQ(text_of(file), lines);
        } else if (pillow.empty()) {
            // GTEST_SKIP leaves the whole test, not just this round of the loop. The PNG case
            // therefore has to stay last, or the formats after it would go unchecked on a machine
            // without Pillow.
            GTEST_SKIP() << "Pillow (python3-pil) is not installed: the swatch is not read by it";
        } else {
            const std::optional<std::string> read = run_python(dir, pillow, swatch_reader, c.out);
            ASSERT_TRUE(read);
            // The reader prints the square's size after the 256 colours, so the expected text ends
            // with the 6 asked for by --cell.
            EXPECT_EQ(*read, want + "6\n");
        }
        // And back: the game's palette byte for byte.
        const std::string back = "back" + ext + "/MAP.PAL";
        // Each format gets a folder of its own, such as back.gpl, so that the output can be named
        // MAP.PAL each time and still be a new file. The name matters: a new .pal file takes the
        // game's form only when it is called MAP.PAL.
        fs::create_directories(dir.path("back" + ext));
        const run_result b = fenpix(dir, {"palette", c.out, "-o", back});
        ASSERT_EQ(b.status, 0) << b.err;
        EXPECT_EQ(dir.read(back), dir.read("game/MAP.PAL"));
        EXPECT_FALSE(dir.exists(back + ".bak"));  // a new file: nothing to back up
    }
}

TEST(FenpixPalette, EachExpansionComesBackToTheGamePalette)
{
    temp_dir dir;
    make_game(dir);
    for (const char* how : {"shift", "times4", "round"}) {
        SCOPED_TRACE(how);
        ASSERT_EQ(fenpix(dir, {"palette", "game/MAP.PAL", "-o", "c.act", "--expand", how}).status, 0);
        // The output of the round before is removed so that each expansion writes a new file and
        // the comparison cannot pass on an old one. Removing a file that is not there, as in the
        // first round, is no error.
        fs::remove(dir.path("MAP.PAL"));
        ASSERT_EQ(fenpix(dir, {"palette", "c.act", "-o", "MAP.PAL"}).status, 0);
        EXPECT_EQ(dir.read("MAP.PAL"), dir.read("game/MAP.PAL"));
    }
    // A PCX picture's palette (times4 as export writes it) is the game's too.
    ASSERT_EQ(fenpix(dir, {"export", "game/SAMPLE.IMG", "-o", "pcx", "--format", "pcx"}).status, 0);
    // The last round of the loop left a correct MAP.PAL here, which would hide a command that
    // wrote nothing.
    fs::remove(dir.path("MAP.PAL"));
    const run_result r = fenpix(dir, {"palette", "pcx/SAMPLE.IMG-01.pcx", "-o", "MAP.PAL"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir.read("MAP.PAL"), dir.read("game/MAP.PAL"));
}

TEST(FenpixPalette, TheFormWithAHeaderKeepsItsHeader)
{
    // A 776-byte palette file out to GIMP and back into a file of that form: the
    // same bytes, its header kept; the file it replaced backed up.
    temp_dir dir;
    make_game(dir);
    // The header is 8 bytes, which with the 768 of colours makes the 776 of this form.
    std::vector<uint8_t> with_header = {'H', 'E', 'A', 'D', 'E', 'R', 0, 1};
    const std::vector<uint8_t> map = dir.read("game/MAP.PAL");
    with_header.insert(with_header.end(), map.begin(), map.end());
    dir.write("first/MAP.PAL", with_header);
    std::vector<uint8_t> other = with_header;
    // Only the bytes from 8 on are cleared, so the two files share a header and differ in their
    // colours. The result can then be compared whole with the first file, while the backup must
    // equal the second.
    std::fill(other.begin() + 8, other.end(), 0);
    dir.write("second/MAP.PAL", other);

    ASSERT_EQ(fenpix(dir, {"palette", "first/MAP.PAL", "-o", "m.gpl"}).status, 0);
    const run_result r = fenpix(dir, {"palette", "m.gpl", "-o", "second/MAP.PAL"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir.read("second/MAP.PAL"), with_header);
    EXPECT_EQ(dir.read("second/MAP.PAL.bak"), other);
    EXPECT_TRUE(has(r.out, "second/MAP.PAL: backup second/MAP.PAL.bak made")) << r.out;
}

TEST(FenpixPalette, RefusalsWriteNothing)
{
    temp_dir dir;
    make_game(dir);
    // Sixteen reds in steps of 16, from 0 to 240, are too few for a game palette, and 300 equal
    // lines are too many. Both are well-formed GIMP files, so it is the count that is refused.
    std::string sixteen = "GIMP Palette\n", many = "GIMP Palette\n";
    for (int i = 0; i < 16; ++i)
        sixteen += std::to_string(i * 16) + " 0 0\n";
    for (int i = 0; i < 300; ++i)
        many += "1 2 3\n";
    dir.write_text("sixteen.gpl", sixteen);
    dir.write_text("many.gpl", many);
    dir.write_text("no.pcx", "not a picture");
    // A full palette of 256 colours, for the cases that must be refused for a reason other than
    // their colours.
    ASSERT_EQ(fenpix(dir, {"palette", "game/MAP.PAL", "-o", "all.gpl"}).status, 0);
    fs::create_directories(dir.path("held/MAP.PAL.bak"));  // a folder where the backup would go
    // A recognisable content, 768 bytes of 5, which must still be there after each refusal.
    dir.write("held/MAP.PAL", std::vector<uint8_t>(768, 5));
    fs::create_directories(dir.path("out"));

    // One refused command: what it shows, its arguments, and a part of the message that must
    // appear on standard error. Matching the message proves that the command failed for the reason
    // meant and not for some other one.
    struct refusal_case {
        const char* what;
        std::vector<std::string> args;
        const char* says;
    };
    const refusal_case cases[] = {
        {"16 colours are no game palette",
         {"palette", "sixteen.gpl", "-o", "out/MAP.PAL"},
         "sixteen.gpl: 16 colours; the game's palette has 256 (--pad fills the rest with black); nothing written"},
        {"300 colours, not even with --pad",
         {"palette", "many.gpl", "-o", "out/MAP.PAL", "--pad"},
         "300 colours; the game's palette has 256; nothing written"},
        {"300 colours are no Adobe table", {"palette", "many.gpl", "-o", "out/c.act"}, "holds at most 256"},
        {"--into a picture with no palette of its own",
         {"palette", "all.gpl", "--into", "game/SAMPLE.IMG"},
         "game/SAMPLE.IMG: no palette of its own"},
        {"--into with too few colours", {"palette", "sixteen.gpl", "--into", "game/SCREEN.IMG"}, "16 colours"},
        {"--into writes the picture's own form: no --format",
         {"palette", "all.gpl", "--into", "game/SCREEN.IMG", "--format", "gpl"},
         "--into excludes --format"},
        {"a backup name that holds no copy",
         {"palette", "all.gpl", "-o", "held/MAP.PAL"},
         "held/MAP.PAL left as it was (--no-backup writes without one)"},
        {"a CIF file holds no palette", {"palette", "game/SAMPLE.CIF", "-o", "out/c.gpl"}, "holds no palette"},
        {"a file that is no palette", {"palette", "game/TEXTURE.210", "-o", "out/c.gpl"}, "not a palette file"},
        {"a PCX file with no palette", {"palette", "no.pcx", "-o", "out/c.gpl"}, "no.pcx: a PCX file with no palette"},
    };
    // The two pictures are read before any case runs, and each case is compared with these copies,
    // so a change is caught in the very case that made it.
    const std::vector<uint8_t> screen = dir.read("game/SCREEN.IMG");
    const std::vector<uint8_t> sample = dir.read("game/SAMPLE.IMG");
    for (const refusal_case& c : cases) {
        SCOPED_TRACE(c.what);
        const run_result r = fenpix(dir, c.args);
        EXPECT_NE(r.status, 0);
        EXPECT_TRUE(has(r.err, c.says)) << r.err;
        // The folder must stay empty, so even a partly written or temporary file left there counts
        // as a failure. The cases share the folder, and a file from one would fail those after it
        // too.
        EXPECT_EQ(dir.list("out"), std::vector<std::string>{});
        EXPECT_EQ(dir.read("game/SCREEN.IMG"), screen);
        EXPECT_EQ(dir.read("game/SAMPLE.IMG"), sample);
        EXPECT_EQ(dir.read("held/MAP.PAL"), std::vector<uint8_t>(768, 5));
        EXPECT_FALSE(dir.exists("game/SCREEN.IMG.bak"));
        EXPECT_FALSE(dir.exists("game/SAMPLE.IMG.bak"));
    }

    // --pad: the colours given, then black.
    const run_result padded = fenpix(dir, {"palette", "sixteen.gpl", "-o", "out/MAP.PAL", "--pad"});
    // The same input as the first refused case, now accepted because of --pad. It runs after the
    // loop because it leaves a file in out.
    ASSERT_EQ(padded.status, 0) << padded.err;
    const std::vector<uint8_t> pal = dir.read("out/MAP.PAL");
    ASSERT_EQ(pal.size(), 768u);
    for (size_t i = 0; i < 256; ++i)
        EXPECT_EQ(pal[i * 3], i < 16 ? i * 4 : 0) << i;
}

TEST(FenpixPalette, AFullScreenPicturesOwnPalette)
{
    temp_dir dir;
    make_game(dir);
    const std::vector<uint8_t> screen = dir.read("game/SCREEN.IMG");
    // 64000 bytes of pixels and 768 of palette. The size is asserted because the span and the copy
    // below take fixed offsets into the file.
    ASSERT_EQ(screen.size(), 64768u);
    // Out: the palette after its pixels.
    ASSERT_EQ(fenpix(dir, {"palette", "game/SCREEN.IMG", "-o", "screen.act"}).status, 0);
    // The expected colours come straight from the last 768 bytes of the picture, so the test does
    // not lean on the command it checks.
    const std::array<rgb8, 256> own = expand_vga_palette(std::span<const uint8_t, 768>(screen.data() + 64000, 768));
    const std::vector<uint8_t> act = dir.read("screen.act");
    ASSERT_EQ(act.size(), 768u);
    for (size_t i = 0; i < 256; ++i)
        EXPECT_EQ((rgb8{act[i * 3], act[i * 3 + 1], act[i * 3 + 2]}), own[i]) << i;

    // In: MAP.PAL's colours in its place, the pixels as they were, the old file backed up.
    ASSERT_EQ(fenpix(dir, {"palette", "game/MAP.PAL", "-o", "map.gpl"}).status, 0);
    const run_result r = fenpix(dir, {"palette", "map.gpl", "--into", "game/SCREEN.IMG"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has(r.out, "game/SCREEN.IMG: backup game/SCREEN.IMG.bak made")) << r.out;
    // The expected file is put together by hand: the first 64000 bytes as they were, then
    // MAP.PAL's bytes. This holds the command to changing nothing outside the palette.
    std::vector<uint8_t> want(screen.begin(), screen.begin() + 64000);
    const std::vector<uint8_t> map = dir.read("game/MAP.PAL");
    want.insert(want.end(), map.begin(), map.end());
    EXPECT_EQ(dir.read("game/SCREEN.IMG"), want);
    EXPECT_EQ(dir.read("game/SCREEN.IMG.bak"), screen);

    // --no-backup: none made.
    fs::remove(dir.path("game/SCREEN.IMG.bak"));
    // screen.act was written from the picture before it was changed, so putting it back must
    // restore the original file exactly. The backup of the earlier step was removed above, so one
    // found afterwards could only come from this command.
    ASSERT_EQ(fenpix(dir, {"palette", "screen.act", "--into", "game/SCREEN.IMG", "--no-backup"}).status, 0);
    EXPECT_EQ(dir.read("game/SCREEN.IMG"), screen);
    EXPECT_FALSE(dir.exists("game/SCREEN.IMG.bak"));
}

TEST(FenpixPalette, ExportExpandsAsAskedAndEveryExpansionKeepsTheIndices)
{
    temp_dir dir;
    make_game(dir);
    const std::array<uint8_t, 768> vga = game_palette(dir);
    // The reference indices of picture 1, taken before anything is imported. Each import below
    // must give these again.
    const std::vector<uint8_t> first = picture_pixels(dir, "game/SAMPLE.CIF", 1);
    ASSERT_FALSE(first.empty());

    // Without --expand, the files of before: PNG shift, PCX times4.
    ASSERT_EQ(fenpix(dir, {"export", "game/SAMPLE.CIF", "-o", "plain-pcx", "--format", "pcx"}).status, 0);
    ASSERT_EQ(fenpix(dir, {"export", "game/SAMPLE.CIF", "-o", "plain-png"}).status, 0);
    const std::vector<uint8_t> plain_pcx = dir.read("plain-pcx/SAMPLE.CIF-01.pcx");
    // Guards the subtraction below: the palette is read as the last 768 bytes of the file, and a
    // shorter file would make the unsigned index wrap round.
    ASSERT_GT(plain_pcx.size(), 768u);
    for (size_t i = 0; i < 768; ++i)
        ASSERT_EQ(plain_pcx[plain_pcx.size() - 768 + i], uint8_t(vga[i] << 2)) << i;

    struct expand_case {
        const char* how;
        vga_expansion expansion;
    };
    const expand_case cases[] = {
        {"shift", vga_expansion::shift}, {"times4", vga_expansion::times4}, {"round", vga_expansion::round}};
    for (const expand_case& c : cases)
        for (const std::string format : {"png", "pcx"}) {
            // Both parts go into the trace because a failure in the nested loops would otherwise
            // not say which expansion and format it belongs to.
            SCOPED_TRACE(std::string(c.how) + ", " + format);
            const std::string out = std::string("x-") + c.how + "-" + format;
            ASSERT_EQ(
                fenpix(dir, {"export", "game/SAMPLE.CIF", "-o", out, "--format", format, "--expand", c.how}).status, 0);
            const std::string picture = out + "/SAMPLE.CIF-01." + format;
            const std::array<rgb8, 256> want = expand_vga_palette(vga, c.expansion);
            // Both formats fill the same list, so a single comparison after the branches serves
            // them.
            std::vector<rgb8> written(256);
            if (format == "png") {
                indexed_png png;
                std::string error;
                ASSERT_TRUE(read_indexed_png(dir.path(picture), png, error)) << error;
                ASSERT_EQ(png.palette.size(), 256u);
                for (size_t i = 0; i < 256; ++i)
                    written[i] = {png.palette[i][0], png.palette[i][1], png.palette[i][2]};
                // A PNG export without --expand uses shift, so naming it must give the same file
                // to the byte, not only the same colours.
                if (c.expansion == vga_expansion::shift) {
                    EXPECT_EQ(dir.read(picture), dir.read("plain-png/SAMPLE.CIF-01.png"));
                }
            } else {
                // The colours are the last 768 bytes of the PCX file, three for each entry, so
                // entry i starts at size - 768 + i * 3.
                const std::vector<uint8_t> pcx = dir.read(picture);
                for (size_t i = 0; i < 256; ++i) {
                    const uint8_t* at = pcx.data() + pcx.size() - 768 + i * 3;
                    written[i] = {at[0], at[1], at[2]};
                }
            }
            EXPECT_EQ(written, std::vector<rgb8>(want.begin(), want.end()));

            // Appended to a file, with no picture there to follow: the colours alone
            // must give the indices, twins included.
            fs::remove(dir.path("copy.cif"));
            // copy_file refuses to overwrite an existing file, and a copy from the round before
            // would also hold the picture appended then. Each round therefore starts from a fresh
            // copy of the original.
            fs::copy_file(dir.path("game/SAMPLE.CIF"), dir.path("copy.cif"));
            const run_result r =
                fenpix(dir, {"import", picture, "copy.cif", "--append", "--no-backup", "--palette", "game/MAP.PAL"});
            // Import and the export after it are both given MAP.PAL, because the copy is outside
            // the game folder and the indices mean something only against the same palette.
            ASSERT_EQ(r.status, 0) << r.err;
            fs::remove_all(dir.path("peek"));
            ASSERT_EQ(fenpix(dir, {"export", "copy.cif", "-o", "peek", "--palette", "game/MAP.PAL"}).status, 0);
            std::vector<std::string> names = dir.list("peek");
            // Export also writes fenpix.json into the folder, which is no picture and would sort
            // after the copy.cif names. With it gone, the last name is taken as the appended
            // picture, which needs the list in name order.
            std::erase(names, "fenpix.json");
            ASSERT_FALSE(names.empty());
            indexed_png last;
            std::string error;
            ASSERT_TRUE(read_indexed_png(dir.path("peek/" + names.back()), last, error)) << error;
            EXPECT_EQ(last.indices, first);
        }
}

TEST(FenpixPalette, APalFileIsWrittenAsTheFormatItHolds)
{
    // JASC-PAL and the game's palette files share .pal: an existing file stays what
    // it is, a new one is the game's only under the name MAP.PAL.
    temp_dir dir;
    make_game(dir);
    // A JASC file under the very name that would make a new file the game's, so the content has to
    // win over the name. It holds a single colour, so the count of 256 expected below proves that
    // it was rewritten.
    dir.write_text("jasc/MAP.PAL", "JASC-PAL\r\n0100\r\n1\r\n0 0 0\r\n");
    // The reverse case: 768 plain bytes under a name that would make a new file JASC.
    dir.write("game2/TITLE.PAL", std::vector<uint8_t>(768, 1));
    fs::create_directories(dir.path("new"));
    struct pal_case {
        const char* out;
        const char* says;
        bool jasc;
    };
    // The first two outputs exist and keep their form, and the last two are new and go by name.
    // The lower-case map.pal and the upper-case .PAL show that letter case does not matter in
    // either the name or the extension.
    const pal_case cases[] = {
        {"jasc/MAP.PAL", "JASC-PAL palette", true},
        {"game2/TITLE.PAL", "game palette", false},
        {"new/map.pal", "game palette", false},
        {"new/colours.PAL", "JASC-PAL palette", true},
    };
    for (const pal_case& c : cases) {
        SCOPED_TRACE(c.out);
        // The source is the same for every case, and --no-backup keeps the two existing targets
        // from getting .bak files beside them.
        const run_result r = fenpix(dir, {"palette", "game/MAP.PAL", "-o", c.out, "--no-backup"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(has(r.out, c.says)) << r.out;
        const std::vector<uint8_t> written = dir.read(c.out);
        if (c.jasc)
            EXPECT_TRUE(text_of(written).starts_with("JASC-PAL\r\n0100\r\n256\r\n"));
        else
            EXPECT_EQ(written, dir.read("game/MAP.PAL"));
    }
    // --format says otherwise.
    ASSERT_EQ(fenpix(dir, {"palette", "game/MAP.PAL", "-o", "new/x.pal", "--format", "game"}).status, 0);
    // By its name a new x.pal would be JASC, as colours.PAL was above, so bytes equal to the
    // game's file show that --format overrides the rule of names.
    EXPECT_EQ(dir.read("new/x.pal"), dir.read("game/MAP.PAL"));
}
