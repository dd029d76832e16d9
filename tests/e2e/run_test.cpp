// The run sequence end to end: loading phase, its fatal reports, the /D
// confirmation and the closing report.
#include <gtest/gtest.h>
#include <filesystem>
#include <string>
#include "driver_fixtures.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

using namespace driver_fixtures;

namespace {

// Runs the built program in a temporary folder of small made-up files and checks its exit status
// and what it prints. A test writes the files, passes arguments and keys to run_fenview, then
// compares the start, the end or the whole of the output. limited() fixes the heap size through
// the environment, so that the memory figures in the reports can be compared with fixed text.
// FreeMemoryMeasuredWithoutALimit does without it and reads the two figures out of the output
// instead.
run_options limited(const std::string& keys = "")
{
    run_options o;
    o.keys = keys;
    o.env["FENVIEW_HEAP_LIMIT"] = heap_limit;
    return o;
}

TEST(RunSequence, NormalRunEndsWithTheClosingReport)
{
    temp_dir dir;
    picture_and_palette(dir);
    // The name and the option are in lower case here and in upper case in the next test; both
    // spellings have to work.
    const run_result r = run_fenview(dir.root(), {"a.img", "/n"}, limited("\r"));
    EXPECT_EQ(r.status, exit_done);
    // Every buffer is given back: the free memory at the end equals the start.
    EXPECT_TRUE(ends_with(r.out, closing_report())) << r.out;
    EXPECT_EQ(r.out.find("BUG:"), std::string::npos) << r.out;
}

TEST(RunSequence, FreeMemoryMeasuredWithoutALimit)
{
    temp_dir dir;
    picture_and_palette(dir);
    const run_result r = run_fenview(dir.root(), {"A.IMG", "/N"}, keys_only("\r"));
    EXPECT_EQ(r.status, exit_done);
    const std::string tag = "\nComparing Initial/Final Available Memory: ";
    const size_t at = r.out.find(tag);
    ASSERT_NE(at, std::string::npos) << r.out;
    // The two start out different, so figures that were not read could not pass as equal.
    long before = -1, after = -2;
    ASSERT_EQ(std::sscanf(r.out.c_str() + at + tag.size(), "%ld / %ld bytes", &before, &after), 2);
    EXPECT_EQ(before, after);
    // Equal figures alone would also be met by 0 / 0.
    EXPECT_GT(before, 0);
}

TEST(RunSequence, ImageFileNotFoundReportComparedWhole)
{
    temp_dir dir;
    dir.write("MAP.PAL", palette_file());
    const run_result r = run_fenview(dir.root(), {"nope.img", "/N"}, limited());
    EXPECT_EQ(r.status, exit_fatal);
    // The free memory in the report is the limit less the main buffers, so these must already be
    // taken when the picture is looked for. The name typed as nope.img is reported in upper case.
    EXPECT_EQ(r.out, fatal_report("Image file not found!", "File = 'NOPE.IMG'",
                                  heap_limit_bytes - main_buffers_bytes));
}

TEST(RunSequence, FatalReportsOfTheLoadingPhase)
{
    struct fatal_case {
        const char* what;
        std::vector<std::string> args;
        std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
        std::string bug_and_detail;  // from "BUG: " to the end
    };
    byte_builder too_wide;
    too_wide.append(img_record(341, 1));
    byte_builder not_texture;
    // The type word 0x0080 with 40 zero bytes behind it: the file is not empty, and it has to be
    // refused for its type.
    not_texture.u16(0x0080).fill(40, 0);
    const fatal_case cases[] = {
        {"only options: no picture name", {"/D", "/N"}, {}, "BUG: Image file not found!\n    File = ''\n\n\n"},
        {"an empty picture file", {"EMPTY.IMG", "/N"}, {{"EMPTY.IMG", {}}},
         "BUG: Could not load image!\n    File = 'EMPTY.IMG'\n\n\n"},
        {"a record header cut short", {"CUT.CIF", "/N"}, {{"CUT.CIF", {1, 0, 2, 0, 2}}},
         "BUG: Could not load image!\n    File = 'CUT.CIF'\n\n\n"},
        {"a picture 341 pixels wide", {"WIDE.IMG", "/N"}, {{"WIDE.IMG", too_wide.bytes}},
         "BUG: Image is too large to be displayed...I think\n    WIDE.IMG - (341 x 1)\n\n\n"},
        {"a texture file of the wrong type", {"T.210", "/N"}, {{"T.210", not_texture.bytes}},
         "BUG: Could not load texture!\n    Invalid File Type\n   File = 'T.210'\n\n\n"},
        {"converting without a PCX name", {"A.IMG", "/S", "/N"}, {{"A.IMG", img_record(2, 2)}},
         "BUG: Must specify pcx file to convert!\n\n\n\n"},
        {"a missing palette", {"A.IMG", "/N", "/P:gone.pal"}, {{"A.IMG", img_record(2, 2)}},
         "BUG: Could not open file!\n    rb - 'GONE.PAL'\n\n\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir dir;
        // Every case has MAP.PAL, the one about a missing palette too: there /P: names GONE.PAL,
        // and the default must not quietly take its place.
        dir.write("MAP.PAL", palette_file());
        for (const auto& [name, bytes] : c.files)
            dir.write(name, bytes);
        // No keys are given, since these runs have to end before they wait for one.
        const run_result r = run_fenview(dir.root(), c.args, limited());
        EXPECT_EQ(r.status, exit_fatal);
        EXPECT_TRUE(starts_with(r.out, header_line())) << r.out;
        // Only the first line and the part from "BUG: " on are compared; what stands between them
        // is left unchecked.
        EXPECT_TRUE(ends_with(r.out, c.bug_and_detail)) << r.out;
        // A fatal end must not go on to the closing memory comparison.
        EXPECT_EQ(r.out.find("Comparing Initial/Final"), std::string::npos);
    }
}

// The font is looked up in the working folder and beside the program, so the
// program runs from a copy in a folder of its own, with no font near either.
TEST(RunSequence, FontNotFound)
{
    temp_dir dir;
    namespace fs = std::filesystem;
    fs::create_directories(dir.path("bin"));
    fs::copy_file(FENVIEW_BINARY, dir.path("bin/fenview"));
    picture_and_palette(dir, "work/A.IMG");
    // The program is started in work, so its palette has to be there; otherwise the run could stop
    // at the palette and not at the font.
    dir.write("work/MAP.PAL", palette_file());
    run_options o = limited("\r");
    // Keeps run_fenview from providing the font in the working folder, which would let the run
    // succeed.
    o.font_in_folder = false;
    o.binary = dir.path("bin/fenview");
    const run_result r = run_fenview(dir.path("work"), {"A.IMG", "/N"}, o);
    EXPECT_EQ(r.status, exit_fatal);
    // The report's line stays; the detail names every place looked in, in order.
    const std::string work = fs::canonical(dir.path("work")).string();
    const std::string bin = fs::canonical(dir.path("bin")).string();
    // canonical() fails on a path that does not exist, and share/fenview is not created here. So
    // the root is resolved and the rest is added as text.
    const std::string share = fs::canonical(dir.root()).string() + "/share/fenview";
    EXPECT_TRUE(ends_with(r.out, "BUG: Could not load font file!\n    Looked for: '" + work + "/smalthin.fnt', '" + bin +
                                     "/smalthin.fnt', '" + share + "/smalthin.fnt'\n\n\n"))
        << r.out;
}

TEST(RunSequence, DisplayConfirmation)
{
    // asked means that the output starts with the question, report that it ends with the closing
    // report. A case can have either one without the other.
    struct confirm_case {
        const char* what;
        std::vector<std::string> args;
        std::string keys;
        int status;
        bool asked;
        bool report;
    };
    // In "q\r1y" the keys q, Enter and 1 must leave the question open until y answers it. No key
    // is left after y, and the run must still reach its report. In the last case /N outweighs /D.
    const confirm_case cases[] = {
        {"N ends at once, without the report", {"A.IMG", "/D"}, "n", exit_done, true, false},
        {"Esc ends at once, without the report", {"A.IMG", "/D"}, "\x1b", exit_done, true, false},
        {"other keys are ignored, then Y goes on", {"A.IMG", "/D"}, "q\r1y", exit_done, true, true},
        {"lower case y goes on", {"A.IMG", "/d"}, "y", exit_done, true, true},
        {"no question with the display off", {"A.IMG", "/D", "/N"}, "\r", exit_done, false, true},
    };
    const std::string question = "\n\nDisplay image A.IMG [y/n]?";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir dir;
        picture_and_palette(dir);
        const run_result r = run_fenview(dir.root(), c.args, limited(c.keys));
        EXPECT_EQ(r.status, c.status);
        // The question has to be the very first output, with nothing printed ahead of it.
        EXPECT_EQ(starts_with(r.out, question), c.asked) << r.out;
        EXPECT_EQ(ends_with(r.out, closing_report()), c.report) << r.out;
        if (!c.report) {
            // After N or Esc the question is the whole output: no line end, no header and no
            // memory figures follow.
            EXPECT_EQ(r.out, question);
        }
    }
}

}  // namespace
