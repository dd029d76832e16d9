// A mistake on the command line says so on standard error, in one plain line,
// whatever becomes of standard output; fenpix fails when its output is lost.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>
#include "driver_fixtures.h"
#include "fenpix_fixtures.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

using namespace driver_fixtures;
namespace fs = std::filesystem;

namespace {

// Runs both programs as child processes in temporary folders and checks exit status, standard
// output and standard error apart from one another. Tables pair a command line with the text it
// must give. Most tests start the program through run_fenview or fenpix; the two that need a real
// redirection build a shell command and read the error text back from a file in the folder.
struct mistake_case {
    const char* what;
    std::vector<std::string> args;
    std::string err;     // all of standard error
    std::string report;  // the end of standard output: the fatal report's BUG lines
};

TEST(Mistakes, TheFatalReportIsJoinedByOnePlainLineOnStandardError)
{
    // Standard error keeps a name as it was typed, while the report shows it in upper case: extra
    // becomes 'EXTRA'. Each row adds the quoted name itself. In the escaped row \x1b stays in
    // lower case, so the name is raised first and escaped afterwards.
    const std::string not_found = "BUG: Image file not found!\n    File = ";
    const mistake_case cases[] = {
        {"a typo'd name", {"NOSUCH.CIF", "/N"}, "fenview: NOSUCH.CIF: no such file\n", not_found + "'NOSUCH.CIF'"},
        {"a slash option that names nothing", {"A.IMG", "/X"}, "fenview: /X: unknown option\n", not_found + "'/X'"},
        {"a Linux option", {"--bogus"}, "fenview: --bogus: unknown option\n", not_found + "'--BOGUS'"},
        {"a root path that names nothing", {"/N", "/nosuch.cif"}, "fenview: /nosuch.cif: no such file\n",
         not_found + "'/NOSUCH.CIF'"},
        {"an extra argument",
         {"A.IMG", "/N", "extra"},
         "fenview: extra: no such file (one picture file per run: the last name is read, not A.IMG)\n",
         not_found + "'EXTRA'"},
        // The report escapes it too: a name never drives the terminal.
        {"a control byte in the name", {"bad\x1b[2Jname"}, "fenview: bad\\x1b[2Jname: no such file\n",
         not_found + "'BAD\\x1b[2JNAME'"},
        {"a palette that is nowhere",
         {"A.IMG", "/N", "/P:nope.pal"},
         "fenview: palette file not found; looked for 'NOPE.PAL'\n",
         "BUG: Could not open file!\n    rb - 'NOPE.PAL'"},
        {"a palette that is neither here nor beside the picture",
         {"game/A.IMG", "/N", "/P:nope.pal"},
         "fenview: palette file not found; looked for 'NOPE.PAL', 'GAME/NOPE.PAL'\n",
         "BUG: Could not open file!\n    rb - 'NOPE.PAL', 'GAME/NOPE.PAL'"},
    };
    for (const mistake_case& c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir dir;
        picture_and_palette(dir);
        // Used by the last row alone: with the picture in a subfolder the palette has a second
        // place to be looked for, GAME/NOPE.PAL. With A.IMG in the current folder the message
        // lists one place.
        dir.write("game/A.IMG", img_record(2, 2));
        const run_result r = run_fenview(dir.root(), c.args, keys_only("\r"));
        EXPECT_EQ(r.status, exit_fatal) << r.out;
        // Compared whole, so a second line or a stray warning fails the case.
        EXPECT_EQ(r.err, c.err);
        EXPECT_TRUE(ends_with(r.out, c.report + "\n\n\n")) << r.out;
    }
}

// An argument written as an option is still the picture when it names a file.
TEST(Mistakes, AnOptionLikeNameOfAnExistingFileIsThePicture)
{
    temp_dir dir;
    // The same word is an unknown option in the table above; here a file of that name exists, and
    // that alone changes the outcome.
    picture_and_palette(dir, "--bogus");
    const run_result r = run_fenview(dir.root(), {"--bogus", "/N"}, keys_only("\r"));
    EXPECT_EQ(r.status, exit_done) << r.out;
    EXPECT_EQ(r.err, "");
}

// With the output in a file, the terminal still hears of the mistake.
TEST(Mistakes, RedirectedOutputStillShowsTheMistake)
{
    temp_dir dir;
    picture_and_palette(dir);
    // The cd comes first, so list.txt and err land in the temporary folder, where read_text finds
    // them.
    const std::string command = "cd '" + dir.root() + "' && FENVIEW_SCREEN=none '" FENVIEW_BINARY
                                "' NOSUCH.CIF </dev/null >list.txt 2>err";
    const int status = std::system(command.c_str());
    // std::system gives a wait status, not the exit code: an exit with 1 comes back as 256 on
    // Linux. WEXITSTATUS means something only after WIFEXITED holds.
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), exit_fatal);
    EXPECT_EQ(dir.read_text("err"), "fenview: NOSUCH.CIF: no such file\n");
    EXPECT_NE(dir.read_text("list.txt").find("BUG: Image file not found!"), std::string::npos);
}

