// Which back end shows the kit's screen, and the snapshots taken at key waits.
#include "platform/screen.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include "platform/screen_backend.h"

namespace {

const screen_backend* active = nullptr;
const uint8_t* shown_pixels = nullptr;
const uint8_t* shown_palette = nullptr;
unsigned snapshots_taken = 0;  // through the whole process, so names never repeat

bool given(const char* value) { return value && *value; }

void take_snapshot()
{
    const char* folder = std::getenv("FENVIEW_SNAPSHOT");
    if (!given(folder))
        return;
    const std::string path = snapshot_path(folder, ++snapshots_taken);
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (!write_indexed_png(path.c_str(), shown_pixels, SCREEN_WIDTH, SCREEN_HEIGHT, shown_palette)) {
        // Snapshots are for whoever watches the run from outside, so say it there.
        static bool told = false;
        if (!told)
            std::fprintf(stderr, "fenview: could not write the snapshot %s\n", path.c_str());
        told = true;
    }
}

}  // namespace

screen_choice choose_screen(const char* fenview_screen, const char* display, const char* wayland_display)
{
    if (fenview_screen && std::strcmp(fenview_screen, "window") == 0)
        return screen_choice::window;
    if (fenview_screen && std::strcmp(fenview_screen, "none") == 0)
        return screen_choice::none;
    return given(display) || given(wayland_display) ? screen_choice::window : screen_choice::none;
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
    const screen_choice choice = choose_screen(asked, std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"));
    const screen_backend* backend = choice == screen_choice::window ? &window_backend : &none_backend;
    if (!backend->open(pixels, palette)) {
        // Unasked, the window was only a guess from DISPLAY: a display that cannot
        // be reached means headless. A window asked for by name fails the mode.
        const bool window_asked = asked && std::strcmp(asked, "window") == 0;
        if (backend != &window_backend || window_asked || !none_backend.open(pixels, palette))
            return FALSE;
        backend = &none_backend;
    }
    active = backend;
    shown_pixels = pixels;
    shown_palette = palette;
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

void screen_close()
{
    if (!active)
        return;
    const screen_backend* closing = active;
    active = nullptr;  // first, so a failure while closing cannot close twice
    closing->close();
    shown_pixels = shown_palette = nullptr;
}
