// fenpix takes names exactly as typed: a case variant of a game file is another
// file, its backup is the name it is given, and no output is written through a link.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// The names in args are relative to the temporary folder, so a test writes game/SAMPLE.CIF both
// here and in dir.read(), and fenpix prints the same short names back.
run_result fenpix(const temp_dir& dir, const std::vector<std::string>& args)
{
    run_options o;
    o.binary = FENPIX_BINARY;
    o.font_in_folder = false;
    return run_fenview(dir.root(), args, o);
}

// A failed ASSERT returns from this helper alone, and the test calling it goes on. ASSERT also
// needs a function returning void, which is why the helpers hand nothing back.
void make_game(const temp_dir& dir)
{
    run_options o;
    o.binary = MAKE_SAMPLES_BINARY;
    o.font_in_folder = false;
    ASSERT_EQ(run_fenview(dir.root(), {"game"}, o).status, 0);
}

// Black, 40 x 48: the size of SAMPLE.CIF picture 5.
void write_picture(const temp_dir& dir)
{
    // One zero byte for each pixel, which is what PNG_FORMAT_GRAY expects. The row stride of 0 in
    // the write below means rows with no padding.
    const std::vector<uint8_t> pixels(40 * 48, 0);
    // libpng wants the struct zeroed and its version set before the call. The write returns 0 on
    // failure, hence ASSERT_NE.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = 40;
    image.height = 48;
    image.format = PNG_FORMAT_GRAY;
    ASSERT_NE(png_image_write_to_file(&image, dir.path("p.png").c_str(), 0, pixels.data(), 0, nullptr), 0);
}

TEST(FenpixNames, ACaseVariantOfAGameFileIsAnotherFile)
{
    temp_dir dir;
    make_game(dir);
    write_picture(dir);
    // Read before the import, so that the comparison below shows any change to the upper-case
    // file. The test needs a file system that tells case apart.
    const std::vector<uint8_t> sample = dir.read("game/SAMPLE.CIF");
    const run_result r = fenpix(dir, {"import", "p.png", "game/sample.cif", "--at", "1"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir.read("game/SAMPLE.CIF"), sample) << "the file of the other name is left as it was";
    EXPECT_TRUE(dir.exists("game/sample.cif"));
    // game/sample.cif did not exist, so there was nothing to back up, under either name.
    EXPECT_FALSE(dir.exists("game/SAMPLE.CIF.bak"));
    EXPECT_EQ(r.out.find("backup"), std::string::npos) << r.out;
}

TEST(FenpixNames, ABackupOfAnotherCaseIsNoBackupOfTheFile)
{
    temp_dir dir;
    make_game(dir);
    write_picture(dir);
    // If names were matched without regard to case, this file would pass for an earlier backup and
    // the real one would not be made.
    dir.write_text("game/SAMPLE.CIF.BAK", "an unrelated file");
    const std::vector<uint8_t> sample = dir.read("game/SAMPLE.CIF");
    const run_result r = fenpix(dir, {"import", "p.png", "game/SAMPLE.CIF", "--at", "5"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("game/SAMPLE.CIF: backup game/SAMPLE.CIF.bak made"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("already exists"), std::string::npos) << r.out;
    EXPECT_EQ(dir.read("game/SAMPLE.CIF.bak"), sample);
    EXPECT_EQ(dir.read_text("game/SAMPLE.CIF.BAK"), "an unrelated file");
    // Shows that the import did change the file; otherwise the backup could equal the sample
    // without proving anything.
    EXPECT_NE(dir.read("game/SAMPLE.CIF"), sample);
}

TEST(FenpixNames, ABackupNameHoldingNoCopyRefusesTheImport)
{
    // make puts something at the backup's name that holds no copy of the file, and says is the
    // reason expected on stderr.
    struct fake_case {
        const char* what;
        std::function<void(const temp_dir&)> make;
        std::string says;
    };
    // The link's target is looked up in game/, where nothing is called gone. A plain existence
    // check follows the link and finds no file, although the name is taken.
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
        // A new folder for each case, since each one leaves something different at the same backup
        // name.
        temp_dir dir;
        make_game(dir);
        write_picture(dir);
        c.make(dir);
        const std::vector<uint8_t> sample = dir.read("game/SAMPLE.CIF");
        const run_result r = fenpix(dir, {"import", "p.png", "game/SAMPLE.CIF", "--at", "5"});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("game/SAMPLE.CIF.bak: the name is taken by no backup of game/SAMPLE.CIF"),
                  std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("game/SAMPLE.CIF left as it was"), std::string::npos) << r.err;
        // The message for a kept earlier backup must not appear: none of the three is one.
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
    // A relative target starts from the link's own folder, so from out/ it takes ../ to reach
    // victim.txt in the root. Writing through the link would overwrite that file.
    ASSERT_EQ(symlink("../victim.txt", dir.path("out/SAMPLE.IMG-01.png").c_str()), 0);
    // An export writes fenpix.json beside the pictures, so that name gets the same trial.
    ASSERT_EQ(symlink("../victim.txt", dir.path("out/fenpix.json").c_str()), 0);
    const run_result r = fenpix(dir, {"export", "game/SAMPLE.IMG", "-o", "out"});
    // A link in the way is no refusal: the export succeeds and puts a real file in its place.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir.read_text("victim.txt"), "precious");
    EXPECT_FALSE(fs::is_symlink(dir.path("out/SAMPLE.IMG-01.png")));
    EXPECT_FALSE(fs::is_symlink(dir.path("out/fenpix.json")));
    const std::vector<uint8_t> png = dir.read("out/SAMPLE.IMG-01.png");
    // The PNG signature is eight bytes long and its second is 'P'. The size is asserted first so
    // that png[1] exists.
    ASSERT_GE(png.size(), 8u);
    EXPECT_EQ(png[1], 'P');
    // rfind with position 0 matches only at the start of the name, so this looks for the prefix
    // .fenview-.
    for (const std::string& name : dir.list("out"))
        EXPECT_EQ(name.rfind(".fenview-", 0), std::string::npos) << "a temporary file is left: " << name;
}

TEST(FenpixNames, ASheetIsNotWrittenThroughALinkEither)
{
    temp_dir dir;
    make_game(dir);
    dir.write_text("victim.txt", "precious");
    // This link lies in the root beside its target, so the target needs no ../ here.
    ASSERT_EQ(symlink("victim.txt", dir.path("sheet.png").c_str()), 0);
    const run_result r = fenpix(dir, {"sheet", "game/SAMPLE.CIF", "-o", "sheet.png"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir.read_text("victim.txt"), "precious");
    EXPECT_FALSE(fs::is_symlink(dir.path("sheet.png")));
}

}  // namespace
