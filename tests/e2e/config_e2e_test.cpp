// fenview.cfg in the working folder puts its prefixes in front of the names.
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>
#include "driver_fixtures.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

using namespace driver_fixtures;

namespace {

// Lays out pictures, palettes and a fenview.cfg in a fresh folder for each row, runs the program
// there and checks its exit status and one expected text. Rows that succeed look for the final
// memory report; rows that fail look for the error with the prefixed path in it.
TEST(ConfigRun, PrefixesFromTheFile)
{
    struct config_run_case {
        const char* what;
        // Left empty, no fenview.cfg is written, which frees that name for the row that makes it a
        // folder.
        std::string config;
        std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
        std::vector<std::string> args;
        int status;
        std::string shown;
    };
    const std::string report = "\nComparing Initial/Final Available Memory: ";
    // The failing rows put the file in the working folder, not under the prefix, so finding it
    // there would break the expected error. The end row works the other way round: A.IMG lies in
    // the working folder, and the run finishes only if the img line after end is ignored.
    const config_run_case cases[] = {
        {"img and pal prefixes find the files", "# folders\nimg pics/\npal pals/\n",
         {{"pics/A.IMG", img_record(2, 2)}, {"pals/MAP.PAL", palette_file()}}, {"a.img", "/n"}, exit_done, report},
        {"DOS line ends", "img pics/\r\npal pals/\r\n",
         {{"pics/A.IMG", img_record(2, 2)}, {"pals/MAP.PAL", palette_file()}}, {"A.IMG", "/N"}, exit_done, report},
        {"the picture is looked for under the img prefix", "img pics/\n", {{"A.IMG", img_record(2, 2)}},
         {"A.IMG", "/N"}, exit_fatal, "BUG: Image file not found!\n    File = 'PICS/A.IMG'\n"},
        {"the default palette is looked for under the pal prefix", "pal pals/\n",
         {{"A.IMG", img_record(2, 2)}, {"MAP.PAL", palette_file()}}, {"A.IMG", "/N"}, exit_fatal,
         "BUG: Could not open file!\n    rb - 'pals/map.pal'\n"},
        {"/P: goes under the pal prefix too", "pal pals/\n",
         {{"A.IMG", img_record(2, 2)}, {"pals/OTHER.PAL", palette_file()}}, {"A.IMG", "/N", "/P:other.pal"}, exit_done,
         report},
        {"reading stops at end with a value", "end now\nimg pics/\n",
         {{"A.IMG", img_record(2, 2)}, {"MAP.PAL", palette_file()}}, {"A.IMG", "/N"}, exit_done, report},
        {"a folder named fenview.cfg is no configuration", "",
         {{"A.IMG", img_record(2, 2)}, {"MAP.PAL", palette_file()}, {"fenview.cfg/x", {}}}, {"A.IMG", "/N"}, exit_done,
         report},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir dir;
        for (const auto& [name, bytes] : c.files)
            dir.write(name, bytes);
        // Writing an empty file here would clash with the last row, whose file fenview.cfg/x needs
        // fenview.cfg to be a folder.
        if (!c.config.empty())
            dir.write_text("fenview.cfg", c.config);
        const run_result r = run_fenview(dir.root(), c.args, keys_only("\r"));
        EXPECT_EQ(r.status, c.status) << r.out;
        EXPECT_NE(r.out.find(c.shown), std::string::npos) << r.out;
    }
}

}  // namespace
