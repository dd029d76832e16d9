// fenpix says what it does with what it is given: files of digits that are no
// texture file, the filters of the walk, ls's lines, the sheet's refusals, a PCX
// file of too many colours. A game folder made by the sample maker, the real binary.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <nlohmann/json.hpp>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>
#include "fenpix_fixtures.h"
#include "support/pty_session.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// The samples in dir/game, with a save game and a sound file under names of digits.
void make_game(const temp_dir& dir)
{
    // A failed ASSERT in a helper leaves only the helper: make_game returns early, and the calling
    // test carries on with whatever is in the folder by then.
    ASSERT_EQ(make_samples(dir, {"game"}).status, 0);
    // The bytes are a fixed pattern, the same in every run: 11, 48, 85 and so on, wrapping at 256,
    // so that the eighth is 270 - 256 = 14.
    std::vector<uint8_t> save(3000);
    for (size_t i = 0; i < save.size(); ++i)
        save[i] = static_cast<uint8_t>(i * 37 + 11);
    dir.write("game/SAVEGAME.001", save);
    // The length 16 must be given. Without it the string would end at the first NUL, after the
    // five bytes "RIFF\x24", and the file would lose its WAVE part.
    const std::string wave("RIFF\x24\x00\x00\x00WAVEfmt ", 16);  // a WAVE header, NULs and all
    dir.write("game/SOUND.100", std::vector<uint8_t>(wave.begin(), wave.end()));
}

// The search goes on one byte after the last hit, so overlapping hits count as well: "aa" is found
// twice in "aaa".
size_t count_of(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// Only text that ends in a newline makes a line: "a\nb" gives just "a", and empty text gives none.
// A check on the number of lines therefore also demands that the last line is closed.
std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    size_t at = 0;
    // The step sets at to the start of the next line first, and only then looks for that line's
    // end; the other way round, the search would find the same newline again.
    for (size_t end = text.find('\n'); end != std::string::npos; at = end + 1, end = text.find('\n', at))
        lines.push_back(text.substr(at, end - at));
    return lines;
}

// The paths ls --json lists.
std::set<std::string> listed(const temp_dir& dir, std::vector<std::string> args)
{
    // args is a copy, so the caller's list stays as it is. The command and --json go in front;
    // what the caller gave, filters and folder, follows in its own order.
    args.insert(args.begin(), {"ls", "--json"});
    const run_result r = fenpix(dir, args);
    // EXPECT and not ASSERT, because ASSERT can only be used in a function that returns void.
    // Output that is no JSON makes the parse below throw, which fails the test too.
    EXPECT_EQ(r.status, 0) << r.err;
    // A set makes the comparison independent of the order of the output. Entries with the key
    // "skipped" are left out, so the save game and the sound file need not be named by the
    // callers.
    std::set<std::string> paths;
    for (const nlohmann::json& f : nlohmann::json::parse(r.out))
        if (!f.contains("skipped"))
            paths.insert(f.at("path").get<std::string>());
    return paths;
}

}  // namespace

