// The kit's screen drawn in the terminal the program runs in, on the terminal's
// alternate screen: with a picture protocol when the terminal has one (kitty,
// iTerm2, sixel), else in colour half-blocks. libchafa makes the bytes and
// says, from the environment, what the terminal can do; it is loaded when this
// screen opens (platform/loading/chafa_library.h). Keys keep coming from standard input.
// Half-blocks cannot show the font's 8-pixel glyphs, so there the screen's text
// lines (platform/screens/screen_text.h) are printed as text in rows under the picture.
#include <signal.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>
#include "platform/process/exit_hooks.h"
#include "platform/screens/screen.h"
#include "platform/screens/screen_backend.h"
#include "platform/screens/screen_text.h"
#include "platform/console/terminal_mode.h"
#include "platform/screens/terminal_painter.h"
#include "platform/screens/terminal_picture.h"

namespace {

// The alternate screen (the text screen is kept as it was), the cursor hidden.
constexpr char enter_graphics[] = "\x1b[?1049h\x1b[?25l";
// Plain colours, then back to the text screen; kitty's images go first.
constexpr char leave_graphics[] = "\x1b[0m\x1b[?1049l";
constexpr char leave_kitty_graphics[] = "\x1b_Ga=d\x1b\\\x1b[0m\x1b[?1049l";
constexpr char delete_kitty_images[] = "\x1b_Ga=d\x1b\\";

const uint8_t* kit_pixels = nullptr;
const uint8_t* kit_palette = nullptr;
bool showing = false;
terminal_protocol protocol = terminal_protocol::colours_256;

// What the terminal shows now, so an unchanged screen is not sent again.
bool drawn = false;
picture_layout drawn_layout;
// Arrays, not vectors: nothing to make (and 84 KB to clear) in every run's start,
// terminal or not.
std::array<uint8_t, SCREEN_WIDTH * SCREEN_HEIGHT> drawn_pixels{};
std::array<uint8_t, 256 * 3> drawn_palette{};
std::vector<screen_text_line> drawn_text;

// A resize or a return from Ctrl-Z is caught up with when it cuts a wait for a key
// short (screen_after_signal). One that comes just before the wait begins would
// wait for the next key, so until it is caught up with a timer cuts the wait short again.
constexpr long wake_nanoseconds = 20'000'000;

volatile sig_atomic_t window_resized = 0;
volatile sig_atomic_t continued = 0;
struct sigaction saved_winch {};
struct sigaction saved_cont {};
struct sigaction saved_alarm {};
timer_t wake_timer{};
bool have_wake_timer = false;

// Async-signal-safe: runs inside the signal handlers.
void wake_soon()
{
    if (!have_wake_timer)
        return;
    itimerspec soon{};
    soon.it_value.tv_nsec = wake_nanoseconds;
    timer_settime(wake_timer, 0, &soon, nullptr);
}

void on_resize(int)
{
    window_resized = 1;
    wake_soon();
}

void on_continue(int)
{
    continued = 1;
    wake_soon();
}

void on_wake(int)
{
    if (window_resized || continued)
        wake_soon();
}

void watch(int sig, void (*handler)(int), struct sigaction* saved)
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(sig, &action, saved);
}

terminal_window current_window()
{
    terminal_window w;
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
        w.columns = size.ws_col;
        w.rows = size.ws_row;
        w.pixel_width = size.ws_xpixel;
        w.pixel_height = size.ws_ypixel;
    }
    return w;
}

void move_to(std::string& out, int column, int row)
{
    out += "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H";
}

// Half-block rows come one a line; each is placed on its own, so the picture
// can stand anywhere in the window.
void place(std::string& out, const picture_layout& layout, const std::string& picture)
{
    if (draws_pixels(protocol)) {
        move_to(out, layout.column, layout.row);
        out += picture;
        return;
    }
    size_t start = 0;
    for (int row = 0; start <= picture.size() && row < layout.rows; ++row) {
        size_t end = picture.find('\n', start);
        if (end == std::string::npos)
            end = picture.size();
        move_to(out, layout.column, layout.row + row);
        out.append(picture, start, end - start);
        start = end + 1;
    }
}

