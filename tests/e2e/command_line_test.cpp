// The command line end to end: one table of argument lists and what the run does.
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>
#include "driver_fixtures.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

using namespace driver_fixtures;

namespace {

using file_list = std::vector<std::pair<std::string, std::vector<uint8_t>>>;

// Runs the program once per table row, each time in a fresh folder holding MAP.PAL and the row's
// own files, then checks the exit status and the texts the output must and must not contain. A run
// that gets to its normal end prints the memory report, while a fatal one prints a line starting
// with BUG:, so those two texts tell the outcomes apart.
TEST(CommandLineRun, TableOfArgumentLists)
{
    struct line_case {
        const char* what;
        std::vector<std::string> args;
        file_list files;  // beside MAP.PAL
        // Stays empty in rows that expect no key to be needed, such as conversions into a new
        // file.
        std::string keys;
        int status;
        std::vector<std::string> shown;      // each somewhere in the output
        std::vector<std::string> not_shown;  // none of these
    };
    // Stored in capitals, so the row passing a.img succeeds only when the name's case does not
    // matter.
    const file_list picture{{"A.IMG", img_record(2, 2)}};
    const file_list picture_and_pcx{{"A.IMG", img_record(2, 2)}, {"X.PCX", pcx_file(2, 2)}};
    const std::string not_found = "BUG: Image file not found!\n";
    const std::string report = "\nComparing Initial/Final Available Memory: ";
    // Order is tested by swapping arguments: GONE.IMG before A.IMG finishes, and GONE.IMG after it
    // is fatal and names GONE.IMG. In the /P:one.pal row MAP.PAL is present, yet the run must
    // fail, which rules out falling back to the default palette.
    const line_case cases[] = {
        {"lower case names and options", {"a.img", "/n"}, picture, "\r", exit_done, {report}, {"BUG:"}},
        {"a second /D is taken as the picture name", {"A.IMG", "/d", "/D"}, picture, "y", exit_fatal,
         {not_found, "    File = '/D'\n"}, {"Display image"}},
        {"a pattern inside an argument: PICS/N turns the display off", {"A.IMG", "/D", "PICS/N"}, picture,
         "\r", exit_done, {report}, {"Display image", "BUG:"}},
        {"/B: alone is neither an option nor a name", {"/B:"}, picture, "", exit_fatal, {not_found, "    File = ''\n"},
         {}},
        {"of several names the last wins", {"GONE.IMG", "A.IMG", "/N"}, picture, "\r", exit_done, {report}, {"BUG:"}},
        {"the last name is the one looked for", {"A.IMG", "GONE.IMG", "/N"}, picture, "", exit_fatal,
         {not_found, "    File = 'GONE.IMG'\n"}, {}},
        {"/P: repeated: the last palette is read", {"A.IMG", "/N", "/P:GONE.PAL", "/P:two.pal"},
         {{"A.IMG", img_record(2, 2)}, {"TWO.PAL", palette_file()}}, "\r", exit_done, {report}, {"BUG:"}},
        {"/P: names the palette instead of map.pal", {"A.IMG", "/N", "/P:one.pal"},
         {{"A.IMG", img_record(2, 2)}, {"two.pal", palette_file()}}, "", exit_fatal,
         {"BUG: Could not open file!\n", "'ONE.PAL'"}, {}},
        {"converting into a file that does not exist is no error here", {"NEW.CIF", "/S", "/B:x.pcx", "/N"},
         picture_and_pcx, "", exit_done, {report}, {"BUG:"}},
        {"a PCX picture without a target", {"/S", "/B:X.PCX", "/N"}, picture_and_pcx, "", exit_done, {report},
         {"BUG:"}},
        {"a PCX file that cannot be read", {"A.IMG", "/S", "/B:NONE.PCX", "/N"}, picture, "", exit_fatal, {"BUG: "},
         {report}},
        {"a name longer than any path", {std::string(5000, 'N') + ".IMG", "/N"}, picture, "", exit_fatal,
         {"BUG: File name is too long!\n", "    Name = 'NNNN"}, {report}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Made inside the loop so that a file left by one row, such as a converted NEW.CIF, cannot
        // change the result of the next.
        temp_dir dir;
        dir.write("MAP.PAL", palette_file());
        for (const auto& [name, bytes] : c.files)
            dir.write(name, bytes);
        run_options o;
        o.keys = c.keys;
        const run_result r = run_fenview(dir.root(), c.args, o);
        // EXPECT rather than ASSERT lets the remaining checks and rows run after a mismatch.
        EXPECT_EQ(r.status, c.status) << r.out;
        for (const auto& text : c.shown)
            EXPECT_NE(r.out.find(text), std::string::npos) << "missing: " << text << "\n" << r.out;
        for (const auto& text : c.not_shown)
            EXPECT_EQ(r.out.find(text), std::string::npos) << "unexpected: " << text << "\n" << r.out;
    }
}

}  // namespace
