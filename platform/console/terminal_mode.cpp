#include "platform/console/terminal_mode.h"
#include <signal.h>
#include <termios.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include "platform/console/console.h"
#include "platform/process/ending_signals.h"
#include "platform/process/exit_hooks.h"

namespace {

constexpr char show_cursor_sequence[] = "\x1b[?25h";
constexpr char hide_cursor_sequence[] = "\x1b[?25l";

termios saved_settings{};  // the terminal as we found it
termios raw_settings{};
volatile sig_atomic_t raw_on = 0;
volatile sig_atomic_t cursor_hidden = 0;
const char* volatile graphics_leave = nullptr;  // the graphics screen's way back, while it shows
volatile size_t graphics_leave_length = 0;
bool restore_armed = false;

void write_all(const char* text, size_t length)
{
    while (length > 0) {
        const ssize_t n = write(STDOUT_FILENO, text, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        text += n;
        length -= static_cast<size_t>(n);
    }
}

// Async-signal-safe calls only: this runs inside the signal handlers too.
void put_terminal_back()
{
    if (const char* leave = graphics_leave) {
        write_all(leave, graphics_leave_length);
        graphics_leave = nullptr;
    }
    if (cursor_hidden) {
        write_all(show_cursor_sequence, sizeof show_cursor_sequence - 1);
        cursor_hidden = 0;
    }
    if (raw_on) {
        tcsetattr(STDIN_FILENO, TCSANOW, &saved_settings);
        raw_on = 0;
    }
}

// Ctrl-Z. A run started with it ignored (a background job) keeps it so.
void watch_stop_signal(void (*handler)(int))
{
    struct sigaction old {};
    if (sigaction(SIGTSTP, nullptr, &old) != 0 || old.sa_handler == SIG_IGN)
        return;
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    add_ending_signals(&action.sa_mask);
    sigaddset(&action.sa_mask, SIGTSTP);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTSTP, &action, nullptr);
}

void on_stop_signal(int)
{
    const int saved_errno = errno;
    const bool was_raw = raw_on;
    const bool was_hidden = cursor_hidden;
    put_terminal_back();
    signal(SIGTSTP, SIG_DFL);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &stop, nullptr);
    // Stopped here until continued; returns at once in a group that cannot be
    // stopped (its parent is outside the session).
    raise(SIGTSTP);
    watch_stop_signal(on_stop_signal);
    if (was_raw && tcsetattr(STDIN_FILENO, TCSANOW, &raw_settings) == 0)
        raw_on = 1;
    if (was_hidden) {
        write_all(hide_cursor_sequence, sizeof hide_cursor_sequence - 1);
        cursor_hidden = 1;
    }
    errno = saved_errno;
}

void arm_restore()
{
    if (!restore_armed) {
        restore_armed = true;
        on_ending_signal(put_terminal_back);
        watch_stop_signal(on_stop_signal);
        std::atexit(con_restore_terminal);
    }
    // The fatal report runs the hooks before it prints; they are taken off as
    // they run, so this is registered again whenever there is something to undo.
    add_exit_hook(con_restore_terminal);
}

}  // namespace

void terminal_raw_mode_on()
{
    if (raw_on || !isatty(STDIN_FILENO))
        return;
    termios now{};
    if (tcgetattr(STDIN_FILENO, &now) != 0)
        return;
    arm_restore();
    saved_settings = now;
    raw_settings = now;
    raw_settings.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN);
    raw_settings.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | ISTRIP);
    raw_settings.c_cc[VMIN] = 1;
    raw_settings.c_cc[VTIME] = 0;
    // On before the change: a signal in between restores what is there anyway.
    raw_on = 1;
    // TCSANOW, not TCSAFLUSH: keys typed ahead are kept.
    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw_settings) != 0)
        raw_on = 0;
}

void terminal_cursor_hidden(bool hidden)
{
    if (hidden)
        arm_restore();
    cursor_hidden = hidden ? 1 : 0;
}

void terminal_graphics_on(const char* leave)
{
    arm_restore();
    size_t length = 0;
    while (leave[length])
        ++length;
    graphics_leave_length = length;
    graphics_leave = leave;
}

void terminal_graphics_off()
{
    // Written before it is forgotten: a signal in between writes it twice, which
    // does no harm, rather than not at all.
    if (const char* leave = graphics_leave) {
        std::fflush(stdout);
        write_all(leave, graphics_leave_length);
        graphics_leave = nullptr;
    }
}

void con_restore_terminal()
{
    std::fflush(stdout);
    put_terminal_back();
}
