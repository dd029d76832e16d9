// The line `make test` ends with (tools/skipped_tests.sh): every test ctest's last
// run skipped, in each build, with the reason GoogleTest gave, read from the
// build's Testing/Temporary/LastTest.log as ctest writes it.
#include <gtest/gtest.h>
#include <cstdlib>
#include <string>
#include "support/temp_dir.h"

namespace {

// One test's part of LastTest.log, as ctest writes it around GoogleTest's output.
std::string logged_test(int number, const std::string& name, const std::string& body, bool skipped)
{
    // The same "number/9" prefix opens both the Testing and the Test line of an entry, so number 2
    // gives "2/9 Testing:" and "2/9 Test:".
    const std::string n = std::to_string(number) + "/9";
    // The body lands between the RUN line and the result line, where GoogleTest prints a skip's
    // message. A skipped test's name then comes up again in the list at the end, yet the expected
    // summaries name it once per build.
    return n + " Testing: " + name + "\n" + n + " Test: " + name + "\n" +
           "Command: \"/b/tests/e2e_tests\" \"--gtest_filter=" + name + "\" \"--gtest_also_run_disabled_tests\"\n"
           "Directory: /b/tests\n\"" + name + "\" start time: Dec 30 22:38 UTC\nOutput:\n"
           "----------------------------------------------------------\n"
           "Running main() from ./googletest/src/gtest_main.cc\nNote: Google Test filter = " + name + "\n"
           "[==========] Running 1 test from 1 test suite.\n[ RUN      ] " + name + "\n" + body +
           (skipped ? "[  SKIPPED ] " + name + " (0 ms)\n" : "[       OK ] " + name + " (0 ms)\n") +
           "[==========] 1 test from 1 test suite ran. (0 ms total)\n[  PASSED  ] 0 tests.\n" +
           (skipped ? "[  SKIPPED ] 1 test, listed below:\n[  SKIPPED ] " + name + "\n" : "") +
           "<end of output>\nTest time =   0.08 sec\n----------------------------------------------------------\n" +
           (skipped ? "Test Skipped.\n" : "Test Passed.\n") +
           "\"" + name + "\" end time: Dec 30 22:38 UTC\n----------------------------------------------------------\n\n";
}

// Runs the script from the temporary root, so the build names resolve to folders the test wrote
// there. Standard error goes into the same file as standard output, so a stray complaint from the
// shell or the script breaks the exact comparison.
std::string summary_of(const temp_dir& dir, const std::string& builds)
{
    const std::string out = dir.path("summary.txt");
    // The paths are in single quotes and so must not contain one. The builds stay unquoted so that
    // the shell splits "build build-san" into two arguments.
    const std::string command = "cd '" + dir.root() + "' && bash '" FENVIEW_SOURCE_DIR "/tools/skipped_tests.sh' " +
                                builds + " >'" + out + "' 2>&1";
    // An ASSERT macro cannot be used in a function that returns a value; after a failure here the
    // output is still read and compared.
    EXPECT_EQ(std::system(command.c_str()), 0);
    return dir.read_text("summary.txt");
}

TEST(SkippedSummary, NamesEverySkippedTestOfEachBuildWithItsReason)
{
    struct summary_case {
        const char* what;
        std::string build_log;      // LastTest.log of the folder "build"
        std::string san_log;        // of "build-san"; empty: none there
        std::string expected;       // the whole line
    };
    const std::string passed = logged_test(1, "Run.Passes", "", false);
    const std::string with_reason = logged_test(
        2, "LockedFolder.Refused",
        "/src/tests/e2e/reliability_test.cpp:286: Skipped\nthe program could not be run as nobody\n\n", true);
    // A SCOPED_TRACE adds its lines straight after the reason, with no blank line between them.
    const std::string traced = logged_test(
        3, "TakenNames.Refused",
        "/src/tests/e2e/files_safety_test.cpp:203: Skipped\nno user nobody here\n"
        "Google Test trace:\n/src/tests/e2e/files_safety_test.cpp:198: a conversion\n\n",
        true);
    const std::string silent = logged_test(4, "Window.Opens", "/src/tests/e2e/window_test.cpp:96: Skipped\n\n", true);
    // Only the escape and bell bytes go; "[31m" is printable and stays in the expected line.
    const std::string escaped = logged_test(
        5, "Tmux.Pane", "/src/tests/e2e/terminal_screen_test.cpp:181: Skipped\ntmux \x1b[31mis not\x07 installed\n\n", true);
    // The count is of skips, not of distinct names: in the third case three from build and one
    // from build-san make 4, though TakenNames.Refused is in both.
    const summary_case cases[] = {
        {"nothing skipped", passed, passed, "Skipped tests: none (in build build-san).\n"},
        {"one build skips, with a reason", passed + with_reason, passed,
         "Skipped tests (1): build: LockedFolder.Refused (the program could not be run as nobody)\n"},
        {"the reason ends where the trace begins; a skip without words says so", with_reason + traced + silent,
         traced,
         "Skipped tests (4): build: LockedFolder.Refused (the program could not be run as nobody); "
         "TakenNames.Refused (no user nobody here); Window.Opens (no reason given) | "
         "build-san: TakenNames.Refused (no user nobody here)\n"},
        {"control bytes in a reason are not printed", escaped, passed,
         "Skipped tests (1): build: Tmux.Pane (tmux [31mis not installed)\n"},
        {"a build whose tests did not run is named", passed, "",
         "Skipped tests: none; build-san: no test run recorded\n"},
    };
    for (const summary_case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh folder for each case keeps an earlier build-san log from hiding the missing one
        // in the last case.
        temp_dir dir;
        dir.write_text("build/Testing/Temporary/LastTest.log", c.build_log);
        if (!c.san_log.empty())
            dir.write_text("build-san/Testing/Temporary/LastTest.log", c.san_log);
        EXPECT_EQ(summary_of(dir, "build build-san"), c.expected);
    }
}

}  // namespace
