// The real SDL window under a virtual X server: the framed picture shows in the
// palette's colours, and keys pressed in the window answer the run's questions,
// also once standard input has ended. The pixels are read from Xvfb's own
// framebuffer file where xdotool says the window is.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include "flows_fixtures.h"
#include "support/run_program.h"
#include "support/spawned_process.h"
#include "support/temp_dir.h"
#include "support/xvfb_screen.h"

using namespace flows;

namespace {

int expand(uint8_t v)
{
    v &= 63;
    return (v << 2) | (v >> 4);
}

bool colour_near(const std::array<uint8_t, 3>& got, const std::vector<uint8_t>& pal, int index)
{
    for (size_t k = 0; k < 3; ++k)
        if (std::abs(got[k] - expand(pal[static_cast<size_t>(index) * 3 + k])) > 4)
            return false;
    return true;
}

bool tools_missing(std::string& which)
{
    for (const char* tool : {"Xvfb", "xdotool"})
        if (!on_path(tool)) {
            which = tool;
            return true;
        }
    return false;
}

// The environment of a run in the window. The system's X and D-Bus libraries under
// SDL keep a few blocks to the end, which the leak checker of a sanitizer build
// would report as ours: it is off here only.
std::map<std::string, std::string> window_environment(const std::string& display)
{
    return {{"DISPLAY", display},
            {"FENVIEW_SCREEN", "window"},
            {"ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1"},
            {"FENVIEW_SNAPSHOT", ""}};
}

// The program's window, once it shows; "" when none came up in time.
std::string window_of(pid_t pid, const std::string& display)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        std::istringstream ids(x_output({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid)}, display));
        std::string id;
        if (ids >> id)
            return id;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return "";
}

// Types `keys` (xdotool's key names) into the window, in order.
void press(const std::string& window, const std::string& display, const std::vector<std::string>& keys)
{
    x_output({"xdotool", "windowfocus", "--sync", window}, display);
    std::vector<std::string> args{"xdotool", "key", "--delay", "50"};
    args.insert(args.end(), keys.begin(), keys.end());
    x_output(args, display);
}

}  // namespace

TEST(Window, ShowsTheFramedPictureAndEndsOnAKey)
{
    std::string tool;
    if (tools_missing(tool))
        GTEST_SKIP() << tool << " is not installed";

    temp_dir dir;
    // One 20 x 10 picture in four bands of colours 1, 2, 3 and 4.
    picture pic{0, 0, 20, 10, std::vector<uint8_t>(200)};
    for (size_t i = 0; i < pic.px.size(); ++i)
        pic.px[i] = static_cast<uint8_t>(1 + (i % 20) / 5);
    dir.write("W.CIF", picture_file({pic, pic}));
    const std::vector<uint8_t> pal = palette_bytes();
    dir.write("MAP.PAL", pal);
    std::filesystem::copy_file(built_font_path(), dir.path("smalthin.fnt"));

    temp_dir fbdir;
    spawned_child xvfb;
    const std::string display = start_xvfb(xvfb, dir.root(), "1280x1024x24", fbdir.root());
    ASSERT_FALSE(display.empty()) << "Xvfb did not start";

    int keys[2], out[2];
    ASSERT_EQ(pipe(keys), 0);
    ASSERT_EQ(pipe(out), 0);
    spawned_child run;
    run.pid = spawn({FENVIEW_BINARY, "W.CIF"}, dir.root(), environment_with(window_environment(display)),
                    {.in = keys[0], .out = out[1]});
    close(keys[0]);
    close(out[1]);
    fcntl(out[0], F_SETFL, O_NONBLOCK);  // nothing we wait on reads it; it only must not fill

    // The window, once it shows the first picture. Xvfb draws into its file as it
    // serves the window, so a frame may still be on its way: the shot is taken once
    // the frame's corner shows and two looks agree.
    const std::string screen_file = xvfb_screen_file(fbdir.root());
    std::string window;
    std::optional<rgb_image> shot;
    std::optional<rgb_image> previous;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        rgb_image screen;
        std::string error;
        if (!read_xvfb_screen(screen_file, screen, error))
            continue;
        // Of the program's windows, the one that shows the screen.
        std::istringstream ids(x_output({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(run.pid)}, display));
        for (std::string id; ids >> id;) {
            const std::optional<screen_rect> where =
                parse_window_geometry(x_output({"xdotool", "getwindowgeometry", "--shell", id}, display));
            shot = where ? crop(screen, *where) : std::nullopt;
            if (shot && shot->width >= 360 && shot->height >= 240) {
                window = id;
                const int scale = std::min(shot->width / 360, shot->height / 240);
                const int left = (shot->width - 360 * scale) / 2;
                const int top = (shot->height - 240 * scale) / 2;
                if (colour_near(shot->at(left + scale / 2, top + scale / 2), pal, text_colour))
                    break;
            }
            shot.reset();
        }
        if (shot && previous && *shot == *previous)
            break;
        previous = std::move(shot);
        shot.reset();  // NOLINT(bugprone-use-after-move): reset() makes it empty again
    }
    if (!shot)
        shot = std::move(previous);  // never two alike: the checks below say what differs
    ASSERT_FALSE(window.empty()) << "no window appeared";
    ASSERT_TRUE(shot) << "the window never showed the frame";

    const int scale = std::min(shot->width / 360, shot->height / 240);
    const int left = (shot->width - 360 * scale) / 2;
    const int top = (shot->height - 240 * scale) / 2;
    auto screen_pixel = [&](int x, int y) { return shot->at(left + x * scale + scale / 2, top + y * scale + scale / 2); };
    // The frame on all four sides, the picture's bands inside it, black beyond.
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{21, 0}, std::pair{0, 11}, std::pair{21, 11}, std::pair{10, 0}})
        EXPECT_TRUE(colour_near(screen_pixel(x, y), pal, text_colour)) << "frame at " << x << ", " << y;
    for (int band = 0; band < 4; ++band)
        for (const int y : {1, 5, 10})
            EXPECT_TRUE(colour_near(screen_pixel(1 + band * 5 + 2, y), pal, 1 + band)) << "band " << band << " row " << y;
    EXPECT_TRUE(colour_near(screen_pixel(100, 100), pal, 0));

    // A key in the window goes on to picture 2, a second one ends the run.
    press(window, display, {"space", "space"});
    const std::optional<int> status = run.wait_exit(15);
    close(keys[1]);
    close(out[0]);
    ASSERT_TRUE(status.has_value()) << "the run did not end on the window's keys";
    EXPECT_EQ(*status, exit_done);
}

