#pragma once
#include <cstdint>
#include "driver/run.h"

// atoi as DOS had it: blanks skipped, a sign, digits up to the first other
// character (0 when none), the result wrapped to 16 bits without overflow.
uint16_t dos_atoi(const char* text);

// Applies the command-line arguments argv[1..argc-1] to the flags and the run
// state, in the order of their tests. Returns FALSE when an argument asked for
// the help text (it has been shown; the run ends with status 0).
boolean parse_command_line(int argc, char** argv, run_state& state);

// TRUE when the name's extension (after its last '.') is all digits.
boolean texture_name(const char* filename);
// When bitmap is set and pcx_file is empty: filename with its extension replaced by "pcx".
void default_pcx_name(run_state& state);
// Copies prefix + name into dest, upper-cased; an over-long name ends the run through bug.
void build_name(char* dest, const char* prefix, const char* name);
