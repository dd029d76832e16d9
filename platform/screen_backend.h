#pragma once
// The back ends behind platform/screen.h, and the pieces of the choice between
// them that tests can reach.
#include <cstdint>
#include <string>
#include "platform/boolean.h"
#include "platform/key_event.h"

struct screen_backend {
    const char* name;
    // Over the kit's memory (360 x 240 indices, 256 x 3 palette); FALSE when it cannot start.
    boolean (*open)(const uint8_t* pixels, const uint8_t* palette);
    void (*present)();
    // A back end that is a key source of its own: the next key press into `key`,
    // FALSE when none is waiting; and a wait of at most `milliseconds` for one.
    // Both null for a back end whose keys come from standard input alone.
    boolean (*poll_key)(key_event* key);
    void (*wait_event)(int milliseconds);
    void (*close)();
};

extern const screen_backend window_backend;
extern const screen_backend none_backend;

enum class screen_choice { window, none };

// FENVIEW_SCREEN "window" or "none" as given; anything else (unset included) picks
// the window when DISPLAY or WAYLAND_DISPLAY is set and not empty.
screen_choice choose_screen(const char* fenview_screen, const char* display, const char* wayland_display);

// DIR/screen-NNNN.png
std::string snapshot_path(const std::string& folder, unsigned number);

// A DAC channel (6 bits; higher bits ignored) as 8 bits, the top bits copied into
// the low ones so 63 becomes 255.
constexpr uint8_t dac_to_8bit(uint8_t v)
{
    const unsigned six = v & 63u;
    return static_cast<uint8_t>((six << 2) | (six >> 4));
}