void write_out(const std::string& text)
{
    std::fflush(stdout);
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        const ssize_t n = write(STDOUT_FILENO, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;  // the terminal went away; the keys will say so
        p += n;
        left -= static_cast<size_t>(n);
    }
}

// Black around the picture, as a monitor shows it: the palette's black where the
// terminal has more than its 16 themed colours.
const char* clear_in_black()
{
    switch (protocol) {
    case terminal_protocol::truecolour: return "\x1b[0;48;2;0;0;0m\x1b[2J";
    case terminal_protocol::colours_16: return "\x1b[0;40m\x1b[2J";
    default: return "\x1b[0;48;5;16m\x1b[2J";
    }
}

// The background of the text rows, as around the picture.
const char* black_background()
{
    switch (protocol) {
    case terminal_protocol::truecolour: return "\x1b[0;48;2;0;0;0m";
    case terminal_protocol::colours_16: return "\x1b[0;40m";
    default: return "\x1b[0;48;5;16m";
    }
}

// The colour of the screen's text in the terminal: the ink's own, unless it is
// too dark to read on black (a palette with no bright colour), then light grey.
std::string ink_colour(uint8_t ink)
{
    const uint8_t* c = kit_palette + ink * 3;
    const bool readable = std::max({c[0], c[1], c[2]}) >= 96;
    const int r = readable ? c[0] : 192, g = readable ? c[1] : 192, b = readable ? c[2] : 192;
    switch (protocol) {
    case terminal_protocol::truecolour:
        return "\x1b[38;2;" + std::to_string(r) + ";" + std::to_string(g) + ";" + std::to_string(b) + "m";
    case terminal_protocol::colours_16: return "\x1b[97m";
    default: {
        // The nearest of the 6 x 6 x 6 colour cube.
        const auto level = [](int v) { return v < 48 ? 0 : v < 115 ? 1 : (v - 35) / 40; };
        return "\x1b[38;5;" + std::to_string(16 + 36 * level(r) + 6 * level(g) + level(b)) + "m";
    }
    }
}

// The screen's text lines in the rows under a half-block picture, the lowest
// line in the last row; each row cleared first. Left-aligned with the picture,
// moved left when the text would not fit, cut at the window's edge.
void print_text_rows(std::string& out, const picture_layout& layout, const std::vector<screen_text_line>& lines,
                     int window_columns)
{
    const size_t first = lines.size() > static_cast<size_t>(layout.text_rows)
                             ? lines.size() - static_cast<size_t>(layout.text_rows)
                             : 0;
    const int empty_rows = layout.text_rows - static_cast<int>(lines.size() - first);
    for (int row = 0; row < layout.text_rows; ++row) {
        move_to(out, 0, layout.text_row + row);
        out += black_background();
        out += "\x1b[2K";
        if (row < empty_rows)
            continue;
        const screen_text_line& line = lines[first + static_cast<size_t>(row - empty_rows)];
        const size_t room = static_cast<size_t>(std::max(window_columns, 1));
        const size_t length = std::min(line.text.size(), room);
        const int column = std::min(layout.column, static_cast<int>(room - length));
        move_to(out, column, layout.text_row + row);
        out += ink_colour(line.ink);
        out.append(line.text, 0, length);
    }
}

bool same_screen(const std::vector<screen_text_line>& text)
{
    return std::memcmp(drawn_pixels.data(), kit_pixels, drawn_pixels.size()) == 0 &&
           std::memcmp(drawn_palette.data(), kit_palette, drawn_palette.size()) == 0 && text == drawn_text;
}