TEST(Mistakes, AnExportSaysWhatItWrote)
{
    temp_dir dir;
    picture_and_palette(dir);
    // The single key answers the [y/n] question. The name typed as title.pcx is written as
    // TITLE.PCX.
    const run_result r = run_fenview(dir.root(), {"A.IMG", "/N", "/B:title.pcx"}, keys_only("y"));
    EXPECT_EQ(r.status, exit_done) << r.out;
    EXPECT_NE(r.out.find("Convert image A.IMG to TITLE.PCX [y/n]?\nWrote TITLE.PCX\n"), std::string::npos) << r.out;
    EXPECT_TRUE(dir.exists("TITLE.PCX"));

    const run_result declined = run_fenview(dir.root(), {"A.IMG", "/N", "/B:other.pcx"}, keys_only("n"));
    EXPECT_EQ(declined.out.find("Wrote"), std::string::npos) << declined.out;
}

TEST(Mistakes, FenpixUsageErrorsAreNamedAsItsOtherErrors)
{
    struct usage_case {
        const char* what;
        std::vector<std::string> args;
        // Only the beginning is compared: rows holding just "fenpix: " pin the prefix and leave
        // the wording after it free.
        std::string err_start;
    };
    const usage_case cases[] = {
        {"an unknown command", {"bogus"}, "fenpix: unknown command bogus\n"},
        {"a control byte in it", {"x\x1b"}, "fenpix: unknown command x\\x1b\n"},
        {"no command", {}, "fenpix: "},
        {"an unknown option", {"ls", "--nope"}, "fenpix: "},
        {"a missing argument", {"export"}, "fenpix: "},
    };
    for (const usage_case& c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir dir;
        const run_result r = fenpix(dir, c.args);
        EXPECT_EQ(r.status, 2);
        // rfind with position 0 can match only at the very start, so the result is 0 or npos.
        EXPECT_EQ(r.err.rfind(c.err_start, 0), 0u) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

TEST(Mistakes, FenpixFailsWhenItsOutputIsLost)
{
    temp_dir dir;
    picture_and_palette(dir);
    // Every write to /dev/full fails with "no space left". Output this short may sit in a buffer
    // until it is flushed, so the failure may show only at the end of the run. The status is 1,
    // where a usage error gives 2.
    for (const char* args : {"ls", "--version", "--help"}) {
        SCOPED_TRACE(args);
        const std::string command = "cd '" + dir.root() + "' && '" FENPIX_BINARY "' " + args + " >/dev/full 2>err";
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 1);
        EXPECT_EQ(dir.read_text("err").rfind("fenpix: could not write the output", 0), 0u) << dir.read_text("err");
    }
}

TEST(Mistakes, FenpixQuietSaysNothingButWritesAll)
{
    temp_dir dir;
    picture_and_palette(dir);
    const run_result out = fenpix(dir, {"export", "--quiet", "A.IMG", "-o", "png"});
    EXPECT_EQ(out.status, 0) << out.err;
    EXPECT_EQ(out.out, "");
    EXPECT_EQ(out.err, "");
    EXPECT_TRUE(dir.exists("png/A.IMG-01.png"));

    // Reads the png folder that the export above filled, so the order matters. It also covers the
    // short form of --quiet.
    const run_result back = fenpix(dir, {"import", "-q", "png"});
    EXPECT_EQ(back.status, 0) << back.err;
    EXPECT_EQ(back.out, "");
    // The same import without -q must print something, which shows that the silence above comes
    // from the option.
    const run_result loud = fenpix(dir, {"import", "png"});
    EXPECT_NE(loud.out, "");
}

}  // namespace
