#pragma once
// Shows the graphics kit's memory screen. The back end is chosen from
// FENVIEW_SCREEN when the screen is opened: "window" (SDL2), "terminal" (drawn
// in the terminal, platform/screens/screen_terminal.cpp), "none", or unset (a window when
// a display is reachable: DISPLAY or WAYLAND_DISPLAY is set and the window opens
// on it; else the terminal when standard input and output are both one, TERM is
// not "dumb" and libchafa is there; else none). FENVIEW_SNAPSHOT=DIR writes DIR/screen-0001.png, 0002, ... at
// every key wait while the screen is open, numbered through the whole process; the
// folder is made when it is missing.
#include <cstdint>
#include <vector>
#include "platform/process/boolean.h"
#include "platform/console/key_event.h"

struct file_error;  // platform/files/files.h

constexpr int SCREEN_WIDTH = 360;
constexpr int SCREEN_HEIGHT = 240;

// Opens the back end over the kit's memory: `pixels` is 360 x 240 palette
// indices, `palette` 256 x 3 bytes of 8-bit colour; both stay valid until
// screen_close. FALSE when a window asked for cannot be opened on a display a
// person can see, or a terminal screen asked for has no terminal or no libchafa.
// TRUE at once when already open.
boolean screen_open(const uint8_t* pixels, const uint8_t* palette);
boolean screen_is_open();
// "window", "terminal" or "none" while open, "" when closed.
const char* screen_backend_name();
// Called at every key wait: shows the frame, and writes the snapshot.
void screen_present_for_key_wait();
// TRUE while the open back end is a key source of its own (the window): its keys
// count beside standard input's, and go on when standard input has ended.
boolean screen_takes_keys();
// The next key press in the window into `key`; FALSE when none is waiting or the
// back end takes no keys. Closing the window is Esc.
boolean screen_poll_key(key_event* key);
// The window's title (the file and the picture shown); "FENVIEW" until set. Kept
// while the screen is closed, for the next window.
void screen_set_title(const char* title);
// Waits at most `milliseconds` for a window event; returns at once with no window.
void screen_wait_event(int milliseconds);
// A wait for a key was cut short by a signal: the terminal screen redraws if its
// window changed size or the run came back from Ctrl-Z.
void screen_after_signal();
void screen_close();

// The bytes of an 8-bit indexed PNG of width x height palette indices, with
// `colours` (256 x 3 bytes of 8-bit colour) as its PLTE; empty when it cannot be made.
using png_encoder_function = std::vector<uint8_t> (*)(const uint8_t* pixels, int width, int height,
                                                      const uint8_t* colours);
// The encoder of the snapshots; none until it is set, and then none are written.
void screen_set_png_encoder(png_encoder_function encode);

// Writes the screen as an 8-bit indexed PNG through the encoder set: the pixels
// are the indices, the PLTE the 256 colours. FALSE, with `why` (when given)
// saying why, when no encoder is set, a link or another kind of file is in the
// way, or the file cannot be written whole (the old one then stays as it was).
boolean write_indexed_png(const char* path, const uint8_t* pixels, int width, int height,
                          const uint8_t* colours, file_error* why = nullptr);
