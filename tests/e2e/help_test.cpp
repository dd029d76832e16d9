// The help text, line for line, and the ways it is reached.
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>
#include "driver_fixtures.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

using namespace driver_fixtures;

namespace {

// Splits at each newline and drops it, keeping blank lines as empty strings. A last newline adds
// no element: "a\n\nb\n" and "a\n\nb" both give "a", "", "b", so equal lists do not prove that two
// texts end alike.
std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The adjacent literals join into one string, compared byte for byte below, so trailing spaces
// count and a "\n\n" is a line end plus a blank line.
const std::string help_text =
    "\n"
    "FENVIEW version 0.30 - Marrowfen picture viewer and converter\n"
    "Displays Marrowfen IMG/CIF files to the screen and converts them to/from PCX.\n\n"
    "  FENVIEW filename /B:PCX_filename [options]\n"
    "     filename..........The IMG/CIF file\n"
    "     /B:PCX_filename...The PCX image file\n\n"
    "  OPTIONS:\n"
    "     [/S[:#]].......Save PCX as IMG/CIF file. Optional number is for\n"
    "                    saving in position # in CIF file (Default = 1)\n"
    "                    If '/S:e' is used, PCX is appended to end of CIF file\n"
    "     [/D]...........Pause before displaying image\n"
    "     [/P:palette]...Uses the specified palette file\n"
    "     [/N]...........Don't display image, no output to screen\n\n"
    "  EXAMPLES:\n"
    "     Save IMG/CIF to PCX....'fenview file.img /B:file1.pcx'\n"
    "     Save PCX to IMG........'fenview file.img /B:file1.pcx /S'\n"
    "     Save PCX to CIF........'fenview file.cif /B:file1.pcx /S:1'\n\n"
    "Run FENVIEW with no command line parameters for prompting. Default palette\n"
    "is MAP.PAL. Bugs/comments etc... are welcome and can be E-Mailed to: \n"
    "fenview-bugs@users.noreply.invalid\n\n";

// Lines are compared one by one first, so that a failure names the line that differs.
TEST(Help, TextLineForLine)
{
    temp_dir dir;
    const run_result r = run_fenview(dir.root(), {"?"});
    EXPECT_EQ(r.status, exit_done);
    const std::vector<std::string> got = lines_of(r.out);
    const std::vector<std::string> want = lines_of(help_text);
    // This must stop the test on a mismatch, because the loop indexes got up to the size of want.
    ASSERT_EQ(got.size(), want.size()) << r.out;
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_EQ(got[i], want[i]) << "line " << i + 1;
    EXPECT_EQ(r.out, help_text);  // the blank lines and the last newlines too
}

// Each run starts in an empty folder, so neither the named pictures nor a palette exist. Ending
// with exit_done and the bare help text shows that the question mark wins over missing files and
// over options, wherever it stands among the arguments.
TEST(Help, AnyArgumentHoldingAQuestionMark)
{
    struct help_case { const char* what; std::vector<std::string> args; };
    const help_case cases[] = {
        {"inside a name", {"WHAT?.IMG"}},
        {"options before it have no effect", {"/D", "/S", "/B:X.PCX", "what?.img", "A.IMG"}},
        {"after a picture name that does not exist", {"NOPE.IMG", "/?"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir dir;
        const run_result r = run_fenview(dir.root(), c.args);
        EXPECT_EQ(r.status, exit_done);
        EXPECT_EQ(r.out, help_text);
    }
}

// Ties the version typed into help_text to fenview_err_version and to the report header, so a new
// version number needs both help_text and the literal below changed.
TEST(Help, TitleLineNamesTheVersionOfTheReportHeader)
{
    EXPECT_NE(help_text.find(std::string("FENVIEW version ") + fenview_err_version), std::string::npos);
    const std::string header = header_line();
    EXPECT_TRUE(starts_with(header, "FENVIEW 0.30 "));
    EXPECT_EQ(header.find('\n'), header.size() - 1);  // one line, ending in its newline
}

}  // namespace