// A folder with the palette and the font, a private X server, and the program in
// its window with standard input at its end, as a desktop launcher starts it.
class WindowKeys : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string tool;
        if (tools_missing(tool))
            GTEST_SKIP() << tool << " is not installed";
        dir.write("MAP.PAL", palette_bytes());
        std::filesystem::copy_file(built_font_path(), dir.path("smalthin.fnt"));
        display = start_xvfb(xvfb, dir.root(), "1280x1024x24", fbdir.root());
        ASSERT_FALSE(display.empty()) << "Xvfb did not start";
    }

    // Starts the program on `args` (standard input: /dev/null); its window, or ""
    // when none came up.
    std::string start(const std::vector<std::string>& args, const std::map<std::string, std::string>& env = {})
    {
        std::map<std::string, std::string> all = window_environment(display);
        for (const auto& [name, value] : env)
            all[name] = value;
        std::vector<std::string> argv{FENVIEW_BINARY};
        argv.insert(argv.end(), args.begin(), args.end());
        run.pid = spawn(argv, dir.root(), environment_with(all), {});
        return window_of(run.pid, display);
    }

    temp_dir dir;
    temp_dir fbdir;
    spawned_child xvfb;
    std::string display;
    spawned_child run;  // ended before the X server
};

// The end of standard input stops only standard input: the window's keys go on.
// A cursor key at "Press any key" goes on by one picture, not two.
TEST_F(WindowKeys, GoOnAfterStandardInputEndsAndAnArrowIsOneKeyPress)
{
    dir.write("W.CIF", picture_file({make_picture(20, 10, 1), make_picture(20, 10, 2), make_picture(20, 10, 3)}));
    temp_dir shots;
    const std::string window = start({"W.CIF"}, {{"FENVIEW_SNAPSHOT", shots.root()}});
    ASSERT_FALSE(window.empty()) << "no window: the run ended with its standard input";
    press(window, display, {"Left", "Escape"});
    const std::optional<int> status = run.wait_exit(15);
    ASSERT_TRUE(status.has_value()) << "the run did not end on the window's Esc";
    EXPECT_EQ(*status, exit_done);
    // A snapshot at every key wait: picture 1, then picture 2, where Esc ended the loop.
    EXPECT_EQ(shots.list(), (std::vector<std::string>{"screen-0001.png", "screen-0002.png"}));
}

// The questions of the window, answered in it: a cursor or function key at the
// export question, the overwrite question and the name editor is one key press
// that each ignores.
TEST_F(WindowKeys, ACursorKeyIsIgnoredAtTheQuestionsOfTheWindow)
{
    const picture first = make_picture(20, 10, 1);
    dir.write("W.CIF", picture_file({first, make_picture(20, 10, 2)}));
    const std::vector<uint8_t> old{1, 2, 3};
    dir.write("OUT1.PCX", old);
    const std::string window = start({"W.CIF", "/B:OUT.PCX"});
    ASSERT_FALSE(window.empty()) << "no window appeared";
    // Picture 1: Y at the export question, N at the overwrite question, the name
    // "ab"; picture 2: N.
    press(window, display, {"Left", "y", "Home", "n", "a", "Left", "Up", "b", "F1", "Return", "Down", "n"});
    const std::optional<int> status = run.wait_exit(15);
    ASSERT_TRUE(status.has_value()) << "the run did not end: a question waits for more keys";
    EXPECT_EQ(*status, exit_done);
    EXPECT_EQ(dir.read("OUT1.PCX"), old);
    EXPECT_FALSE(dir.exists("OUT2.PCX"));
    ASSERT_TRUE(dir.exists("ab"));
    const pcx_contents pcx = read_pcx(dir.read("ab"));
    EXPECT_TRUE(pcx.well_formed);
    EXPECT_EQ(pcx.px, first.px);
}
