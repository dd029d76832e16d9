#pragma once
#include <cstdint>
#include <string>
#include "driver/run.h"

// atoi as DOS had it: blanks skipped, a sign, digits up to the first other
// character (0 when none), the result wrapped to 16 bits without overflow.
uint16_t dos_atoi(const char* text);

// Applies the command-line arguments argv[1..argc-1] to the flags and the run
// state, in the order of their tests; each argument is upper-cased in place first.
// An argument that is a path (is_path_argument) is the picture file name, with no
// option read inside it; so is the value of a /B: or /P: argument. Only what an
// option could read is asked of the disk: a switch as the options write it (/N,
// /S:2, /B:OUT.PCX) is a switch, and an argument without a '/' or a '?' is a name.
// --help and -h show the help text, --version the version line.
// Returns FALSE when an argument asked for the help text or the version (it has
// been shown; the run ends with status 0).
boolean parse_command_line(int argc, char** argv, run_state& state);

// TRUE when `arg` (or `prefix` followed by it) names an existing file or folder,
// or when the part before its last '/' names an existing folder: a path as tab
// completion writes it (./A.IMG, ~/Downloads/x.img, /data/Saves/A.CIF).
// FILE.CIF/N and /S:2 are not paths, so they stay options.
boolean is_path_argument(const char* prefix, const char* arg);

// The plain words of a picture file that names nothing on disk, for standard error:
// "fenview: /X: unknown option" for an argument written as an option,
// "fenview: NOSUCH.CIF: no such file" for a name, with the file looked for when a
// folder prefix was put before it, and the earlier name when a later one replaced it.
std::string missing_picture_words(const run_state& state);

// TRUE when the name's extension (after its last '.') is all digits; a name
// ending in '.' counts, a name without a '.' does not.
boolean texture_name(const char* filename);
// When bitmap is set and pcx_file is empty: filename with its extension (the text
// after the last '.' of the file name, never of a folder) replaced by "pcx", or
// ".pcx" appended when it has none.
void default_pcx_name(run_state& state);
// Copies prefix + name into dest (NAME_SIZE bytes), upper-cased; a name that does
// not fit ends the run through bug. `name` may lie inside dest.
void build_name(char* dest, const char* prefix, const char* name);
// The same without upper-casing.
void join_name(char* dest, const char* prefix, const char* name);