void draw()
{
    const terminal_window window = current_window();
    const picture_layout layout = lay_out_picture(window, protocol);
    const bool moved = !drawn || !(layout == drawn_layout);
    std::vector<screen_text_line> text;
    if (!draws_pixels(protocol))
        text = shown_screen_text().lines();
    if (!moved && same_screen(text))
        return;
    std::string out;
    if (protocol == terminal_protocol::kitty)
        out += delete_kitty_images;  // the terminal keeps every image it was sent otherwise
    if (moved)
        out += clear_in_black();
    place(out, layout, painter_picture(layout, picture_image(layout, kit_pixels, kit_palette)));
    if (!draws_pixels(protocol))
        print_text_rows(out, layout, text, window.columns);
    out += "\x1b[0m";
    // Ctrl-Z waits for the whole frame: stopped halfway, the rest of it would be
    // written over the text screen the shell gets back.
    sigset_t stop, before;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    sigprocmask(SIG_BLOCK, &stop, &before);
    write_out(out);
    sigprocmask(SIG_SETMASK, &before, nullptr);
    std::memcpy(drawn_pixels.data(), kit_pixels, drawn_pixels.size());
    std::memcpy(drawn_palette.data(), kit_palette, drawn_palette.size());
    drawn_layout = layout;
    drawn_text = std::move(text);
    drawn = true;
}

const char* leave_sequence()
{
    return protocol == terminal_protocol::kitty ? leave_kitty_graphics : leave_graphics;
}

void enter()
{
    // Known before it is needed: a signal from here on finds the way back.
    terminal_graphics_on(leave_sequence());
    terminal_cursor_hidden(true);
    write_out(enter_graphics);
    drawn = false;
}

// A resize, or a return from Ctrl-Z (which gave the shell the text screen back).
void catch_up()
{
    if (continued) {
        continued = 0;
        window_resized = 0;
        enter();
        draw();
    }
    if (window_resized) {
        window_resized = 0;
        drawn = false;
        draw();
    }
}

void terminal_close()
{
    if (!showing)
        return;
    showing = false;
    remove_exit_hook(terminal_close);
    sigaction(SIGWINCH, &saved_winch, nullptr);
    sigaction(SIGCONT, &saved_cont, nullptr);
    if (have_wake_timer)
        timer_delete(wake_timer);
    have_wake_timer = false;
    // Ignored first, so a wake already on its way is dropped rather than taken
    // by the handler put back.
    signal(SIGALRM, SIG_IGN);
    sigaction(SIGALRM, &saved_alarm, nullptr);
    terminal_graphics_off();
    write_out("\x1b[?25h");
    terminal_cursor_hidden(false);
    kit_pixels = kit_palette = nullptr;
    drawn = false;
}

boolean terminal_open(const uint8_t* pixels, const uint8_t* palette)
{
    // The picture goes to standard output; keys may come from anywhere.
    if (!isatty(STDOUT_FILENO)) {
        report_terminal_failure("standard output is not a terminal");
        return FALSE;
    }
    if (!terminal_takes_escapes(std::getenv("TERM"))) {
        report_terminal_failure("TERM=dumb takes no escape sequences");
        return FALSE;
    }
    // The reply to a question about sixels must not echo, and keys are read raw anyway.
    terminal_raw_mode_on();
    if (!painter_start()) {
        report_terminal_failure((std::string("libchafa could not be loaded: ") + painter_failure()).c_str());
        return FALSE;
    }
    protocol = painter_protocol();
    showing = true;
    kit_pixels = pixels;
    kit_palette = palette;
    add_exit_hook(terminal_close);
    window_resized = 0;
    continued = 0;
    watch(SIGALRM, on_wake, &saved_alarm);
    sigevent wake{};
    wake.sigev_notify = SIGEV_SIGNAL;
    wake.sigev_signo = SIGALRM;
    have_wake_timer = timer_create(CLOCK_MONOTONIC, &wake, &wake_timer) == 0;
    watch(SIGWINCH, on_resize, &saved_winch);
    watch(SIGCONT, on_continue, &saved_cont);
    enter();
    return TRUE;
}

void terminal_present()
{
    catch_up();
    draw();
}

}  // namespace

// Keys come from standard input alone, which the console reads.
const screen_backend terminal_backend = {"terminal", terminal_open, terminal_present, nullptr,
                                         nullptr, terminal_close, catch_up};
