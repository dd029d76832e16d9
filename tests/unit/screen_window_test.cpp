// The real SDL window, on a private Xvfb display: the kit's screen shows in it at
// three times its size in the palette's colours, and keys typed into it arrive as
// key presses, a cursor or function key one of them. The pixels are read from Xvfb's own framebuffer file where
// xdotool says the window is. Skipped where Xvfb or xdotool is missing.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>
#include <vector>
#include "display/xlib.h"
#include "platform/screens/screen.h"
#include "support/spawned_process.h"
#include "support/temp_dir.h"
#include "support/xvfb_screen.h"

namespace {

// Reads up to `want` bytes from `fd`, waiting at most `seconds` in all.
std::string read_for(int fd, size_t want, int seconds)
{
    std::string got;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (got.size() < want) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0)
            break;
        char buf[64];
        const ssize_t n = read(fd, buf, std::min(sizeof buf, want - got.size()));
        if (n <= 0)
            break;
        got.append(buf, static_cast<size_t>(n));
    }
    return got;
}

// A private X server; the display number is the one it chose itself. It keeps
// its screen in fbdir's framebuffer file.
class xvfb {
public:
    explicit xvfb(const std::string& fbdir)
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-fbdir", fbdir.c_str(),
                   "-nolisten", "tcp", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        const std::string number = read_for(fds[0], 8, 20);
        close(fds[0]);
        if (!number.empty() && number[0] >= '0' && number[0] <= '9')
            display_ = std::string(":").append(std::to_string(std::atoi(number.c_str())));
    }
    ~xvfb()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

// Runs a shell command line; its standard output.
std::string run(const std::string& command, int* status = nullptr)
{
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return out;
    char buf[256];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    const int rc = pclose(p);
    if (status)
        *status = rc;
    return out;
}

// What the window shows now: the screen file cropped to where xdotool finds the
// window; nullopt when either cannot be read.
std::optional<rgb_image> window_shot(const std::string& env, const std::string& id, const std::string& screen_file)
{
    const std::optional<screen_rect> where = parse_window_geometry(run(env + "xdotool getwindowgeometry --shell " + id));
    rgb_image screen;
    std::string error;
    if (!where || !read_xvfb_screen(screen_file, screen, error))
        return std::nullopt;
    return crop(screen, *where);
}

constexpr int keys_expected = 7;

