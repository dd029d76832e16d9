// The terminal screen (FENVIEW_SCREEN=terminal) seen from the terminal's side:
// the screen probe's known picture read back from a tmux pane as half-blocks and
// decoded from the kitty and sixel streams it sends, a resize, and the terminal
// put back however the run ends.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>
#include "driver_fixtures.h"
#include "support/png_reader.h"
#include "support/pty_session.h"
#include "support/run_program.h"
#include "support/screen_pattern.h"
#include "support/spawned_process.h"
#include "support/temp_dir.h"
#include "support/terminal_images.h"

namespace {

namespace pattern = screen_pattern;

constexpr auto patience = std::chrono::seconds(30);
constexpr char enter_alternate[] = "\x1b[?1049h";
constexpr char leave_alternate[] = "\x1b[?1049l";
// An xterm started as a VT340 answers so: 4 is sixel.
constexpr char vt340_attributes[] = "\x1b[?63;1;2;4;6;9;15;16;22;28c";
constexpr char no_sixel_attributes[] = "\x1b[?62;22c";
// Sixel colours are whole percentages: a channel may be off by one of them.
constexpr int sixel_tolerance = 3;

bool eventually(const std::function<bool()>& condition)
{
    return ::eventually(condition, patience, std::chrono::milliseconds(5));
}

// The probe on the terminal screen, nothing else of this process's FENVIEW_ settings.
pty_options terminal_screen(std::map<std::string, std::string> env = {})
{
    env.emplace("FENVIEW_SCREEN", "terminal");
    env.emplace("FENVIEW_SNAPSHOT", "");
    env.emplace("COLORTERM", "");
    env.emplace("TERM", "xterm-256color");
    pty_options o;
    o.env = env;
    return o;
}

const std::vector<std::string> probe{SCREEN_PROBE};

// ---------------------------------------------------------------- tmux

std::string quoted(const std::string& text)
{
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string command_output(const std::string& command)
{
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char chunk[4096];
        size_t n;
        while ((n = fread(chunk, 1, sizeof chunk, p)) > 0)
            out.append(chunk, n);
        pclose(p);
    }
    return out;
}

bool tmux_installed() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

// A tmux server of its own with one pane running `command` in a window of the
// given size; the pane stays when the command ends, so its end can be seen.
class tmux_pane {
public:
    tmux_pane(const std::string& command, int columns, int rows)
        : socket_("fenview-test-" + std::to_string(getpid()) + "-" + std::to_string(++count))
    {
        dir_.write_text("tmux.conf", "set -g remain-on-exit on\nset -g default-terminal tmux-256color\n");
        run("-f " + quoted(dir_.path("tmux.conf")) + " new-session -d -s fen -x " + std::to_string(columns) +
            " -y " + std::to_string(rows) + " " + quoted(command));
    }
    ~tmux_pane() { run("kill-server"); }
    tmux_pane(const tmux_pane&) = delete;
    tmux_pane& operator=(const tmux_pane&) = delete;

    std::string capture() { return run("capture-pane -p -e -t fen"); }
    std::string show(const std::string& format) { return run("display -p -t fen " + quoted(format)); }
    bool alternate_on() { return show("#{alternate_on}") == "1\n"; }
    void type(const std::string& keys) { run("send-keys -t fen -l " + quoted(keys)); }

private:
    std::string run(const std::string& arguments)
    {
        return command_output("tmux -L " + socket_ + " " + arguments + " 2>/dev/null");
    }

