// Which back end shows the kit's screen, and the snapshots taken at key waits.
#include "platform/screens/screen.h"
#include <unistd.h>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include "platform/console/console.h"
#include "platform/console/key_wait_screen.h"
#include "platform/files/files.h"
#include "platform/screens/screen_backend.h"

namespace {

const screen_backend* active = nullptr;
const uint8_t* shown_pixels = nullptr;
const uint8_t* shown_palette = nullptr;
unsigned snapshots_taken = 0;  // the last number written or found, so names never repeat
std::string title = "FENVIEW";

bool given(const char* value) { return value && *value; }

// Once per run: a screen that is opened again says nothing new. On a line of its
// own, after what the console printed (a question it answered ends mid-line).
void say_once(bool& said, const std::string& text)
{
    if (said)
        return;
    said = true;
    std::fflush(stdout);
    std::fprintf(stderr, "%s%s\n", con_wherex() > 1 ? "\n" : "", text.c_str());
}

// Someone looks at the run when the keys or the output are a terminal; a
// headless screen there would seem to hang at its first key wait.
void headless_notice(const char* asked)
{
    static bool said = false;
    const bool none_asked = asked && std::strcmp(asked, "none") == 0;
    if (none_asked || given(std::getenv("FENVIEW_SNAPSHOT")) || !(isatty(STDIN_FILENO) || isatty(STDOUT_FILENO)))
        return;
    say_once(said, "no display: nothing is shown; set FENVIEW_SNAPSHOT=DIR or use /N");
}

void take_snapshot()
{
    const char* folder = std::getenv("FENVIEW_SNAPSHOT");
    if (!given(folder))
        return;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // After the screens already there (an earlier run's), looked for once a folder;
    // a name taken since (another run's now) is passed over too.
    static std::string scanned;
    if (scanned != folder) {
        scanned = folder;
        snapshots_taken = std::max(snapshots_taken, last_snapshot_number(folder));
    }
    std::string path = snapshot_path(folder, ++snapshots_taken);
    while (std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found && !ec &&
           snapshots_taken < most_snapshots)
        path = snapshot_path(folder, ++snapshots_taken);
    file_error failure;
    if (!write_indexed_png(path.c_str(), shown_pixels, SCREEN_WIDTH, SCREEN_HEIGHT, shown_palette, &failure)) {
        // Snapshots are for whoever watches the run from outside, so say it there.
        static bool told = false;
        const std::string why = failure.what.empty() ? std::string{} : ": " + failure.what;
        say_once(told, "fenview: could not write the snapshot " + path + why);
    }
}

// What the console does with the open screen at its key waits.
constexpr key_wait_screen with_keys = {screen_present_for_key_wait, screen_poll_key, screen_wait_event,
                                       screen_after_signal};
constexpr key_wait_screen without_keys = {screen_present_for_key_wait, nullptr, nullptr, screen_after_signal};

}  // namespace

screen_choice choose_screen(const char* fenview_screen, const char* display, const char* wayland_display,
                            bool on_terminal)
{
    if (fenview_screen && std::strcmp(fenview_screen, "window") == 0)
        return screen_choice::window;
    if (fenview_screen && std::strcmp(fenview_screen, "terminal") == 0)
        return screen_choice::terminal;
    if (fenview_screen && std::strcmp(fenview_screen, "none") == 0)
        return screen_choice::none;
    if (given(display) || given(wayland_display))
        return screen_choice::window;
    return on_terminal ? screen_choice::terminal : screen_choice::none;
}

bool terminal_takes_escapes(const char* term) { return !(term && std::strcmp(term, "dumb") == 0); }

bool screen_setting_known(const char* fenview_screen)
{
    static bool said = false;
    if (!given(fenview_screen))
        return true;
    for (const char* known : {"window", "terminal", "none"})
        if (std::strcmp(fenview_screen, known) == 0)
            return true;
    say_once(said, std::string("fenview: FENVIEW_SCREEN=") + fenview_screen +
                       " means nothing (window, terminal or none); the screen is chosen as if it were unset");
    return false;
}

int parse_window_scale(const char* text)
{
    if (!given(text))
        return 0;
    char* end = nullptr;
    const long scale = std::strtol(text, &end, 10);
    return *end == '\0' && scale >= 1 && scale <= max_window_scale ? static_cast<int>(scale) : 0;
}

