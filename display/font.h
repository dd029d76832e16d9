#pragma once
#include <cstdint>
#include "platform/process/boolean.h"
#include "pictures/limits.h"  // font_buffer_bytes

// The screen font file.
constexpr const char* font_file_name = "smalthin.fnt";

// Reads smalthin.fnt into the 800-byte buffer, up to 800 bytes, every byte value
// being font data. Looked up in the working directory first (without regard to
// case), then beside the program, then in ../share/fenview/ from there; only
// regular files count. FALSE when no font file could be opened; the buffer is then
// untouched. The content is not checked: the kit bounds every glyph it draws.
boolean load_font(uint8_t* userfont);
// The same lookup with `program_dir` standing for the program's folder (for tests;
// null or empty skips the two data folders).
boolean load_font_from(uint8_t* userfont, const char* program_dir);

// The places the last load_font looked in without finding the font, each quoted,
// separated by ", " (empty after a load that found it).
const char* font_places_tried();

// How many bytes the last load_font stored (0 when it found no file), and into
// which buffer; glyphs past those bytes are never drawn.
unsigned loaded_font_bytes();
const uint8_t* loaded_font_buffer();
