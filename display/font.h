#pragma once
#include <cstdint>
#include <string>
#include "platform/process/boolean.h"
#include "pictures/limits.h"  // font_buffer_bytes

// The screen font file.
constexpr const char* font_file_name = "smalthin.fnt";

// What a font lookup found: whether a file was opened, how many bytes of it were
// stored (glyphs past them are never drawn), and the places looked in without
// finding it, each quoted, separated by ", " (empty when the first place had it).
struct font_load {
    boolean found = FALSE;
    unsigned bytes = 0;
    std::string places_tried;
};

// Reads smalthin.fnt into the 800-byte buffer, up to 800 bytes, every byte value
// being font data. Looked up in the working directory first (without regard to
// case), then beside the program, then in ../share/fenview/ from there; only
// regular files count. When no font file could be opened the buffer is untouched.
// The content is not checked: the kit bounds every glyph it draws.
font_load load_font(uint8_t* userfont);
// The same lookup with `program_dir` standing for the program's folder (for tests;
// null or empty skips the two data folders).
font_load load_font_from(uint8_t* userfont, const char* program_dir);
