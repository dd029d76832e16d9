// What a Linux user types: paths as tab completion writes them, --help and
// --version, exit statuses a script can test, and the palette of a game folder
// found from anywhere.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>
#include "driver_fixtures.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

using namespace driver_fixtures;
namespace fs = std::filesystem;

namespace {

using file_list = std::vector<std::pair<std::string, std::vector<uint8_t>>>;

const std::string report = "\nComparing Initial/Final Available Memory: ";

std::vector<uint8_t> text_bytes(const std::string& text)
{
    return {text.begin(), text.end()};
}
const std::string not_found = "BUG: Image file not found!\n";

struct path_case {
    const char* what;
    std::vector<std::string> args;  // "@" at the start of one stands for the test folder
    file_list files;                // MAP.PAL is always there
    std::vector<std::string> folders;
    int status;
    std::vector<std::string> shown;
    std::vector<std::string> not_shown;
};

void run_cases(const std::vector<path_case>& cases)
{
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir dir;
        dir.write("MAP.PAL", palette_file());
        for (const auto& folder : c.folders)
            fs::create_directories(dir.path(folder));
        for (const auto& [name, bytes] : c.files)
            dir.write(name, bytes);
        std::vector<std::string> args;
        for (const auto& a : c.args)
            args.push_back(a.rfind("@", 0) == 0 ? dir.root() + a.substr(1) : a);
        const run_result r = run_fenview(dir.root(), args, keys_only("\r\r"));
        EXPECT_EQ(r.status, c.status) << r.out;
        for (const auto& text : c.shown)
            EXPECT_NE(r.out.find(text), std::string::npos) << "missing: " << text << "\n" << r.out;
        for (const auto& text : c.not_shown)
            EXPECT_EQ(r.out.find(text), std::string::npos) << "unexpected: " << text << "\n" << r.out;
    }
}

// An argument that names an existing file or folder, or whose part before its
// last '/' is an existing folder, is a path: no option is read inside it.
TEST(Habits, PathsAreNames)
{
    const file_list in_saves{{"Saves/Day1/A.IMG", img_record(2, 2)}};
    run_cases({
        {"./ in front", {"./A.IMG", "/N"}, {{"A.IMG", img_record(2, 2)}}, {}, exit_done, {"./A.IMG - 2 x 2", report},
         {"BUG:"}},
        {"folders that begin with S and D", {"Saves/Day1/A.IMG", "/N"}, in_saves, {}, exit_done,
         {"SAVES/DAY1/A.IMG - 2 x 2", report}, {"BUG:"}},
        {"an absolute path through folders that begin with N, B and P", {"@/Nfolder/Bits/Pics/A.CIF", "/N"},
         {{"Nfolder/Bits/Pics/A.CIF", img_record(2, 2)}}, {}, exit_done, {report}, {"BUG:", "Must specify"}},
        {"a missing file in an existing folder is looked for, not read as /D", {"Saves/Day1/GONE.IMG", "/N"},
         in_saves, {}, exit_fatal, {not_found, "File = 'SAVES/DAY1/GONE.IMG'"}, {"Display image"}},
        {"/B: with a folder: the whole value is the PCX name", {"A.IMG", "/N", "/B:Dumps/Neat/P.PCX"},
         {{"A.IMG", img_record(2, 2)}}, {"Dumps/Neat"}, exit_done, {"DUMPS/NEAT/P.PCX", report}, {"BUG:"}},
        {"/P: with a folder", {"A.IMG", "/N", "/P:Pals/Dusk.PAL"},
         {{"A.IMG", img_record(2, 2)}, {"Pals/Dusk.PAL", palette_file()}}, {}, exit_done, {report}, {"BUG:"}},
    });
}

// The other side of the rule: what names no path is read as the options say.
TEST(Habits, WhatNamesNoPathStaysAnOption)
{
    run_cases({
        {"FILE.CIF/N: a file is no folder, so /N turns the display off", {"A.IMG/N", "A.IMG"},
         {{"A.IMG", img_record(2, 2)}}, {}, exit_done, {"A.IMG - 2 x 2", report}, {"BUG:"}},
        {"/S:2 names nothing before its slash", {"A.IMG", "/N", "/S:2"}, {{"A.IMG", img_record(2, 2)}}, {},
         exit_fatal, {"BUG: Must specify pcx file to convert!"}, {}},
        {"a folder that does not exist: PICS/N is still /N", {"PICS/N", "A.IMG"}, {{"A.IMG", img_record(2, 2)}}, {},
         exit_done, {"A.IMG - 2 x 2", report}, {"BUG:"}},
        {"/B: in a folder that does not exist reads the options inside", {"A.IMG", "/B:GONE/N.PCX"},
         {{"A.IMG", img_record(2, 2)}}, {}, exit_done, {"A.IMG - 2 x 2", report}, {"GONE", "BUG:"}},
        {"an existing folder makes PICS/N a name", {"PICS/N", "/S:E"}, {}, {"PICS"}, exit_fatal,
         {"BUG: Must specify pcx file to convert!"}, {}},
        {"a switch is a switch, though the picture folder holds a file of its name", {"A.IMG", "/N"},
         {{"fenview.cfg", text_bytes("img pics/\n")}, {"pics/A.IMG", img_record(2, 2)}, {"pics/N", img_record(3, 3)}},
         {}, exit_done, {"PICS/A.IMG - 2 x 2", report}, {"PICS//N", "BUG:"}},
        {"and so is /B: with its name", {"A.IMG", "/N", "/B:X.PCX"},
         {{"fenview.cfg", text_bytes("img pics/\n")}, {"pics/A.IMG", img_record(2, 2)},
          {"pics/B:X.PCX", img_record(3, 3)}},
         {}, exit_done, {"PICS/A.IMG - 2 x 2", report}, {"PICS//B", "BUG:"}},
    });
}

