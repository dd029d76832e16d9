// What the program says on standard error about its screen: a window that cannot
// open (and why, once), a headless run someone watches on a terminal, and
// settings that mean nothing. SDL's own messages never get there.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>
#include "driver_fixtures.h"
#include "support/run_program.h"
#include "support/spawned_process.h"
#include "support/temp_dir.h"

using namespace driver_fixtures;
namespace fs = std::filesystem;


namespace {

// A CIF file of three pictures, and the palette, in `dir`.
void three_pictures(const temp_dir& dir)
{
    std::vector<uint8_t> cif;
    for (int i = 0; i < 3; ++i) {
        const std::vector<uint8_t> one = img_record(4, 3, static_cast<unsigned>(i + 1));
        cif.insert(cif.end(), one.begin(), one.end());
    }
    dir.write("P.CIF", cif);
    dir.write("MAP.PAL", palette_file());
}

// No display anywhere, and none of the variables the libraries under SDL read.
std::map<std::string, std::string> headless(const std::string& screen)
{
    return {{"FENVIEW_SCREEN", screen}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"XDG_RUNTIME_DIR", ""},
            // The system's libraries under SDL keep a few blocks to the end; not ours.
            {"ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1"}};
}

run_result run_with(const temp_dir& dir, const std::map<std::string, std::string>& env,
                    const std::vector<std::string>& args = {"P.CIF"})
{
    run_options o = keys_only(std::string(10, '\r'));
    o.env = env;
    return run_fenview(dir.root(), args, o);
}

