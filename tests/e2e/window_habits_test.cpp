// The window as a desktop user meets it, on a virtual X server smaller than the
// window would be at its default scale: the scale is lowered to fit, the title
// names the file and the picture, Ctrl-C typed into the window ends the run as
// in the terminal (the terminal back as it was), and nothing of SDL's reaches
// standard error.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include "driver_fixtures.h"
#include "support/run_program.h"
#include "support/spawned_process.h"
#include "support/temp_dir.h"
#include "support/xvfb_screen.h"

using namespace driver_fixtures;

namespace {

// Asks `probe` again until it says yes or 20 seconds have passed.
bool becomes(const std::function<bool()>& probe)
{
    return eventually(probe, std::chrono::seconds(20), std::chrono::milliseconds(100));
}

std::string trimmed(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

}  // namespace

TEST(WindowHabits, ScaleFitsTitleNamesThePictureCtrlCEndsTheRun)
{
    for (const char* tool : {"Xvfb", "xdotool"})
        if (!on_path(tool))
            GTEST_SKIP() << tool << " is not installed";

    temp_dir dir;
    std::vector<uint8_t> cif = img_record(20, 10, 1);
    const std::vector<uint8_t> second = img_record(20, 10, 2);
    cif.insert(cif.end(), second.begin(), second.end());
    dir.write("W.CIF", cif);
    dir.write("MAP.PAL", palette_file());
    std::filesystem::copy_file(built_font_path(), dir.path("smalthin.fnt"));

    // A screen of 1024 x 700: the default scale of 3 (1080 x 720) does not fit, 2 does.
    spawned_child xvfb;
    const std::string display = start_xvfb(xvfb, dir.root(), "1024x700x24");
    ASSERT_FALSE(display.empty()) << "Xvfb did not start";

    // Keys from a terminal, so the run puts it into raw mode; standard error kept.
    int master = -1, slave = -1, err[2];
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(pipe(err), 0);
    termios before{};
    ASSERT_EQ(tcgetattr(slave, &before), 0);
    spawned_child run;
    run.pid = spawn({FENVIEW_BINARY, "W.CIF"}, dir.root(),
                    environment_with({{"DISPLAY", display},
                                      {"FENVIEW_SCREEN", "window"},
                                      {"ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1"},
                                      {"FENVIEW_SNAPSHOT", ""},
                                      {"XDG_RUNTIME_DIR", ""},
                                      {"WAYLAND_DISPLAY", ""},
                                      {"FENVIEW_SCALE", ""}}),
                    {.in = slave, .err = err[1]});
    close(err[1]);
    fcntl(err[0], F_SETFL, O_NONBLOCK);

    std::string window;
    auto window_name = [&] { return trimmed(x_output({"xdotool", "getwindowname", window}, display)); };
    ASSERT_TRUE(becomes([&] {
        std::istringstream ids(x_output({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(run.pid)}, display));
        for (std::string id; ids >> id;) {
            window = id;
            if (window_name() == "W.CIF #1 of 2 - FENVIEW")
                return true;
        }
        return false;
    })) << "no window named after the first picture; last name: " << (window.empty() ? "" : window_name());

    const std::optional<screen_rect> where =
        parse_window_geometry(x_output({"xdotool", "getwindowgeometry", "--shell", window}, display));
    ASSERT_TRUE(where);
    EXPECT_EQ(where->width, 720);
    EXPECT_EQ(where->height, 480);

    // A key in the window: the next picture, and the title follows.
    x_output({"xdotool", "windowfocus", "--sync", window}, display);
    x_output({"xdotool", "key", "space"}, display);
    EXPECT_TRUE(becomes([&] { return window_name() == "W.CIF #2 of 2 - FENVIEW"; })) << window_name();
    termios raw{};
    ASSERT_EQ(tcgetattr(slave, &raw), 0);
    EXPECT_EQ(raw.c_lflag & ICANON, 0u) << "the keys' terminal is in raw mode while the run waits";

    x_output({"xdotool", "key", "ctrl+c"}, display);
    const std::optional<int> status = run.wait_status(15);
    ASSERT_TRUE(status) << "Ctrl-C in the window did not end the run";
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGINT) << "status " << *status;
    termios after{};
    ASSERT_EQ(tcgetattr(slave, &after), 0);
    EXPECT_EQ(after.c_lflag & (ICANON | ECHO), before.c_lflag & (ICANON | ECHO)) << "the terminal is back as it was";

    EXPECT_EQ(read_to_end(err[0]), "") << "nothing on standard error, SDL's own messages included";
    close(master);
    close(slave);
}