// What a file that is no texture file means depends on how it was reached. Found by the walk of a
// folder it is passed over and the status stays 0; named as an argument it is the thing asked for,
// so the same words come with status 1 and without "skipped".
TEST(FenpixWords, FilesOfDigitsThatAreNoTextureFileArePassedOverWithOneLineEach)
{
    temp_dir dir;
    make_game(dir);
    // Both prefixes stop at the bracket, so the reason given inside it is not fixed by this test.
    const std::string save_line = "fenpix: game/SAVEGAME.001: not a texture file (";
    const std::string sound_line = "fenpix: game/SOUND.100: not a texture file (";

    // In a folder walk: one line each, and no failure; every other file as before.
    const run_result ls = fenpix(dir, {"ls", "game"});
    EXPECT_EQ(ls.status, 0) << ls.err;
    EXPECT_EQ(lines_of(ls.out).size(), 4u) << ls.out;
    EXPECT_EQ(count_of(ls.err, save_line), 1u) << ls.err;
    EXPECT_EQ(count_of(ls.err, sound_line), 1u) << ls.err;
    EXPECT_EQ(count_of(ls.err, "; skipped\n"), 2u) << ls.err;
    // Two lines in all, together with one hit for each name above, leave no room for any other
    // message on standard error.
    EXPECT_EQ(lines_of(ls.err).size(), 2u) << ls.err;

    const run_result json = fenpix(dir, {"ls", "--json", "game"});
    EXPECT_EQ(json.status, 0) << json.err;
    size_t skipped = 0;
    // JSON output still has an entry for a file passed over, marked by "skipped". It must not
    // carry "error" as well, since the run counts as a success.
    for (const nlohmann::json& f : nlohmann::json::parse(json.out))
        if (f.contains("skipped")) {
            ++skipped;
            EXPECT_FALSE(f.contains("error"));
        }
    EXPECT_EQ(skipped, 2u) << json.out;

    const run_result ex = fenpix(dir, {"export", "game", "-o", "out"});
    EXPECT_EQ(ex.status, 0) << ex.err;
    // The 15 pictures are 6 in SAMPLE.CIF, 1 each in SAMPLE.IMG and SCREEN.IMG and 7 in
    // TEXTURE.210. The two files passed over count neither as pictures nor as files.
    EXPECT_NE(ex.out.find("15 pictures of 4 files exported to out"), std::string::npos) << ex.out;
    EXPECT_EQ(count_of(ex.err, "; skipped\n"), 2u) << ex.err;
    EXPECT_EQ(nlohmann::json::parse(dir.read_text("out/fenpix.json")).at("files").size(), 4u);
    // rfind with position 0 can match only at the start of the name, so this asks that no exported
    // file begins with either name.
    for (const std::string& name : dir.list("out"))
        EXPECT_TRUE(name.rfind("SAVEGAME", 0) != 0 && name.rfind("SOUND", 0) != 0) << name;

    // Named on the command line, the file was asked for: the same words, and a failure.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"ls", "game/SAVEGAME.001"},
             {"export", "game/SAVEGAME.001", "-o", "named_out"},
             {"sheet", "game/SAVEGAME.001", "-o", "s.png"},
             {"import", "out/SAMPLE.IMG-01.png", "game/SAVEGAME.001", "--at", "1"}}) {
        // The import case uses out/SAMPLE.IMG-01.png, which the export of the whole folder above
        // has written, so this loop has to come after it.
        SCOPED_TRACE(args[0]);
        const auto before = dir.read("game/SAVEGAME.001");
        const run_result r = fenpix(dir, args);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(save_line), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("skipped"), std::string::npos) << r.err;
        // Import is the one command here that would write into the save game; it must leave the
        // bytes alone and also make no .bak file.
        EXPECT_EQ(dir.read("game/SAVEGAME.001"), before);
        EXPECT_FALSE(dir.exists("s.png"));
        EXPECT_FALSE(dir.exists("game/SAVEGAME.001.bak"));
    }
}