    static inline int count = 0;
    temp_dir dir_;
    std::string socket_;
};

// The probe as a tmux pane's command, its environment set by `env`; its exit
// status is printed after it as "probe ended N".
std::string probe_in_pane(const std::string& env)
{
    return "env -u DISPLAY -u WAYLAND_DISPLAY -u FENVIEW_SNAPSHOT " + env + " FENVIEW_SCREEN=terminal " +
           quoted(SCREEN_PROBE) + "; echo probe ended $?";
}

bool shows(tmux_pane& pane, const std::string& text)
{
    return eventually([&] { return pane.capture().find(text) != std::string::npos; });
}

// The cell that shows screen pixel (x, y) when the picture fills `columns` x
// `rows` cells from (column, row).
struct cell_place {
    int column, row, columns, rows;
    const half_cell& of(const std::vector<std::vector<half_cell>>& cells, int x, int y) const
    {
        static const half_cell none{};
        const size_t r = static_cast<size_t>(row + y * rows / pattern::height);
        const size_t c = static_cast<size_t>(column + x * columns / pattern::width);
        return r < cells.size() && c < cells[r].size() ? cells[r][c] : none;
    }
};

// The middle of each quadrant, where a cell holds one colour only.
struct sample {
    int x, y;
};
constexpr sample quadrant_middles[] = {{90, 60}, {270, 60}, {90, 180}, {270, 180}};

cell_colour truecolour(pattern::colour c) { return {false, -1, pattern::rgb[c]}; }
cell_colour cube(pattern::colour c) { return {true, pattern::cube_index[c], {}}; }

// A 100 x 40 pane: cells twice as tall as wide hold the 3:2 screen in 99 x 33
// cells, centred from row 3.
constexpr int pane_columns = 100;
constexpr int pane_rows = 40;
constexpr cell_place pane_picture{0, 3, 99, 33};

void expect_quadrants(const std::vector<std::vector<half_cell>>& cells, bool swapped,
                      cell_colour (*colour)(pattern::colour))
{
    for (const sample& s : quadrant_middles) {
        SCOPED_TRACE("pixel " + std::to_string(s.x) + "," + std::to_string(s.y));
        const half_cell& cell = pane_picture.of(cells, s.x, s.y);
        const cell_colour want = colour(pattern::at(s.x, s.y, swapped));
        EXPECT_EQ(cell.upper, want);
        EXPECT_EQ(cell.lower, want);
    }
}

bool quadrants_shown(tmux_pane& pane, bool swapped, cell_colour (*colour)(pattern::colour))
{
    const auto cells = read_half_blocks(pane.capture());
    for (const sample& s : quadrant_middles) {
        const half_cell& cell = pane_picture.of(cells, s.x, s.y);
        if (!(cell.upper == colour(pattern::at(s.x, s.y, swapped))))
            return false;
    }
    return true;
}

TEST(TerminalScreen, HalfBlocksInTruecolourReadBackFromTheTmuxPane)
{
    if (!tmux_installed())
        GTEST_SKIP() << "tmux is not installed (make test-deps installs it)";
    tmux_pane pane(probe_in_pane("COLORTERM=truecolor"), pane_columns, pane_rows);
    ASSERT_TRUE(eventually([&] { return quadrants_shown(pane, false, truecolour); })) << pane.capture();
    expect_quadrants(read_half_blocks(pane.capture()), false, truecolour);
    EXPECT_TRUE(pane.alternate_on());

    // A changed screen is drawn again at the next key wait.
    pane.type("c");
    ASSERT_TRUE(eventually([&] { return quadrants_shown(pane, true, truecolour); })) << pane.capture();
    expect_quadrants(read_half_blocks(pane.capture()), true, truecolour);

    pane.type("q");
    ASSERT_TRUE(shows(pane, "text mode"));
    EXPECT_FALSE(pane.alternate_on()) << "text mode came back on the alternate screen";
    const std::string text = pane.capture();
    EXPECT_NE(text.find("before graphics"), std::string::npos) << "the text screen was not kept";
    EXPECT_EQ(text.find("\u2584"), std::string::npos) << "half-blocks left on the text screen";
    pane.type("z");
    EXPECT_TRUE(shows(pane, "probe ended 0"));
}

TEST(TerminalScreen, HalfBlocksInTheColoursTheTerminalTakes)
{
    if (!tmux_installed())
        GTEST_SKIP() << "tmux is not installed (make test-deps installs it)";
    struct depth_case {
        const char* what;
        const char* env;
        cell_colour (*colour)(pattern::colour);
    };
    const depth_case cases[] = {
        // tmux takes 24-bit colours and brings them down to its terminal's itself.
        {"tmux without COLORTERM", "-u COLORTERM", truecolour},
        {"a terminal whose name says 256 colours and nothing more", "-u COLORTERM -u TMUX TERM=xterm", cube},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        tmux_pane pane(probe_in_pane(c.env), pane_columns, pane_rows);
        ASSERT_TRUE(eventually([&] { return quadrants_shown(pane, false, c.colour); })) << pane.capture();
        expect_quadrants(read_half_blocks(pane.capture()), false, c.colour);
        pane.type("qz");
        EXPECT_TRUE(shows(pane, "probe ended 0"));
        EXPECT_FALSE(pane.alternate_on());
    }
}

// ---------------------------------------------------------------- the screen's words

// fenview on the terminal screen in a tmux pane, in `dir` (a picture, its palette
// and the font); its exit status is printed after it as "fenview ended N".
std::string fenview_in_pane(const temp_dir& dir, const std::string& arguments)
{
    return "cd " + quoted(dir.root()) +
           " && env -u DISPLAY -u WAYLAND_DISPLAY -u FENVIEW_SNAPSHOT -u COLORTERM FENVIEW_SCREEN=terminal " +
           quoted(FENVIEW_BINARY) + " " + arguments + "; echo fenview ended $?";
}

std::vector<std::string> pane_lines(tmux_pane& pane)
{
    std::vector<std::string> lines;
    const std::string text = pane.capture();
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The row of the pane whose text holds `words` below every row of half-blocks,
// as plain text; -1 when there is none.
int words_row_below_picture(tmux_pane& pane, const std::string& words)
{
    const std::vector<std::string> lines = pane_lines(pane);
    int last_block_row = -1, found = -1;
    for (size_t row = 0; row < lines.size(); ++row) {
        if (lines[row].find("\u2584") != std::string::npos)
            last_block_row = static_cast<int>(row);
        if (lines[row].find(words) != std::string::npos)
            found = static_cast<int>(row);
    }
    return found > last_block_row && last_block_row >= 0 ? found : -1;
}

bool words_shown(tmux_pane& pane, const std::string& words)
{
    return eventually([&] { return words_row_below_picture(pane, words) >= 0; });
}

TEST(TerminalScreen, TheQuestionsAreWordsUnderTheHalfBlockPicture)
{
    if (!tmux_installed())
        GTEST_SKIP() << "tmux is not installed (make test-deps installs it)";
    struct pane_size {
        int columns, rows;
    };
    for (const pane_size size : {pane_size{120, 50}, pane_size{213, 60}}) {
        SCOPED_TRACE(std::to_string(size.columns) + " x " + std::to_string(size.rows));
        temp_dir dir;
        driver_fixtures::picture_and_palette(dir);
        std::filesystem::copy_file(built_font_path(), dir.path("smalthin.fnt"));

        // The picture's name and size, and the export question under it.
        {
            tmux_pane pane(fenview_in_pane(dir, "A.IMG /B"), size.columns, size.rows);
            ASSERT_TRUE(words_shown(pane, "Convert image A.IMG to A.pcx [y/n]?")) << pane.capture();
            const int label = words_row_below_picture(pane, "A.IMG - 2 x 2");
            EXPECT_EQ(label + 1, words_row_below_picture(pane, "Convert image A.IMG to A.pcx [y/n]?"))
                << "the middle line, then the lower one\n" << pane.capture();
            EXPECT_LT(words_row_below_picture(pane, "Convert image"), size.rows);
            pane.type("y");
            ASSERT_TRUE(shows(pane, "fenview ended 0")) << pane.capture();
            EXPECT_TRUE(dir.exists("A.pcx"));
        }
        // The PCX writer's question and its name editor, as the keys come.
        {
            tmux_pane pane(fenview_in_pane(dir, "A.IMG /B"), size.columns, size.rows);
            ASSERT_TRUE(words_shown(pane, "Convert image A.IMG to A.pcx [y/n]?")) << pane.capture();
            pane.type("y");
            ASSERT_TRUE(words_shown(pane, "File A.pcx already exists. Overwrite? [y/n]?")) << pane.capture();
            EXPECT_TRUE(words_shown(pane, "A.IMG - 2 x 2")) << "the label went with the question";
            pane.type("n");
            ASSERT_TRUE(words_shown(pane, "Save Image as:")) << pane.capture();
            EXPECT_EQ(pane.capture().find("Overwrite?"), std::string::npos) << "the old question stayed";
            pane.type("B.PC");
            ASSERT_TRUE(words_shown(pane, "Save Image as: B.PC")) << pane.capture();
            pane.type("X\r");
            ASSERT_TRUE(shows(pane, "fenview ended 0")) << pane.capture();
            EXPECT_TRUE(dir.exists("B.PCX"));
        }
    }
}

TEST(TerminalScreen, TextureLinesAndTheWaitAreWordsToo)
{
    if (!tmux_installed())
        GTEST_SKIP() << "tmux is not installed (make test-deps installs it)";
    temp_dir dir;
    driver_fixtures::picture_and_palette(dir);
    std::filesystem::copy_file(built_font_path(), dir.path("smalthin.fnt"));
    tmux_pane pane(fenview_in_pane(dir, "A.IMG"), 120, 50);
    ASSERT_TRUE(words_shown(pane, "Press any key to Continue...")) << pane.capture();
    EXPECT_GE(words_row_below_picture(pane, "A.IMG - 2 x 2"), 0) << pane.capture();
    pane.type("\x1b");
    EXPECT_TRUE(shows(pane, "fenview ended 0")) << pane.capture();
}

// ---------------------------------------------------------------- pictures

bool near(const rgb& a, const rgb& b, int tolerance)
{
    for (size_t k = 0; k < 3; ++k)
        if (std::abs(int{a[k]} - int{b[k]}) > tolerance)
            return false;
    return true;
}

// The screen scaled by a whole factor into the image's top left corner, black
// beyond; each channel within `tolerance` (sixel colours are percentages).
void expect_picture(const decoded_image& image, int scale, int tolerance = 0)
{
    int wrong = 0;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const bool inside = x < pattern::width * scale && y < pattern::height * scale;
            const rgb want = inside ? pattern::rgb[pattern::at(x / scale, y / scale)] : rgb{0, 0, 0};
            if (!near(image.at(x, y), want, tolerance) && ++wrong <= 5)
                ADD_FAILURE() << "pixel " << x << "," << y << " is " << int{image.at(x, y)[0]} << ","
                              << int{image.at(x, y)[1]} << "," << int{image.at(x, y)[2]};
        }
    }
    EXPECT_EQ(wrong, 0) << "pixels unlike the screen";
}