TEST(ScreenMessages, SettingsThatMeanNothingAreSaidOnce)
{
    struct setting_case {
        const char* what;
        std::map<std::string, std::string> env;
        std::string said;
    };
    std::map<std::string, std::string> scale_word = headless("none");
    scale_word["FENVIEW_SCALE"] = "abc";
    std::map<std::string, std::string> scale_zero = headless("none");
    scale_zero["FENVIEW_SCALE"] = "0";
    const setting_case cases[] = {
        {"FENVIEW_SCREEN=bogus", headless("bogus"),
         "fenview: FENVIEW_SCREEN=bogus means nothing (window, terminal or none); the screen is chosen as if it were "
         "unset\n"},
        {"FENVIEW_SCALE=abc", scale_word,
         "fenview: FENVIEW_SCALE=abc means nothing (a whole number from 1 to 100); the scale is 3\n"},
        {"FENVIEW_SCALE=0", scale_zero,
         "fenview: FENVIEW_SCALE=0 means nothing (a whole number from 1 to 100); the scale is 3\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir dir;
        three_pictures(dir);
        // Said once, though the run waits for three keys.
        const run_result r = run_with(dir, c.env);
        EXPECT_EQ(r.status, exit_done) << r.out;
        EXPECT_EQ(r.err, c.said);
        EXPECT_TRUE(ends_with(r.out, "Heap OK\n\n")) << r.out;
    }
    // Good values say nothing.
    temp_dir dir;
    three_pictures(dir);
    std::map<std::string, std::string> good = headless("none");
    good["FENVIEW_SCALE"] = "5";
    EXPECT_EQ(run_with(dir, good).err, "");
}

// Empty files under the library names: the loader finds them first and refuses
// them, as it would a library that is missing or broken.
TEST(ScreenMessages, AWindowWithoutItsLibrarySaysWhyOnce)
{
    temp_dir dir;
    three_pictures(dir);
    for (const char* name : {"hidden/libSDL2-2.0.so.0", "hidden/libSDL2.so"})
        dir.write(name, {});
    std::map<std::string, std::string> env = headless("window");
    env["LD_LIBRARY_PATH"] = dir.path("hidden");
    env["DISPLAY"] = ":0";
    const run_result r = run_with(dir, env);
    EXPECT_EQ(r.status, exit_fatal);
    EXPECT_EQ(r.err, "fenview: no window: the SDL2 library could not be loaded: " + dir.path("hidden") +
                         "/libSDL2-2.0.so.0: file too short\n");
    EXPECT_NE(r.out.find("BUG: Could not initialize graphics mode!\n"), std::string::npos) << r.out;
}

TEST(ScreenMessages, AWindowWithoutADisplaySaysWhyOnce)
{
    temp_dir dir;
    three_pictures(dir);
    // Asked for by name, the window fails the run; guessed from DISPLAY, the run
    // goes on headless. Either way one line, and nothing of SDL's.
    const run_result asked = run_with(dir, headless("window"));
    EXPECT_EQ(asked.status, exit_fatal);
    EXPECT_EQ(asked.err.rfind("fenview: no window: no display is reachable (DISPLAY is not set)", 0), 0u) << asked.err;
    EXPECT_EQ(asked.err.find('\n'), asked.err.size() - 1) << asked.err;

    // SDL itself refusing (only its X11 driver allowed, and no X server): its reason too.
    std::map<std::string, std::string> x11_only = headless("window");
    x11_only["SDL_VIDEODRIVER"] = "x11";
    const run_result refused = run_with(dir, x11_only);
    EXPECT_EQ(refused.status, exit_fatal);
    EXPECT_EQ(refused.err.rfind("fenview: no window: no display is reachable (DISPLAY is not set) (", 0), 0u)
        << refused.err;
    EXPECT_EQ(refused.err.find('\n'), refused.err.size() - 1) << refused.err;

    std::map<std::string, std::string> guessed = headless("");
    guessed["DISPLAY"] = ":193";  // no server there
    const run_result r = run_with(dir, guessed);
    EXPECT_EQ(r.status, exit_done) << r.out;
    EXPECT_EQ(r.err.rfind("fenview: no window: no display is reachable at DISPLAY=:193", 0), 0u) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
}

// The run with its output on a pseudo-terminal (someone watches it), keys from
// a pipe; what it printed on standard error.
struct terminal_run {
    int status = -1;
    std::string err;
};

terminal_run run_on_terminal(const std::string& folder, const std::map<std::string, std::string>& env_changes,
                             const std::string& keys)
{
    terminal_run result;
    fs::copy_file(built_font_path(), folder + "/smalthin.fnt", fs::copy_options::skip_existing);
    std::map<std::string, std::string> changes{{"FENVIEW_SNAPSHOT", ""}};
    for (const auto& [name, value] : env_changes)
        changes[name] = value;
    std::vector<std::string> env_strings = environment_with(changes);
    std::vector<char*> envp = exec_pointers(env_strings);

    int master = -1, slave = -1, in[2], err[2];
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0 || pipe(in) != 0 || pipe(err) != 0)
        return result;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(slave, 1);
        dup2(err[1], 2);
        for (int fd : {in[0], in[1], err[0], err[1], master, slave})
            close(fd);
        if (chdir(folder.c_str()) != 0)
            _exit(127);
        char binary[] = FENVIEW_BINARY;
        char name[] = "P.CIF";
        char* argv[] = {binary, name, nullptr};
        execve(binary, argv, envp.data());
        _exit(127);
    }
    close(in[0]);
    close(slave);
    close(err[1]);
    if (write(in[1], keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
        ADD_FAILURE() << "the keys did not go out";
    close(in[1]);
    // Read both until standard error closes; the terminal's output is thrown away.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool err_open = true;
    char chunk[4096];
    while (err_open && std::chrono::steady_clock::now() < deadline) {
        pollfd fds[2] = {{err[0], POLLIN, 0}, {master, POLLIN, 0}};
        if (poll(fds, 2, 100) <= 0)
            continue;
        if (fds[0].revents) {
            const ssize_t n = read(err[0], chunk, sizeof chunk);
            if (n <= 0)
                err_open = false;
            else
                result.err.append(chunk, static_cast<size_t>(n));
        }
        if (fds[1].revents && read(master, chunk, sizeof chunk) <= 0)
            fds[1].fd = -1;
    }
    if (err_open)
        kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    close(err[0]);
    close(master);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

TEST(ScreenMessages, AHeadlessRunOnATerminalSaysNothingIsShown)
{
    const std::string notice = "no display: nothing is shown; set FENVIEW_SNAPSHOT=DIR or use /N\n";
    temp_dir dir;
    three_pictures(dir);
    const std::string keys(10, '\r');
    // Once, though the run waits for a key three times.
    const terminal_run unset = run_on_terminal(dir.root(), headless(""), keys);
    EXPECT_EQ(unset.status, exit_done);
    EXPECT_EQ(unset.err, notice);

    // Nothing to say when snapshots are taken, when none was asked for, or when
    // nobody watches (output into a pipe).
    std::map<std::string, std::string> snapshots = headless("");
    snapshots["FENVIEW_SNAPSHOT"] = dir.path("shots");
    EXPECT_EQ(run_on_terminal(dir.root(), snapshots, keys).err, "");
    EXPECT_EQ(run_on_terminal(dir.root(), headless("none"), keys).err, "");
    EXPECT_EQ(run_with(dir, headless("")).err, "");
}

}  // namespace