// The filters are checked on a tree with a subfolder, first through ls and then through export and
// sheet, which must take the same options. Files are narrowed by both options together: a path
// stays only if its kind is asked for and no pattern matches it.
TEST(FenpixWords, ExcludeAndKindLeaveFilesOut)
{
    temp_dir dir;
    make_game(dir);
    fs::create_directories(dir.path("game/saves"));
    fs::copy_file(dir.path("game/SAMPLE.IMG"), dir.path("game/saves/OLD.IMG"));
    // The palette copy adds no path to the expected set: listed() gives texture files only, in the
    // subfolder as in game itself.
    fs::copy_file(dir.path("game/MAP.PAL"), dir.path("game/saves/MAP.PAL"));
    const std::set<std::string> all = {"game/SAMPLE.CIF", "game/SAMPLE.IMG", "game/SCREEN.IMG", "game/TEXTURE.210",
                                       "game/saves/OLD.IMG"};
    EXPECT_EQ(listed(dir, {"game"}), all);

    struct filter_case {
        std::vector<std::string> args;
        std::set<std::string> left;
    };
    // Several --kind options add up, and a comma does the same within one value, in any case of
    // letters. With "sample.*" and "*.210" both excluded, only SCREEN.IMG and saves/OLD.IMG are
    // left of the five files.
    const filter_case cases[] = {
        {{"--kind", "cif"}, {"game/SAMPLE.CIF"}},
        {{"--kind", "img", "--kind", "texture"},
         {"game/SAMPLE.IMG", "game/SCREEN.IMG", "game/TEXTURE.210", "game/saves/OLD.IMG"}},
        {{"--kind", "CIF,texture"}, {"game/SAMPLE.CIF", "game/TEXTURE.210"}},
        // A name without '/' is any file's or folder's name, in any case.
        {{"--exclude", "saves"}, {"game/SAMPLE.CIF", "game/SAMPLE.IMG", "game/SCREEN.IMG", "game/TEXTURE.210"}},
        {{"--exclude", "sample.*", "--exclude", "*.210"}, {"game/SCREEN.IMG", "game/saves/OLD.IMG"}},
        // With '/', the path below the folder given.
        {{"--exclude", "saves/*.IMG"}, {"game/SAMPLE.CIF", "game/SAMPLE.IMG", "game/SCREEN.IMG", "game/TEXTURE.210"}},
        {{"--exclude", "*/OLD.IMG", "--kind", "img"}, {"game/SAMPLE.IMG", "game/SCREEN.IMG"}},
        // A pattern takes one value: the path after it is still a path.
        {{"--exclude", "SCREEN.IMG", "game/saves"}, {"game/saves/OLD.IMG"}},
    };
    for (const filter_case& c : cases) {
        std::string trace;
        for (const std::string& a : c.args)
            trace += a + " ";
        SCOPED_TRACE(trace);
        std::vector<std::string> args = c.args;
        // The last case brings its own path. Adding "game" to it would list the whole tree and
        // hide whether the path after the pattern was understood as a path.
        if (args.back() != "game/saves")
            args.push_back("game");
        EXPECT_EQ(listed(dir, args), c.left);
    }

    // export writes only what the filter takes.
    const run_result ex = fenpix(dir, {"export", "game", "-o", "out", "--kind", "cif"});
    ASSERT_EQ(ex.status, 0) << ex.err;
    EXPECT_NE(ex.out.find("6 pictures of 1 file exported"), std::string::npos) << ex.out;
    // The manifest is always among the exported files; everything else must come from the one CIF
    // file.
    for (const std::string& name : dir.list("out"))
        EXPECT_TRUE(name == "fenpix.json" || name.rfind("SAMPLE.CIF-", 0) == 0) << name;

    // sheet draws one file: a file the filter leaves out is said, and nothing is drawn.
    for (const std::vector<std::string>& filter :
         std::vector<std::vector<std::string>>{{"--kind", "img"}, {"--exclude", "*.CIF"}}) {
        // Here the filter stands after the file and the output name, while the cases above put it
        // before the folder.
        std::vector<std::string> args = {"sheet", "game/SAMPLE.CIF", "-o", "sheet.png"};
        args.insert(args.end(), filter.begin(), filter.end());
        const run_result r = fenpix(dir, args);
        EXPECT_EQ(r.status, 1) << filter[0];
        EXPECT_NE(r.err.find("game/SAMPLE.CIF: "), std::string::npos) << r.err;
        // filter[0] is the option itself, so the message has to name the option that is
        // responsible, --kind in one round and --exclude in the other.
        EXPECT_NE(r.err.find("left out by " + filter[0]), std::string::npos) << r.err;
        EXPECT_FALSE(dir.exists("sheet.png"));
    }
    // The same command with a filter that takes the file succeeds, which shows that the refusals
    // above came from the filter and not from the file.
    EXPECT_EQ(fenpix(dir, {"sheet", "game/SAMPLE.CIF", "-o", "sheet.png", "--kind", "cif"}).status, 0);
    // A kind that does not exist is a mistake in the command line and ends with status 2, unlike
    // the status 1 of a file left out.
    EXPECT_EQ(fenpix(dir, {"ls", "game", "--kind", "gif"}).status, 2);
}