// The probe's way out: q back to text mode, z the last key it waits for; the
// wait status.
int quit(pty_session& run)
{
    run.type("qz");
    return run.finish();
}

// The first sixel image of the run, once one has ended.
std::optional<decoded_image> sixel_drawn(pty_session& run)
{
    if (!run.output_shows("\x1b\\"))
        return std::nullopt;
    return decode_sixel(run.output());
}

TEST(TerminalScreen, KittyImageIsTheScreenScaledByAWholeFactorAndFollowsAResize)
{
    pty_options o = terminal_screen({{"TERM", "xterm-kitty"}});
    // 8 x 16 pixel cells: 800 x 624 pixels above the last row hold the screen twice over.
    o.columns = 100;
    o.rows = 40;
    o.pixel_width = 800;
    o.pixel_height = 640;
    pty_session run(probe, o);
    ASSERT_TRUE(run.output_shows("\x1b_Ga=T"));
    ASSERT_TRUE(run.output_shows("m=0\x1b\\"));
    std::optional<kitty_image> first;
    ASSERT_TRUE(eventually([&] { return (first = decode_kitty(run.output())).has_value(); }));
    EXPECT_EQ(first->image.width, 720);
    EXPECT_EQ(first->image.height, 480);
    EXPECT_EQ(first->columns, 90);
    EXPECT_EQ(first->rows, 30);
    expect_picture(first->image, 2);
    EXPECT_NE(run.output().find("\x1b[5;6H\x1b_G"), std::string::npos) << "not centred in the window";

    // A smaller window: the screen at its own size, the old image deleted first.
    const size_t before = run.output().size();
    run.resize(60, 30, 480, 480);
    ASSERT_TRUE(run.output_shows("\x1b_Ga=d", before));
    std::optional<kitty_image> second;
    ASSERT_TRUE(eventually([&] { return (second = decode_kitty(run.output(), before)).has_value(); }));
    EXPECT_EQ(second->image.width, 360);
    EXPECT_EQ(second->image.height, 240);
    EXPECT_EQ(second->columns, 45);
    EXPECT_EQ(second->rows, 15);
    expect_picture(second->image, 1);

    const int status = quit(run);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(TerminalScreen, SixelWhenTheTerminalSaysSoInItsAttributes)
{
    pty_options o = terminal_screen({{"TERM", "xterm"}});
    o.attributes_reply = vt340_attributes;
    // xterm's 6 x 13 font in 80 x 24: the screen at its size, in 19 rows of cells
    // cut to whole sixel bands: 360 x 246.
    o.columns = 80;
    o.rows = 24;
    o.pixel_width = 480;
    o.pixel_height = 312;
    pty_session run(probe, o);
    ASSERT_TRUE(run.output_shows("\x1bP"));
    const std::optional<decoded_image> image = sixel_drawn(run);
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->width, 360);
    EXPECT_EQ(image->height, 246);
    expect_picture(*image, 1, sixel_tolerance);
    quit(run);
}

