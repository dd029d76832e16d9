// A PCX file the reader does not understand is refused before the conversion
// begins: the run says what the file is, asks nothing, and the game file and its
// folder stay as they were.
#include <gtest/gtest.h>
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>
#include "flows_fixtures.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

using namespace flows;

namespace {

std::vector<uint8_t> with_depth(std::vector<uint8_t> file, uint8_t bits, uint8_t planes)
{
    file[3] = bits;
    file[65] = planes;
    return file;
}

// The files of the folder but the font every run is given.
std::vector<std::string> files_but_the_font(const std::string& folder)
{
    std::vector<std::string> names = names_in(folder);
    std::erase(names, "smalthin.fnt");
    return names;
}

TEST(PcxRefusal, NothingIsWrittenIntoTheGameFile)
{
    const std::vector<uint8_t> pcx = pcx_file(4, 2, pixels(8, 3));
    std::vector<uint8_t> not_pcx = pcx;
    not_pcx[0] = 0;
    struct refused_case {
        const char* what;
        std::vector<uint8_t> pcx;
        const char* message;
    };
    const refused_case cases[] = {
        {"24 bits", with_depth(pcx, 8, 3), "BUG: PIC.PCX is a 24-bit picture; pictures are written with 256 colours\n"},
        // ImageMagick's after a -draw: the line as ever, then how to save it with 256 colours.
        {"32 bits", with_depth(pcx, 8, 4),
         "BUG: PIC.PCX is a 32-bit picture; pictures are written with 256 colours\n"
         "    Save it with 256 colours first (ImageMagick: -type palette -alpha off).\n"},
        {"16 colours", with_depth(pcx, 1, 4),
         "BUG: PIC.PCX is a 16-colour picture; pictures are written with 256 colours\n"},
        {"1 bit", with_depth(pcx, 1, 1), "BUG: PIC.PCX is a 2-colour picture; pictures are written with 256 colours\n"},
        {"shorter than its header", std::vector<uint8_t>(pcx.begin(), pcx.begin() + 100),
         "BUG: PIC.PCX is cut short: 100 bytes, fewer than the 128 of a PCX header\n"},
        {"a first byte other than 10", not_pcx, "BUG: PIC.PCX is not a PCX picture: its first byte is 0, not 10\n"},
        {"empty", {}, "BUG: PIC.PCX is empty; it holds no picture\n"},
    };
    const std::vector<uint8_t> cif = picture_file({make_picture(4, 2, 1), make_picture(3, 3, 2)});
    const std::vector<uint8_t> texture = texture_file("WALLS", three_texture_pictures(), {9, 8, 7});
    for (const auto& c : cases) {
        for (const char* target : {"T.CIF", "T.210"}) {
            SCOPED_TRACE(std::string(c.what) + " into " + target);
            temp_dir dir;
            dir.write("MAP.PAL", palette_bytes());
            dir.write("PIC.PCX", c.pcx);
            const std::vector<uint8_t>& game_file = std::string(target) == "T.CIF" ? cif : texture;
            dir.write(target, game_file);
            const std::vector<std::string> before = files_but_the_font(dir.root());
            const run_result r = run_fenview(dir.root(), {target, "/N", "/B:PIC.PCX", "/S:1"}, with_keys("yyyy"));
            EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
            EXPECT_EQ(r.out.find("[y/n]?"), std::string::npos) << r.out;
            EXPECT_EQ(r.out.find("successfully written"), std::string::npos) << r.out;
            EXPECT_EQ(dir.read(target), game_file);
            EXPECT_EQ(files_but_the_font(dir.root()), before) << "no backup, no temporary file";
        }
    }
}

// An uncompressed PCX file (encoding 0) goes in as its bytes stand.
TEST(PcxRefusal, AnUncompressedPictureIsReadAsBareBytes)
{
    const std::vector<uint8_t> px = {0xC5, 1, 2, 0xFF, 4, 5, 0xC1, 7};
    std::vector<uint8_t> pcx(128 + px.size(), 0);
    pcx[0] = 10;
    pcx[1] = 5;
    pcx[3] = 8;
    pcx[8] = 3;    // window right: 4 pixels a row
    pcx[10] = 1;   // window bottom: 2 rows
    pcx[65] = 1;
    pcx[66] = 4;
    std::copy(px.begin(), px.end(), pcx.begin() + 128);
    temp_dir dir;
    dir.write("MAP.PAL", palette_bytes());
    dir.write("PIC.PCX", pcx);
    dir.write("T.CIF", picture_file({make_picture(4, 2, 1)}));
    const run_result r = run_fenview(dir.root(), {"T.CIF", "/N", "/B:PIC.PCX", "/S:1"}, with_keys("yn"));
    EXPECT_NE(r.out.find("\nImage File T.CIF successfully written!\n"), std::string::npos) << r.out;
    const std::vector<uint8_t> written = dir.read("T.CIF");
    ASSERT_EQ(written.size(), 12u + 8u);
    EXPECT_EQ(std::vector<uint8_t>(written.begin() + 12, written.end()), px);
}

}  // namespace