TEST(FenpixWords, LsPrintsALinePerFileAndWithLongALinePerPicture)
{
    temp_dir dir;
    make_game(dir);
    const run_result files = fenpix(dir, {"ls", "game"});
    const std::vector<std::string> each_file = {"game/SAMPLE.CIF  CIF  6 pictures", "game/SAMPLE.IMG  IMG  1 picture",
                                                "game/SCREEN.IMG  IMG  1 picture  full screen with palette",
                                                "game/TEXTURE.210  texture  7 pictures"};
    // Comparing whole vectors fixes the order of the lines as well as their text.
    EXPECT_EQ(lines_of(files.out), each_file);
    const run_result pictures = fenpix(dir, {"ls", "-l", "game"});
    const std::vector<std::string> lines = lines_of(pictures.out);
    ASSERT_EQ(lines.size(), 15u) << pictures.out;
    EXPECT_EQ(lines[0], "game/SAMPLE.CIF  CIF  1: 200x120 rle @100,60");
    EXPECT_EQ(lines[1], "game/SAMPLE.CIF  CIF  2: 64x64 @32,32");
    EXPECT_EQ(lines[6], "game/SAMPLE.IMG  IMG  1: 140x100 @0,0");
    EXPECT_EQ(lines[7], "game/SCREEN.IMG  IMG  1: 320x200 @0,0  full screen with palette");
    EXPECT_EQ(lines[14], "game/TEXTURE.210  texture  7: 16x64 @0,0");
    EXPECT_EQ(fenpix(dir, {"ls", "--long", "game"}).out, pictures.out);
}

TEST(FenpixWords, LsKeepsNamesThatAreNotUtf8AsTheManifestDoes)
{
    temp_dir dir;
    make_game(dir);
    // 0xFF occurs nowhere in UTF-8, so the name cannot be put into a JSON string as it is. The
    // file system has to accept such bytes in a name, as Linux file systems commonly do.
    const std::string name = "S\xE9\xFF.IMG";  // Latin-1 bytes, no UTF-8
    fs::rename(dir.path("game/SAMPLE.IMG"), dir.path("game/" + name));
    const run_result r = fenpix(dir, {"ls", "--json", "game/" + name});
    ASSERT_EQ(r.status, 0) << r.err;
    const nlohmann::json file = nlohmann::json::parse(r.out).at(0);
    // For such a name "path" is an object whose "bytes" holds the whole path in hexadecimal, not a
    // string as in listed().
    const std::string hex = file.at("path").at("bytes").get<std::string>();
    std::string bytes;
    // Two digits make one byte: "53" becomes 0x53, the letter S. The condition i + 1 < size()
    // keeps the loop from reading half a pair at the end.
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    EXPECT_EQ(bytes, "game/" + name);
    EXPECT_EQ(file.at("pictures").size(), 1u);

    // The manifest writes the same name the same way.
    ASSERT_EQ(fenpix(dir, {"export", "game/" + name, "-o", "out"}).status, 0);
    const nlohmann::json manifest = nlohmann::json::parse(dir.read_text("out/fenpix.json"));
    const std::string source_hex = manifest.at("files").at(0).at("source").at("bytes").get<std::string>();
    // Only the tail is compared, so the manifest may put a longer path in front of the same name.
    EXPECT_EQ(source_hex.substr(source_hex.size() - hex.size()), hex);

    // A control byte in a name never reaches the terminal as it is.
    fs::rename(dir.path("game/" + name), dir.path("game/A\x1b[2JB.IMG"));
    const run_result text = fenpix(dir, {"ls", "game"});
    EXPECT_EQ(text.out.find('\x1b'), std::string::npos);
    // ESC [ 2 J would clear a terminal's screen. The escape byte must come out as the four visible
    // characters \x1b, with the rest of the name unchanged.
    EXPECT_NE(text.out.find("game/A\\x1b[2JB.IMG  IMG  1 picture"), std::string::npos) << text.out;
}