TEST(TerminalScreen, SixelTerminalKnownByNameIsNotAsked)
{
    pty_options o = terminal_screen({{"TERM", "foot"}});
    o.pixel_width = 1000;
    o.pixel_height = 800;  // 10 x 20 cells
    pty_session run(probe, o);
    const std::optional<decoded_image> image = sixel_drawn(run);
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(run.output().find("\x1b[c"), std::string::npos) << "asked a terminal whose name says it all";
    EXPECT_EQ(image->width, 720);
    expect_picture(*image, 2, sixel_tolerance);
    quit(run);
}

TEST(TerminalScreen, ITerm2ImageInTheCellsThatHoldTheScreen)
{
    pty_options o = terminal_screen({{"TERM_PROGRAM", "iTerm.app"}});
    // No pixel size reported: cells of 10 x 20 are assumed, and 100 x 39 of them
    // hold the screen twice over in 72 x 24.
    pty_session run(probe, o);
    ASSERT_TRUE(run.output_shows("\x1b]1337;File="));
    ASSERT_TRUE(run.output_shows("\a"));
    const std::optional<iterm2_image> image = decode_iterm2(run.output());
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->columns, 72);
    EXPECT_EQ(image->rows, 24);
    ASSERT_GE(image->file.size(), 4u);
    EXPECT_EQ(std::string(image->file.begin(), image->file.begin() + 4), std::string("II*\0", 4)) << "not a TIFF file";
    quit(run);
}

