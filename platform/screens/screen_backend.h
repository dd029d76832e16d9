#pragma once
// The back ends behind platform/screens/screen.h, and the pieces of the choice between
// them that tests can reach.
#include <cstdint>
#include <string>
#include "platform/process/boolean.h"
#include "platform/console/key_event.h"

struct screen_backend {
    const char* name;
    // Over the kit's memory (360 x 240 indices, 256 x 3 8-bit colours); FALSE when it cannot start.
    boolean (*open)(const uint8_t* pixels, const uint8_t* palette);
    void (*present)();
    // A back end that is a key source of its own: the next key press into `key`,
    // FALSE when none is waiting; and a wait of at most `milliseconds` for one.
    // Both null for a back end whose keys come from standard input alone.
    boolean (*poll_key)(key_event* key);
    void (*wait_event)(int milliseconds);
    void (*close)();
    // A wait for a key was cut short by a signal (a resize, a return from Ctrl-Z):
    // what needs doing then; null for a back end with nothing to redo.
    void (*after_signal)();
};

extern const screen_backend window_backend;
extern const screen_backend none_backend;
extern const screen_backend terminal_backend;

enum class screen_choice { window, terminal, none };

// FENVIEW_SCREEN "window", "terminal" or "none" as given; anything else (unset
// included) picks the window when DISPLAY or WAYLAND_DISPLAY is set and not
// empty, else the terminal when standard input and output are both one
// (`on_terminal`: and TERM is not "dumb"), else none.
screen_choice choose_screen(const char* fenview_screen, const char* display, const char* wayland_display,
                            bool on_terminal);

// Whether a terminal of this TERM takes escape sequences: not "dumb" (an editor's
// shell buffer, a plain pipe-like console). The terminal screen is never drawn in one.
bool terminal_takes_escapes(const char* term);

// What the user set, checked once: a FENVIEW_SCREEN or FENVIEW_SCALE that means
// nothing is reported once on standard error and then treated as unset.
bool screen_setting_known(const char* fenview_screen);
constexpr int default_window_scale = 3;
constexpr int max_window_scale = 100;
// FENVIEW_SCALE as a whole number from 1 to max_window_scale, or 0 when it means nothing.
int parse_window_scale(const char* text);
// The scale the window is asked for (FENVIEW_SCALE, else the default).
int asked_window_scale();
// The largest scale up to `asked` at which the 360 x 240 screen fits into
// `width` x `height` pixels; at least 1.
int fitting_scale(int asked, int width, int height);

// Why the window could not open, said once on standard error.
void report_window_failure(const char* why);
// Why the terminal screen could not open, said once on standard error.
void report_terminal_failure(const char* why);
// The title screen_set_title gave.
const char* screen_title();

// DIR/screen-NNNN.png
std::string snapshot_path(const std::string& folder, unsigned number);
// The highest NNNN of the screen-NNNN.png files in the folder (any number of
// digits, below most_snapshots), 0 when there are none: a run's snapshots go on
// after them.
constexpr unsigned most_snapshots = 100000000;
unsigned last_snapshot_number(const std::string& folder);
