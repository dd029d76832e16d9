#pragma once
// libchafa's side of the terminal screen: what the terminal can show, and the
// bytes that draw an image on it. Kept apart from the screen itself so that
// GLib's headers (which libchafa's need) meet none of the program's own.
#include <cstdint>
#include <string>
#include <vector>
#include "platform/screens/terminal_picture.h"

// Loads libchafa and reads from the environment what the terminal can show; when
// that names no picture protocol and standard input is a terminal, asks the
// terminal whether it draws sixels. Once for the whole run: a later start keeps
// what the first found. False when libchafa cannot be loaded.
bool painter_start();
// Why painter_start failed.
const char* painter_failure();
terminal_protocol painter_protocol();
// The bytes of `image` (RGBA, as picture_image makes it for `layout`) for this
// terminal: half-block rows one a line, or one picture at the cursor.
std::string painter_picture(const picture_layout& layout, const std::vector<uint8_t>& image);