TEST(TerminalScreen, TheTerminalIsAskedOncePerRun)
{
    pty_options o = terminal_screen({{"TERM", "xterm"}});
    o.attributes_reply = vt340_attributes;
    pty_session run(probe, o);
    ASSERT_TRUE(run.output_shows("\x1b\\"));
    const size_t first = run.output().size();
    run.type("t");  // text mode, then graphics again
    ASSERT_TRUE(run.output_shows(enter_alternate, first));
    ASSERT_TRUE(run.output_shows("\x1bP", first)) << "the second screen forgot the sixels";
    quit(run);
    const std::string& out = run.output();
    EXPECT_EQ(out.find("\x1b[c", out.find("\x1b[c") + 1), std::string::npos) << "asked twice";
}

TEST(TerminalScreen, HalfBlocksWhenTheAttributesListNoSixel)
{
    pty_options o = terminal_screen();
    o.attributes_reply = no_sixel_attributes;
    pty_session run(probe, o);
    ASSERT_TRUE(run.output_shows("\u2584"));
    quit(run);
    EXPECT_EQ(run.output().find("\x1bP"), std::string::npos);
    EXPECT_NE(run.output().find("\x1b[38;2;255;0;0"), std::string::npos) << "no truecolour red";
}

// ---------------------------------------------------------------- every way out

size_t last(const std::string& text, const std::string& what)
{
    const size_t at = text.rfind(what);
    return at == std::string::npos ? 0 : at + 1;  // 0: never
}

// The text screen back, the cursor showing and plain colours after the graphics.
void expect_terminal_back(pty_session& run)
{
    EXPECT_TRUE(same_terminal_settings(run.settings(), run.initial())) << "stty settings not restored";
    const std::string& out = run.output();
    ASSERT_GT(last(out, enter_alternate), 0u) << "the alternate screen was never used";
    EXPECT_GT(last(out, leave_alternate), last(out, enter_alternate)) << "left on the alternate screen";
    EXPECT_GT(last(out, "\x1b[?25h"), last(out, "\x1b[?25l")) << "the cursor stayed hidden";
    EXPECT_GT(last(out, "\x1b[0m"), std::max(last(out, "\x1b[38;"), last(out, "\x1b[48;"))) << "colours left set";
}

