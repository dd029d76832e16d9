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
#include "support/temp_dir.h"
#include "support/xvfb_screen.h"

using namespace driver_fixtures;

extern char** environ;

namespace {

bool on_path(const std::string& program)
{
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0)
            return true;
    return false;
}

// The environment with `set` added ("NAME=value") and the names in `unset` taken out.
std::vector<std::string> environment(const std::vector<std::string>& set, const std::vector<std::string>& unset)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        bool drop = name == "FENVIEW_SNAPSHOT";
        for (const auto& s : set)
            drop = drop || s.substr(0, s.find('=')) == name;
        for (const auto& u : unset)
            drop = drop || u == name;
        if (!drop)
            env.push_back(entry);
    }
    env.insert(env.end(), set.begin(), set.end());
    return env;
}

// Starts a program with the given descriptors as its 0, 1 and 2 (-1: /dev/null)
// and `extra` as its 3.
pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::string& folder,
            int in_fd, int out_fd, int err_fd, int extra = -1)
{
    std::vector<std::string> a = args, e = env;
    std::vector<char*> argv, envp;
    for (auto& s : a)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    for (auto& s : e)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int null_fd = open("/dev/null", O_RDWR);
        dup2(in_fd >= 0 ? in_fd : null_fd, 0);
        dup2(out_fd >= 0 ? out_fd : null_fd, 1);
        dup2(err_fd >= 0 ? err_fd : null_fd, 2);
        if (extra >= 0)
            dup2(extra, 3);
        for (int fd = extra >= 0 ? 4 : 3; fd < 256; ++fd)
            close(fd);
        if (chdir(folder.c_str()) != 0)
            _exit(127);
        execvpe(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    return pid;
}

// A process of ours, ended by its id when the test is done with it.
struct child {
    pid_t pid = -1;
    ~child()
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    // The wait status once it has ended within `seconds`.
    std::optional<int> wait_end(int seconds)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return status;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return std::nullopt;
    }
};

// What an X client prints, run to its end.
std::string x_output(const std::vector<std::string>& args, const std::string& display)
{
    int out[2];
    if (pipe(out) != 0)
        return {};
    child c;
    c.pid = spawn(args, environment({"DISPLAY=" + display}, {}), ".", -1, out[1], -1);
    close(out[1]);
    std::string text;
    char chunk[4096];
    for (ssize_t n; (n = read(out[0], chunk, sizeof chunk)) > 0;)
        text.append(chunk, static_cast<size_t>(n));
    close(out[0]);
    c.wait_end(20);
    return text;
}

// Asks `probe` again until it says yes or 20 seconds have passed.
bool becomes(const std::function<bool()>& probe)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        if (probe())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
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
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    child xvfb;
    xvfb.pid = spawn({"Xvfb", "-displayfd", "3", "-screen", "0", "1024x700x24", "-nolisten", "tcp"}, environment({}, {}),
                     dir.root(), -1, -1, -1, ready[1]);
    close(ready[1]);
    std::string number;
    pollfd pfd{ready[0], POLLIN, 0};
    char ch = 0;
    while (poll(&pfd, 1, 10000) > 0 && read(ready[0], &ch, 1) == 1 && ch != '\n')
        number += ch;
    close(ready[0]);
    ASSERT_FALSE(number.empty()) << "Xvfb did not start";
    const std::string display = ":" + number;

    // Keys from a terminal, so the run puts it into raw mode; standard error kept.
    int master = -1, slave = -1, err[2];
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(pipe(err), 0);
    termios before{};
    ASSERT_EQ(tcgetattr(slave, &before), 0);
    child run;
    run.pid = spawn({FENVIEW_BINARY, "W.CIF"},
                    environment({"DISPLAY=" + display, "FENVIEW_SCREEN=window",
                                 "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1"},
                                {"XDG_RUNTIME_DIR", "WAYLAND_DISPLAY", "FENVIEW_SCALE"}),
                    dir.root(), slave, -1, err[1]);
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
    const std::optional<int> status = run.wait_end(15);
    ASSERT_TRUE(status) << "Ctrl-C in the window did not end the run";
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGINT) << "status " << *status;
    termios after{};
    ASSERT_EQ(tcgetattr(slave, &after), 0);
    EXPECT_EQ(after.c_lflag & (ICANON | ECHO), before.c_lflag & (ICANON | ECHO)) << "the terminal is back as it was";

    std::string said;
    char chunk[4096];
    for (ssize_t n; (n = read(err[0], chunk, sizeof chunk)) > 0;)
        said.append(chunk, static_cast<size_t>(n));
    EXPECT_EQ(said, "") << "nothing on standard error, SDL's own messages included";
    close(err[0]);
    close(master);
    close(slave);
}