TEST(FenpixWords, TheSheetSaysWhatItCannotDraw)
{
    temp_dir dir;
    make_game(dir);
    struct refusal {
        std::vector<std::string> args;
        int status;
        std::string says;
    };
    // An output name that is no PNG is a mistake in the command line, status 2; a folder in place
    // of a file is found only by looking at it, status 1. In each case says is a part of the
    // message, not always all of it.
    const refusal cases[] = {
        {{"sheet", "game/SAMPLE.CIF", "-o", "x.jpg"}, 2,
         "fenpix: x.jpg: a sheet is written as a PNG file; give a name ending in .png\n"},
        {{"sheet", "game/SAMPLE.CIF", "-o", "x"}, 2, "give a name ending in .png"},
        {{"sheet", "game", "-o", "x.png"}, 1, "fenpix: game: is a folder"},
    };
    for (const refusal& c : cases) {
        SCOPED_TRACE(c.says);
        const run_result r = fenpix(dir, c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
        EXPECT_FALSE(dir.exists("x.jpg") || dir.exists("x") || dir.exists("x.png"));
    }
    // Any case of .png is a PNG name; one picture is "1 picture".
    const run_result one = fenpix(dir, {"sheet", "game/SAMPLE.IMG", "-o", "ONE.PNG"});
    EXPECT_EQ(one.status, 0) << one.err;
    // The text stops after "640 x ", so the width of the sheet is fixed here and its height is
    // not.
    EXPECT_NE(one.out.find("ONE.PNG: 1 picture on 640 x "), std::string::npos) << one.out;

    // Without the font: the places looked in, as fenview lists them.
    fs::create_directories(dir.path("alone/bin"));
    fs::create_directories(dir.path("alone/work"));
    // The program is copied because it also looks for the font beside itself and in share/fenview
    // next to its bin folder. From alone/bin both places are under the test's control, and neither
    // holds a font.
    fs::copy_file(FENPIX_BINARY, dir.path("alone/bin/fenpix"));
    fs::permissions(dir.path("alone/bin/fenpix"), fs::perms::owner_all);
    run_options o;
    o.binary = dir.path("alone/bin/fenpix");
    // The folder the program runs in is the first place looked in, so it must have no font either.
    o.font_in_folder = false;
    const run_result r = run_fenview(dir.path("alone/work"), {"sheet", dir.path("game/SAMPLE.IMG"), "-o", "s.png"}, o);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("the font smalthin.fnt was not found; looked for: '" + dir.path("alone/work/smalthin.fnt") +
                         "', '" + dir.path("alone/bin/smalthin.fnt") + "', '" +
                         dir.path("alone/share/fenview/smalthin.fnt") + "'"),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(dir.exists("alone/work/s.png"));
}

TEST(FenpixWords, AnImgFileTakesNoAppendAndCountsAreSaidInTheSingular)
{
    temp_dir dir;
    make_game(dir);
    const run_result one = fenpix(dir, {"export", "game/SAMPLE.IMG", "-o", "out"});
    ASSERT_EQ(one.status, 0) << one.err;
    EXPECT_NE(one.out.find("1 picture of 1 file exported to out\n"), std::string::npos) << one.out;
    const auto before = dir.read("game/SAMPLE.IMG");
    // One target exists and the other does not: the refusal must depend on the kind of file, and
    // must not create NEW.IMG on the way.
    for (const char* target : {"game/SAMPLE.IMG", "game/NEW.IMG"}) {
        SCOPED_TRACE(target);
        const run_result r = fenpix(dir, {"import", "out/SAMPLE.IMG-01.png", target, "--append"});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(std::string("fenpix: ") + target +
                             ": --append is for CIF files; an IMG file holds one picture\n"),
                  std::string::npos)
            << r.err;
    }
    EXPECT_EQ(dir.read("game/SAMPLE.IMG"), before);
    EXPECT_FALSE(dir.exists("game/NEW.IMG"));
    EXPECT_FALSE(dir.exists("game/SAMPLE.IMG.bak"));
}