// The child: the kit in a window, a known picture, then every key it is sent.
[[noreturn]] void show_and_listen(const std::string& display, int report_fd)
{
    setenv("DISPLAY", display.c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("FENVIEW_SCALE");
    unsetenv("FENVIEW_SNAPSHOT");
    unsetenv("SDL_VIDEODRIVER");
    setenv("FENVIEW_SCREEN", "window", 1);
    if (x_set_mode(3, 0) < 0 || std::strcmp(screen_backend_name(), "window") != 0) {
        (void)!write(report_fd, "F", 1);
        _exit(1);
    }
    const uint8_t pal[5 * 3] = {0, 0, 0, 63, 0, 0, 0, 63, 0, 0, 0, 63, 32, 16, 8};
    x_put_pal_raw(pal, 5, 0);
    x_rect_fill(0, 0, 120, 240, VisiblePageOffs, 1);
    x_rect_fill(120, 0, 240, 240, VisiblePageOffs, 2);
    x_rect_fill(240, 0, 360, 240, VisiblePageOffs, 3);
    x_rect_fill(150, 100, 210, 140, VisiblePageOffs, 4);
    screen_present_for_key_wait();
    (void)!write(report_fd, "R", 1);

    int got = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (got < keys_expected && std::chrono::steady_clock::now() < end) {
        key_event key;
        if (!screen_poll_key(&key)) {
            screen_wait_event(50);
            continue;
        }
        // Two bytes a key press: its code and its scan code.
        const unsigned char bytes[2] = {static_cast<unsigned char>(key.code), static_cast<unsigned char>(key.scan)};
        (void)!write(report_fd, bytes, 2);
        ++got;
    }
    x_text_mode();
    _exit(0);
}

TEST(ScreenWindow, ShowsTheScreenAndDeliversKeys)
{
    for (const char* tool : {"Xvfb", "xdotool", "timeout"})
        if (!on_path(tool))
            GTEST_SKIP() << tool << " is not installed";
    temp_dir fbdir;
    xvfb server(fbdir.root());
    ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
    // Every tool gets the private display and a time limit.
    const std::string env = "DISPLAY=" + server.display() + " timeout 20 ";

    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(fds[0]);
        show_and_listen(server.display(), fds[1]);
    }
    close(fds[1]);
    struct child_reaper {
        pid_t pid;
        int fd;
        ~child_reaper()
        {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            close(fd);
        }
    } reaper{child, fds[0]};

    ASSERT_EQ(read_for(fds[0], 1, 30), "R") << "the window did not open";

    const std::string window = run(env + "xdotool search --sync --name '^FENVIEW$' | head -n 1");
    ASSERT_FALSE(window.empty()) << "no window named FENVIEW";
    const std::string id = window.substr(0, window.find('\n'));

    // Xvfb draws into its file as it serves the window, so the presented frame may
    // still be on its way: look until its first and last pixels show and two looks
    // agree, a few seconds at most.
    const std::string screen_file = xvfb_screen_file(fbdir.root());
    using c3 = std::array<uint8_t, 3>;
    std::optional<rgb_image> shot;
    for (int attempt = 0; attempt < 50; ++attempt) {
        std::optional<rgb_image> look = window_shot(env, id, screen_file);
        const bool whole = look && look->width == 1080 && look->height == 720 && look->at(0, 0) == c3{255, 0, 0} &&
                           look->at(1079, 719) == c3{0, 0, 255};
        const bool settled = whole && shot && *shot == *look;
        shot = std::move(look);
        if (settled)
            break;
        usleep(100 * 1000);
    }
    ASSERT_TRUE(shot) << "the window is not on the screen, or the screen file cannot be read";
    const rgb_image& image = *shot;
    EXPECT_EQ(image.width, 1080) << "3 x 360";
    EXPECT_EQ(image.height, 720) << "3 x 240";
    if (image.width == 1080 && image.height == 720) {
        EXPECT_EQ(image.at(60 * 3, 20 * 3), (c3{255, 0, 0}));
        EXPECT_EQ(image.at(359, 719), (c3{255, 0, 0})) << "last column of screen pixel 119";
        EXPECT_EQ(image.at(360, 0), (c3{0, 255, 0})) << "first column of screen pixel 120";
        EXPECT_EQ(image.at(300 * 3, 200 * 3), (c3{0, 0, 255}));
        EXPECT_EQ(image.at(180 * 3, 120 * 3), (c3{130, 65, 32})) << "(32, 16, 8) as 8 bits a channel";
        EXPECT_EQ(image.at(150 * 3, 100 * 3), (c3{130, 65, 32}));
        EXPECT_EQ(image.at(150 * 3 - 1, 100 * 3), (c3{0, 255, 0}));
    }

    // Resized to a square, the screen keeps its shape between black bars. The
    // window redraws when the child next looks at its events, so look a few times.
    int status = -1;
    run(env + "xdotool windowsize --sync " + id + " 500 500", &status);
    ASSERT_EQ(status, 0) << "could not resize the window";
    bool letterboxed = false;
    for (int attempt = 0; attempt < 50 && !letterboxed; ++attempt) {
        const std::optional<rgb_image> look = window_shot(env, id, screen_file);
        letterboxed = look && look->width == 500 && look->height == 500 && look->at(250, 40) == c3{0, 0, 0} &&
                      look->at(10, 250) == c3{255, 0, 0} && look->at(490, 250) == c3{0, 0, 255};
        if (!letterboxed)
            usleep(100 * 1000);
    }
    EXPECT_TRUE(letterboxed) << "bars above and below, the whole width in use";

    run(env + "xdotool windowfocus --sync " + id, &status);
    ASSERT_EQ(status, 0) << "could not focus the window";
    run(env + "xdotool key --delay 30 shift+a y Return BackSpace Escape Up F1", &status);
    ASSERT_EQ(status, 0) << "xdotool could not type";
    const std::string keys = read_for(fds[0], 2 * keys_expected, 30);
    const std::vector<int> got(keys.begin(), keys.end());
    // Code and scan code of each key press: Up and F1 are one press each.
    const std::vector<int> want = {'A', 0, 'y', 0, 13, 0, 8, 0, 27, 0, 0, 72, 0, 59};
    EXPECT_EQ(got, want);
}

}  // namespace