TEST(TerminalScreen, TerminalPutBackOnEveryWayOut)
{
    struct way_out {
        const char* what;
        std::string keys;  // typed once the picture shows
        int sig;           // or sent
        int want_exit;     // the exit status; -1 when the signal ends the run
    };
    const way_out ways[] = {
        {"back to text mode", "qz", 0, 0},
        {"the fatal report", "b", 0, 1},
        {"exit() in graphics mode", "x", 0, 5},
        {"Ctrl-C", "\x03", 0, -1},
        {"SIGTERM", "", SIGTERM, -1},
        {"hang-up", "", SIGHUP, -1},
    };
    for (const way_out& w : ways) {
        SCOPED_TRACE(w.what);
        pty_options o = terminal_screen();
        o.attributes_reply = no_sixel_attributes;
        pty_session run(probe, o);
        ASSERT_TRUE(run.output_shows(enter_alternate));
        ASSERT_TRUE(run.output_shows("\u2584"));
        EXPECT_FALSE(same_terminal_settings(run.settings(), run.initial())) << "keys not read raw";
        if (!w.keys.empty())
            run.type(w.keys);
        if (w.sig)
            run.signal(w.sig);
        const int status = run.finish();
        if (w.want_exit >= 0)
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == w.want_exit) << status;
        else
            EXPECT_TRUE(WIFSIGNALED(status)) << status;
        expect_terminal_back(run);
    }
}

TEST(TerminalScreen, FatalReportIsPrintedOnTheTextScreen)
{
    pty_options o = terminal_screen();
    o.attributes_reply = no_sixel_attributes;
    pty_session run(probe, o);
    ASSERT_TRUE(run.output_shows("\u2584"));
    run.type("b");
    run.finish();
    const std::string& out = run.output();
    const size_t report = out.find("An error has occured.");
    ASSERT_NE(report, std::string::npos);
    EXPECT_GT(report, out.rfind(leave_alternate));
}

TEST(TerminalScreen, CtrlZGivesTheTextScreenBackAndContinuingDrawsAgain)
{
    pty_options o = terminal_screen();
    o.attributes_reply = no_sixel_attributes;
    pty_session run({SCREEN_PROBE, "job"}, o);
    ASSERT_TRUE(run.output_shows("\u2584"));
    const pid_t job = run.child();
    ASSERT_GT(job, 0);
    run.type("\x1a");
    ASSERT_TRUE(run.stops(job));
    // What the job wrote before it stopped may reach the terminal's side a moment
    // later (the kernel hands pty output on in its own time): wait for the way
    // back to the text screen.
    const size_t entered = last(run.output(), enter_alternate);
    EXPECT_TRUE(run.output_shows(leave_alternate, entered == 0 ? 0 : entered - 1)) << "stopped on the alternate screen";
    const std::string stopped = run.output();
    EXPECT_TRUE(same_terminal_settings(run.settings(), run.initial())) << "stopped in raw mode";
    EXPECT_GT(last(stopped, leave_alternate), last(stopped, enter_alternate)) << "stopped on the alternate screen";

    kill(job, SIGCONT);
    ASSERT_TRUE(run.output_shows(enter_alternate, stopped.size()));
    ASSERT_TRUE(run.output_shows("\u2584", stopped.size())) << "not drawn again";
    const int status = quit(run);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    expect_terminal_back(run);
}

TEST(TerminalScreen, SnapshotsAsWithEveryScreen)
{
    temp_dir dir;
    pty_options o = terminal_screen();
    o.attributes_reply = no_sixel_attributes;
    o.env["FENVIEW_SNAPSHOT"] = dir.path("shots");
    pty_session run(probe, o);
    ASSERT_TRUE(run.output_shows("\u2584"));
    quit(run);
    indexed_png png;
    std::string error;
    ASSERT_TRUE(read_indexed_png(dir.path("shots/screen-0001.png"), png, error)) << error;
    ASSERT_EQ(png.width, pattern::width);
    for (const sample& s : quadrant_middles)
        EXPECT_EQ(png.indices[static_cast<size_t>(s.y * pattern::width + s.x)], pattern::at(s.x, s.y));
}

TEST(TerminalScreen, AskedForWithoutATerminalTheModeFails)
{
    run_options o;
    o.binary = SCREEN_PROBE;
    o.env["FENVIEW_SCREEN"] = "terminal";
    temp_dir dir;
    const run_result r = run_fenview(dir.root(), {}, o);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.out.find("no graphics"), std::string::npos);
    EXPECT_NE(r.err.find("fenview: no terminal screen: standard output is not a terminal\n"), std::string::npos)
        << r.err;
    EXPECT_EQ(r.out.find(enter_alternate), std::string::npos);
}

std::string mapped_files(pid_t pid)
{
    return command_output("cat /proc/" + std::to_string(pid) + "/maps");
}

