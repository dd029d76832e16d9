#pragma once
#include <cstdint>
#include "util/boolean.h"

// Reads smalthin.fnt (the working directory first, then beside the program, then
// ../share/fenview/ from it) into the 800-byte buffer, up to 800 bytes. FALSE when
// no font file could be opened; the buffer is then untouched.
boolean load_font(uint8_t* userfont);
// How many bytes the last load_font stored (glyphs past them are never drawn).
unsigned loaded_font_bytes();