// ImageMagick writes a PCX file it drew on with 4 planes of 8 bits (RGBA): the
// refusal says what it is and how to save it with 256 colours.
TEST(FenpixWords, APcxOfManyColoursIsRefusedWithTheWayToSaveIt)
{
    temp_dir dir;
    make_game(dir);
    ASSERT_EQ(fenpix(dir, {"export", "game/SAMPLE.CIF", "-o", "out", "--format", "pcx"}).status, 0);
    const auto before = dir.read("game/SAMPLE.CIF");
    std::vector<uint8_t> pcx = dir.read("out/SAMPLE.CIF-02.pcx");
    // A PCX header is 128 bytes long, so the byte changed next is sure to exist.
    ASSERT_GE(pcx.size(), 128u);
    // Byte 65 of the header is the number of colour planes: 4 planes of 8 bits make the "32-bit
    // picture" of the message. The pixel data stays as export wrote it.
    pcx[65] = 4;  // as ImageMagick writes it after a -draw
    dir.write("rgba.pcx", pcx);
    const std::string says =
        "a 32-bit picture, not a 256-colour PCX picture (one 8-bit plane); save it with 256 colours "
        "(ImageMagick: -type palette -alpha off) or as PNG; nothing written";
    run_result r = fenpix(dir, {"import", "rgba.pcx", "game/SAMPLE.CIF", "--at", "2"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("game/SAMPLE.CIF picture 2 (rgba.pcx): " + says), std::string::npos) << r.err;
    EXPECT_EQ(dir.read("game/SAMPLE.CIF"), before);

    // The check without ImageMagick is done by now; the skip leaves out only the part that needs
    // the real convert program.
    if (std::system("command -v convert >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "ImageMagick is not installed";
    const std::string pic = dir.path("out/SAMPLE.CIF-02.pcx");
    // convert writes over the exported picture in place, so that importing the folder out meets
    // the changed file under the name the manifest knows. The single quotes let the path hold
    // spaces.
    ASSERT_EQ(std::system(("convert '" + pic + "' -fill red -draw 'point 1,1' '" + pic + "'").c_str()), 0);
    r = fenpix(dir, {"import", "out"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("(ImageMagick: -type palette -alpha off) or as PNG"), std::string::npos) << r.err;
    EXPECT_EQ(dir.read("game/SAMPLE.CIF"), before);
    // Saved the way the refusal says, it goes in.
    ASSERT_EQ(std::system(("convert '" + pic + "' -type palette -alpha off '" + pic + "'").c_str()), 0);
    r = fenpix(dir, {"import", "out", "--no-backup"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The folder holds all six exported pictures of the file, yet only the one that was changed is
    // written.
    EXPECT_NE(r.out.find("1 picture written"), std::string::npos) << r.out;
}

// On a terminal, export and import of more than a few files show a progress
// line on standard error; --quiet keeps it off along with everything else.
TEST(FenpixWords, QuietKeepsTheProgressLineOffATerminal)
{
    temp_dir dir;
    make_game(dir);
    for (const char* copy : {"game/COPY1.IMG", "game/COPY2.IMG"})
        dir.write(copy, dir.read("game/SAMPLE.IMG"));
    pty_options o;
    o.folder = dir.root();
    struct run_case {
        std::vector<std::string> args;
        bool progress_shown;
    };
    // The order matters: the first case writes out1, which the third and fourth then import. The
    // quiet export gets a folder of its own, out2.
    const run_case cases[] = {
        {{FENPIX_BINARY, "export", "game", "-o", "out1"}, true},
        {{FENPIX_BINARY, "export", "game", "-o", "out2", "--quiet"}, false},
        {{FENPIX_BINARY, "import", "out1"}, true},
        {{FENPIX_BINARY, "import", "out1", "-q"}, false},
    };
    for (const run_case& c : cases) {
        SCOPED_TRACE(c.args[1] + (c.progress_shown ? "" : " --quiet"));
        pty_session run(c.args, o);
        ASSERT_TRUE(run.started());
        // finish() gives a wait status, not an exit status, so it has to be taken apart with
        // WIFEXITED and WEXITSTATUS.
        const int status = run.finish();
        ASSERT_TRUE(WIFEXITED(status)) << run.output();
        EXPECT_EQ(WEXITSTATUS(status), 0) << run.output();
        // The carriage return takes the cursor back to the start of the line, so each count is
        // drawn over the last one. Both sides are bool, so one check covers the runs that show
        // progress and those that must not.
        EXPECT_EQ(run.output().find("\r" + c.args[1] + ": 1/") != std::string::npos, c.progress_shown) << run.output();
        if (!c.progress_shown) {
            EXPECT_EQ(run.output().find(" files"), std::string::npos) << run.output();  // nor the closing line
        }
    }
}