TEST(TerminalScreen, LibchafaIsLoadedOnlyForTheTerminalScreen)
{
    for (const char* screen : {"none", "terminal"}) {
        SCOPED_TRACE(screen);
        temp_dir dir;
        pty_options o = terminal_screen({{"FENVIEW_SCREEN", screen}, {"FENVIEW_SNAPSHOT", dir.path("shots")}});
        o.attributes_reply = no_sixel_attributes;
        pty_session run(probe, o);
        // The first snapshot: the probe waits for its first key, in graphics mode.
        // Its output is read meanwhile, so it never waits on a full terminal.
        ASSERT_TRUE(eventually([&] { return !run.output().empty() && dir.exists("shots/screen-0001.png"); }));
        const bool chafa = mapped_files(run.pid()).find("libchafa") != std::string::npos;
        EXPECT_EQ(chafa, std::string(screen) == "terminal");
        quit(run);
    }
}

// ---------------------------------------------------------------- asking the terminal

TEST(TerminalScreen, AKeyTypedBeforeTheTerminalAnswersIsNotLost)
{
    struct typed_case {
        const char* what;
        std::vector<std::string> arguments;
        std::string key;
        const char* written;  // the file the key asks for, or null
    };
    const typed_case cases[] = {
        {"Esc at once leaves the pictures", {"A.IMG"}, "\x1b", nullptr},
        {"Y at once exports", {"A.IMG", "/B"}, "y", "A.pcx"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir dir;
        driver_fixtures::picture_and_palette(dir);
        std::filesystem::copy_file(built_font_path(), dir.path("smalthin.fnt"));
        // A terminal whose name promises no pictures is asked; this one answers
        // only after the key, in the same write, as over a slow link.
        pty_options o = terminal_screen({{"FENVIEW_SNAPSHOT", ""}});
        o.folder = dir.root();
        std::vector<std::string> argv{FENVIEW_BINARY};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        pty_session run(argv, o);
        ASSERT_TRUE(run.output_shows("\x1b[c")) << run.output();
        run.type(c.key + no_sixel_attributes);
        const int status = run.finish();
        EXPECT_FALSE(run.hung()) << "the key was lost: the run waited for another";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_NE(run.output().find("farheapcheck()"), std::string::npos) << "no closing report";
        if (c.written) {
            EXPECT_TRUE(dir.exists(c.written));
        }
        expect_terminal_back(run);
    }
}

TEST(TerminalScreen, ADumbTerminalGetsNoTerminalScreen)
{
    struct dumb_case {
        const char* what;
        const char* fenview_screen;
        const char* said;  // in the output
    };
    const dumb_case cases[] = {
        {"unasked: nothing is shown", "", "no display: nothing is shown"},
        {"asked for: the mode fails, and says why", "terminal",
         "fenview: no terminal screen: TERM=dumb takes no escape sequences"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        pty_options o = terminal_screen(
            {{"TERM", "dumb"}, {"FENVIEW_SCREEN", c.fenview_screen}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}});
        pty_session run(probe, o);
        ASSERT_TRUE(run.output_shows(c.said)) << run.output();
        run.type("qz");
        run.finish();
        EXPECT_FALSE(run.hung());
        EXPECT_EQ(run.output().find(enter_alternate), std::string::npos) << "graphics in a dumb terminal";
        EXPECT_EQ(run.output().find("\x1b[c"), std::string::npos) << "a dumb terminal was asked";
    }
}

// ---------------------------------------------------------------- the program itself

TEST(TerminalScreen, UnsetWithoutADisplayFenviewDrawsInItsTerminal)
{
    temp_dir dir;
    driver_fixtures::picture_and_palette(dir);
    std::filesystem::copy_file(built_font_path(), dir.path("smalthin.fnt"));
    pty_options o = terminal_screen({{"FENVIEW_SCREEN", ""}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""},
                                     {"FENVIEW_SNAPSHOT", dir.path("shots")}});
    o.attributes_reply = no_sixel_attributes;
    o.folder = dir.root();
    pty_session run({FENVIEW_BINARY, "A.IMG"}, o);
    ASSERT_TRUE(run.output_shows(enter_alternate)) << run.output();
    ASSERT_TRUE(run.output_shows("\u2584"));
    run.type("\r\r\r");
    const int status = run.finish();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;  // the closing report
    EXPECT_TRUE(dir.exists("shots/screen-0001.png"));
    expect_terminal_back(run);
}

}  // namespace