TEST(Habits, HelpAndVersion)
{
    temp_dir dir;
    const run_result help = run_fenview(dir.root(), {"?"});
    ASSERT_EQ(help.status, exit_done);
    for (const char* arg : {"--help", "-h"}) {
        SCOPED_TRACE(arg);
        const run_result r = run_fenview(dir.root(), {"A.IMG", arg, "/N"});
        EXPECT_EQ(r.status, exit_done);
        EXPECT_EQ(r.out, help.out);
    }
    const run_result v = run_fenview(dir.root(), {"--version"});
    EXPECT_EQ(v.status, exit_done);
    EXPECT_EQ(v.out, "FENVIEW version 0.30 - Marrowfen picture viewer and converter\n");
    // Only the words as typed: --HELP is an ordinary name.
    const run_result upper = run_fenview(dir.root(), {"--HELP"});
    EXPECT_EQ(upper.status, exit_fatal);
    EXPECT_NE(upper.out.find("File = '--HELP'"), std::string::npos) << upper.out;
}

// A script can tell a finished run from a failed one.
TEST(Habits, ExitStatusesAScriptCanTest)
{
    temp_dir dir;
    picture_and_palette(dir);
    EXPECT_EQ(run_fenview(dir.root(), {"A.IMG", "/N"}, keys_only("\r")).status, 0);
    EXPECT_EQ(run_fenview(dir.root(), {"A.IMG", "/N"}, keys_only("\x1b")).status, 0);
    EXPECT_EQ(run_fenview(dir.root(), {"GONE.IMG", "/N"}).status, 1);
    EXPECT_EQ(run_fenview(dir.root(), {"A.IMG", "/N", "/B:X.PCX"}, keys_only("n")).status, 0);
}

// Output that could not be written (a full disk under `fenview A.IMG /N > list.txt`)
// is a failure, said on standard error: the status of a script's redirection.
TEST(Habits, OutputThatCannotBeWrittenIsAFailure)
{
    temp_dir dir;
    picture_and_palette(dir);
    dir.write("enter", {'\r'});
    struct full_case {
        const char* what;
        std::string args;
    };
    const full_case cases[] = {
        {"the help text", "--help"},
        {"the version line", "--version"},
        {"a listing run", "A.IMG /N"},
    };
    for (const full_case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string command = "cd '" + dir.root() + "' && FENVIEW_SCREEN=none '" FENVIEW_BINARY "' " + c.args +
                                    " <enter >/dev/full 2>err";
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), exit_fatal);
        EXPECT_EQ(dir.read_text("err"), "fenview: could not write the output: No space left on device\n");
    }
}

// map.pal, or the /P: name, beside the picture file when it is not in the
// working folder; the report names both places when neither has it.
TEST(Habits, PaletteBesideThePicture)
{
    temp_dir dir;
    dir.write("game/PIC.IMG", img_record(2, 2));
    dir.write("game/MAP.PAL", palette_file());
    dir.write("game/DUSK.PAL", palette_file());
    fs::create_directories(dir.path("elsewhere"));
    const std::string game = dir.path("game");
    const run_result r = run_fenview(dir.path("elsewhere"), {game + "/PIC.IMG", "/N"}, keys_only("\r"));
    EXPECT_EQ(r.status, exit_done) << r.out;
    EXPECT_TRUE(ends_with(r.out, "Heap OK\n\n")) << r.out;

    const run_result named = run_fenview(dir.path("elsewhere"), {"../game/PIC.IMG", "/N", "/P:dusk.pal"},
                                         keys_only("\r"));
    EXPECT_EQ(named.status, exit_done) << named.out;

    fs::remove(dir.path("game/MAP.PAL"));
    const run_result gone = run_fenview(dir.path("elsewhere"), {"../game/PIC.IMG", "/N"}, keys_only("\r"));
    EXPECT_EQ(gone.status, exit_fatal);
    EXPECT_TRUE(ends_with(gone.out, "BUG: Could not open file!\n    rb - 'map.pal', '../GAME/map.pal'\n\n\n"))
        << gone.out;
}

}  // namespace