int asked_window_scale()
{
    static bool said = false;
    const char* text = std::getenv("FENVIEW_SCALE");
    if (!given(text))
        return default_window_scale;
    if (const int scale = parse_window_scale(text))
        return scale;
    say_once(said, std::string("fenview: FENVIEW_SCALE=") + text + " means nothing (a whole number from 1 to " +
                       std::to_string(max_window_scale) + "); the scale is " + std::to_string(default_window_scale));
    return default_window_scale;
}

int fitting_scale(int asked, int width, int height)
{
    int scale = asked;
    while (scale > 1 && (SCREEN_WIDTH * scale > width || SCREEN_HEIGHT * scale > height))
        --scale;
    return scale < 1 ? 1 : scale;
}

void report_window_failure(const char* why)
{
    static bool said = false;
    say_once(said, std::string("fenview: no window: ") + why);
}

void report_terminal_failure(const char* why)
{
    static bool said = false;
    say_once(said, std::string("fenview: no terminal screen: ") + why);
}

void screen_set_title(const char* text) { title = text ? text : "FENVIEW"; }

const char* screen_title() { return title.c_str(); }

unsigned last_snapshot_number(const std::string& folder)
{
    unsigned last = 0;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        for (char& c : name)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // screen-, then digits, then .png: what snapshot_path makes, at any width
        // (and in another case, which takes the name too).
        constexpr size_t head = 7, tail = 4;
        if (name.size() <= head + tail || name.compare(0, head, "screen-") != 0 ||
            name.compare(name.size() - tail, tail, ".png") != 0 || name.size() - head - tail > 9)
            continue;
        unsigned number = 0;
        bool digits = true;
        for (size_t i = head; i < name.size() - tail && digits; ++i) {
            digits = name[i] >= '0' && name[i] <= '9';
            number = number * 10 + static_cast<unsigned>(name[i] - '0');
        }
        if (digits && number < most_snapshots)
            last = std::max(last, number);
    }
    return last;
}

std::string snapshot_path(const std::string& folder, unsigned number)
{
    char name[32];
    std::snprintf(name, sizeof name, "screen-%04u.png", number);
    return folder + "/" + name;
}

boolean screen_open(const uint8_t* pixels, const uint8_t* palette)
{
    if (active)
        return TRUE;
    const char* asked = std::getenv("FENVIEW_SCREEN");
    if (!screen_setting_known(asked))
        asked = nullptr;
    asked_window_scale();  // a scale that means nothing is said at once, window or not
    const bool on_terminal =
        isatty(STDIN_FILENO) && isatty(STDOUT_FILENO) && terminal_takes_escapes(std::getenv("TERM"));
    const screen_choice choice =
        choose_screen(asked, std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"), on_terminal);
    const screen_backend* backend = choice == screen_choice::window     ? &window_backend
                                    : choice == screen_choice::terminal ? &terminal_backend
                                                                        : &none_backend;
    if (!backend->open(pixels, palette)) {
        // Unasked, the choice was only a guess: a window on a display that cannot
        // be reached gives way to the terminal, and either to none. A screen
        // asked for by name that cannot open fails the mode.
        if (asked && std::strcmp(asked, backend->name) == 0)
            return FALSE;
        if (backend == &window_backend && on_terminal && terminal_backend.open(pixels, palette))
            backend = &terminal_backend;
        else if (none_backend.open(pixels, palette))
            backend = &none_backend;
        else
            return FALSE;
    }
    if (backend == &none_backend)
        headless_notice(asked);
    active = backend;
    shown_pixels = pixels;
    shown_palette = palette;
    con_attach_screen(backend->poll_key && backend->wait_event ? &with_keys : &without_keys);
    return TRUE;
}

boolean screen_is_open() { return as_boolean(active != nullptr); }

const char* screen_backend_name() { return active ? active->name : ""; }

void screen_present_for_key_wait()
{
    if (!active)
        return;
    active->present();
    take_snapshot();
}

boolean screen_takes_keys() { return as_boolean(active && active->poll_key); }

boolean screen_poll_key(key_event* key)
{
    return active && active->poll_key ? active->poll_key(key) : FALSE;
}

void screen_wait_event(int milliseconds)
{
    if (active && active->wait_event)
        active->wait_event(milliseconds);
}

void screen_after_signal()
{
    if (active && active->after_signal)
        active->after_signal();
}

void screen_close()
{
    if (!active)
        return;
    const screen_backend* closing = active;
    active = nullptr;  // first, so a failure while closing cannot close twice
    con_attach_screen(nullptr);
    closing->close();
    shown_pixels = shown_palette = nullptr;
}
