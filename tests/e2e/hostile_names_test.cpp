// A file name that holds a terminal's control sequence (here one that sets the
// title, ESC ] 0 ; ... BEL) or a newline is shown escaped wherever either program
// prints it: fenpix ls (one line a file), fenpix's messages, fenview /N, the fatal
// report and the window title. Ordinary names are shown as they are.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <pty.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>
#include "driver_fixtures.h"
#include "fenpix_fixtures.h"
#include "support/run_program.h"
#include "support/spawned_process.h"
#include "support/temp_dir.h"
#include "support/xvfb_screen.h"  // IWYU pragma: keep

using namespace driver_fixtures;

namespace {

const std::string title_name = "A\x1b]0;pwned\x07.CIF";
const std::string title_shown = "A\\x1b]0;pwned\\x07.CIF";
// fenview takes names in upper case, as DOS did.
const std::string title_shown_upper = "A\\x1b]0;PWNED\\x07.CIF";
const std::string newline_name = "two\nlines.CIF";

// A CIF file of two 4 x 2 pictures.
std::vector<uint8_t> two_pictures()
{
    std::vector<uint8_t> cif = img_record(4, 2, 1);
    const std::vector<uint8_t> second = img_record(4, 2, 2);
    cif.insert(cif.end(), second.begin(), second.end());
    return cif;
}

bool has_control_byte(const std::string& text)
{
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return (b < 0x20 && c != '\n') || b == 0x7f;
    });
}

}  // namespace

TEST(HostileNames, FenpixListsAndComplainsOfThemEscaped)
{
    temp_dir dir;
    dir.write("game/" + title_name, two_pictures());
    dir.write("game/" + newline_name, two_pictures());
    dir.write("game/PLAIN.CIF", two_pictures());
    dir.write("game/MAP.PAL", palette_file());
    dir.write("game/bad\x1b[2J.CIF", std::vector<uint8_t>(7, 0xff));
    const run_result ls = fenpix(dir, {"ls", "game"});
    EXPECT_EQ(ls.status, 1) << "the broken file fails the run";
    EXPECT_FALSE(has_control_byte(ls.out)) << ls.out;
    EXPECT_FALSE(has_control_byte(ls.err)) << ls.err;
    std::vector<std::string> lines;
    std::istringstream out(ls.out);
    for (std::string line; std::getline(out, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 3u) << ls.out;  // one line a file read, the newline's name included
    EXPECT_EQ(lines[0].rfind("game/" + title_shown + "  CIF  2 pictures", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1].rfind("game/PLAIN.CIF  CIF  2 pictures", 0), 0u) << lines[1];
    EXPECT_EQ(lines[2].rfind("game/two\\nlines.CIF  CIF  2 pictures", 0), 0u) << lines[2];
    EXPECT_NE(ls.err.find("fenpix: game/bad\\x1b[2J.CIF: "), std::string::npos) << ls.err;

    // A name that is not UTF-8 keeps its bytes in the JSON listing.
    dir.write("game/S\xE9.CIF", two_pictures());
    const run_result json = fenpix(dir, {"ls", "--json", "game/S\xE9.CIF"});
    EXPECT_NE(json.out.find("\"bytes\": \"67616d652f53e92e434946\""), std::string::npos) << json.out;

    // An import message and a progress line name it escaped too.
    const run_result import = fenpix(dir, {"import", "game/" + title_name, "game/PLAIN.CIF", "--at", "1"});
    EXPECT_NE(import.status, 0);
    EXPECT_FALSE(has_control_byte(import.err)) << import.err;
    EXPECT_NE(import.err.find(title_shown), std::string::npos) << import.err;
}

TEST(HostileNames, FenviewShowsThemEscapedOnTheConsoleAndInTheFatalReport)
{
    temp_dir dir;
    dir.write(title_name, two_pictures());
    dir.write("PLAIN.CIF", two_pictures());
    dir.write("MAP.PAL", palette_file());
    const run_result listed = run_fenview(dir.root(), {title_name, "/N"}, keys_only("  "));
    EXPECT_EQ(listed.status, exit_done) << listed.out;
    EXPECT_NE(listed.out.find("\n\n" + title_shown_upper + " #1 of 2 - 4 x 2\n"), std::string::npos) << listed.out;
    EXPECT_EQ(listed.out.find("\x1b]0;"), std::string::npos);
    // An ordinary name is shown as it always was.
    const run_result plain = run_fenview(dir.root(), {"PLAIN.CIF", "/N"}, keys_only("  "));
    EXPECT_NE(plain.out.find("\n\nPLAIN.CIF #1 of 2 - 4 x 2\n"), std::string::npos) << plain.out;

    const run_result fatal = run_fenview(dir.root(), {"GONE\x1b]0;x\x07.IMG", "/N"});
    EXPECT_EQ(fatal.status, exit_fatal);
    EXPECT_NE(fatal.out.find("BUG: Image file not found!\n    File = 'GONE\\x1b]0;X\\x07.IMG'\n"), std::string::npos)
        << fatal.out;
    EXPECT_EQ(fatal.out.find('\x1b'), std::string::npos);
}

TEST(HostileNames, TheWindowTitleNamesItEscaped)
{
    for (const char* tool : {"Xvfb", "xdotool"})
        if (!on_path(tool))
            GTEST_SKIP() << tool << " is not installed";
    temp_dir dir;
    dir.write(title_name, two_pictures());
    dir.write("MAP.PAL", palette_file());
    std::filesystem::copy_file(built_font_path(), dir.path("smalthin.fnt"));
    spawned_child xvfb;
    const std::string display = start_xvfb(xvfb, dir.root(), "1024x768x24");
    ASSERT_FALSE(display.empty()) << "Xvfb did not start";
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    spawned_child run;
    run.pid = spawn({FENVIEW_BINARY, title_name}, dir.root(),
                    environment_with({{"DISPLAY", display},
                                      {"FENVIEW_SCREEN", "window"},
                                      {"ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1"},
                                      {"FENVIEW_SNAPSHOT", ""},
                                      {"XDG_RUNTIME_DIR", ""},
                                      {"WAYLAND_DISPLAY", ""}}),
                    {.in = slave});
    std::string last;
    const bool named = eventually(
        [&] {
            std::istringstream ids(
                x_output({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(run.pid)}, display));
            for (std::string id; ids >> id;) {
                last = x_output({"xdotool", "getwindowname", id}, display);
                while (!last.empty() && last.back() == '\n')
                    last.pop_back();
                if (last == title_shown_upper + " #1 of 2 - FENVIEW")
                    return true;
            }
            return false;
        },
        std::chrono::seconds(20), std::chrono::milliseconds(100));
    EXPECT_TRUE(named) << "last window name: " << last;
    run.stop();
    close(master);
    close(slave);
}
