#pragma once
#include <cstdint>
#include "driver/run_settings.h"
#include "platform/process/boolean.h"

// Asks on the console for the picture name, the PCX name, the direction of the
// work and a CIF position. FALSE when the user pressed Esc at any question.
// Each name buffer holds NAME_SIZE bytes. Sets the flags the answers decide and
// puts the folder prefixes of `settings` in front of the names.
boolean input(run_settings& settings, char* pcx_filename, char* img_filename, char* bak_filename, uint16_t* image_pos);

// Prints the usage text.
void display_help();
// Prints the version line, the help text's title (for --version).
void display_version();
